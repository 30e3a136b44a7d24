// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>

#include "mailbox/file_io.h"
#include "mailbox/scan.h"

namespace mailbox {

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity == 0 ? 1 : capacity), buf_(capacity_) {}

void Output::WriteSlow(std::string_view bytes) {
  if (!Flush()) return;
  if (bytes.size() >= capacity_) {
    if (io::Write(fd_, bytes.data(), bytes.size()) < 0) error_ = errno;
    return;
  }
  std::memcpy(buf_.data(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void Output::ConvertText(const Utf8HighHalf* to_utf8) {
  converting_ = to_utf8 != nullptr;
  if (!converting_) return;
  for (std::size_t b = 0; b < 0x80; ++b) utf8_[b] = {static_cast<char>(b), 0, 0, 1};
  for (std::size_t b = 0x80; b < utf8_.size(); ++b) utf8_[b] = (*to_utf8)[b - 0x80];
}

namespace {

constexpr std::size_t kConvertBlock = LineEnds::kBlock;

// Whether the `size` bytes at `p` hold a byte 0x80 to 0xFF: a word at a
// time, the last word ending where they end.
bool HasHighByte(const char* p, std::size_t size) {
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

char* Output::ConvertBlock(const char* source, std::size_t size, std::uint64_t high,
                           char* out) const {
  // The block is stored whole, and after each 8-bit byte's encoding what
  // follows it, whole again: one copy of a fixed length, and the ASCII
  // bytes up to the next 8-bit one stand in their place.
  std::memcpy(out, source, kConvertBlock);
  std::size_t done = 0;  // the bytes of the block written
  for (; high != 0; high &= high - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(high));
    out = ConvertByte(source + at, out + (at - done));
    done = at + 1;
    std::memcpy(out, source + done, kConvertBlock);
  }
  return out + (size - done);
}

void Output::WriteConverted(std::string_view bytes) {
  // Each byte grows to at most three, and a block is stored in full
  // whatever it grows to: a part of the text is converted at once, straight
  // into the buffer, as much as it has room for.
  constexpr std::size_t kGrowth = 3;
  constexpr std::size_t kEnough = kConvertBlock + kGrowth * kConvertBlock;
  // Most header lines have nothing to convert.
  if (bytes.size() < kConvertBlock && !HasHighByte(bytes.data(), bytes.size())) {
    Write(bytes);
    return;
  }
  // A block that holds 8-bit bytes is converted from here when less than a
  // block follows it in the text.
  char* const block = end_block_.data();
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (capacity_ - used_ < kEnough && !Flush()) return;
    const std::size_t room = capacity_ - used_;
    if (room < kEnough) {
      // A buffer too small for that: one byte at a time.
      for (; p < end; ++p) {
        const std::array<char, 4>& utf8 = utf8_[static_cast<unsigned char>(*p)];
        Write(std::string_view(utf8.data(), static_cast<std::size_t>(utf8[3])));
      }
      return;
    }
    const char* const stop =
        p + std::min(static_cast<std::size_t>(end - p), (room - kConvertBlock) / kGrowth);
    char* out = buf_.data() + used_;
    // Most blocks of board text are ASCII, and are copied as they are.
    for (; static_cast<std::size_t>(stop - p) >= kConvertBlock; p += kConvertBlock) {
      // The one look at the block's bytes: its mask tells both whether and
      // where to convert.
      const std::uint64_t high = HighBytesMask(p);
      if (high == 0) {
        std::memcpy(out, p, kConvertBlock);
        out += kConvertBlock;
        continue;
      }
      // Read where it lies when a block follows it in the text: a copy just
      // stored would be read back before the stores are done, and wait.
      const char* source = p;
      if (static_cast<std::size_t>(end - p) < 2 * kConvertBlock) {
        std::memcpy(block, p, kConvertBlock);
        source = block;
      }
      out = ConvertBlock(source, kConvertBlock, high, out);
    }
    // The rest, shorter than a block: a header line, the end of a body.
    if (p < stop) {
      const auto size = static_cast<std::size_t>(stop - p);
      if (HasHighByte(p, size)) {
        std::memcpy(block, p, size);
        std::memset(block + size, 0, kConvertBlock - size);
        out = ConvertBlock(block, size, HighBytesMask(block), out);
      } else {
        std::memcpy(out, p, size);
        out += size;
      }
      p = stop;
    }
    used_ = static_cast<std::size_t>(out - buf_.data());
  }
}

void Output::WriteRepeated(char c, std::size_t count) {
  // Most runs are a few dozen bytes: one fill in place, no chunk to make.
  if (count <= capacity_ - used_) {
    std::memset(buf_.data() + used_, c, count);
    used_ += count;
    return;
  }
  char chunk[256];
  std::memset(chunk, c, sizeof chunk);
  while (count > 0) {
    const std::size_t n = count < sizeof chunk ? count : sizeof chunk;
    Write(std::string_view(chunk, n));
    count -= n;
  }
}

bool Output::Flush() {
  if (error_ != 0) {
    used_ = 0;
    return false;
  }
  if (used_ > 0) {
    if (io::Write(fd_, buf_.data(), used_) < 0) error_ = errno;
    used_ = 0;
  }
  return error_ == 0;
}

}  // namespace mailbox
