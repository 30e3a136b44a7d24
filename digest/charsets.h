// SPDX-License-Identifier: MIT
// The character sets that a mailbox's text may be in, by their names on the
// command line, and what each means for the digest, which is then UTF-8.
#ifndef DIGEST_CHARSETS_H_
#define DIGEST_CHARSETS_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace digest {

// The UTF-8 of the characters that the bytes 0x80 to 0xFF stand for in an
// 8-bit character set: entry i, for the byte 0x80 + i, holds the encoding's
// bytes (all of these characters take two or three) and their count last.
using Utf8HighHalf = std::array<std::array<char, 4>, 128>;

struct Charset {
  std::string_view name;  // the one the help gives
  // The UTF-8 of the bytes 0x80 to 0xFF; none for UTF-8 itself, which is
  // copied as it is.
  const Utf8HighHalf* to_utf8;
};

// The character set of this name or one of its aliases, in any case; none
// when there is no such set.
const Charset* FindCharset(std::string_view name);

// CutLength() and TextWidth() of UTF-8 text.
std::size_t Utf8CutLength(std::string_view text, std::size_t limit);
std::size_t Utf8Width(std::string_view text);

// The bytes that a text of `charset` (none: no character set given) keeps
// when cut to at most `limit` bytes. A UTF-8 text is cut before a sequence
// that would not fit whole.
inline std::size_t CutLength(std::string_view text, std::size_t limit, const Charset* charset) {
  if (text.size() <= limit) return text.size();
  return charset == nullptr || charset->to_utf8 != nullptr ? limit : Utf8CutLength(text, limit);
}

// The columns that `text` fills in the digest: its bytes without a
// character set, its characters with one (converted from an 8-bit set,
// every byte is one).
inline std::size_t TextWidth(std::string_view text, const Charset* charset) {
  return charset == nullptr || charset->to_utf8 != nullptr ? text.size() : Utf8Width(text);
}

}  // namespace digest

#endif  // DIGEST_CHARSETS_H_
