// SPDX-License-Identifier: MIT
// The searches for line ends and for 8-bit bytes, done a machine word or a block of words at a
// time, each beside the plain search it must agree with. scan_test.cc holds
// every pair together over every length and every place of the bytes
// sought, around the edges of their words and blocks.
#ifndef MAILBOX_SCAN_H_
#define MAILBOX_SCAN_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mailbox {

// Eight bytes at a time in a machine word.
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

// Bit i set for each byte i of `word` that `marks` marks (its high bit): the
// marks of a word gathered into one byte.
inline std::uint64_t MarkBits(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    // Each byte's mark, bit 8j, lands on bit 56 + j; no two products share a
    // bit, so nothing carries.
    return ((marks >> 7) * 0x0102040810204080) >> 56;
  }
  std::uint64_t bits = 0;
  for (std::size_t j = 0; j < kSize; ++j) bits |= ((marks >> (63 - 8 * j)) & 1) << j;
  return bits;
}

// The high bit of each byte 0x80 to 0xFF of `word`.
constexpr std::uint64_t HighBytes(std::uint64_t word) { return word & 0x8080808080808080; }

// Index of the last byte that `marks` marks; marks != 0.
inline std::size_t LastMarked(std::uint64_t marks) {
  const int bit = std::endian::native == std::endian::little ? 63 - std::countl_zero(marks)
                                                             : 63 - std::countr_zero(marks);
  return static_cast<std::size_t>(bit) / 8;
}

}  // namespace word

// Position of the first LF in `text` at or after `from`, or npos.
inline std::size_t FindLineEndPlain(std::string_view text, std::size_t from) {
  return text.find('\n', from);
}
// The same for header lines, a few dozen bytes long, to which a call of
// memchr costs more than the search: a word at a time, then memchr for what
// lies further.
inline constexpr std::size_t kLineEndWordsFirst = 8;
inline std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  std::size_t at = from;
  for (std::size_t n = 0; n < kLineEndWordsFirst && text.size() - at >= word::kSize;
       ++n, at += word::kSize) {
    const std::uint64_t lf = word::BytesEqual(word::Load(text.data() + at), '\n');
    if (lf != 0) return at + word::FirstMarked(lf);
  }
  if (at >= text.size()) return std::string_view::npos;
  const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
  return lf == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
}

// Position of the last LF in `text`, or npos.
inline std::size_t LastLineEndPlain(std::string_view text) { return text.rfind('\n'); }
// The same a word at a time from the end: a run of lines ends a few bytes
// after its last LF, a piece of a long line has none in thousands.
inline std::size_t LastLineEnd(std::string_view text) {
  std::size_t end = text.size();
  for (; end >= word::kSize; end -= word::kSize) {
    const std::uint64_t lf = word::BytesEqual(word::Load(text.data() + end - word::kSize), '\n');
    if (lf != 0) return end - word::kSize + word::LastMarked(lf);
  }
  return LastLineEndPlain(text.substr(0, end));
}

// Position of the first CR, LF or zero byte in `text`, or its size: where the
// text of a line ends.
inline std::size_t FindTextEndPlain(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] != '\r' && text[at] != '\n' && text[at] != '\0') ++at;
  return at;
}
// The same a word at a time: a subject runs for a few dozen bytes.
inline std::size_t FindTextEnd(std::string_view text) {
  std::size_t at = 0;
  for (; text.size() - at >= word::kSize; at += word::kSize) {
    const std::uint64_t w = word::Load(text.data() + at);
    const std::uint64_t ends =
        word::BytesEqual(w, '\r') | word::BytesEqual(w, '\n') | word::BytesEqual(w, '\0');
    if (ends != 0) return at + word::FirstMarked(ends);
  }
  return at + FindTextEndPlain(text.substr(at));
}
// The first CR, LF, zero byte or 0x01 (the separator's byte): where the
// text of a subject line ends when no separator stands in it, which the same
// scan then tells.
inline std::size_t FindTextOrSeparatorByteEndPlain(std::string_view text) {
  const std::size_t end = FindTextEndPlain(text);
  return std::min(end, text.substr(0, end).find('\x01'));
}
inline std::size_t FindTextOrSeparatorByteEnd(std::string_view text) {
  std::size_t at = 0;
  for (; text.size() - at >= word::kSize; at += word::kSize) {
    const std::uint64_t w = word::Load(text.data() + at);
    const std::uint64_t ends = word::BytesEqual(w, '\r') | word::BytesEqual(w, '\n') |
                               word::BytesEqual(w, '\0') | word::BytesEqual(w, '\x01');
    if (ends != 0) return at + word::FirstMarked(ends);
  }
  return at + FindTextOrSeparatorByteEndPlain(text.substr(at));
}

// The blocks in which LineEnds finds line ends, 64 bytes: one bit each.
inline constexpr std::size_t kLineEndBlock = 8 * word::kSize;

