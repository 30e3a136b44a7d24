// SPDX-License-Identifier: MIT
#include "digest/issue_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::Extent;
using test_support::kSep;
using test_support::Pass;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// 2097152 KiB come to 2147483648 bytes, one more than kMax, so records of kMax and 1 bytes meet
// this limit exactly. The product is made in 64 bits, as it does not fit in a signed 32.
constexpr std::int64_t k2GiB = std::int64_t{2097152} * 1024;

// With the limit 10, lengths 5, 6 and 1 give true, false and false: 5 + 6 passes the limit, and
// the bound then stays shut although 5 + 1 would fit.
TEST(SizeBoundTest, HoldsThePrefixWhoseLengthsFit) {
  struct Case {
    std::vector<std::int32_t> lengths;
    std::int64_t limit;
    std::int64_t want;
    const char* why;
  } cases[] = {
      {{}, 10, 0, "no records"},
      {{3, 3, 3}, 10, 3, "all fit"},
      {{5, 5}, 10, 2, "a sum equal to the limit is held"},
      {{5, 6}, 10, 1, "one byte past the limit is not"},
      {{11}, 10, 1, "at least one, however long"},
      {{11, 0}, 10, 1, "after one past the limit, not even an empty one"},
      {{5, 6, 1}, 10, 1, "a prefix: a later record that would fit is left out"},
      {{0, 0, 10, 0}, 10, 4, "empty records cost nothing"},
      {{-100, 10}, 10, 2, "a negative length counts as 0, not as room"},
      {{kMin, 10, 0}, 10, 3, "the most negative length"},
      {{kMax, 1}, k2GiB, 2, "the largest limit, met exactly"},
      {{kMax, 1, 1}, k2GiB, 2, "the largest limit, passed by one"},
      {{kMax, kMax, kMax}, k2GiB, 1, "a sum past 32 bits does not wrap round"},
      {{1024, 1}, 1024, 1, "1 KiB"},
  };
  for (const Case& c : cases) {
    SizeBound bound(c.limit);
    std::int64_t held = 0;
    bool ended = false;
    // The loop goes on after the first refusal, since a bound that opened again for a shorter
    // record would leave a gap in the issue.
    for (const std::int32_t length : c.lengths) {
      const bool holds = bound.Holds(length);
      EXPECT_FALSE(holds && ended) << c.why << ": a record held after one that was not";
      ended = ended || !holds;
      if (holds) ++held;
    }
    EXPECT_EQ(held, c.want) << c.why;
    // The bound's own count must agree with the number of true answers, as BoundIssue() takes the
    // size of the issue from held().
    EXPECT_EQ(bound.held(), c.want) << c.why;
  }
}

// Messages of 600, 400, 1500 and 10 bytes at 4, 608, 1012 and 2516; the
// separators at 0, 604, 1008, 2512 and 2526, which ends the file (2530).
const std::string kBox = kSep + std::string(600, 'a') + kSep + std::string(400, 'b') + kSep +
                         std::string(1500, 'c') + kSep + std::string(10, 'd') + kSep;
constexpr Extent kA{4, 600};
constexpr Extent kB{608, 400};
constexpr Extent kC{1012, 1500};
constexpr Extent kD{2516, 10};

// The bound is 1 KiB in each case. From the first record, 600 + 400 = 1000 bytes fit in 1024 and
// 1500 more do not; of the two left out, kD ends last, at 2526, and its separator takes the
// covered end to 2530. Where kD is replaced by {2516, 11}, which ends at 2527 and does not match,
// the second pass over the left-out records finds kC, and 2512 + 4 gives 2516.
TEST(BoundIssueTest, HoldsTheFirstRecordsAndTellsWhereTheRestCoverTheFile) {
  struct Case {
    std::vector<Extent> index;
    std::int64_t first;
    std::int64_t records;
    std::int64_t held;
    std::int64_t left_covered_to;
    const char* why;
  } cases[] = {
      {{kA, kB, kC, kD}, 0, 4, 2, 2530, "two of four fit in 1 KiB"},
      {{kA, kB, kC, kD}, 2, 2, 1, 2530, "from the third on: at least one"},
      {{kA, kB, kC, kD}, 3, 1, 1, -1, "the last alone: nothing left out"},
      {{kA, kB, kC, kD}, 4, 0, 0, -1, "no records after the first"},
      {{kB, kD}, 0, 2, 2, -1, "all fit"},
      {{}, 0, 0, 0, -1, "an empty index"},
      {{kD, kC, kA, kB}, 0, 4, 1, 2516, "out of order: the left-out one that ends last"},
      {{kA, kB, kC, {2516, 11}}, 0, 4, 2, 2516, "the one that ends last does not match"},
      {{kA, {5000, 500}}, 0, 2, 1, -1, "a record past the end counts by its field"},
      {{kA, {4, -5000}, kB, kC}, 0, 4, 3, 2516, "a negative length counts as 0"},
      {{kA, {3000, 500}, kD}, 0, 3, 1, 2530, "after the first record past the limit, none"},
  };
  for (const Case& c : cases) {
    Pass pass(kBox, c.index, 64);
    const IssueSize size = BoundIssue(pass.index, pass.reader, c.first, 1);
    EXPECT_EQ(size.records, c.records) << c.why;
    EXPECT_EQ(size.held, c.held) << c.why;
    EXPECT_EQ(size.bounded(), c.held < c.records) << c.why;
    EXPECT_EQ(size.left_covered_to, c.left_covered_to) << c.why;
    EXPECT_EQ(pass.index.error(), 0) << c.why;
    // A record that lies past the end of the mailbox is a mismatch, not a read error.
    EXPECT_EQ(pass.reader.error(), 0) << c.why;
    // The index is left at the first record, and reads the held ones only,
    // again after a move back too.
    for (int pass_number = 0; pass_number < 2; ++pass_number) {
      std::vector<std::int32_t> got;
      mailbox::IndexRecord record;
      while (pass.index.Next(&record)) got.push_back(record.offset);
      std::vector<std::int32_t> want;
      // Places count from the start of the index: with first 2 and held 1, only kC's offset, 1012,
      // is wanted.
      for (std::int64_t i = c.first; i < c.first + c.held; ++i) {
        want.push_back(c.index[static_cast<std::size_t>(i)].offset);
      }
      EXPECT_EQ(got, want) << c.why;
      // This seek must not lift the end that BoundIssue() set, or the second round would run on
      // into the left-out records.
      pass.index.SeekRecord(c.first);
    }
  }
}

}  // namespace
}  // namespace digest
