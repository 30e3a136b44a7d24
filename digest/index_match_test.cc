// SPDX-License-Identifier: MIT
#include "digest/index_match.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "mailbox/aligned_buffer.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::kSep;
using test_support::TempFile;

// Each start value lies just after a separator: 19 follows the one at 15, 14 the one at 10, 9 the
// one at 5. With -1 the count begins at -1, so four separators give 3, and no bytes at all are
// raised from -1 to 0.
TEST(CountUnindexedMessagesTest, CountsTheSeparatorsFromWhereTheIndexEnds) {
  // Separators at 0, 5, 10 and 15.
  const std::string box = kSep + "a" + kSep + "b" + kSep + "c" + kSep + "tail";
  const auto size = static_cast<std::int64_t>(box.size());
  struct Case {
    std::int64_t covered_to;
    std::int64_t stop;
    std::int64_t want;
    const char* why;
  } cases[] = {
      {19, size, 0, "the index covers every message"},
      {14, size, 1, "one message appended since"},
      {9, size, 2, "two"},
      {-1, size, 3, "no record matches: all but what precedes the first separator"},
      {-1, 15, 2, "the file was opened before the last separator came"},
      {-1, 18, 2, "a separator cut by where the file ended counts for nothing"},
      {-1, 0, 0, "a device: no bytes at all"},
  };
  // A separator is four bytes, so blocks of 1 and 3 split each one over several reads and the scan
  // must carry a partial match along. 4096 takes the whole file in one read.
  for (const std::size_t block : {1, 3, 4, 5, 4096}) {
    mailbox::AlignedBuffer buffer(block);
    for (const Case& c : cases) {
      TempFile file(box);
      EXPECT_EQ(
          CountUnindexedMessages(file.fd(), c.stop, c.covered_to, std::span(buffer.data(), block)),
          c.want)
          << c.why << ", block " << block;
    }
  }
}

// Every case starts with no matching record, so the result is one less than the separators found,
// but not below 0. Runs of 0x01 are matched without overlap: eight bytes hold two separators,
// while seven hold one, though a sliding match would find four.
TEST(CountUnindexedMessagesTest, FindsSeparatorsAsTheRebuildDoes) {
  mailbox::AlignedBuffer buffer(4096);
  const std::span<char> block(buffer.data(), 4096);
  struct Case {
    std::string box;
    std::int64_t want;
    const char* why;
  } cases[] = {
      {"", 0, "an empty file"},
      {"no separator at all", 0, "nothing to count"},
      {kSep + "only an opening one", 0, "a message that nothing closes"},
      {"before" + kSep + "m" + kSep, 1, "the bytes before the first separator are no message"},
      {kSep + kSep, 1, "eight bytes 0x01: an empty message"},
      {kSep + "\x01\x01\x01" + "m", 0, "seven: one separator and three bytes of data"},
  };
  for (const Case& c : cases) {
    TempFile file(c.box);
    EXPECT_EQ(CountUnindexedMessages(file.fd(), static_cast<std::int64_t>(c.box.size()), -1, block),
              c.want)
        << c.why;
  }
}

// The first read takes in the opening separator and the second fails, so the count so far must be
// dropped for -1. Without the failure these nine bytes would give 1.
TEST(CountUnindexedMessagesTest, AReadErrorIsTold) {
  mailbox::AlignedBuffer buffer(4096);
  TempFile file(kSep + "a" + kSep);
  mailbox::io::FailNthOperation(2, EIO);  // the second read of four bytes
  EXPECT_EQ(CountUnindexedMessages(file.fd(), 9, -1, std::span(buffer.data(), 4)), -1);
  EXPECT_EQ(errno, EIO);
  mailbox::io::FailNthOperation(0, 0);
}

}  // namespace
}  // namespace digest
