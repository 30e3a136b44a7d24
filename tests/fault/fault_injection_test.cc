// Whole runs of both programs in which the Nth file operation fails, for
// every N until a run gets through without reaching it. Each failure must be
// told with its documented message and a failing exit status, or, where the
// failing operation is one a run may do without, the run must go on to the
// digest or index it would have written anyway; the mailbox is never touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "digest/plovard.h"
#include "mailbox/file_io.h"
#include "reindex/renfold.h"
#include "tests/fault/fault_fixture.h"

namespace fault {
namespace {

constexpr std::int64_t kGiveUp = 100000;  // far beyond any run's operation count

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string WithoutFile(std::map<std::string, std::string> files, const std::string& name) {
  files.erase(name);
  std::string all;
  for (const auto& [file, bytes] : files)
    all += file + "=" + std::to_string(std::hash<std::string>{}(bytes)) + ";";
  return all;
}

enum class Output { kNewFile, kExistingFile, kStandardOutput };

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

class DigestFaults : public ::testing::TestWithParam<Output> {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    dir_.Put("box.f", SampleMailbox());
    dir_.Put("box.i", IndexOf(SampleMailbox()));
    dir_.Put("admin.txt", kAdmin);
  }

  DigestRun Run() {
    const std::string output = dir_ / "digest.txt";
    if (GetParam() == Output::kExistingFile) {
      dir_.Put("digest.txt", kOldDigest);
    } else {
      ::unlink(output.c_str());
    }
    std::vector<std::string> args = {
        "-a", dir_ / "admin.txt", "-tFAULT", "-v", "93", "7", dir_ / "box"};
    if (GetParam() != Output::kStandardOutput) args.push_back(output);
    Capture out;
    Capture err;
    DigestRun run;
    run.status = digest::RunPlovard(args, out.fd(), err.fd(), [] { return kNow; });
    run.out = out.Text();
    run.err = err.Text();
    run.files = dir_.Files();
    run.output_exists = run.files.contains("digest.txt");
    run.digest = GetParam() == Output::kStandardOutput ? run.out : run.files["digest.txt"];
    return run;
  }

  ScratchDir dir_;
};

TEST_P(DigestFaults, EveryFailingOperationIsToldOrPassedOver) {
  const DigestRun clean = Run();
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string inputs = WithoutFile(clean.files, "digest.txt");
  const bool to_stdout = GetParam() == Output::kStandardOutput;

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

  const std::string eio = std::string(": ") + std::strerror(EIO) + "\n";
  const std::vector<std::string> reports = {"can't open mailbox file",
                                            "can't open mailbox index file",
                                            "can't open output file",
                                            "error reading mailbox file",
                                            "error reading mailbox index file",
                                            "error reading administrivia file",
                                            "error writing output"};
  std::set<std::string> seen;

  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, kGiveUp);
    SCOPED_TRACE("operation " + std::to_string(n) + " fails");
    bool reached = false;
    const DigestRun run = RunWithNthOperationFailing(
        n, [&] { return Run(); }, &reached);