// Bit i set when p[i] is an LF, for the kLineEndBlock bytes at `p`, a word
// at a time.
inline std::uint64_t LineEndMaskByWords(const char* p) {
  std::uint64_t ends = 0;
  for (std::size_t k = 0; k < kLineEndBlock / word::kSize; ++k) {
    const std::uint64_t marks = word::BytesEqual(word::Load(p + k * word::kSize), '\n');
    ends |= word::MarkBits(marks) << (k * word::kSize);
  }
  return ends;
}

#ifdef __SSE2__
// The same sixteen bytes at a time, as every x86-64 processor can: one
// compare and one gather of the high bits per sixteen.
inline std::uint64_t LineEndMaskByVectors(const char* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t ends = 0;
  for (std::size_t k = 0; k < kLineEndBlock / 16; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    ends |= std::uint64_t{bits} << (16 * k);
  }
  return ends;
}
inline std::uint64_t LineEndMask(const char* p) { return LineEndMaskByVectors(p); }
#else
inline std::uint64_t LineEndMask(const char* p) { return LineEndMaskByWords(p); }
#endif

// The LFs of a text in order. Lines are found a block of 64 bytes at a time,
// one mask of its LFs per block: a search per line would stop at a
// different place for every line, and its branches would be guessed wrong.
// The plain twin is FindLineEndPlain from each LF on. The mask is a
// parameter only so that a test can see the blocks go through it.
template <std::uint64_t (*kMask)(const char*)>
class BasicLineEnds {
 public:
  static constexpr std::size_t kBlock = kLineEndBlock;

  explicit BasicLineEnds(std::string_view text, std::size_t from = 0) : text_(text), next_(from) {}

  // Position of the next LF, or npos after the last one.
  std::size_t Next() {
    while (bits_ == 0) {
      if (text_.size() - next_ < kBlock) {
        // Less than a block is left: one LF at a time.
        const std::size_t lf = FindLineEndPlain(text_, next_);
        next_ = lf == std::string_view::npos ? text_.size() : lf + 1;
        return lf;
      }
      base_ = next_;
      bits_ = kMask(text_.data() + base_);
      next_ += kBlock;
    }
    const std::size_t lf = base_ + static_cast<std::size_t>(std::countr_zero(bits_));
    bits_ &= bits_ - 1;
    return lf;
  }

  // Calls on_line_end(position) for each LF from here on, in order, until
  // it returns false; false then, true after the last LF. The same search as
  // Next(), in one loop that the caller's work is folded into.
  template <typename OnLineEnd>
  bool ForEach(OnLineEnd&& on_line_end) {
    for (; bits_ != 0; bits_ &= bits_ - 1) {
      if (!on_line_end(base_ + static_cast<std::size_t>(std::countr_zero(bits_)))) {
        bits_ &= bits_ - 1;
        return false;
      }
    }
    for (; text_.size() - next_ >= kBlock; next_ += kBlock) {
      base_ = next_;
      for (std::uint64_t bits = kMask(text_.data() + base_); bits != 0; bits &= bits - 1) {
        if (!on_line_end(base_ + static_cast<std::size_t>(std::countr_zero(bits)))) {
          bits_ = bits & (bits - 1);
          next_ += kBlock;
          return false;
        }
      }
    }
    for (std::size_t lf = FindLineEndPlain(text_, next_); lf != std::string_view::npos;
         lf = FindLineEndPlain(text_, next_)) {
      next_ = lf + 1;
      if (!on_line_end(lf)) return false;
    }
    next_ = text_.size();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t next_;        // where the next block starts
  std::size_t base_ = 0;    // where the block of bits_ starts
  std::uint64_t bits_ = 0;  // the LFs of that block not yet handed out
};

using LineEnds = BasicLineEnds<&LineEndMask>;

// Bit i set when p[i] is a byte 0x80 to 0xFF, for the 64 bytes at `p`: what
// a block of text holds that is not ASCII.
inline std::uint64_t HighBytesMaskPlain(const char* p) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kLineEndBlock; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) bits |= std::uint64_t{1} << i;
  }
  return bits;
}
// The same a word at a time.
inline std::uint64_t HighBytesMaskByWords(const char* p) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < word::kSize; ++k) {
    bits |= word::MarkBits(word::HighBytes(word::Load(p + k * word::kSize))) << (k * word::kSize);
  }
  return bits;
}
#ifdef __SSE2__
// The same sixteen bytes at a time: the gather of the high bits is the test.
inline std::uint64_t HighBytesMask(const char* p) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kLineEndBlock / 16; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << (16 * k);
  }
  return bits;
}
#else
inline std::uint64_t HighBytesMask(const char* p) { return HighBytesMaskByWords(p); }
#endif

}  // namespace mailbox

#endif  // MAILBOX_SCAN_H_
