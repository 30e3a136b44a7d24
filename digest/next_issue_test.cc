// SPDX-License-Identifier: MIT
#include "digest/next_issue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "digest/run_files.h"
#include "digest/state_file.h"
#include "mailbox/file_io.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::kSep;

// Messages at 4 (length 2) and 10 (length 2).
const std::string kBox = kSep + "aa" + kSep + "bb" + kSep;

// Builds the state line that a run ending at `last` should leave. The hash covers just the
// message's bytes in kBox: {4, 2} is "aa" and {10, 2} is "bb". NoteLastMessage must hash the same
// bytes, or the comparison of the whole file in the last test fails.
std::string StateOf(std::int16_t volume, std::int16_t issue, mailbox::IndexRecord last) {
  return FormatState(
      {.volume = volume,
       .issue = issue,
       .last = last,
       .hash = HashBytes(std::string_view(kBox).substr(static_cast<std::size_t>(last.offset),
                                                       static_cast<std::size_t>(last.length)))});
}

// The run's files, with the mailbox among them.
RunFiles MailboxFiles(const test_support::ScratchDir& dir) {
  // Call this once box.f is written: NextIssue compares files by their identity, not by name, and
  // a file has none before it exists.
  return FindRunFiles({.mailbox = dir / "box.f",
                       .index = dir / "box.i",
                       .admin = dir / "none",
                       .output = dir / "out",
                       .state = std::nullopt},
                      -1);
}

TEST(NextIssueTest, OpensTheStateAndNumbersTheIssue) {
  struct Case {
    std::optional<std::string> state;  // none: no state file
    std::string complaint;
    const char* why;
    // Stays 0 and unread in the rows that do not open.
    std::int16_t in_126;  // the number in volume 126, when it opens
    bool opens;
  } cases[] = {
      {std::nullopt, "", "the first run", 1, true},
      {StateOf(126, 7, {4, 2}), "", "the issue after the state's", 8, true},
      {StateOf(125, 7, {4, 2}), "", "a new volume begins anew", 1, true},
      {StateOf(126, 32767, {4, 2}), "", "the number wraps as the field does", -32768, true},
      {"126 7\n", "state file %s is not valid!\n", "not a state line", 0, false},
      {"", "state file %s is not valid!\n", "an empty file", 0, false},
  };
  for (const Case& c : cases) {
    // A directory for each row keeps one row's state and lock files from the next.
    test_support::ScratchDir dir;
    dir.Put("box.f", kBox);
    // Without the file, ReadState meets ENOENT and succeeds with no state, which Number turns into
    // issue 1.
    if (c.state) dir.Put("state", *c.state);
    test_support::TempFile err;
    NextIssue next(dir / "state");
    EXPECT_EQ(next.Open(MailboxFiles(dir), err.fd()), c.opens) << c.why;
    std::string complaint = c.complaint;
    // The path differs with each scratch directory, so the table holds "%s" and the real name is
    // put in here.
    if (const auto at = complaint.find("%s"); at != std::string::npos) {
      complaint.replace(at, 2, dir / "state");
    }
    // For the rows that open, this also checks that nothing at all was reported.
    EXPECT_EQ(err.Contents(), complaint) << c.why;
    if (c.opens) {
      // A state of 126/7 gives 8 and one of 125/7 gives 1. After 32767 the sum 32768 goes through
      // 16 unsigned bits and comes back as -32768.
      EXPECT_EQ(next.Number(126), c.in_126) << c.why;
    }
  }
}

// A state file that is one of the run's files would be overwritten by the
// state, or taken for one.
TEST(NextIssueTest, RefusesAStateThatIsARunFile) {
  test_support::ScratchDir dir;
  dir.Put("box.f", kBox);
  test_support::TempFile err;
  // The mailbox is no valid state line either, but its identity is checked before its text is
  // read, so the complaint is the one about input files.
  NextIssue next(dir / "box.f");
  EXPECT_FALSE(next.Open(MailboxFiles(dir), err.fd()));
  EXPECT_EQ(err.Contents(), "state file " + dir / "box.f" + " is an input file!\n");
}

TEST(NextIssueTest, OneRunAtATime) {
  test_support::ScratchDir dir;
  test_support::TempFile err;
  // Must outlive the second Open, as its `lock_` member is what holds the lock. Both are in one
  // process, so the lock has to conflict between two opens and not just between two processes.
  NextIssue first(dir / "state");
  ASSERT_TRUE(first.Open({}, err.fd()));
  NextIssue second(dir / "state");
  EXPECT_FALSE(second.Open({}, err.fd()));
  EXPECT_EQ(err.Contents(), "state file " + dir / "state" + " is in use by another run\n");
}

// What one run notes and replaces, the next finds again: its issue is the
// one after, and its first record the one after the noted message.
TEST(NextIssueTest, TheNextRunGoesOnAfterTheNotedMessage) {
  test_support::ScratchDir dir;
  dir.Put("box.f", kBox);
  dir.Put("box.i", test_support::IndexOf(kBox));
  test_support::TempFile err;
  {
    // The inner scope ends the first run: its destruction lets go of the lock, without which the
    // second Open below would be refused.
    NextIssue next(dir / "state");
    ASSERT_TRUE(next.Open(MailboxFiles(dir), err.fd()));
    test_support::Pass pass(kBox, {{4, 2}, {10, 2}}, 64);
    next.FindLastIssue(pass.index, pass.reader);
    EXPECT_EQ(next.since().first(), 0);
    EXPECT_FALSE(next.NothingNew());
    // Notes the first of the two messages, as a run that stopped there would, so that "bb" is left
    // for the next.
    next.NoteLastMessage(mailbox::IndexRecord{4, 2}, pass.reader);
    // Finish writes only the new file; the state's own name changes at Replace, so the order of
    // the two matters.
    ASSERT_TRUE(next.Finish(126, next.Number(126), MailboxFiles(dir), nullptr, err.fd()));
    ASSERT_TRUE(next.Replace(err.fd()));
  }
  EXPECT_EQ(dir.Get("state"), StateOf(126, 1, {4, 2}));
  NextIssue next(dir / "state");
  ASSERT_TRUE(next.Open(MailboxFiles(dir), err.fd()));
  EXPECT_EQ(next.Number(126), 2);
  // A new pass, because FindLastIssue needs the index at its first record and the first pass has
  // already been read from.
  test_support::Pass pass(kBox, {{4, 2}, {10, 2}}, 64);
  next.FindLastIssue(pass.index, pass.reader);
  // Record 0 matches the state's {4, 2} and its hash, so the new issue starts at record 1.
  EXPECT_EQ(next.since().first(), 1);
  EXPECT_EQ(err.Contents(), "");
}

}  // namespace
}  // namespace digest
