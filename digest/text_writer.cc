// SPDX-License-Identifier: MIT
#include "digest/text_writer.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace digest {
namespace {

// Whether the `size` bytes at `p` hold a byte 0x80 to 0xFF: a word at a
// time, the last word ending where they end.
bool HasHighByte(const char* p, std::size_t size) {
  namespace word = mailbox::word;
  if (size < word::kSize) {
    unsigned any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(p[i]);
    return any >= 0x80;
  }
  std::uint64_t any = word::Load(p + size - word::kSize);
  for (std::size_t at = 0; at + word::kSize <= size; at += word::kSize) any |= word::Load(p + at);
  return word::HighBytes(any) != 0;
}

}  // namespace

TextCharset::TextCharset(const Charset* charset) : charset_(charset) {
  if (charset == nullptr || charset->to_utf8 == nullptr) return;
  const Utf8HighHalf& to_utf8 = *charset->to_utf8;
  pairs_ = std::make_unique_for_overwrite<std::uint64_t[]>(std::size_t{1} << 16);
  std::array<std::array<char, 4>, 256> utf8{};
  for (std::size_t b = 0; b < utf8.size(); ++b) {
    utf8[b] = b < 0x80 ? std::array<char, 4>{static_cast<char>(b), 0, 0, 1} : to_utf8[b - 0x80];
    std::memcpy(&utf8_[b], utf8[b].data(), utf8[b].size());
  }
  for (std::size_t first = 0; first < utf8.size(); ++first) {
    for (std::size_t second = 0; second < utf8.size(); ++second) {
      // Three bytes of each, the second's after the first's count of them.
      std::array<char, 8> entry{};
      const auto length = static_cast<unsigned char>(utf8[first][3]);
      std::memcpy(entry.data(), utf8[first].data(), 3);
      std::memcpy(entry.data() + length, utf8[second].data(), 3);
      entry.back() = static_cast<char>(length + static_cast<unsigned char>(utf8[second][3]));
      const char pair[] = {static_cast<char>(first), static_cast<char>(second)};
      std::memcpy(&pairs_[PairAt(pair)], entry.data(), entry.size());
    }
  }
}

char* TextCharset::ConvertFew(const char* source, std::uint64_t high, char* out) const {
  // The block is stored whole, and after each 8-bit byte's UTF-8 the rest
  // of the block after it, whole again: copies of one length, no branch on
  // how far the next 8-bit byte lies, and the ASCII bytes up to it stay.
  std::memcpy(out, source, kBlock);
  std::size_t done = 0;  // the bytes of the block written
  for (; high != 0; high &= high - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(high));
    out += at - done;
    const std::uint32_t utf8 = utf8_[static_cast<unsigned char>(source[at])];
    std::memcpy(out, &utf8, sizeof utf8);
    out += Length(utf8);
    done = at + 1;
    std::memcpy(out, source + done, kBlock);
  }
  return out + (kBlock - done);
}

char* TextCharset::ConvertMany(const char* source, char* out) const {
  // Four pairs at a time: where each of them goes is summed apart from
  // where the output stands, so that their stores wait on the one add per
  // four pairs, not on the pair before.
  for (std::size_t at = 0; at < kBlock; at += 8) {
    const std::uint64_t utf8[] = {pairs_[PairAt(source + at)],
                                  pairs_[PairAt(source + at + 2)],
                                  pairs_[PairAt(source + at + 4)],
                                  pairs_[PairAt(source + at + 6)]};
    const std::size_t second = Length(utf8[0]);
    const std::size_t third = second + Length(utf8[1]);
    const std::size_t fourth = third + Length(utf8[2]);
    std::memcpy(out, &utf8[0], sizeof utf8[0]);
    std::memcpy(out + second, &utf8[1], sizeof utf8[1]);
    std::memcpy(out + third, &utf8[2], sizeof utf8[2]);
    std::memcpy(out + fourth, &utf8[3], sizeof utf8[3]);
    out += fourth + Length(utf8[3]);
  }
  return out;
}

void TextWriter::WriteConverted(std::string_view text) {
  constexpr std::size_t kBlock = TextCharset::kBlock;
  // Most header lines have nothing to convert.
  if (text.size() < kBlock && !HasHighByte(text.data(), text.size())) {
    out_.Write(text);
    return;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const std::span<char> room = out_.Reserve(TextCharset::kBlockRoom);
    if (room.empty()) {
      // A buffer too small for a block: a byte at a time.
      for (; p < end && out_.ok(); ++p) out_.Write(converting_->Utf8(*p));
      return;
    }
    // As much of the text as the room holds, each byte grown to the most.
    const char* const stop =
        p + std::min(static_cast<std::size_t>(end - p),
                     (room.size() - TextCharset::kSpill) / TextCharset::kGrowth);
    char* out = room.data();
    // Most blocks of board text are ASCII, and are copied as they are.
    for (; static_cast<std::size_t>(stop - p) >= kBlock; p += kBlock) {
      // The one look at the block's bytes: its mask tells both whether and
      // where to convert.
      const std::uint64_t high = mailbox::HighBytesMask(p);
      if (high == 0) {
        std::memcpy(out, p, kBlock);
        out += kBlock;
        continue;
      }
      // Read where it lies when a block follows it in the text: a copy just
      // stored would be read back before the stores are done, and wait.
      const char* source = p;
      if (static_cast<std::size_t>(end - p) < 2 * kBlock) {
        std::memcpy(end_block_.data(), p, kBlock);
        source = end_block_.data();
      }
      out = converting_->ConvertBlock(source, high, out);
    }
    // The rest, shorter than a block: a header line, the end of a body.
    if (p < stop) {
      const auto size = static_cast<std::size_t>(stop - p);
      if (HasHighByte(p, size)) {
        char* const block = end_block_.data();
        std::memcpy(block, p, size);
        std::memset(block + size, 0, kBlock - size);
        // The zero bytes that fill the block up are one byte each in UTF-8.
        out =
            converting_->ConvertBlock(block, mailbox::HighBytesMask(block), out) - (kBlock - size);
      } else {
        std::memcpy(out, p, size);
        out += size;
      }
      p = stop;
    }
    out_.Commit(static_cast<std::size_t>(out - room.data()));
  }
}

}  // namespace digest
