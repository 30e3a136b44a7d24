#include "mailbox/line_reader.h"

#include <cerrno>
#include <cstring>

#include "mailbox/file_io.h"

namespace mailbox {

LineReader::LineReader(int fd, std::size_t block)
    : fd_(fd), block_(block == 0 ? 1 : block), capacity_(block_), buf_(new char[capacity_]) {}

bool LineReader::Seek(std::int64_t position) {
  line_ = {};
  if (error_ != 0) return false;
  if (position >= base_ && position - base_ <= static_cast<std::int64_t>(end_)) {
    cursor_ = static_cast<std::size_t>(position - base_);
    return true;
  }
  if (io::Seek(fd_, position) < 0) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  base_ = position;
  cursor_ = end_ = 0;
  eof_ = false;
  return true;
}

std::size_t LineReader::ReadMore() {
  if (eof_ || error_ != 0) return 0;
  // Keep the unread tail; drop what was handed out already.
  if (cursor_ > 0) {
    std::memmove(buf_.get(), buf_.get() + cursor_, end_ - cursor_);
    base_ += static_cast<std::int64_t>(cursor_);
    end_ -= cursor_;
    cursor_ = 0;
  }
  // A line longer than the buffer: grow it, so that lines come out whole.
  if (capacity_ - end_ < block_ / 2 + 1) {
    std::size_t grown = capacity_ * 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    capacity_ = grown;
  }
  const std::int64_t got = io::Read(fd_, buf_.get() + end_, capacity_ - end_);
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

bool LineReader::Next() {
  std::size_t scanned = cursor_;
  for (;;) {
    const char* start = buf_.get() + scanned;
    const void* lf = std::memchr(start, '\n', end_ - scanned);
    if (lf != nullptr) {
      const std::size_t stop =
          static_cast<std::size_t>(static_cast<const char*>(lf) - buf_.get()) + 1;
      line_ = std::string_view(buf_.get() + cursor_, stop - cursor_);
      cursor_ = stop;
      return true;
    }
    const std::size_t before = cursor_;
    scanned = end_;
    if (ReadMore() == 0) break;
    scanned -= before - cursor_;  // ReadMore() moved the data down by `before`
  }
  if (error_ != 0 || cursor_ == end_) {
    line_ = {};
    return false;
  }
  line_ = std::string_view(buf_.get() + cursor_, end_ - cursor_);
  cursor_ = end_;
  return true;
}

}  // namespace mailbox
