// SPDX-License-Identifier: MIT
#include "digest/plovard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "digest/state_file.h"
#include "mailbox/file_io.h"
#include "mailbox/platform.h"
#include "mailbox/test_platform.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

// A mailbox of two messages, and its index.
class PlovardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::PinZoneToUtc();
    dir.Put("box.f", box);
    dir.Put("box.i", test_support::IndexOf(box));
  }

  test_support::ScratchDir dir;
  const std::string box = test_support::kSep + "To: a\r\n\r\none\r\n" + test_support::kSep +
                          "To: b\r\n\r\ntwo\r\n" + test_support::kSep;
};

// A run has one instant: a digest made across New Year must not show the
// old year's volume beside the new year's dates, or two dates for one run.
TEST_F(PlovardTest, OneInstantForTheWholeRun) {
  // Thu, 31 Dec 2026 23:59:59 UTC.
  const std::time_t now = 1798761599;
  test_support::TempFile out;
  test_support::TempFile err;
  ASSERT_EQ(RunPlovard({"-a", dir / "none", "1", dir / "box"}, out.fd(), err.fd(), now), 0)
      << err.Contents();
  const std::string digest = out.Contents();
  EXPECT_TRUE(
      digest.starts_with("Subject: DEFAULT Digest Vol. 126, No. 1\r\n"
                         "Date: Thu, 31 Dec 2026 23:59:59 " +
                         std::string(test_support::kUtcZone) +
                         "\r\n\r\n"
                         "DEFAULT Digest            Thu, 31 Dec 2026            "
                         "Volume 126 : Issue    1\r\n"))
      << digest;
  const std::string date_line =
      "Date: Thu, 31 Dec 2026 23:59:59 " + std::string(test_support::kUtcZone) + "\r\n";
  std::size_t dates = 0;
  for (std::size_t at = digest.find("Date: "); at != std::string::npos;
       at = digest.find("Date: ", at + 1)) {
    EXPECT_EQ(digest.compare(at, date_line.size(), date_line), 0) << digest.substr(at, 40);
    ++dates;
  }
  EXPECT_EQ(dates, 3u);  // the transport header and both messages' defaults
}

