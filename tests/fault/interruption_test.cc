// SPDX-License-Identifier: MIT
// Runs cut short from outside, as on a live board: a signal at any
// operation of a run either ends it before its commit, leaving the files as
// they were and no file of the run's own behind, or, from the commit on,
// ends nothing; and an index that a rebuild shrinks between the two passes
// of a digest is told, not taken for the whole mailbox.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "digest/plovard.h"
#include "mailbox/console.h"
#include "mailbox/file_io.h"
#include "mailbox/test_platform.h"
#include "reindex/renfold.h"
#include "tests/fault/fault_fixture.h"

namespace fault {
namespace {

// kPlovardNextIssue: a new output file, the issue the next after a state
// file's.
enum class Program { kRenfold, kPlovardNewFile, kPlovardExistingFile, kPlovardNextIssue };

// The new files as the system makes them (unnamed on Linux), or named, as
// every other system makes them.
enum class NewFiles { kAsTheSystemMakesThem, kNamed };

#ifndef _WIN32
// The names of the cases that are run by signals, which Windows has not.
std::string NameOf(Program program) {
  switch (program) {
    case Program::kRenfold:
      return "Renfold";
    case Program::kPlovardNewFile:
      return "PlovardNewOutputFile";
    case Program::kPlovardExistingFile:
      return "PlovardExistingOutputFile";
    case Program::kPlovardNextIssue:
      return "PlovardNextIssue";
  }
  return std::string();
}

std::string NameOf(NewFiles files) {
  return files == NewFiles::kNamed ? "NamedNewFiles" : "NewFilesAsTheSystemMakesThem";
}
#endif  // _WIN32

// The files of a run's directory before it, and the run itself.
class InterruptedRun : public ::testing::Test {
 protected:
  void Prepare(Program program, NewFiles files) {
    program_ = program;
    named_.emplace(files == NewFiles::kNamed);
    test_support::PinZoneToUtc();
    dir_.Put("box.f", SampleMailbox());
    dir_.Put("box.i", program == Program::kRenfold ? "a stale index\n" : IndexOf(SampleMailbox()));
    if (program == Program::kPlovardExistingFile) dir_.Put("digest.txt", "an earlier digest\r\n");
    if (program == Program::kPlovardNextIssue) {
      dir_.Put("st", SampleState());
      dir_.Put("st.lock", "");  // as the first run made it, for good
    }
    before_ = dir_.Files();
  }

  Program program() const { return program_; }

  // A whole run; its messages go to `err_fd`, or to a file no one reads.
  int Run(int err_fd = -1) {
    TempFile out;
    TempFile err;
    if (err_fd < 0) err_fd = err.fd();
    if (program() == Program::kRenfold)
      return reindex::RunRenfold({dir_ / "box"}, out.fd(), err_fd);
    if (program() == Program::kPlovardNextIssue) {
      return digest::RunPlovard({"-v", "93", "-n", dir_ / "st", dir_ / "box", dir_ / "digest.txt"},
                                out.fd(),
                                err_fd,
                                kNow);
    }
    return digest::RunPlovard({"7", dir_ / "box", dir_ / "digest.txt"}, out.fd(), err_fd, kNow);
  }

  // Every file of the directory as in `files`, and no other.
  void Reset(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : dir_.Files()) std::filesystem::remove(dir_ / name);
    for (const auto& [name, bytes] : files) dir_.Put(name, bytes);
  }

  // The files the run writes, as they were before it.
  void Restore() const {
    for (const char* name : {"box.i", "digest.txt", "st"}) {
      const auto file = before_.find(name);
      if (file == before_.end()) {
        std::filesystem::remove(dir_ / name);
      } else {
        dir_.Put(name, file->second);
      }
    }
  }

