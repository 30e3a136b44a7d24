// SPDX-License-Identifier: MIT
// Runs in the zone of New York, which its test properties set, so that both
// sides of daylight saving show.
#include "digest/stamps.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace digest {
namespace {

struct StampCase {
  const char* why;
  std::time_t when;
  const char* long_stamp;
  const char* short_stamp;
  int years_since_1900;
};

TEST(Stamps, ShowLocalTimeWithItsOffsetFromUtc) {
  const StampCase cases[] = {
      {"winter", 755118187, "Sun, 05 Dec 1993 14:03:07 -0500", "Sun, 05 Dec 1993", 93},
      {"summer", 1782907200, "Wed, 01 Jul 2026 08:00:00 -0400", "Wed, 01 Jul 2026", 126},
      {"the first second of daylight saving",
       1772953200,
       "Sun, 08 Mar 2026 03:00:00 -0400",
       "Sun, 08 Mar 2026",
       126},
      {"New Year in UTC, the old year here",
       1798779599,
       "Thu, 31 Dec 2026 23:59:59 -0500",
       "Thu, 31 Dec 2026",
       126},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Stamps stamps = StampsAt(c.when);
    EXPECT_EQ(stamps.long_stamp, c.long_stamp);
    EXPECT_EQ(stamps.short_stamp, c.short_stamp);
    EXPECT_EQ(stamps.years_since_1900, c.years_since_1900);
  }
}

TEST(Stamps, OffsetsAsMailSoftwareReadsThem) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } cases[] = {
      {0, "+0000"},
      {19800, "+0530"},
      {-18000, "-0500"},
      {-34200, "-0930"},
      {50400, "+1400"},
      {20700, "+0545"},
      {-12 * 3600, "-1200"},
      {19800 + 59, "+0530"},  // seconds are dropped, as strftime's %z drops them
  };
  for (const auto& c : cases) EXPECT_EQ(UtcOffset(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace digest
