// SPDX-License-Identifier: MIT
#include "digest/plovard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/support/test_support.h"

namespace digest {
namespace {

// A run has one instant: a digest made across New Year must not show the
// old year's volume beside the new year's dates, or two dates for one run.
TEST(PlovardTest, OneInstantForTheWholeRun) {
  test_support::PinZoneToUtc();
  test_support::ScratchDir dir;
  const std::string box = test_support::kSep + "To: a\r\n\r\none\r\n" + test_support::kSep +
                          "To: b\r\n\r\ntwo\r\n" + test_support::kSep;
  dir.Put("box.f", box);
  dir.Put("box.i", test_support::IndexOf(box));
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

}  // namespace
}  // namespace digest
