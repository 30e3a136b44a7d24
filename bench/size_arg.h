// SPDX-License-Identifier: MIT
// The size argument of the benchmark's generators: decimal digits, with K,
// M or G for KiB, MiB or GiB.
#ifndef BENCH_SIZE_ARG_H_
#define BENCH_SIZE_ARG_H_

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace bench {

inline bool ParseSize(const char* text, std::uint64_t* size) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text) return false;
  std::uint64_t unit = 1;
  if (*end == 'K' || *end == 'k') unit = 1024;
  if (*end == 'M' || *end == 'm') unit = 1024 * 1024;
  if (*end == 'G' || *end == 'g') unit = 1024 * 1024 * 1024;
  if (unit != 1) ++end;
  if (*end != '\0') return false;
  *size = n * unit;
  return true;
}

}  // namespace bench

#endif  // BENCH_SIZE_ARG_H_
