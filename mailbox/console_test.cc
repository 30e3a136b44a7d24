// SPDX-License-Identifier: MIT
#include "mailbox/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::TempFile;

TEST(ReportTest, FormatsMessagesOfAnyLength) {
  // Short ones, and ones past any first guess at a buffer's size.
  for (const std::size_t length : {0u, 1u, 511u, 512u, 513u, 5000u}) {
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

}  // namespace
}  // namespace mailbox
