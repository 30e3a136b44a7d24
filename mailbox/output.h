// SPDX-License-Identifier: MIT
// A buffered writer over a file descriptor that remembers the first error.
//
// Writes after an error are dropped, so a caller may write freely and check
// ok() once, after Flush().
#ifndef MAILBOX_OUTPUT_H_
#define MAILBOX_OUTPUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "mailbox/aligned_buffer.h"

namespace mailbox {

// The UTF-8 of the characters that the bytes 0x80 to 0xFF stand for in an
// 8-bit character set: entry i, for the byte 0x80 + i, holds the encoding's
// bytes (all of these characters take two or three) and their count last.
using Utf8HighHalf = std::array<std::array<char, 4>, 128>;

class Output {
 public:
  // The size of a pipe's buffer on Linux: into a pipe, larger writes only
  // wait longer for the reader (measured: 64 KiB beats 16, 32, 128 and 256).
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;
  // Into a file or a device, each write costs a call: fewer, larger ones.
  static constexpr std::size_t kFileCapacity = 1024 * 1024;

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
  // Text from the files a digest is made of: written as it is, or with each
  // byte 0x80 to 0xFF in UTF-8 when ConvertText() has set a table.
  void WriteText(std::string_view bytes) {
    if (!converting_) {
      Write(bytes);
    } else {
      WriteConverted(bytes);
    }
  }
  // Sets the table that WriteText() converts by; none, as at the start,
  // converts nothing.
  void ConvertText(const Utf8HighHalf* to_utf8);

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
  void WriteConverted(std::string_view bytes);
  // The UTF-8 of the byte at `p` stored at `out` (in four bytes, of which
  // the encoding's count counts); where it ends.
  char* ConvertByte(const char* p, char* out) const {
    const std::array<char, 4>& utf8 = utf8_[static_cast<unsigned char>(*p)];
    std::memcpy(out, utf8.data(), utf8.size());
    return out + utf8[3];
  }
  // Converts the first `size` bytes (at most 64) at `source`, whose 8-bit
  // bytes `high` marks, into `out`; where the text ends there. 128 bytes
  // can be read at `source`, and `out` has room for 64 past the text.
  char* ConvertBlock(const char* source, std::size_t size, std::uint64_t high, char* out) const;

  int fd_;
  std::size_t capacity_;
  AlignedBuffer buf_;
  std::size_t used_ = 0;
  int error_ = 0;
  bool converting_ = false;
  // What WriteText() writes for each byte: its encoding, and its count
  // last (1 for the bytes below 0x80, which stay as they are).
  std::array<std::array<char, 4>, 256> utf8_{};
  // The last block of a text, which is read past its end when it is
  // converted, and zero bytes after it.
  std::array<char, 128> end_block_{};
};

}  // namespace mailbox

#endif  // MAILBOX_OUTPUT_H_
