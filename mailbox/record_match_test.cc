// SPDX-License-Identifier: MIT
// The one rule of a matching record, its cases in one table: as the rule
// asks a caller's own look at the file, and as it reads the file itself.
// Its users' tests hold what they do with a match.
#include "mailbox/record_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::kSep;
using test_support::TempFile;

// Separators at 0, 9, 20, 29 and 33, the last one followed by "tail"; the
// messages lie at 4 (5 bytes), 13 (7 bytes), 24 (5 bytes) and 33 (none).
const std::string kBox =
    kSep + "To: a" + kSep + "To: b\r\n" + kSep + "To: c" + kSep + kSep + "tail";

constexpr std::int32_t kLargest = 2147483647;

struct Case {
  IndexRecord record;
  bool matches = false;
  const char* why = "";
};
const Case kCases[] = {
    {{4, 5}, true, "the first message"},
    {{13, 7}, true, "the next one"},
    {{24, 5}, true, "the last message"},
    {{33, 0}, true, "an empty message: two separators in a row"},
    {{4, 16}, true, "two messages and the separator between them"},
    {{4, 4}, false, "its end is not a separator"},
    {{4, 0}, false, "an empty extent where no separator ends it"},
    {{5, 4}, false, "no separator before the offset"},
    {{9, 0}, false, "a separator's own bytes are no message"},
    {{0, 5}, false, "nothing can stand before offset 0"},
    {{-4, 8}, false, "a negative offset"},
    {{13, -4}, false, "a negative length, though separators stand at both of its ends"},
    {{24, -1}, false, "a negative length"},
    {{37, 0}, false, "no separator after the last one"},
    {{41, 0}, false, "at the end of the file"},
    {{1000, 10}, false, "past the end of the file"},
    {{24, kLargest}, false, "an end past 2^31, reckoned wide"},
    {{kLargest, kLargest}, false, "far past the end"},
};

TEST(RecordMatchesTest, ASeparatorBeforeTheOffsetAndOneAtTheEnd) {
  for (const Case& c : kCases) {
    // What the rule asks of the file, answered from its bytes.
    std::vector<std::int64_t> asked;
    const auto separator_at = [&](std::int64_t position) {
      asked.push_back(position);
      return position >= 0 && position + 4 <= static_cast<std::int64_t>(kBox.size()) &&
             kBox.compare(static_cast<std::size_t>(position), 4, kSep) == 0;
    };
    EXPECT_EQ(RecordMatches(c.record, separator_at), c.matches) << c.why;
    if (c.matches) {
      EXPECT_EQ(asked, (std::vector<std::int64_t>{c.record.offset - 4, c.record.end()})) << c.why;
    }
  }
}

TEST(RecordMatchesTest, ReadFromTheFile) {
  TempFile file(kBox);
  for (const std::size_t block : {1, 5, 64, 4096}) {
    // A reader of its own for each case, and one that every case before
    // has moved.
    LineReader moved(file.fd(), block);
    for (const Case& c : kCases) {
      LineReader reader(file.fd(), block);
      EXPECT_EQ(RecordMatches(reader, c.record), c.matches) << c.why << ", block " << block;
      EXPECT_EQ(RecordMatches(moved, c.record), c.matches) << c.why << ", block " << block;
      EXPECT_EQ(reader.error(), 0) << c.why;
    }
  }
}

}  // namespace
}  // namespace mailbox
