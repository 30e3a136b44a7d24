// What the lines of a mailbox are made of.
#ifndef MAILBOX_LINES_H_
#define MAILBOX_LINES_H_

#include <string_view>

namespace mailbox {

// HT, LF, VT, FF, CR and the blank. Bytes 0x80 and above never are, whatever
// the locale.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A line whose first two bytes are CR LF. A lone LF is not blank.
constexpr bool IsBlankLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '\r' && line[1] == '\n';
}

}  // namespace mailbox

#endif  // MAILBOX_LINES_H_
