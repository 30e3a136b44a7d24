// SPDX-License-Identifier: MIT
// A buffered writer over a file descriptor that remembers the first error.
//
// Writes after an error are dropped, so a caller may write freely and check
// ok() once, after Flush().
#ifndef MAILBOX_OUTPUT_H_
#define MAILBOX_OUTPUT_H_

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "mailbox/aligned_buffer.h"

namespace mailbox {

class Output {
 public:
  // The size of a pipe's buffer on Linux: into a pipe, larger writes only
  // wait longer for the reader (measured: 64 KiB beats 16, 32, 128 and 256).
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;
  // Into a file or a device, each write costs a call: fewer, larger ones.
  static constexpr std::size_t kFileCapacity = 1024 * 1024;

  // No call of the system writes more than `capacity` bytes.
  explicit Output(int fd, std::size_t capacity = kDefaultCapacity);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() = default;

  void Write(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(buf_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      WriteSlow(bytes);
    }
  }
  // For a writer that makes its bytes in place: the free room at the end of
  // the buffer, at least `size` bytes of it (the buffered bytes are handed
  // to the file first when less is free), into which it writes and then
  // calls Commit(). Empty when the buffer is smaller than `size` or a write
  // has failed.
  std::span<char> Reserve(std::size_t size);
  // The first `size` bytes of the room that Reserve() gave are output.
  void Commit(std::size_t size) { used_ += size; }

  // Writes `count` copies of `c`.
  void WriteRepeated(char c, std::size_t count);

  // Hands the buffered bytes to the file; false if any write so far failed.
  bool Flush();
  bool ok() const { return error_ == 0; }
  // errno of the first failed write, 0 if none.
  int error() const { return error_; }
  int fd() const { return fd_; }
  // Sends the output to `fd` from now on, for a writer whose buffer was
  // taken before its file was opened.
  void Attach(int fd) { fd_ = fd; }

 private:
  void WriteSlow(std::string_view bytes);

  int fd_;
  std::size_t capacity_;
  AlignedBuffer buf_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace mailbox

#endif  // MAILBOX_OUTPUT_H_
