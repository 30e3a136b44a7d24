// SPDX-License-Identifier: MIT
// The writer of a digest's text: plovard's own lines as they are, and the
// text it copies from the mailbox and the administrivia file as it is or,
// when the mailbox is in an 8-bit character set, converted to UTF-8.
//
// The conversion goes straight into the output's buffer a block of 64 bytes
// at a time, beside its plain twin, a byte at a time, which
// text_writer_test.cc holds it to.
#ifndef DIGEST_TEXT_WRITER_H_
#define DIGEST_TEXT_WRITER_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "digest/charsets.h"
#include "mailbox/output.h"
#include "mailbox/scan.h"

namespace digest {

// The character set of a mailbox's text as the run was given it, and for
// an 8-bit set the tables that convert the text to UTF-8: made once and
// shared by the writers of the text, since they cost more to make than a
// small text costs to convert.
class TextCharset {
 public:
  static constexpr std::size_t kBlock = mailbox::kLineEndBlock;
  // The most bytes that one byte grows to.
  static constexpr std::size_t kGrowth = 3;
  // What ConvertBlock() may store past the text it makes: a block (the
  // rest of the block after an 8-bit byte is stored whole) and a word (the
  // UTF-8 of two bytes is stored as one).
  static constexpr std::size_t kSpill = kBlock + 8;
  // The room that ConvertBlock() needs.
  static constexpr std::size_t kBlockRoom = kGrowth * kBlock + kSpill;

  // `charset` none: not given. Throws std::bad_alloc when the tables find
  // no memory.
  explicit TextCharset(const Charset* charset);
  TextCharset(const TextCharset&) = delete;
  TextCharset& operator=(const TextCharset&) = delete;
  ~TextCharset() = default;

  const Charset* charset() const { return charset_; }
  // Whether the text is converted: it is of an 8-bit set.
  bool converts() const { return pairs_ != nullptr; }

  // With converts(): the UTF-8 of one byte, the byte itself below 0x80.
  // The plain twin of ConvertBlock(), a byte at a time.
  std::string_view Utf8(char byte) const {
    const std::uint32_t& utf8 = utf8_[static_cast<unsigned char>(byte)];
    return {reinterpret_cast<const char*>(&utf8), Length(utf8)};
  }

  // With converts(): converts the 64 bytes at `source`, whose 8-bit bytes `high` marks (bit
  // i for source[i], as mailbox::HighBytesMask() gives it), into `out`;
  // where the text ends there. 128 bytes can be read at `source`, and `out`
  // has kBlockRoom bytes of room.
  char* ConvertBlock(const char* source, std::uint64_t high, char* out) const {
    return HasMany(high) ? ConvertMany(source, out) : ConvertFew(source, high, out);
  }

 private:
  // Up to this many 8-bit bytes a block is converted around them; with
  // more, two bytes at a time (measured on board text in code page 437: 4
  // to 8 alike, fewer or more slower).
  static constexpr int kFewHighBytes = 6;
  // Whether `high` marks more than kFewHighBytes bytes: its lowest marks
  // cleared, whether any is left. (A count of its bits, without the
  // processor's instruction for it, which the programs are not built to
  // take, would be a call.)
  static bool HasMany(std::uint64_t high) {
    for (int i = 0; i < kFewHighBytes; ++i) high &= high - 1;
    return high != 0;
  }

  // What the last byte of an entry of the tables holds: the count of the
  // bytes of UTF-8 before it.
  template <typename Entry>
  static std::size_t Length(Entry utf8) {
    if constexpr (std::endian::native == std::endian::little) return utf8 >> (8 * sizeof utf8 - 8);
    return utf8 & 0xFF;
  }
  // Where pairs_ holds the two bytes at `p`.
  static std::uint16_t PairAt(const char* p) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, p, sizeof pair);
    return pair;
  }

  char* ConvertFew(const char* source, std::uint64_t high, char* out) const;
  char* ConvertMany(const char* source, char* out) const;

  const Charset* charset_;
  // For each byte, the bytes of its UTF-8 as they lie in memory, and their
  // count in the last of the four.
  std::array<std::uint32_t, 256> utf8_{};
  // The same for every two bytes (512 KiB): text dense with 8-bit bytes
  // costs a look and a store per two, and the next pair's place waits on
  // one add, not two.
  std::unique_ptr<std::uint64_t[]> pairs_;
};

class TextWriter {
 public:
  // Writes to `out`, text of no character set as it is.
  explicit TextWriter(mailbox::Output& out) : out_(out) {}
  // Writes to `out` text of `charset`, converted to UTF-8 from an 8-bit
  // set; `charset` outlives the writer.
  TextWriter(mailbox::Output& out, const TextCharset& charset)
      : out_(out),
        charset_(charset.charset()),
        converting_(charset.converts() ? &charset : nullptr) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() = default;

  // Text from the files that the digest is made of.
  void WriteText(std::string_view text) {
    if (converting_ == nullptr) {
      out_.Write(text);
    } else {
      WriteConverted(text);
    }
  }
  // plovard's own text, which is never converted.
  void Write(std::string_view bytes) { out_.Write(bytes); }
  void WriteRepeated(char c, std::size_t count) { out_.WriteRepeated(c, count); }
  bool ok() const { return out_.ok(); }
  // The character set of the text, none when it was not given.
  const Charset* charset() const { return charset_; }

 private:
  void WriteConverted(std::string_view text);

  mailbox::Output& out_;
  const Charset* charset_ = nullptr;
  const TextCharset* converting_ = nullptr;  // none: text is written as it is
  // The last blocks of a text, which the conversion reads past their end,
  // and zero bytes after them.
  std::array<char, 2 * TextCharset::kBlock> end_block_{};
};

}  // namespace digest

#endif  // DIGEST_TEXT_WRITER_H_