    EXPECT_EQ(WithoutFile(run.files, "digest.txt"), inputs) << "an input file changed";
    if (!reached) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.digest, clean.digest);
      EXPECT_EQ(run.err, clean.err);
      break;
    }
    if (run.status == 0) {
      EXPECT_EQ(run.err, clean.err);
      bool known = false;
      for (const Passed& p : passed) known = known || (run.digest == p.digest && run.out == p.out);
      EXPECT_TRUE(known) << "a run that went on wrote an unexpected digest";
      seen.insert(run.digest == clean.digest ? "passed over" : "administrivia lost");
      continue;
    }
    EXPECT_EQ(run.status, 1);
    std::string report;
    for (const std::string& r : reports) {
      const std::string line = r + eio;
      if (run.err.size() >= line.size() &&
          run.err.compare(run.err.size() - line.size(), line.size(), line) == 0) {
        report = r;
      }
    }
    ASSERT_FALSE(report.empty()) << "undocumented report: " << run.err;
    seen.insert(report);
    EXPECT_TRUE(
        StartsWith(clean.err, run.err.substr(0, run.err.size() - report.size() - eio.size())))
        << "standard error before the report differs: " << run.err;
    if (StartsWith(report, "error")) {
      // What was written before the failure stays written, and nothing else.
      EXPECT_TRUE(StartsWith(clean.digest, run.digest))
          << "the digest is not a prefix of the whole; it differs from byte "
          << std::mismatch(
                 run.digest.begin(), run.digest.end(), clean.digest.begin(), clean.digest.end())
                     .first -
                 run.digest.begin()
          << " of " << run.digest.size() << "; " << run.err;
      if (!to_stdout) {
        EXPECT_EQ(run.out, "");
      }
    } else {
      EXPECT_EQ(run.out, "") << "bytes on standard output from a run that never began";
      if (GetParam() == Output::kNewFile) {
        EXPECT_FALSE(run.output_exists) << "output file left behind";
      } else if (GetParam() == Output::kExistingFile) {
        EXPECT_EQ(run.digest, kOldDigest);
      }
    }
  }

  // The loop must have met every kind of failure that this run can meet.
  std::set<std::string> expected = {"can't open mailbox file",
                                    "can't open mailbox index file",
                                    "error reading mailbox file",
                                    "error reading mailbox index file",
                                    "error reading administrivia file",
                                    "error writing output",
                                    "passed over",
                                    "administrivia lost"};
  if (!to_stdout) expected.insert("can't open output file");
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, DigestFaults,
                         ::testing::Values(Output::kNewFile, Output::kExistingFile,
                                           Output::kStandardOutput),
                         [](const ::testing::TestParamInfo<Output>& info) {
                           switch (info.param) {
                             case Output::kNewFile:
                               return std::string("NewOutputFile");
                             case Output::kExistingFile:
                               return std::string("ExistingOutputFile");
                             case Output::kStandardOutput:
                               return std::string("StandardOutput");
                           }
                           return std::string();
                         });

TEST(IndexRebuildFaults, EveryFailingOperationIsToldOrPassedOver) {
  ScratchDir dir;
  const std::string box = LargeMailbox();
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
    Capture err;
    IndexRun run;
    run.status = reindex::RunRenfold({name}, err.fd());
    run.err = err.Text();
    run.index = dir.Files()["box.i"];
    return run;
  };

  const IndexRun clean = run_once();
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.index, IndexOf(box));
  ASSERT_TRUE(clean.err.ends_with(prefix));
  const std::string banner = clean.err;

  std::set<std::string> seen;
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, kGiveUp);
    SCOPED_TRACE("operation " + std::to_string(n) + " fails");
    bool reached = false;
    const IndexRun run = RunWithNthOperationFailing(n, run_once, &reached);

    EXPECT_EQ(dir.Files()["box.f"], box) << "the mailbox file changed";
    if (!reached) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.index, clean.index);
      break;
    }
    if (run.status == 0) {
      EXPECT_EQ(run.err, banner);
      EXPECT_EQ(run.index, clean.index);
      seen.insert("passed over");
      continue;
    }
    EXPECT_EQ(run.status, 255);
    ASSERT_TRUE(StartsWith(run.err, banner)) << run.err;
    const std::string report = run.err.substr(banner.size());
    seen.insert(report);
    if (report == "can't open mailbox file " + name + ".f!\n" ||
        report == "can't open mailbox index file " + name + ".i!\n") {
      EXPECT_EQ(run.index, stale) << "the index file was touched";
    } else if (report == "error reading mailbox file " + name + ".f!\n" ||
               report == "error writing mailbox index file!\n") {
      // Whole records of the messages found before the failure, if any.
      EXPECT_TRUE(StartsWith(clean.index, run.index));
      EXPECT_EQ(run.index.size() % mailbox::kIndexRecordSize, 0u);
    } else {
      ADD_FAILURE() << "undocumented report: " << report;
    }
  }
  const std::set<std::string> expected = {"passed over",
                                          "can't open mailbox file " + name + ".f!\n",
                                          "can't open mailbox index file " + name + ".i!\n",
                                          "error reading mailbox file " + name + ".f!\n",
                                          "error writing mailbox index file!\n"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace fault
