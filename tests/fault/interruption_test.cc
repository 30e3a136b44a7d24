// SPDX-License-Identifier: MIT
// Runs cut short from outside, as on a live board: a signal that ends the
// process at any operation of a run leaves the files as they were and no
// file of the run's own behind; and an index that a rebuild shrinks between
// the two passes of a digest is told, not taken for the whole mailbox.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "digest/plovard.h"
#include "mailbox/console.h"
#include "mailbox/file_io.h"
#include "reindex/renfold.h"
#include "tests/fault/fault_fixture.h"

namespace fault {
namespace {

// kPlovardNextIssue: a new output file, the issue the next after a state
// file's.
enum class Program { kRenfold, kPlovardNewFile, kPlovardExistingFile, kPlovardNextIssue };

// The files of a run's directory before it, and the run itself.
class Interrupted : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    test_support::PinZoneToUtc();
    dir_.Put("box.f", SampleMailbox());
    dir_.Put("box.i",
             GetParam() == Program::kRenfold ? "a stale index\n" : IndexOf(SampleMailbox()));
    if (GetParam() == Program::kPlovardExistingFile)
      dir_.Put("digest.txt", "an earlier digest\r\n");
    if (GetParam() == Program::kPlovardNextIssue) {
      dir_.Put("st", SampleState());
      dir_.Put("st.lock", "");  // as the first run made it, for good
    }
  }

  // A whole run; its messages go to `err_fd`, or to a file no one reads.
  int Run(int err_fd = -1) {
    TempFile out;
    TempFile err;
    if (err_fd < 0) err_fd = err.fd();
    if (GetParam() == Program::kRenfold)
      return reindex::RunRenfold({dir_ / "box"}, out.fd(), err_fd);
    if (GetParam() == Program::kPlovardNextIssue) {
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

  ScratchDir dir_;
};

#ifndef _WIN32
TEST_P(Interrupted, ASignalAtAnyOperationLeavesEveryFileAsItWas) {
  const std::map<std::string, std::string> before = dir_.Files();
  const auto restore = [&] {
    for (const std::string& name :
         {std::string("box.i"), std::string("digest.txt"), std::string("st")}) {
      const auto file = before.find(name);
      if (file == before.end()) {
        std::filesystem::remove(dir_ / name);
      } else {
        dir_.Put(name, file->second);
      }
    }
  };
  // How many operations a whole run makes: each failing in turn, until a run
  // gets through.
  std::int64_t operations = 0;
  const auto clean = test_support::FailEachOperationInTurn(
      EIO,
      [&] {
        restore();
        return Run();
      },
      [&](std::int64_t n, int, const auto&) { operations = n; });
  ASSERT_TRUE(clean.has_value());
  ASSERT_EQ(*clean, 0);
  ASSERT_GT(operations, 5);
  // What a run leaves that the signal strikes only once its work is done.
  const std::map<std::string, std::string> after = dir_.Files();
  ASSERT_NE(after, before);
  // With a state file: the digest is out, the state not yet replaced.
  std::map<std::string, std::string> digest_only = after;
  if (before.contains("st")) digest_only["st"] = before.at("st");

  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (std::int64_t n = 1; n <= operations; ++n) {
    restore();
    const int signal_number = signals[n % 3];
    EXPECT_EXIT(
        {
          mailbox::io::BeforeNthOperation(n, [=] { std::raise(signal_number); });
          Run();
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal_number),
        "")
        << "signal " << signal_number << " at operation " << n;
    const std::map<std::string, std::string> files = dir_.Files();
    if (files == after) {
      // Only the closing of the inputs comes after the rename, and of the
      // lock file with a state file.
      const std::int64_t closings = before.contains("st.lock") ? 3 : 2;
      EXPECT_GT(n, operations - closings) << "signal " << signal_number << " at operation " << n;
    } else if (files != digest_only) {
      EXPECT_EQ(files, before) << "signal " << signal_number << " at operation " << n
                               << ": a file half-made or left behind";
    }
  }
}

// The run's new-handler, which the allocation loops of out_of_memory_test
// never reach (their operator new throws): memory that cannot be had at any
// operation ends the process there, with "out of memory" and the program's
// status, its new file removed and every file as it was.
TEST_P(Interrupted, MemoryThatCannotBeHadAtAnyOperationEndsTheRunThere) {
  if (!test_support::kAllocatorCallsNewHandler) GTEST_SKIP() << "no new-handler is called here";
  const std::map<std::string, std::string> before = dir_.Files();
  const std::int64_t first = mailbox::io::OperationCount();
  ASSERT_EQ(Run(), 0);
  const std::int64_t operations = mailbox::io::OperationCount() - first;
  ASSERT_GT(operations, 5);
  const std::map<std::string, std::string> after = dir_.Files();
  // With a state file: the digest renamed, the state not yet.
  std::map<std::string, std::string> digest_only = after;
  if (before.contains("st")) digest_only["st"] = before.at("st");
  const int status =
      GetParam() == Program::kRenfold ? reindex::kOutOfMemoryStatus : digest::kOutOfMemoryStatus;
  for (std::int64_t n = 1; n <= operations; ++n) {
    Reset(before);
    EXPECT_EXIT(
        {
          mailbox::io::BeforeNthOperation(n, test_support::AllocateWhatCannotBeHad);
          Run(mailbox::kStandardError);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(status),
        "(^|\n)out of memory\n$")
        << "at operation " << n;
    const std::map<std::string, std::string> files = dir_.Files();
    if (files != before && files != digest_only) {
      // Only the closing of the inputs, and of the lock file with a state
      // file, comes after the last rename.
      EXPECT_EQ(files, after) << "at operation " << n << ": a file half-made or left behind";
      const std::int64_t closings = before.contains("st.lock") ? 3 : 2;
      EXPECT_GT(n, operations - closings) << "at operation " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Interrupted,
                         ::testing::Values(Program::kRenfold, Program::kPlovardNewFile,
                                           Program::kPlovardExistingFile,
                                           Program::kPlovardNextIssue),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           switch (info.param) {
                             case Program::kRenfold:
                               return std::string("Renfold");
                             case Program::kPlovardNewFile:
                               return std::string("PlovardNewOutputFile");
                             case Program::kPlovardExistingFile:
                               return std::string("PlovardExistingOutputFile");
                             case Program::kPlovardNextIssue:
                               return std::string("PlovardNextIssue");
                           }
                           return std::string();
                         });
#endif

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
