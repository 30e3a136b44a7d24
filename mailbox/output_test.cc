// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "mailbox/file_io.h"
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

// Room reserved in the buffer is written in place and becomes output in
// order with what is written around it; the buffered bytes go first when
// less room is free than asked.
TEST(OutputTest, ReservedRoomIsWrittenInPlace) {
  TempFile file;
  Output out(file.fd(), 16);
  out.Write("abc");
  std::span<char> room = out.Reserve(10);
  ASSERT_EQ(room.size(), 13u);
  std::memcpy(room.data(), "defg", 4);
  out.Commit(4);
  EXPECT_EQ(file.Contents(), "");  // still buffered
  room = out.Reserve(10);          // 9 free: the 7 bytes buffered go first
  ASSERT_EQ(room.size(), 16u);
  EXPECT_EQ(file.Contents(), "abcdefg");
  std::memcpy(room.data(), "hij", 3);
  out.Commit(3);
  out.Write("k");
  EXPECT_TRUE(out.Reserve(17).empty());  // more than the buffer holds
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(file.Contents(), "abcdefghijk");
}

TEST(OutputTest, NoRoomAfterAFailedWrite) {
  Output out(-1, 16);
  out.Write("more than sixteen bytes");
  EXPECT_FALSE(out.ok());
  EXPECT_TRUE(out.Reserve(1).empty());
}

// A write larger than the buffer goes straight to the file, but in pieces
// no larger than the buffer would hand over; and every call but the last
// takes the buffer's size, the buffered bytes and the next ones together.
TEST(OutputTest, EveryCallButTheLastWritesWhatTheBufferHolds) {
  const std::string text(10000, 't');
  TempFile file;
  Output out(file.fd(), 4096);
  io::RecordWrites(true);
  out.Write("head");
  out.Write(text);
  out.Write("tail");
  ASSERT_TRUE(out.Flush());
  io::RecordWrites(false);
  std::vector<std::size_t> sizes;
  for (const io::WriteAsked& write : io::RecordedWrites()) {
    EXPECT_EQ(write.fd, file.fd());
    sizes.push_back(write.size);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 1816}));
  EXPECT_EQ(file.Contents(), "head" + text + "tail");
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
