// SPDX-License-Identifier: MIT
// What the lines of a mailbox are made of.
#ifndef MAILBOX_LINES_H_
#define MAILBOX_LINES_H_

#include <cstddef>
#include <string_view>

namespace mailbox {

// HT, LF, VT, FF, CR and the blank. Bytes 0x80 and above never are, whatever
// the locale.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `line` starts with `lower_name` (in lower case), the letters a-z
// compared without regard to case, as field names are.
constexpr bool StartsWithNoCase(std::string_view line, std::string_view lower_name) {
  if (line.size() < lower_name.size()) return false;
  for (std::size_t i = 0; i < lower_name.size(); ++i) {
    if (LowerAscii(line[i]) != lower_name[i]) return false;
  }
  return true;
}

// A line whose first two bytes are CR LF. A lone LF is not blank.
constexpr bool IsBlankLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '\r' && line[1] == '\n';
}

}  // namespace mailbox

#endif  // MAILBOX_LINES_H_
