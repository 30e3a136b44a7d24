// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <cerrno>

#include "mailbox/file_io.h"
#include "mailbox/scan.h"

namespace mailbox {

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity == 0 ? 1 : capacity), buf_(capacity_) {}

void Output::WriteSlow(std::string_view bytes) {
  if (!Flush()) return;
  if (bytes.size() >= capacity_) {
    if (io::Write(fd_, bytes.data(), bytes.size()) < 0) error_ = errno != 0 ? errno : EIO;
    return;
  }
  std::memcpy(buf_.data(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void Output::WriteConverted(std::string_view bytes) {
  const Utf8HighHalf& to_utf8 = *to_utf8_;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t high = FindHighByte(bytes, at);
    Write(bytes.substr(at, high - at));
    // 8-bit bytes tend to come in runs: box drawing, a word's accents.
    for (at = high; at < bytes.size(); ++at) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte < 0x80) break;
      const std::array<char, 4>& utf8 = to_utf8[byte - 0x80];
      const auto size = static_cast<std::size_t>(utf8[3]);
      if (capacity_ - used_ >= utf8.size()) {
        // All four bytes, of which only the encoding's count.
        std::memcpy(buf_.data() + used_, utf8.data(), utf8.size());
        used_ += size;
      } else {
        Write(std::string_view(utf8.data(), size));
      }
    }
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
    if (io::Write(fd_, buf_.data(), used_) < 0) error_ = errno != 0 ? errno : EIO;
    used_ = 0;
  }
  return error_ == 0;
}

}  // namespace mailbox
