// SPDX-License-Identifier: MIT
#include "reindex/renfold.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mailbox/aligned_buffer.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/platform.h"
#include "mailbox/test_platform.h"
#include "tests/support/test_support.h"

namespace reindex {
namespace {

using test_support::IndexBytes;
using test_support::kSep;
using test_support::ScratchDir;
using test_support::TempFile;

// Runs the index rebuild on real files and compares the exit status, the index bytes and the
// messages exactly. Rebuild and RebuildInto call RebuildIndex on open descriptors, so they pass by
// the banner, the size check made up front and the replacing of an old index; RunOn goes through
// RunRenfold and takes those in. Expected indexes are written as pairs of offset and length, the
// offset being that of the first byte behind the separator that opens the message.
const std::string kBanner =
    "RENFOLD -- Reindex a 1.65 Corvane mailbox\n"
    "Written for Corvane sysops and archivists; free to use and to share\n"
    "\n";

// What one run left behind; messages is the text on the error descriptor, not mail.
struct Outcome {
  int status;
  std::string index;
  std::string messages;
};

// Rebuilds into the open file `index_fd`, reading `block` bytes at a time.
int RebuildInto(int mailbox_fd, int index_fd, int err_fd, std::size_t block) {
  mailbox::Output index(index_fd, mailbox::kIndexBufferSize);
  const mailbox::AlignedBuffer buffer(block);
  // No stop is given, so the scan goes on until a read returns nothing or the largest position is
  // passed.
  return RebuildIndex(mailbox_fd, index, std::span(buffer.data(), block), "box.f", err_fd);
}

Outcome Rebuild(const std::string& mailbox_bytes, std::size_t block) {
  TempFile mailbox(mailbox_bytes);
  TempFile index;
  TempFile err;
  const int status = RebuildInto(mailbox.fd(), index.fd(), err.fd(), block);
  return {status, index.Contents(), err.Contents()};
}

// Blocks of 1 to 3 bytes split every separator, so the count of its bytes must carry over from one
// block to the next; 1 << 20 takes each mailbox below in one read.
const std::size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 20000, 1 << 20};

TEST(RebuildIndexTest, WritesOneRecordPerEnclosedMessageWhateverTheBlockSize) {
  struct Case {
    const char* what;
    std::string mailbox;
    std::string index;
  };
  const std::string filler(50000, 'm');
  // In the first case the separators stand at 0, 5 and 11: the one at 5 closes the message opened
  // at 4 (length 1), the one at 11 closes that at 9 (length 2), and the message opened at 15 gets
  // no record. In the last case the separator at 19998 has two bytes on each side of the
  // 20000-byte edge, and the one at 39997 has three before 40000 and one after.
  const Case cases[] = {
      {"two messages", kSep + "A" + kSep + "BC" + kSep, IndexBytes({{4, 1}, {9, 2}})},
      {"no closing separator", kSep + "A" + kSep + "BC", IndexBytes({{4, 1}})},
      {"empty file", "", ""},
      {"no separator", "From: a\r\n\r\nhello\r\n", ""},
      {"one separator", "junk" + kSep + "Subject: x\r\n", ""},
      {"text before the first separator", "ab\r\n" + kSep + "X" + kSep, IndexBytes({{8, 1}})},
      {"eight marker bytes", kSep + kSep, IndexBytes({{4, 0}})},
      {"five marker bytes", kSep + "\001A" + kSep, IndexBytes({{4, 2}})},
      {"zero bytes in a message",
       kSep + "a" + '\0' + "b" + kSep + '\0' + kSep,
       IndexBytes({{4, 3}, {11, 1}})},
      {"a message over several blocks",
       kSep + filler + kSep + "z" + kSep,
       IndexBytes({{4, 50000}, {50008, 1}})},
      {"separators across the 20000-byte edge",
       kSep + std::string(19994, 'm') + kSep + "B" + kSep + std::string(19990, 'n') + kSep,
       IndexBytes({{4, 19994}, {20002, 1}, {20007, 19990}})},
  };
  for (const Case& c : cases) {
    for (std::size_t block : kBlockSizes) {
      const Outcome got = Rebuild(c.mailbox, block);
      EXPECT_EQ(got.status, 0) << c.what << ", block " << block;
      EXPECT_EQ(got.index, c.index) << c.what << ", block " << block;
      EXPECT_EQ(got.messages, "") << c.what << ", block " << block;
    }
  }
}

TEST(RebuildIndexTest, TwoMessagesGiveSeventyTwoBytes) {
  const Outcome got = Rebuild(kSep + "A" + kSep + "BC" + kSep, 20000);
  // Two records of 36 bytes, each with its offset first and its length 4 bytes on, low byte first.
  // This also pins IndexBytes, on which the other expectations rest.
  std::string want(72, '\0');
  want[0] = 4;
  want[4] = 1;
  want[36] = 9;
  want[40] = 2;
  EXPECT_EQ(got.index, want);
  EXPECT_EQ(IndexBytes({{4, 1}, {9, 2}}), want);
}

TEST(RebuildIndexTest, ReportsAReadErrorAndKeepsTheRecordsFoundBefore) {
  // Blocks of 5: the second read completes the first message, the third fails.
  TempFile mailbox(kSep + "A" + kSep + "BC" + kSep);
  TempFile index;
  TempFile err;
  mailbox::io::FailNthOperation(3, EIO);
  const int status = RebuildInto(mailbox.fd(), index.fd(), err.fd(), 5);
  mailbox::io::FailNthOperation(0, 0);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(err.Contents(), "error reading mailbox file box.f!\n");
  // RebuildIndex flushes after a read error too, so the finished record reaches the file; the
  // message opened at 9 was never closed and has none.
  EXPECT_EQ(index.Contents(), IndexBytes({{4, 1}}));
}

TEST(RebuildIndexTest, ReportsAnIndexThatCannotBeWritten) {
  const int full = test_support::OpenFullDevice();
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  // The closing separator is needed: without a finished record there would be nothing to write and
  // so no failure.
  TempFile mailbox(kSep + "A" + kSep);
  TempFile err;
  const int status = RebuildInto(mailbox.fd(), full, err.fd(), 20000);
  mailbox::platform::Close(full);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(err.Contents(), "error writing mailbox index file!\n");
}

// A mailbox measured small enough may grow past the largest position an
// index can hold while it is read: the index then keeps the messages found
// up to that point, as after a read error. The files are sparse, so only
// their few written bytes take room; each is read through once.
TEST(RebuildIndexTest, AMailboxThatGrowsPastTheLargestPositionKeepsTheRecordsFound) {
  constexpr std::int64_t kLargest = 2147483647;
  const std::string too_large = "mailbox file box.f is too large to index!\n";
  struct Case {
    std::int64_t size;
    std::int64_t last_separator;  // where a separator is put near the end; 0: none
    int status;
    std::string index;
    std::string messages;
    const char* why;
  };
  // The separator at 11 opens a message at 15 that only a later separator can close. One at
  // kLargest - 3 would open a message at 2147483648, which is refused before the record for 15 is
  // written; one at kLargest - 4 opens it at 2147483647, which still fits, and closes 15 with
  // length 2147483628.
  const Case cases[] = {
      {kLargest + 1,
       0,
       255,
       IndexBytes({{4, 1}, {9, 2}}),
       too_large,
       "the read goes one byte past the largest position"},
      {kLargest + 1,
       kLargest - 3,
       255,
       IndexBytes({{4, 1}, {9, 2}}),
       too_large,
       "a message would start past the largest position: the one before it stays open"},
      {kLargest,
       kLargest - 4,
       0,
       IndexBytes({{4, 1}, {9, 2}, {15, kLargest - 4 - 15}}),
       "",
       "the last message starts at the largest position: it all fits"},
  };
  const std::string messages = kSep + "A" + kSep + "BC" + kSep;  // (4, 1) and (9, 2)
  for (const Case& c : cases) {
    TempFile mailbox(messages);
    // The file has its full size before the run, but RebuildIndex does not measure it, so the scan
    // meets the limit as in a file that grew. The added bytes read as zeros, which are data.
    ASSERT_EQ(mailbox::platform::Truncate(mailbox.fd(), c.size), 0);
    if (c.last_separator != 0) {
      ASSERT_EQ(mailbox::platform::Seek(mailbox.fd(), c.last_separator), c.last_separator);
      ASSERT_EQ(mailbox::platform::Write(mailbox.fd(), kSep.data(), kSep.size()),
                static_cast<std::int64_t>(kSep.size()));
      // The scan reads from where the descriptor stands.
      ASSERT_EQ(mailbox::platform::Seek(mailbox.fd(), 0), 0);
    }
    TempFile index;
    TempFile err;
    const int status = RebuildInto(mailbox.fd(), index.fd(), err.fd(), 1 << 20);
    EXPECT_EQ(status, c.status) << c.why;
    EXPECT_EQ(index.Contents(), c.index) << c.why;
    EXPECT_EQ(err.Contents(), c.messages) << c.why;
  }
}

Outcome RunOn(const ScratchDir& dir, const std::string& name) {
  TempFile out;
  TempFile err;
  const int status = RunRenfold({dir / name}, out.fd(), err.fd());
  return {status, dir.Get(name + ".i"), err.Contents()};
}

TEST(RebuildFromNameTest, RefusesAFileTooLargeForTheIndexBeforeTouchingTheIndex) {
  ScratchDir dir;
  // Both are over the limit of 2147483647, big by a single byte.
  for (const char* name : {"big", "bigger"}) {
    const int fd = mailbox::platform::CreateNew((dir / std::string(name) + ".f").c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(
        mailbox::platform::Truncate(fd, name == std::string("big") ? 2147483648LL : 3LL << 30), 0);
    mailbox::platform::Close(fd);
  }
  // Only big has an old index, which must keep its bytes; bigger must not gain one.
  dir.Put("big.i", "old");
  const Outcome big = RunOn(dir, "big");
  EXPECT_EQ(big.status, 255);
  EXPECT_EQ(big.index, "old");
  // The banner and the name are printed before the mailbox file is opened, so a refused run shows
  // them too.
  EXPECT_EQ(big.messages,
            kBanner + "reindexing " + (dir / "big") + "\nmailbox file " + (dir / "big") +
                ".f is too large to index!\n");
  const Outcome bigger = RunOn(dir, "bigger");
  EXPECT_EQ(bigger.status, 255);
  EXPECT_EQ(bigger.index, "(none)");
}

}  // namespace
}  // namespace reindex
