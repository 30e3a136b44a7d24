// SPDX-License-Identifier: MIT
#include "digest/last_issue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::Extent;
using test_support::kSep;
using test_support::Pass;

// Messages at 4 (length 1), 9 (2), 15 (1) and 20 (2); a separator at 0, 5,
// 11, 16 and 22.
const std::string kBox = kSep + "a" + kSep + "bb" + kSep + "a" + kSep + "cc" + kSep + "tail";

// The wanted hash is made from the bytes spelled out in each case, not from the extent. The box is
// 30 bytes long, so {26, 100} is cut to its last four, while {-4, 8} hashes nothing at all, though
// its second half lies in the file.
TEST(MessageHashTest, HashesTheBytesOfTheExtentThatTheFileHolds) {
  struct Case {
    Extent record;
    std::string bytes;
    const char* why;
  } cases[] = {
      {{9, 2}, "bb", "a message"},
      {{4, 0}, "", "an empty extent"},
      {{-4, 8}, "", "one that starts before the file"},
      {{26, 100}, "tail", "one that runs past the end of the file"},
      {{0, 30}, kBox, "the whole file"},
  };
  for (const Case& c : cases) {
    Pass pass(kBox, {}, 64);
    EXPECT_EQ(MessageHash(pass.reader, {c.record.offset, c.record.length}), HashBytes(c.bytes))
        << c.why;
  }
  // A message longer than the reader's buffer, hashed in parts.
  const std::string long_message = std::string(300000, 'x') + "y";
  // The hash is carried from one part into the next. The last byte differs from the rest, so that
  // losing the final part would change the result.
  Pass pass(kSep + long_message + kSep, {}, 64);
  EXPECT_EQ(MessageHash(pass.reader, {4, static_cast<std::int32_t>(long_message.size())}),
            HashBytes(long_message));
}

TEST(FindLastIssueTest, FindsTheLastMessageByPlaceOrElseByLengthAndHash) {
  // Each length occurs twice: the two messages of length 1 are the same text, the two of length 2
  // are not. Length alone cannot tell these records apart, so the place and the hash have to.
  const std::vector<Extent> index = {{4, 1}, {9, 2}, {15, 1}, {20, 2}};
  // The extent and the bytes are given apart, so that a case can record a place where other text
  // now stands: {9, 2} with "cc" fails the hash against "bb" at place 1, and the second pass finds
  // the message at place 3. The volume and issue play no part in the search.
  const auto state = [](Extent at, std::string_view bytes) {
    return IssueState{
        .volume = 1, .issue = 5, .last = {at.offset, at.length}, .hash = HashBytes(bytes)};
  };
  struct Case {
    std::vector<Extent> index;
    std::optional<IssueState> state;
    std::optional<std::int64_t> want;  // its place in the index
    const char* why;
  } cases[] = {
      {index, std::nullopt, std::nullopt, "no state: nothing is looked for"},
      {index, state({9, 2}, "bb"), 1, "at its place"},
      {index, state({20, 2}, "cc"), 3, "the index's last"},
      {index, state({4, 1}, "a"), 0, "at its place, though a later message is the same"},
      {index, state({15, 1}, "a"), 2, "at its place, though an earlier message is the same"},
      {index, state({30, 1}, "a"), 0, "moved: the first of two copies, which skips no mail"},
      {{{15, 1}, {9, 2}, {4, 1}},
       state({30, 1}, "a"),
       0,
       "moved: the first copy in index order, not the one first in the file"},
      {index, state({9, 2}, "cc"), 3, "another message at its place: found where it moved"},
      {index, state({9, 2}, "dd"), std::nullopt, "gone"},
      {index, state({9, 3}, "bb"), std::nullopt, "another length"},
      {{{4, 1}, {10, 2}, {15, 1}},
       state({10, 2}, "b\x01"),
       std::nullopt,
       "at its place, but the record does not match"},
      {{{9, 2}, {9, 2}}, state({9, 2}, "bb"), 0, "the first of two records alike"},
      {{{20, 2}, {9, 2}, {4, 1}},
       state({9, 2}, "bb"),
       1,
       "at its place, after another of its length"},
      {{{20, 2}, {9, 2}, {20, 2}},
       state({9, 2}, "cc"),
       0,
       "another message at its place: the first copy in index order of two"},
      {{{9, 2}, {20, 2}, {9, 2}, {20, 2}},
       state({9, 2}, "cc"),
       1,
       "another message at two records alike: the copy between them"},
      {{{20, 2}, {10, 2}},
       state({10, 2}, "cc"),
       0,
       "at its place the record does not match: found where it moved, earlier in the index"},
      {{{10, 2}, {4, 1}, {20, 2}},
       state({10, 2}, "cc"),
       2,
       "at its place the record does not match: found where it moved, later in the index"},
      {{{15, 1}, {4, 1}}, state({9, 2}, "bb"), std::nullopt, "its place not in the index"},
      {{{4, 1}, {15, 1}, {9, 2}}, state({30, 2}, "bb"), 2, "its place past the file: moved"},
      {{}, state({9, 2}, "bb"), std::nullopt, "an empty index"},
  };
  for (const Case& c : cases) {
    Pass pass(kBox, c.index, 64);
    const LastIssue last = FindLastIssue(pass.index, pass.reader, c.state);
    // The count is of the whole index even when the message is at its recorded place, since the
    // first pass runs to the end before anything is hashed.
    EXPECT_EQ(last.records, static_cast<std::int64_t>(c.index.size())) << c.why;
    EXPECT_EQ(last.found, c.want) << c.why;
    if (c.want) {
      const Extent want = c.index[static_cast<std::size_t>(*c.want)];
      // For a message that moved, this must be the record found in the index and not the one in
      // the state, as CoveredTo() works from its end.
      EXPECT_EQ(last.last, (mailbox::IndexRecord{want.offset, want.length})) << c.why;
    }
    // Found at place 1, the next issue starts at 2; not found, it starts at 0 and takes in the
    // whole index.
    EXPECT_EQ(last.first(), c.want ? *c.want + 1 : 0) << c.why;
  }
}

}  // namespace
}  // namespace digest
