// SPDX-License-Identifier: MIT
#include "digest/state_file.h"

#include <cstdio>
#include <limits>

namespace digest {
namespace {

constexpr std::size_t kHashDigits = 16;
// More digits than any number of the line has: a longer run is no number
// of it, and the value cannot overflow while it is read.
constexpr std::size_t kMaxDigits = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as "%d" writes it, from the start of `text`, within [min, max]:
// a '-' only before a number other than 0, no leading zeros, no '+'.
template <typename Int>
bool TakeNumber(std::string_view& text, Int* value) {
  const bool negative = !text.empty() && text[0] == '-';
  std::size_t i = negative ? 1 : 0;
  const std::size_t first = i;
  std::int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (i - first == kMaxDigits) return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  const std::size_t digits = i - first;
  if (digits == 0 || (digits > 1 && text[first] == '0') || (negative && magnitude == 0)) {
    return false;
  }
  const std::int64_t number = negative ? -magnitude : magnitude;
  if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) {
    return false;
  }
  *value = static_cast<Int>(number);
  text.remove_prefix(i);
  return true;
}

bool TakeBlank(std::string_view& text) {
  if (text.empty() || text[0] != ' ') return false;
  text.remove_prefix(1);
  return true;
}

// Sixteen lower-case hex digits.
bool TakeHash(std::string_view& text, std::uint64_t* hash) {
  if (text.size() < kHashDigits) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kHashDigits; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (IsDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  *hash = value;
  text.remove_prefix(kHashDigits);
  return true;
}

}  // namespace

std::optional<IssueState> ParseState(std::string_view text) {
  IssueState state;
  if (!TakeNumber(text, &state.volume) || !TakeBlank(text) || !TakeNumber(text, &state.issue) ||
      !TakeBlank(text) || !TakeNumber(text, &state.last.offset) || !TakeBlank(text) ||
      !TakeNumber(text, &state.last.length) || !TakeBlank(text) || !TakeHash(text, &state.hash)) {
    return std::nullopt;
  }
  if (text != "\n" && text != "\r\n") return std::nullopt;
  return state;
}

std::string FormatState(const IssueState& state) {
  char line[kMaxStateLine + 1];
  const int n = std::snprintf(line,
                              sizeof line,
                              "%d %d %d %d %016llx\n",
                              state.volume,
                              state.issue,
                              state.last.offset,
                              state.last.length,
                              static_cast<unsigned long long>(state.hash));
  return std::string(line, static_cast<std::size_t>(n));
}

}  // namespace digest
