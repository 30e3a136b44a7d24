// SPDX-License-Identifier: MIT
// Whole runs of both programs in which the Nth file operation fails, for
// every N until a run gets through without reaching it. What each failure
// must do is decided by the operation it struck and the file it was on: told
// with its documented message and a failing exit status, or, where the
// operation is one a run may do without, the run goes on to the digest or
// index it would have written anyway. The mailbox is never touched. Each
// loop is run twice, the second time with every read and write short, and
// must end the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "digest/plovard.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "reindex/renfold.h"
#include "tests/fault/fault_fixture.h"

namespace fault {
namespace {

using mailbox::io::Fault;
using mailbox::io::Operation;
using test_support::FailEachOperationInTurn;

std::string NameOf(Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return "open";
    case Operation::kRead:
      return "read";
    case Operation::kSeek:
      return "seek";
    case Operation::kWrite:
      return "write";
    case Operation::kClose:
      return "close";
    case Operation::kStat:
      return "stat";
    case Operation::kSync:
      return "sync";
    case Operation::kChmod:
      return "chmod";
    case Operation::kRename:
      return "rename";
    case Operation::kRemove:
      return "remove";
    case Operation::kOpenUnnamed:
      return "open unnamed";
    case Operation::kLink:
      return "link";
  }
  return "?";
}

std::string Trace(std::int64_t n, const Fault& fault) {
  return "operation " + std::to_string(n) + " fails: " + NameOf(fault.operation) + " of '" +
         fault.path + "'";
}

// The files a digest run only reads, summed up: all but the output and the
// state file.
std::string Inputs(std::map<std::string, std::string> files) {
  files.erase("digest.txt");
  files.erase("st");
  std::string all;
  for (const auto& [file, bytes] : files)
    all += file + "=" + std::to_string(std::hash<std::string>{}(bytes)) + ";";
  return all;
}

// Where the digest goes; kNextIssue: a new file, the issue being the next
// one after that of a state file.
enum class Output { kNewFile, kExistingFile, kStandardOutput, kNextIssue };

struct DigestRun {
  int status = 0;
  std::string out;     // standard output
  std::string err;     // standard error
  std::string digest;  // the output file, or standard output
  bool output_exists = false;
  std::map<std::string, std::string> files;
};

const std::string kAdmin = "Notes from the sysop\r\nsecond line\r\n";
const std::string kOldDigest = "an earlier digest\r\n";
const std::string kOldState = SampleState();

class DigestFaults : public ::testing::TestWithParam<Output> {
 protected:
  void SetUp() override {
    test_support::PinZoneToUtc();
    dir_.Put("box.f", SampleMailbox());
    dir_.Put("box.i", IndexOf(SampleMailbox()));
    dir_.Put("admin.txt", kAdmin);
  }

  DigestRun Run() {
    const std::string output = dir_ / "digest.txt";
    if (GetParam() == Output::kExistingFile) {
      dir_.Put("digest.txt", kOldDigest);
    } else {
      std::filesystem::remove(output);
    }
    std::vector<std::string> args = {"-a", dir_ / "admin.txt", "-tFAULT", "-v", "93"};
    if (GetParam() == Output::kNextIssue) {
      dir_.Put("st", kOldState);
      args.insert(args.end(), {"-n", dir_ / "st"});
    } else {
      args.emplace_back("7");
    }
    args.push_back(dir_ / "box");
    if (GetParam() != Output::kStandardOutput) args.push_back(output);
    TempFile out;
    TempFile err;
    DigestRun run;
    run.status = digest::RunPlovard(args, out.fd(), err.fd(), kNow);
    run.out = out.Contents();
    run.err = err.Contents();
    run.files = dir_.Files();
    run.output_exists = run.files.contains("digest.txt");
    run.digest = GetParam() == Output::kStandardOutput ? run.out : run.files["digest.txt"];
    return run;
  }

