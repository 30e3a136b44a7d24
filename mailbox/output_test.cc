// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "mailbox/platform.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::TempFile;

TEST(OutputTest, WritesEveryByteInOrderWhateverTheBufferSize) {
  std::string want;
  for (int i = 0; i < 200; ++i)
    want += std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
  for (std::size_t capacity : {1, 7, 64, 256 * 1024}) {
    TempFile file;
    Output out(file.fd(), capacity);
    for (int i = 0; i < 200; ++i) {
      out.Write(std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26)));
    }
    out.WriteRepeated('-', 70);
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(file.Contents(), want + std::string(70, '-')) << capacity;
  }
}

TEST(OutputTest, RemembersTheFirstError) {
  const int full = test_support::OpenFullDevice();
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Output out(full, 16);
  out.Write("short");
  EXPECT_TRUE(out.ok());  // still buffered
  out.Write("longer than the buffer of sixteen bytes");
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_FALSE(out.Flush());
  platform::Close(full);
}

TEST(OutputTest, AClosedDescriptorFails) {
  Output out(-1);
  out.Write("digest");
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.error(), EBADF);
}

}  // namespace
}  // namespace mailbox
