// SPDX-License-Identifier: MIT
#include "mailbox/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "mailbox/platform.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::TempFile;

// Runs the console functions against temporary files and compares all that was written. Long names
// push messages past the formatter's fixed buffer, and a full device provides the failing write.
TEST(ReportTest, FormatsMessagesOfAnyLength) {
  // Short ones, and ones past any first guess at a buffer's size.
  for (const std::size_t length : {0u, 1u, 511u, 512u, 513u, 5000u}) {
    // The message is 12 bytes longer than the name: 1 gives 13, which fits the 512-byte buffer,
    // while 511 gives 523 and needs the second pass.
    const std::string name(length, 'n');
    TempFile console;
    Report(console.fd(), "reindexing %s\n", name.c_str());
    EXPECT_EQ(console.Contents(), "reindexing " + name + "\n") << length;
  }
}

TEST(ReportErrorTest, EndsWithTheSystemDescription) {
  const std::string name(600, 'o');
  TempFile console;
  ReportError(console.fd(), ENOENT, "can't open %s", name.c_str());
  EXPECT_EQ(console.Contents(), "can't open " + name + ": " + std::strerror(ENOENT) + "\n");
}

TEST(PrintTest, WritesTheTextAndReportsAFailedWrite) {
  const std::string help(70000, 'h');
  TempFile out;
  TempFile err;
  EXPECT_TRUE(Print(out.fd(), err.fd(), help));
  EXPECT_EQ(out.Contents(), help);
  EXPECT_EQ(err.Contents(), "");

  const int full = test_support::OpenFullDevice();
  // Skipping leaves the test here, but the checks above still count.
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(Print(full, err.fd(), "usage\n"));
  platform::Close(full);
  // The error file was empty until now, so this one report must be its whole content.
  EXPECT_EQ(err.Contents(), std::string("error writing output: ") + std::strerror(ENOSPC) + "\n");
}

TEST(VersionLineTest, NamesTheProgramAndTheProjectsVersion) {
  EXPECT_EQ(VersionLine("renfold"), "renfold (Corvane mail tools) " CORVANE_VERSION "\n");
}

}  // namespace
}  // namespace mailbox
