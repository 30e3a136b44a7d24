// SPDX-License-Identifier: MIT
// The time stamps of a digest, all made from the run's one instant, which
// the caller reads from the clock (and tests pin).
#ifndef DIGEST_STAMPS_H_
#define DIGEST_STAMPS_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace digest {

struct Stamps {
  // "%a, %d %b %Y %H:%M:%S +hhmm" in local time: mail software reads only a
  // numeric zone reliably, and Windows has no zone abbreviations at all.
  std::string long_stamp;
  // "%a, %d %b %Y" in local time.
  std::string short_stamp;
  // Years since 1900 in local time (126 in 2026), the default volume.
  int years_since_1900 = 0;
};

// The stamps of one instant, broken down into local time once. Empty
// stamps and year 0 when the instant cannot be broken down.
Stamps StampsAt(std::time_t when);

// An offset from UTC as "+hhmm" or "-hhmm", seconds dropped, as strftime's %z.
std::string UtcOffset(std::int32_t seconds);

}  // namespace digest

#endif  // DIGEST_STAMPS_H_
