// SPDX-License-Identifier: MIT
#include "mailbox/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/console.h"
#include "mailbox/output.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::ShortTransfers;
using test_support::TempFile;

// Around the halvings: a byte, odd and even counts, a page, an output
// buffer and past it.
constexpr std::size_t kSizes[] = {1, 2, 3, 7, 100, 4095, 4096, 65536, 65537, 1 << 20};

// Bytes that differ from their neighbours, so that a piece written twice or
// left out shows.
std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Each short write moves half of what is left: a Write that took the first
// for the whole would leave the file half full.
TEST(ShortTransfersTest, WriteGoesOnUntilEveryByteIsWritten) {
  const ShortTransfers transfers;
  for (const std::size_t n : kSizes) {
    const std::string bytes = Pattern(n);
    TempFile file;
    EXPECT_EQ(io::Write(file.fd(), bytes.data(), n), static_cast<std::int64_t>(n)) << n;
    const std::string got = file.Contents();
    EXPECT_EQ(got.size(), n);
    EXPECT_TRUE(got == bytes) << n << " bytes";
  }
}

TEST(ShortTransfersTest, OutputWritesEveryByte) {
  const ShortTransfers transfers;
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{100}, Output::kDefaultCapacity}) {
    for (const std::size_t n : kSizes) {
      const std::string bytes = Pattern(n);
      TempFile file;
      Output out(file.fd(), capacity);
      out.Write(bytes);
      out.WriteRepeated('-', 300);
      ASSERT_TRUE(out.Flush());
      const std::string got = file.Contents();
      EXPECT_EQ(got.size(), n + 300) << "capacity " << capacity;
      EXPECT_TRUE(got == bytes + std::string(300, '-'))
          << "capacity " << capacity << ", " << n << " bytes";
    }
  }
}

TEST(ShortTransfersTest, ConsoleMessagesAreWrittenWhole) {
  const ShortTransfers transfers;
  const std::string name(5000, 'n');
  TempFile console;
  Report(console.fd(), "reindexing %s\n", name.c_str());
  EXPECT_EQ(console.Contents(), "reindexing " + name + "\n");
}

TEST(ShortTransfersTest, ReadReturnsHalfOfWhatItIsAskedFor) {
  struct Case {
    std::size_t asked;
    std::int64_t got;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, "nothing asked, nothing read"},
      {1, 1, "at least a byte"},
      {2, 1, "half"},
      {3, 1, "half, rounded down"},
      {4096, 2048, "half of a block"},
  };
  const std::string bytes = Pattern(10000);
  TempFile file(bytes);
  const ShortTransfers transfers;
  std::vector<char> buf(10000);
  for (const Case& c : cases) {
    ASSERT_EQ(io::Seek(file.fd(), 0), 0);
    EXPECT_EQ(io::Read(file.fd(), buf.data(), c.asked), c.got) << c.why;
  }
  // A caller that goes on reading gets every byte, then the end.
  ASSERT_EQ(io::Seek(file.fd(), 0), 0);
  std::string all;
  for (;;) {
    const std::int64_t got = io::Read(file.fd(), buf.data(), buf.size());
    ASSERT_GE(got, 0);
    if (got == 0) break;
    EXPECT_LE(static_cast<std::size_t>(got), buf.size() / 2);
    all.append(buf.data(), static_cast<std::size_t>(got));
  }
  EXPECT_EQ(all, bytes);
}

TEST(ShortTransfersTest, AWriteIsOneOperationHoweverManyCallsItTakes) {
  const ShortTransfers transfers;
  const std::string bytes = Pattern(1000);
  TempFile file;
  io::FailNthOperation(2, ENOSPC);
  EXPECT_EQ(io::Write(file.fd(), bytes.data(), bytes.size()), 1000);
  EXPECT_EQ(io::Write(file.fd(), bytes.data(), bytes.size()), -1);
  EXPECT_EQ(errno, ENOSPC);
  io::FailNthOperation(0, 0);
  EXPECT_EQ(file.Contents(), bytes);
}

}  // namespace
}  // namespace mailbox