  ScratchDir dir_;
};

// The files of a digest run, as a failed operation's path names them.
enum class Role { kMailbox, kIndex, kAdmin, kOutput, kStandardOutput, kState, kLock };

// What a digest run must do when one operation on one of its files fails:
// end with `report` (and exit status 1), or go on ("passed over": the digest
// as it would have been; "administrivia lost": the digest without the
// administrivia file's text). Operations not in the table must not fail a
// run at all.
struct DigestRule {
  Role role;
  Operation operation;
  std::string outcome;
  const char* why;
};
const DigestRule kDigestRules[] = {
    {Role::kMailbox, Operation::kOpen, "can't open mailbox file", "nothing to make a digest of"},
    {Role::kMailbox, Operation::kStat, "can't open mailbox file", "its identity guards the output"},
    {Role::kMailbox, Operation::kRead, "error reading mailbox file", "a cut digest is told"},
    {Role::kMailbox, Operation::kSeek, "error reading mailbox file", "each message is sought"},
    {Role::kMailbox, Operation::kClose, "passed over", "only read, and all was read"},
    {Role::kIndex, Operation::kOpen, "can't open mailbox index file", "no list of messages"},
    {Role::kIndex,
     Operation::kStat,
     "can't open mailbox index file",
     "its identity guards the output"},
    {Role::kIndex, Operation::kRead, "error reading mailbox index file", "a cut digest is told"},
    {Role::kIndex,
     Operation::kSeek,
     "error reading mailbox index file",
     "the rewind for the messages"},
    {Role::kIndex, Operation::kClose, "passed over", "only read, and all was read"},
    {Role::kAdmin, Operation::kStat, "passed over", "the guard of the output: not the same file"},
    {Role::kAdmin, Operation::kStat, "administrivia lost", "taken for a missing file: no section"},
    {Role::kAdmin,
     Operation::kOpen,
     "administrivia lost",
     "told on standard output, section empty"},
    {Role::kAdmin, Operation::kRead, "error reading administrivia file", "a cut digest is told"},
    {Role::kAdmin, Operation::kClose, "passed over", "only read, and all was read"},
    {Role::kOutput, Operation::kOpen, "can't open output file", "nowhere to write"},
    {Role::kOutput, Operation::kOpenUnnamed, "can't open output file", "nowhere to write"},
    {Role::kOutput,
     Operation::kStat,
     "can't open output file",
     "it cannot be told from the inputs"},
    {Role::kOutput,
     Operation::kChmod,
     "error writing output",
     "the new digest would be readable by others than the old, or by none"},
    {Role::kOutput, Operation::kWrite, "error writing output", "a write error is never success"},
    {Role::kOutput,
     Operation::kClose,
     "error writing output",
     "a full disk may show only at the close"},
    {Role::kOutput, Operation::kSync, "error writing output", "the digest may not be on the disk"},
    {Role::kOutput, Operation::kLink, "error writing output", "no name to rename it from"},
    {Role::kOutput, Operation::kRename, "error writing output", "the old digest is still there"},
    {Role::kStandardOutput,
     Operation::kStat,
     "passed over",
     "an identity that cannot be read is nothing to compare"},
    {Role::kStandardOutput,
     Operation::kWrite,
     "error writing output",
     "a write error is never success"},
};

// What more a run with a state file may meet: the state read at the start,
// each file's identity looked up to be told from it, twice, and the state
// replaced at the end: its new file finished after the digest's, renamed
// after the digest's rename.
const DigestRule kNextIssueRules[] = {
    {Role::kState, Operation::kOpen, "can't open state file", "no last issue to go on from"},
    {Role::kState, Operation::kStat, "can't open state file", "its identity guards the inputs"},
    {Role::kState, Operation::kRead, "can't open state file", "no last issue to go on from"},
    {Role::kState, Operation::kClose, "passed over", "only read, and all was read"},
    {Role::kState,
     Operation::kStat,
     "error writing state file",
     "before it is replaced, it cannot be told from the inputs"},
    {Role::kState, Operation::kOpen, "error writing state file", "nowhere to write the state"},
    {Role::kState,
     Operation::kOpenUnnamed,
     "error writing state file",
     "nowhere to write the state"},
    {Role::kState, Operation::kLink, "error writing state file", "no name to rename it from"},
    {Role::kState, Operation::kChmod, "error writing state file", "others could read it"},
    {Role::kState, Operation::kWrite, "error writing state file", "a write error"},
    {Role::kState, Operation::kSync, "error writing state file", "it may not be on the disk"},
    {Role::kState, Operation::kClose, "error writing state file", "a full disk at the close"},
    {Role::kState, Operation::kRename, "error writing state file", "the old state stays"},
    {Role::kMailbox, Operation::kStat, "passed over", "the guard of the state: not the same file"},
    {Role::kIndex, Operation::kStat, "passed over", "the guard of the state: not the same file"},
    {Role::kOutput, Operation::kStat, "passed over", "the guard of the state: not the same file"},
    {Role::kLock, Operation::kOpen, "passed over", "without a lock file the run goes on unlocked"},
    {Role::kLock, Operation::kClose, "passed over", "the lock ends with the process anyway"},
};

TEST_P(DigestFaults, EveryFailingOperationIsToldOrPassedOver) {
  const DigestRun clean = Run();
  ASSERT_EQ(clean.status, 0) << clean.err;
  const bool to_stdout = GetParam() == Output::kStandardOutput;
  const bool next_issue = GetParam() == Output::kNextIssue;
  // The state file is looked at on its own: replaced, or as it was.
  const std::string inputs = Inputs(clean.files);
  if (next_issue) {
    ASSERT_TRUE(clean.digest.starts_with("FAULT Digest")) << clean.digest;
    ASSERT_NE(clean.files.at("st"), kOldState);
  }

  // The digests a run may still write when the administrivia file fails it:
  // not there (stat) or not opened (open). A failed read of it is reported.
  const std::string section = "\r\nAdministrivia:\r\n" + kAdmin;
  ASSERT_NE(clean.digest.find(section), std::string::npos);
  auto replaced = [&](const std::string& with) {
    std::string digest = clean.digest;
    digest.replace(digest.find(section), section.size(), with);
    return digest;
  };
  const std::string open_complaint = "AppendFile(): can't open source file!\n";
  struct Passed {
    std::string digest;
    std::string out;
  };
  std::vector<Passed> passed = {
      {clean.digest, clean.out},
      {replaced(""), to_stdout ? replaced("") : ""},
  };
  if (to_stdout) {
    const std::string d = replaced("\r\nAdministrivia:\r\n" + open_complaint);
    passed.push_back({d, d});
  } else {
    passed.push_back({replaced("\r\nAdministrivia:\r\n"), open_complaint});
  }

  // The file a failed operation was on; standard output was not opened by
  // the run, so its operations carry no path.
  auto role_of = [&](const Fault& fault) -> std::optional<Role> {
    if (fault.path == dir_ / "box.f") return Role::kMailbox;
    if (fault.path == dir_ / "box.i") return Role::kIndex;
    if (fault.path == dir_ / "admin.txt") return Role::kAdmin;
    if (to_stdout && fault.path.empty()) return Role::kStandardOutput;
    if (next_issue && fault.path == dir_ / "st.lock") return Role::kLock;
    // The state file, or the new file that is to replace it.
    if (next_issue && fault.path.starts_with(dir_ / "st")) return Role::kState;
    // The output file, or the new file that is to replace it.
    if (!to_stdout && fault.path.starts_with(dir_ / "digest.txt")) return Role::kOutput;
    return std::nullopt;
  };

  const std::string eio = std::string(": ") + std::strerror(EIO) + "\n";
  std::set<std::string> seen;
  auto check = [&](std::int64_t n, const DigestRun& run, const Fault& fault) {
    SCOPED_TRACE(Trace(n, fault));
    EXPECT_EQ(Inputs(run.files), inputs) << "an input file changed";
    const std::optional<Role> role = role_of(fault);
    ASSERT_TRUE(role.has_value()) << "an operation on a file the run has no business with";
    std::set<std::string> outcomes;
    std::string reasons;
    const auto take = [&](const DigestRule& rule) {
      if (rule.role == *role && rule.operation == fault.operation) {
        outcomes.insert(rule.outcome);
        reasons += reasons.empty() ? "why: " : "; ";
        reasons += rule.why;
      }
    };
    for (const DigestRule& rule : kDigestRules) take(rule);
    if (next_issue) {
      for (const DigestRule& rule : kNextIssueRules) take(rule);
    }
    ASSERT_FALSE(outcomes.empty()) << "an operation that no rule says may fail";
    SCOPED_TRACE(reasons);

    if (run.status == 0) {
      EXPECT_EQ(run.err, clean.err);
      if (next_issue) {
        EXPECT_EQ(run.files.at("st"), clean.files.at("st")) << "the state not replaced";
      }
      bool known = false;
      for (const Passed& p : passed) known = known || (run.digest == p.digest && run.out == p.out);
      EXPECT_TRUE(known) << "a run that went on wrote an unexpected digest";
      const std::string outcome = run.digest == clean.digest ? "passed over" : "administrivia lost";
      EXPECT_TRUE(outcomes.contains(outcome))
          << "the run went on (" << outcome << ") where it must end with \"" << *outcomes.begin()
          << "\"";
      seen.insert(outcome);
      return;
    }
    EXPECT_EQ(run.status, 1);
    // A failure may be told in one way only, wherever in the run it strikes.
    std::string report;
    for (const std::string& outcome : outcomes) {
      if (run.err.ends_with(outcome + eio)) report = outcome;
    }
    ASSERT_FALSE(report.empty()) << "the failed " << NameOf(fault.operation)
                                 << " is to be told as \"" << *outcomes.rbegin()
                                 << "\"; standard error: " << run.err;
    seen.insert(report);
    EXPECT_TRUE(
        clean.err.starts_with(run.err.substr(0, run.err.size() - report.size() - eio.size())))
        << "standard error before the report differs: " << run.err;
    if (next_issue) {
      EXPECT_EQ(run.files.at("st"), kOldState) << "the state file was touched";
    }
    // Only the state's rename (with an unnamed new file, its link and close
    // before it) comes after the digest's rename: every other failure
    // leaves an output file as it was.
    const bool digest_renamed = report == "error writing state file" && !to_stdout &&
                                run.output_exists && run.digest == clean.digest;
    if (digest_renamed) {
      EXPECT_TRUE(fault.operation == Operation::kRename || fault.operation == Operation::kLink ||
                  fault.operation == Operation::kClose)
          << "the digest was renamed before the state's new file was finished";
      EXPECT_EQ(run.digest, clean.digest);
      EXPECT_EQ(run.out, clean.out);
      EXPECT_EQ(run.files.size(), clean.files.size()) << "a file was left beside the state";
    } else if (!to_stdout) {
      // The output file is replaced whole or not at all.
      EXPECT_EQ(run.out, "");
      if (GetParam() != Output::kExistingFile) {
        EXPECT_FALSE(run.output_exists) << "output file left behind";
      } else {
        EXPECT_EQ(run.digest, kOldDigest);
      }
    } else if (report.starts_with("error")) {
      // What was sent before the failure stays sent, and nothing else.
      EXPECT_TRUE(clean.digest.starts_with(run.digest))
          << "the digest is not a prefix of the whole; it differs from byte "
          << std::mismatch(
                 run.digest.begin(), run.digest.end(), clean.digest.begin(), clean.digest.end())
                     .first -
                 run.digest.begin()
          << " of " << run.digest.size() << "; " << run.err;
    } else {
      EXPECT_EQ(run.out, "") << "bytes on standard output from a run that never began";
    }
  };
  // The loop must meet every kind of failure that this run can meet.
  std::set<std::string> expected = {"can't open mailbox file",
                                    "can't open mailbox index file",
                                    "error reading mailbox file",
                                    "error reading mailbox index file",
                                    "error reading administrivia file",
                                    "error writing output",
                                    "passed over",
                                    "administrivia lost"};
  if (!to_stdout) expected.insert("can't open output file");
  if (next_issue) expected.insert({"can't open state file", "error writing state file"});
  // Once with whole transfers, once with every read and write short: the
  // same outcomes, against the same clean run, byte for byte.
  for (const bool halves : {false, true}) {
    SCOPED_TRACE(halves ? "short transfers" : "whole transfers");
    const test_support::ShortTransfers transfers(halves);
    seen.clear();
    const std::optional<DigestRun> last = FailEachOperationInTurn(
        EIO, [&] { return Run(); }, check);
    ASSERT_TRUE(last.has_value()) << "every run met its failure";
    EXPECT_EQ(last->status, 0);
    EXPECT_EQ(last->digest, clean.digest);
    EXPECT_EQ(last->out, clean.out);
    EXPECT_EQ(last->err, clean.err);
    EXPECT_EQ(last->files, clean.files);
    EXPECT_EQ(seen, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, DigestFaults,
                         ::testing::Values(Output::kNewFile, Output::kExistingFile,
                                           Output::kStandardOutput, Output::kNextIssue),
                         [](const ::testing::TestParamInfo<Output>& info) {
                           switch (info.param) {
                             case Output::kNewFile:
                               return std::string("NewOutputFile");
                             case Output::kExistingFile:
                               return std::string("ExistingOutputFile");
                             case Output::kStandardOutput:
                               return std::string("StandardOutput");
                             case Output::kNextIssue:
                               return std::string("NextIssue");
                           }
                           return std::string();
                         });

// A mailbox to rebuild the index of, and the error the failures carry.
struct IndexCase {
  const char* name;
  std::string mailbox;
  int error;
};

class IndexRebuildFaults : public ::testing::TestWithParam<IndexCase> {};

// What renfold must do when one operation on its mailbox or index file fails.
TEST_P(IndexRebuildFaults, EveryFailingOperationIsToldOrPassedOver) {
  ScratchDir dir;
  const std::string& box = GetParam().mailbox;
  const std::string stale = "a stale index\n";
  dir.Put("box.f", box);
  const std::string name = dir / "box";
  const std::string prefix = "reindexing " + name + "\n";
  struct IndexRun {
    int status = 0;
    std::string err;
    std::string index;
  };
  auto run_once = [&] {
    dir.Put("box.i", stale);
    TempFile out;
    TempFile err;
    IndexRun run;
    run.status = reindex::RunRenfold({name}, out.fd(), err.fd());
    run.err = err.Contents();
    run.index = dir.Get("box.i");
    return run;
  };

  const IndexRun clean = run_once();
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.index, IndexOf(box));
  ASSERT_TRUE(clean.err.ends_with(prefix));
  const std::string banner = clean.err;

  const std::string cannot_open = "can't open mailbox file " + name + ".f!\n";
  const std::string cannot_create = "can't open mailbox index file " + name + ".i!\n";
  const std::string cannot_read = "error reading mailbox file " + name + ".f!\n";
  const std::string cannot_write = "error writing mailbox index file!\n";
  // The new index is written beside the old under a name of its own.
  const std::string new_index = name + ".i.";
  struct Rule {
    std::string path;  // ending in '.': a name that starts so
    Operation operation;
    std::string report;  // empty: the run goes on to the whole index
    const char* why;
  };
  const Rule rules[] = {
      {name + ".f", Operation::kOpen, cannot_open, "nothing to index"},
      {name + ".f", Operation::kStat, cannot_open, "its size decides whether it can be indexed"},
      {name + ".f", Operation::kRead, cannot_read, "the index would miss messages"},
      {name + ".f", Operation::kClose, "", "only read, and all was read"},
      {name + ".i", Operation::kStat, cannot_create, "it cannot be told from the mailbox file"},
      {new_index, Operation::kOpen, cannot_create, "nowhere to write"},
      {new_index, Operation::kOpenUnnamed, cannot_create, "nowhere to write"},
      {new_index, Operation::kChmod, cannot_write, "others could read what they could not"},
      {new_index, Operation::kWrite, cannot_write, "a write error is never success"},
      {new_index, Operation::kSync, cannot_write, "the records may not be on the disk"},
      {new_index, Operation::kClose, cannot_write, "a full disk may show only at the close"},
      {new_index, Operation::kLink, cannot_write, "no name to rename it from"},
      {new_index, Operation::kRename, cannot_write, "the old index is still there"},
  };
  const auto names = [](const Rule& rule, const std::string& path) {
    return rule.path.ends_with('.') ? path.starts_with(rule.path) : path == rule.path;
  };

  std::set<std::string> seen;
  auto check = [&](std::int64_t n, const IndexRun& run, const Fault& fault) {
    SCOPED_TRACE(Trace(n, fault));
    EXPECT_EQ(dir.Get("box.f"), box) << "the mailbox file changed";
    const Rule* rule = nullptr;
    for (const Rule& r : rules) {
      if (names(r, fault.path) && r.operation == fault.operation) rule = &r;
    }
    ASSERT_NE(rule, nullptr) << "an operation that no rule says may fail";
    SCOPED_TRACE(std::string("why: ") + rule->why);
    if (run.status == 0) {
      EXPECT_EQ(rule->report, "") << "the run went on";
      EXPECT_EQ(run.err, banner);
      EXPECT_EQ(run.index, clean.index);
      seen.insert("passed over");
      return;
    }
    EXPECT_EQ(run.status, 255);
    ASSERT_TRUE(run.err.starts_with(banner)) << run.err;
    const std::string report = run.err.substr(banner.size());
    EXPECT_EQ(report, rule->report);
    seen.insert(report);
    // The index is replaced whole or not at all.
    EXPECT_EQ(run.index, stale) << "the index file was touched";
    EXPECT_EQ(dir.Files().size(), 2u) << "a file was left beside the index";
    if (fault.operation == Operation::kRename) seen.insert("failed rename of the index");
  };
  const std::set<std::string> expected = {"passed over",
                                          cannot_open,
                                          cannot_create,
                                          cannot_read,
                                          cannot_write,
                                          "failed rename of the index"};
  for (const bool halves : {false, true}) {
    SCOPED_TRACE(halves ? "short transfers" : "whole transfers");
    const test_support::ShortTransfers transfers(halves);
    seen.clear();
    const std::optional<IndexRun> last = FailEachOperationInTurn(GetParam().error, run_once, check);
    ASSERT_TRUE(last.has_value()) << "every run met its failure";
    EXPECT_EQ(last->status, 0);
    EXPECT_EQ(last->index, clean.index);
    EXPECT_EQ(last->err, clean.err);
    EXPECT_EQ(seen, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mailboxes, IndexRebuildFaults,
    ::testing::Values(
        // Several blocks of records, and a message longer than a read block.
        IndexCase{"LargeMailboxIoError", LargeMailbox(), EIO},
        // Two messages: the index is whole in one write, so a failed close
        // comes after every record went out.
        IndexCase{"TwoMessagesDiskFull", kSep + "A" + kSep + "BC" + kSep, ENOSPC}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fault
