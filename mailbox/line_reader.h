// SPDX-License-Identifier: MIT
// Reads a mailbox file line by line through a large buffer.
//
// A line is the bytes up to and including the next LF; the last line of a file
// may lack it. Lines have no length limit and a zero byte is data like any
// other. Line() points into the buffer and stays valid until the next call
// of Next() or Seek().
#ifndef MAILBOX_LINE_READER_H_
#define MAILBOX_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/aligned_buffer.h"
#include "mailbox/lines.h"

namespace mailbox {

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlock = 256 * 1024;

  explicit LineReader(int fd, std::size_t block = kDefaultBlock);

  // Reads from here on take up to `block` bytes when that is more than
  // they take now. What is buffered stays buffered, though Line() and
  // Buffered() may then point elsewhere.
  void EnlargeBlock(std::size_t block);

  // Moves to an absolute byte position (>= 0). A position inside the data
  // already buffered costs no system call. False on a seek error.
  bool Seek(std::int64_t position);
  // File position of the next byte that Next() will hand out.
  std::int64_t Position() const { return base_ + static_cast<std::int64_t>(cursor_); }

  // Reads the next line; false at the end of the file or on an error.
  bool Next() {
    // Most lines are already buffered: that case costs no call.
    const std::string_view ahead = Buffered();
    const std::size_t lf = FindLineEnd(ahead, 0);
    if (lf == std::string_view::npos) return NextAfterReading();
    line_ = ahead.substr(0, lf + 1);
    cursor_ += lf + 1;
    return true;
  }
  std::string_view Line() const { return line_; }

  // For callers that take the data in bulk rather than line by line: the
  // unread bytes in the buffer, from Position() on, valid until the next
  // call of Next(), Seek() or Refill(). Hands out no line.
  std::string_view Buffered() const { return {buf_.data() + cursor_, end_ - cursor_}; }
  // Marks the first n bytes of Buffered() as read.
  void Skip(std::size_t n) {
    cursor_ += n;
    line_ = {};
  }
  // Reads more of the file after the buffered bytes, which stay buffered;
  // false at the end of the file or on an error.
  bool Refill() {
    line_ = {};
    return ReadMore() != 0;
  }

  // errno of the first failed read or seek, 0 if none. After an error the
  // reader hands out no more lines.
  int error() const { return error_; }

 private:
  // Reads more data after end_; returns the number of bytes added (0 at the
  // end of the file or on error).
  std::size_t ReadMore();
  // Next() for a line that does not end in the buffered data.
  bool NextAfterReading();
  // Moves the buffered data, [begin_, end_), to a buffer that reads can
  // fill up to `capacity` bytes.
  void Grow(std::size_t capacity);

  int fd_;
  std::size_t block_;
  // What a read may fill: the unread bytes and the new ones together. The
  // buffer holds a page more, so that bytes can sit at the same place within
  // a page of the buffer as within a page of the file; reads then never copy
  // to a place just past their source's, which the kernel copies slowly.
  std::size_t capacity_;
  AlignedBuffer buf_;
  std::int64_t base_ = 0;   // file position of buf_[0], a whole number of pages
  std::size_t begin_ = 0;   // first byte that holds data of the file
  std::size_t cursor_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;     // end of the buffered data
  bool eof_ = false;
  int error_ = 0;
  std::string_view line_;
};

}  // namespace mailbox

#endif  // MAILBOX_LINE_READER_H_