  // The operations of a whole run, in order, found by making each fail in
  // turn until a run gets through; the files that run left.
  std::vector<mailbox::io::Fault> Operations() {
    std::vector<mailbox::io::Fault> operations;
    const auto clean = test_support::FailEachOperationInTurn(
        EIO,
        [&] {
          Restore();
          return Run();
        },
        [&](std::int64_t, int, const mailbox::io::Fault& fault) { operations.push_back(fault); });
    EXPECT_EQ(clean, std::optional<int>(0));
    after_ = dir_.Files();
    return operations;
  }

  // The first operation of the commit: the link of an unnamed new file, or
  // the rename of a named one (numbered from 1).
  static std::int64_t FirstCommitOperation(const std::vector<mailbox::io::Fault>& operations) {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      const mailbox::io::Operation op = operations[i].operation;
      if (op == mailbox::io::Operation::kLink || op == mailbox::io::Operation::kRename) {
        return static_cast<std::int64_t>(i) + 1;
      }
    }
    return 0;
  }

  // Runs the program in a child process that `signal_number` strikes right
  // before operation n (and, with `failing` > 0, in which that operation
  // fails); the child's wait status.
  int RunStruckAt(std::int64_t n, int signal_number, std::int64_t failing = 0) {
    Restore();
    int status = 0;
    EXPECT_EXIT(
        {
          // Held by the runs that this process made before.
          mailbox::platform::ReleaseEndingSignals();
          mailbox::io::BeforeNthOperation(n, [=] { std::raise(signal_number); });
          if (failing > 0) mailbox::io::FailNthOperation(failing, EIO);
          std::_Exit(Run());
        },
        [&](int exit_status) {
          status = exit_status;
          return true;
        },
        "");
    return status;
  }

  ScratchDir dir_;
  std::map<std::string, std::string> before_;
  std::map<std::string, std::string> after_;

 private:
  Program program_ = Program::kRenfold;
  std::optional<test_support::NamedNewFiles> named_;
};

using Case = std::tuple<Program, NewFiles>;

class Interrupted : public InterruptedRun, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override { Prepare(std::get<0>(GetParam()), std::get<1>(GetParam())); }
};

class InterruptedNextIssue : public InterruptedRun, public ::testing::WithParamInterface<NewFiles> {
 protected:
  void SetUp() override { Prepare(Program::kPlovardNextIssue, GetParam()); }
};

// Unnamed new files only: a SIGKILL leaves a named one.
class Killed : public InterruptedRun, public ::testing::WithParamInterface<Program> {
 protected:
  void SetUp() override { Prepare(GetParam(), NewFiles::kAsTheSystemMakesThem); }
};

const auto kPrograms = ::testing::Values(Program::kRenfold, Program::kPlovardNewFile,
                                         Program::kPlovardExistingFile, Program::kPlovardNextIssue);
const auto kNewFiles = ::testing::Values(NewFiles::kAsTheSystemMakesThem, NewFiles::kNamed);

#ifndef _WIN32
// A signal that ends a run from outside, at any operation: before the commit
// the run ends by it and every file is as it was, nothing of the run's own
// left behind; from the commit on it ends nothing, and the run ends as
// committed, every file replaced, exit status 0. Never anything between.
TEST_P(Interrupted, ASignalEndsTheRunBeforeItsCommitAndNothingAfter) {
  const std::vector<mailbox::io::Fault> operations = Operations();
  ASSERT_GT(operations.size(), 5u);
  ASSERT_NE(after_, before_);
  const std::int64_t commit = FirstCommitOperation(operations);
  ASSERT_GT(commit, 0);

  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  const auto last = static_cast<std::int64_t>(operations.size());
  for (std::int64_t n = 1; n <= last; ++n) {
    const int signal_number = signals[n % 3];
    SCOPED_TRACE(testing::Message() << "signal " << signal_number << " before operation " << n
                                    << " of " << last << ", the commit's first " << commit);
    const int status = RunStruckAt(n, signal_number);
    if (n < commit) {
      EXPECT_TRUE(::testing::KilledBySignal(signal_number)(status)) << "status " << status;
      EXPECT_EQ(dir_.Files(), before_) << "a file half-made or left behind";
    } else {
      EXPECT_TRUE(::testing::ExitedWithCode(0)(status)) << "status " << status;
      EXPECT_EQ(dir_.Files(), after_) << "a commit not finished";
    }
  }
}

