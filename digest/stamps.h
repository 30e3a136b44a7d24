// SPDX-License-Identifier: MIT
// Time stamps in the digest. The clock is passed in so that tests can pin it.
#ifndef DIGEST_STAMPS_H_
#define DIGEST_STAMPS_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace digest {

using Clock = std::function<std::time_t()>;

// The system clock.
std::time_t SystemTime();

// "%a, %d %b %Y %H:%M:%S +hhmm" in local time: mail software reads only a
// numeric zone reliably, and Windows has no zone abbreviations at all.
std::string LongStamp(std::time_t when);
// An offset from UTC as "+hhmm" or "-hhmm", seconds dropped, as strftime's %z.
std::string UtcOffset(std::int32_t seconds);
// "%a, %d %b %Y" in local time.
std::string ShortStamp(std::time_t when);
// Years since 1900 in local time (126 in 2026).
int LocalYearsSince1900(std::time_t when);

}  // namespace digest

#endif  // DIGEST_STAMPS_H_
