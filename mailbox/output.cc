// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <algorithm>
#include <cerrno>

#include "mailbox/file_io.h"

namespace mailbox {

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity == 0 ? 1 : capacity), buf_(capacity_) {}

void Output::WriteSlow(std::string_view bytes) {
  if (!Flush()) return;
  if (bytes.size() >= capacity_) {
    // Straight from where they lie, no copy, but no more at once than the
    // buffer would hand over: into a pipe, its buffer's size.
    for (std::size_t at = 0; at < bytes.size(); at += capacity_) {
      const std::size_t n = std::min(capacity_, bytes.size() - at);
      if (io::Write(fd_, bytes.data() + at, n) < 0) {
        error_ = errno;
        return;
      }
    }
    return;
  }
  std::memcpy(buf_.data(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

std::span<char> Output::Reserve(std::size_t size) {
  if (size > capacity_ || error_ != 0) return {};
  if (capacity_ - used_ < size && !Flush()) return {};
  return {buf_.data() + used_, capacity_ - used_};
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