// The run's new-handler, which the allocation loops of out_of_memory_test
// never reach (their operator new throws): memory that cannot be had at any
// operation ends the process right there, with "out of memory" and the
// program's status, its new files removed and what it renamed before kept:
// nothing before the commit's first rename, the digest alone after it with
// a state file, everything after the last. Never a new file left.
TEST_P(Interrupted, MemoryThatCannotBeHadAtAnyOperationEndsTheRunThere) {
  if (!test_support::kAllocatorCallsNewHandler) GTEST_SKIP() << "no new-handler is called here";
  const std::vector<mailbox::io::Fault> operations = Operations();
  // A new file linked under its name is still the run's, removed with the
  // others: the renames are what count.
  std::int64_t first_rename = 0;
  std::int64_t last_rename = 0;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (operations[i].operation == mailbox::io::Operation::kRename) {
      last_rename = static_cast<std::int64_t>(i) + 1;
      if (first_rename == 0) first_rename = last_rename;
    }
  }
  std::map<std::string, std::string> digest_only = after_;
  if (before_.contains("st")) digest_only["st"] = before_.at("st");
  const int status =
      program() == Program::kRenfold ? reindex::kOutOfMemoryStatus : digest::kOutOfMemoryStatus;
  const auto last = static_cast<std::int64_t>(operations.size());
  for (std::int64_t n = 1; n <= last; ++n) {
    SCOPED_TRACE(testing::Message()
                 << "memory that cannot be had at operation " << n << " of " << last
                 << ", the renames " << first_rename << " to " << last_rename);
    Restore();
    EXPECT_EXIT(
        {
          mailbox::platform::ReleaseEndingSignals();
          mailbox::io::BeforeNthOperation(n, test_support::AllocateWhatCannotBeHad);
          Run(mailbox::kStandardError);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(status),
        "(^|\n)out of memory\n$");
    const std::map<std::string, std::string> files = dir_.Files();
    if (n <= first_rename) {
      EXPECT_EQ(files, before_) << "a file half-made or left behind";
    } else if (n <= last_rename) {
      EXPECT_EQ(files, digest_only) << "a file half-made or left behind";
    } else {
      EXPECT_EQ(files, after_) << "a file half-made or left behind";
    }
  }
}

// With a state file whose rename fails: a signal before the commit ends the
// run with every file as it was; after the digest's rename the run fails
// on its own, the new digest kept, the state as it was, exit status 1. A
// new state never comes of a failed or killed run.
TEST_P(InterruptedNextIssue, AFailedStateRenameKeepsTheOldStateWhateverTheSignal) {
  const std::vector<mailbox::io::Fault> operations = Operations();
  const std::int64_t commit = FirstCommitOperation(operations);
  std::int64_t state_rename = 0;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (operations[i].operation == mailbox::io::Operation::kRename &&
        operations[i].path.starts_with(dir_ / "st")) {
      state_rename = static_cast<std::int64_t>(i) + 1;
    }
  }
  ASSERT_GT(state_rename, commit);
  std::map<std::string, std::string> digest_only = after_;
  digest_only["st"] = before_.at("st");
  ASSERT_NE(digest_only, before_);

  for (std::int64_t n = 1; n <= state_rename; ++n) {
    SCOPED_TRACE(testing::Message() << "SIGTERM before operation " << n << ", the commit's first "
                                    << commit << ", the state's rename " << state_rename);
    const int status = RunStruckAt(n, SIGTERM, state_rename);
    if (n < commit) {
      EXPECT_TRUE(::testing::KilledBySignal(SIGTERM)(status)) << "status " << status;
      EXPECT_EQ(dir_.Files(), before_);
    } else {
      EXPECT_TRUE(::testing::ExitedWithCode(1)(status)) << "status " << status;
      EXPECT_EQ(dir_.Files(), digest_only);
    }
  }
}

