// SPDX-License-Identifier: MIT
#include "mailbox/line_reader.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "mailbox/file_io.h"

namespace mailbox {

namespace {

std::size_t InPage(std::int64_t position) { return static_cast<std::size_t>(position) % kPageSize; }

}  // namespace

LineReader::LineReader(int fd, std::size_t block)
    : fd_(fd), block_(block == 0 ? 1 : block), capacity_(block_), buf_(capacity_ + kPageSize) {}

void LineReader::EnlargeBlock(std::size_t block) {
  if (block <= block_) return;
  block_ = block;
  if (capacity_ < block_) Grow(block_);
}

void LineReader::Grow(std::size_t capacity) {
  // Each byte keeps its place, and so its place within a page.
  AlignedBuffer bigger(capacity + kPageSize);
  std::memcpy(bigger.data() + begin_, buf_.data() + begin_, end_ - begin_);
  buf_ = std::move(bigger);
  capacity_ = capacity;
  line_ = {};
}

bool LineReader::Seek(std::int64_t position) {
  line_ = {};
  if (error_ != 0) return false;
  if (position >= base_ + static_cast<std::int64_t>(begin_) &&
      position - base_ <= static_cast<std::int64_t>(end_)) {
    cursor_ = static_cast<std::size_t>(position - base_);
    return true;
  }
  if (io::Seek(fd_, position) < 0) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  base_ = position - static_cast<std::int64_t>(InPage(position));
  begin_ = cursor_ = end_ = InPage(position);
  eof_ = false;
  return true;
}

std::size_t LineReader::ReadMore() {
  if (eof_ || error_ != 0) return 0;
  // Keep the unread tail, in the first page of the buffer; drop what was
  // handed out already.
  const std::size_t drop = cursor_ - cursor_ % kPageSize;
  const std::size_t tail = end_ - cursor_;
  if (drop > 0) {
    std::memmove(buf_.data() + cursor_ - drop, buf_.data() + cursor_, tail);
    base_ += static_cast<std::int64_t>(drop);
    cursor_ -= drop;
    end_ -= drop;
  }
  begin_ = cursor_;
  // A line longer than the buffer: grow it, so that lines come out whole.
  if (capacity_ - tail < block_ / 2 + 1) Grow(capacity_ * 2);
  const std::int64_t got = io::Read(fd_, buf_.data() + end_, capacity_ - tail);
  if (got < 0) {
    error_ = errno != 0 ? errno : EIO;
    return 0;
  }
  if (got == 0) {
    eof_ = true;
    return 0;
  }
  end_ += static_cast<std::size_t>(got);
  return static_cast<std::size_t>(got);
}

bool LineReader::NextAfterReading() {
  // What is buffered holds no LF; read on until one comes.
  for (;;) {
    const std::size_t before = cursor_;
    std::size_t scanned = end_;
    if (ReadMore() == 0) break;
    scanned -= before - cursor_;  // ReadMore() may have moved the data down
    const void* lf = std::memchr(buf_.data() + scanned, '\n', end_ - scanned);
    if (lf != nullptr) {
      const std::size_t stop =
          static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.data()) + 1;
      line_ = std::string_view(buf_.data() + cursor_, stop - cursor_);
      cursor_ = stop;
      return true;
    }
  }
  if (error_ != 0 || cursor_ == end_) {
    line_ = {};
    return false;
  }
  line_ = std::string_view(buf_.data() + cursor_, end_ - cursor_);
  cursor_ = end_;
  return true;
}

}  // namespace mailbox