// With -n and the volume of the clock, the issue after the state's comes
// in the same year; the run's instant in the next year begins volume and
// numbering anew. Either way the digest holds what came after the last
// issue, and the state records this one.
TEST_F(PlovardTest, NextIssueInTheVolumeOfTheRunsInstant) {
  // Issue 7 of volume 126 ended with the first message.
  const mailbox::IndexRecord first{4, 14};
  const mailbox::IndexRecord second{22, 14};
  const auto state = [&](std::int16_t volume, std::int16_t issue, mailbox::IndexRecord last) {
    return FormatState({.volume = volume,
                        .issue = issue,
                        .last = last,
                        .hash = HashBytes(box.substr(static_cast<std::size_t>(last.offset),
                                                     static_cast<std::size_t>(last.length)))});
  };
  struct Case {
    std::time_t now;
    std::string subject;
    std::string state;
    const char* why;
  } cases[] = {
      {1798761599,
       "Subject: DEFAULT Digest Vol. 126, No. 8\r\n",
       state(126, 8, second),
       "31 Dec 2026 23:59:59"},
      {1798761600,
       "Subject: DEFAULT Digest Vol. 127, No. 1\r\n",
       state(127, 1, second),
       "1 Jan 2027 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dir.Put("box.state", state(126, 7, first));
    test_support::TempFile out;
    test_support::TempFile err;
    ASSERT_EQ(RunPlovard({"-q", "-a", dir / "none", "-n", dir / "box.state", dir / "box"},
                         out.fd(),
                         err.fd(),
                         c.now),
              0)
        << err.Contents();
    const std::string digest = out.Contents();
    EXPECT_TRUE(digest.starts_with(c.subject)) << digest;
    EXPECT_EQ(digest.find("To: a"), std::string::npos) << "the last issue's message again";
    EXPECT_NE(digest.find("To: b\r\n"), std::string::npos) << digest;
    EXPECT_EQ(dir.Get("box.state"), c.state);
    EXPECT_EQ(err.Contents(), "");
    // Nothing came since: no digest, the state stays, exit status 2.
    test_support::TempFile again;
    EXPECT_EQ(RunPlovard({"-q", "-n", dir / "box.state", dir / "box"}, again.fd(), err.fd(), c.now),
              2);
    EXPECT_EQ(again.Contents(), "");
    EXPECT_EQ(dir.Get("box.state"), c.state);
  }
}

// Into a pipe, writes of the pipe's buffer, which its reader takes at a
// time; into a file, writes of a megabyte, a call each. A long body, whose
// runs are larger than a pipe's buffer, goes to the pipe in pieces too.
TEST_F(PlovardTest, WritesOfAPipesBufferIntoAPipeAndOfAMegabyteIntoAFile) {
  std::string big = test_support::kSep;
  for (int i = 0; i < 3000; ++i) {
    big += "Subject: m" + std::to_string(i) + "\r\n\r\n" + std::string(900, 'b') + "\r\n" +
           test_support::kSep;
  }
  big += "Subject: long\r\n\r\n";
  for (int i = 0; i < 30000; ++i) big += "a line of a long body\r\n";
  big += test_support::kSep;
  dir.Put("big.f", big);
  dir.Put("big.i", test_support::IndexOf(big));
  const std::vector<std::string> args = {"-q", "-v", "93", "1", dir / "big"};
  constexpr std::size_t kPipeBuffer = 64 * 1024;
  constexpr std::size_t kMegabyte = 1024 * 1024;
  // The sizes of the writes of a run, each to `fd` (-1: any one file).
  const auto sizes = [](const std::vector<mailbox::io::WriteAsked>& writes, int fd) {
    std::vector<std::size_t> sizes;
    for (const mailbox::io::WriteAsked& write : writes) {
      EXPECT_EQ(write.fd, fd < 0 ? writes.front().fd : fd);
      sizes.push_back(write.size);
    }
    return sizes;
  };
  const auto expect_writes_of = [](const std::vector<std::size_t>& sizes,
                                   std::size_t buffer,
                                   std::size_t digest,
                                   const char* why) {
    SCOPED_TRACE(why);
    std::size_t total = 0;
    for (const std::size_t size : sizes) {
      EXPECT_LE(size, buffer);
      total += size;
    }
    EXPECT_EQ(total, digest);
    EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), buffer / 2) << "smaller writes";
  };
  test_support::TempFile err;

  int pipe[2];
  ASSERT_EQ(mailbox::platform::MakePipe(pipe), 0);
  std::string piped;
  std::thread reader([&] {
    char block[4096];
    for (std::int64_t got; (got = mailbox::platform::Read(pipe[0], block, sizeof block)) > 0;)
      piped.append(block, static_cast<std::size_t>(got));
  });
  mailbox::io::RecordWrites(true);
  const int piped_status = RunPlovard(args, pipe[1], err.fd(), test_support::kNow);
  mailbox::io::RecordWrites(false);
  mailbox::platform::Close(pipe[1]);
  reader.join();
  mailbox::platform::Close(pipe[0]);
  ASSERT_EQ(piped_status, 0) << err.Contents();
  ASSERT_GT(piped.size(), 3 * kMegabyte);
  expect_writes_of(
      sizes(mailbox::io::RecordedWrites(), pipe[1]), kPipeBuffer, piped.size(), "into a pipe");

  test_support::TempFile out;
  mailbox::io::RecordWrites(true);
  ASSERT_EQ(RunPlovard(args, out.fd(), err.fd(), test_support::kNow), 0) << err.Contents();
  mailbox::io::RecordWrites(false);
  expect_writes_of(sizes(mailbox::io::RecordedWrites(), out.fd()),
                   kMegabyte,
                   out.Contents().size(),
                   "standard output into a file");

  std::vector<std::string> to_file = args;
  to_file.push_back(dir / "digest.txt");
  mailbox::io::RecordWrites(true);
  ASSERT_EQ(RunPlovard(to_file, out.fd(), err.fd(), test_support::kNow), 0) << err.Contents();
  mailbox::io::RecordWrites(false);
  expect_writes_of(sizes(mailbox::io::RecordedWrites(), -1),
                   kMegabyte,
                   dir.Get("digest.txt").size(),
                   "the output file");
}

}  // namespace
}  // namespace digest
