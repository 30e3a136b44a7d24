// SPDX-License-Identifier: MIT
#include "mailbox/separator.h"

namespace mailbox {

std::size_t FindSeparator(std::string_view text) {
  static_assert(kSeparator.size() == 4, "the search below looks at four bytes");
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (static_cast<std::size_t>(end - p) >= kSeparator.size()) {
    // Only a byte that leaves room for a whole separator can start one.
    const std::size_t starts = static_cast<std::size_t>(end - p) - (kSeparator.size() - 1);
    const void* hit = std::memchr(p, kSeparatorByte, starts);
    if (hit == nullptr) return std::string_view::npos;
    p = static_cast<const char*>(hit);
    // Skip past the first byte that is not a separator byte: no separator
    // can begin at or before it.
    if (p[1] != kSeparatorByte) {
      p += 2;
    } else if (p[2] != kSeparatorByte) {
      p += 3;
    } else if (p[3] != kSeparatorByte) {
      p += 4;
    } else {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

}  // namespace mailbox
