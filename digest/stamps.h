// SPDX-License-Identifier: MIT
// Time stamps in the digest. The clock is passed in so that tests can pin it.
#ifndef DIGEST_STAMPS_H_
#define DIGEST_STAMPS_H_

#include <ctime>
#include <functional>
#include <string>

namespace digest {

using Clock = std::function<std::time_t()>;

// The system clock.
std::time_t SystemTime();

// "%a, %d %b %Y %H:%M:%S %Z" in local time, whatever the zone name's length.
std::string LongStamp(std::time_t when);
// "%a, %d %b %Y" in local time.
std::string ShortStamp(std::time_t when);
// Years since 1900 in local time (126 in 2026).
int LocalYearsSince1900(std::time_t when);

}  // namespace digest

#endif  // DIGEST_STAMPS_H_
