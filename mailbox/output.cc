// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <cerrno>

#include "mailbox/file_io.h"

namespace mailbox {

Output::Output(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity == 0 ? 1 : capacity), buf_(capacity_) {}

void Output::WriteSlow(std::string_view bytes) {
  if (error_ != 0) return;
  // The buffer is filled before it is handed over, so that every write is
  // the buffer's size: into a pipe each write wakes the reader, and writes
  // cut short where a long run did not fit cost calls and wake-ups for
  // nothing (measured: a tenth more writes, and as much more time, for a
  // MIME digest into a pipe).
  const std::size_t fill = capacity_ - used_;
  std::memcpy(buf_.data() + used_, bytes.data(), fill);
  used_ = capacity_;
  bytes.remove_prefix(fill);
  if (!Flush()) return;
  // Whole buffers' worth straight from where they lie, no copy.
  for (; bytes.size() >= capacity_; bytes.remove_prefix(capacity_)) {
    if (io::Write(fd_, bytes.data(), capacity_) < 0) {
      error_ = errno;
      return;
    }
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