#ifdef __linux__
// A SIGKILL, which nothing can catch, at any operation before the commit:
// the new files are unnamed, so the system takes them with the process and
// nothing is left beside the targets.
TEST_P(Killed, ASigkillBeforeTheCommitLeavesNothingBehind) {
  const std::vector<mailbox::io::Fault> operations = Operations();
  const std::int64_t commit = FirstCommitOperation(operations);
  ASSERT_GT(commit, 0);
  for (std::int64_t n = 1; n < commit; ++n) {
    SCOPED_TRACE(testing::Message() << "SIGKILL before operation " << n);
    const int status = RunStruckAt(n, SIGKILL);
    EXPECT_TRUE(::testing::KilledBySignal(SIGKILL)(status)) << "status " << status;
    EXPECT_EQ(dir_.Files(), before_);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Killed, kPrograms,
                         [](const ::testing::TestParamInfo<Program>& info) {
                           return NameOf(info.param);
                         });
#endif  // __linux__

INSTANTIATE_TEST_SUITE_P(Programs, Interrupted, ::testing::Combine(kPrograms, kNewFiles),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return NameOf(std::get<0>(info.param)) + "With" +
                                  NameOf(std::get<1>(info.param));
                         });
INSTANTIATE_TEST_SUITE_P(NewFiles, InterruptedNextIssue, kNewFiles,
                         [](const ::testing::TestParamInfo<NewFiles>& info) {
                           return NameOf(info.param);
                         });
#endif  // _WIN32

// A rebuild that shrinks the index to one record while plovard rewinds it
// for the messages: the topics list every message, the messages pass takes
// what is left, and both warnings say what is missing.
TEST(ShrinkingIndex, TheMessagesThatCouldNotBeReadAreTold) {
  test_support::PinZoneToUtc();
  ScratchDir dir;
  const std::string box = SampleMailbox();
  dir.Put("box.f", box);
  const std::string index = IndexOf(box);
  ASSERT_EQ(index.size(), 4 * mailbox::kIndexRecordSize);
  const std::vector<std::string> args = {"-q", "7", dir / "box"};
  auto run = [&](TempFile& out, TempFile& err) {
    return digest::RunPlovard(args, out.fd(), err.fd(), kNow);
  };
  // The rewind is the first seek of the index.
  std::int64_t rewind = 0;
  test_support::FailEachOperationInTurn(
      EIO,
      [&] {
        dir.Put("box.i", index);
        TempFile out;
        TempFile err;
        return run(out, err);
      },
      [&](std::int64_t n, int, const mailbox::io::Fault& fault) {
        if (rewind == 0 && fault.operation == mailbox::io::Operation::kSeek &&
            fault.path == dir / "box.i") {
          rewind = n;
        }
      });
  ASSERT_GT(rewind, 0);

  dir.Put("box.i", index);
  mailbox::io::BeforeNthOperation(
      rewind, [&] { std::filesystem::resize_file(dir / "box.i", mailbox::kIndexRecordSize); });
  TempFile out;
  TempFile err;
  const int status = run(out, err);
  mailbox::io::BeforeNthOperation(0, {});
  EXPECT_EQ(status, 0);
  const std::string mailbox_file = dir / "box.f";
  EXPECT_EQ(err.Contents(),
            "warning: 3 of 4 index records do not match mailbox file " + mailbox_file +
                "; rebuild the index with renfold\n"
                "warning: 3 messages in mailbox file " +
                mailbox_file + " are not in the index; rebuild the index with renfold\n");
  const std::string digest = out.Contents();
  EXPECT_NE(digest.find(std::string(37, ' ') + "last\r\n"), std::string::npos)
      << "the topics list it";
  EXPECT_EQ(digest.find("tail\r\n"), std::string::npos) << "its body is not in the digest";
  EXPECT_NE(digest.find("Hello all,\r\n"), std::string::npos) << "the first message is";
}

}  // namespace
}  // namespace fault
