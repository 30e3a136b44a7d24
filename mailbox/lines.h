// SPDX-License-Identifier: MIT
// What the lines of a mailbox are made of.
#ifndef MAILBOX_LINES_H_
#define MAILBOX_LINES_H_

#include <bit>
#include <cstdint>
#include <cstring>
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

// Searching eight bytes at a time in a machine word.
namespace word {

inline constexpr std::size_t kSize = sizeof(std::uint64_t);

// The eight bytes at `p`, the first of them lowest in a little-endian word.
inline std::uint64_t Load(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of each byte of `word` that equals `c`, and no other bit: no
// carry crosses a byte.
constexpr std::uint64_t BytesEqual(std::uint64_t word, char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow = kOnes * 0x7F;
  const std::uint64_t diff = word ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((diff & kLow) + kLow) | diff | kLow);
}

// Index of the first byte that `marks` (from BytesEqual) marks; marks != 0.
inline std::size_t FirstMarked(std::uint64_t marks) {
  const int bit = std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                             : std::countl_zero(marks);
  return static_cast<std::size_t>(bit) / 8;
}

}  // namespace word

// Position of the first LF in `text` at or after `from`, or npos. Made for
// header lines, a few dozen bytes long, to which a call of memchr costs more
// than the search: a word at a time, then memchr for what lies further.
inline std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  constexpr std::size_t kWordsFirst = 8;
  std::size_t at = from;
  for (std::size_t n = 0; n < kWordsFirst && text.size() - at >= word::kSize;
       ++n, at += word::kSize) {
    const std::uint64_t lf = word::BytesEqual(word::Load(text.data() + at), '\n');
    if (lf != 0) return at + word::FirstMarked(lf);
  }
  if (at >= text.size()) return std::string_view::npos;
  const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
  return lf == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
}

}  // namespace mailbox

#endif  // MAILBOX_LINES_H_
