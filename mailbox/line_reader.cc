// SPDX-License-Identifier: MIT
#include "mailbox/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mailbox/file_io.h"
#include "mailbox/scan.h"
#include "mailbox/separator.h"

namespace mailbox {

namespace {

std::size_t InPage(std::int64_t position) { return static_cast<std::size_t>(position) % kPageSize; }

std::size_t CapacityFor(std::size_t block) { return std::max(block, LineReader::kMinCapacity); }

}  // namespace

LineReader::LineReader(int fd, std::size_t block, std::int64_t stop)
    : fd_(fd),
      stop_(stop),
      block_(block == 0 ? 1 : block),
      read_size_(block_),
      capacity_(CapacityFor(block_)),
      buf_(capacity_ + kPageSize + kReadableAfter) {
  std::memset(buf_.data(), 0, kReadableAfter);
}

bool LineReader::SeekInFile(std::int64_t position) {
  // Back, or past more than a block beyond what is buffered: the reads that
  // follow start small. A skip over a message's tail, reading in order,
  // keeps the size they have.
  const std::int64_t buffered_end = base_ + static_cast<std::int64_t>(end_);
  if (position < base_ + static_cast<std::int64_t>(begin_) ||
      position - buffered_end > static_cast<std::int64_t>(block_)) {
    read_size_ = std::min(block_, kJumpBlock);
  }
  // Reads say where they read from: a seek costs no call of its own.
  base_ = position - static_cast<std::int64_t>(InPage(position));
  begin_ = cursor_ = end_ = lines_end_ = InPage(position);
  std::memset(buf_.data() + end_, 0, kReadableAfter);
  eof_ = false;
  return true;
}

std::size_t LineReader::ReadMore() {
  if (eof_ || error_ != 0) return 0;
  // Keep the unread bytes, and those KeepFrom() asked for while they are
  // few; drop the rest, in whole pages, to the first page of the buffer.
  std::size_t keep = cursor_;
  if (keep_from_ >= base_ + static_cast<std::int64_t>(begin_) && keep_from_ < Position()) {
    const auto from = static_cast<std::size_t>(keep_from_ - base_);
    if (end_ - from <= capacity_ / 2) keep = from;
  }
  const std::size_t drop = keep - keep % kPageSize;
  if (drop > 0) {
    std::memmove(buf_.data() + keep - drop, buf_.data() + keep, end_ - keep);
    base_ += static_cast<std::int64_t>(drop);
    cursor_ -= drop;
    end_ -= drop;
    keep -= drop;
    lines_end_ = lines_end_ >= drop ? lines_end_ - drop : 0;
  }
  begin_ = keep;
  lines_end_ = std::max(lines_end_, begin_);
  const std::size_t room = capacity_ - (end_ - begin_);
  const std::int64_t at = base_ + static_cast<std::int64_t>(end_);
  std::size_t got = 0;
  const std::size_t n = room > 0 ? io::ReadSize(std::min(read_size_, room), at, stop_) : 0;
  if (room > 0 && n == 0) {
    eof_ = true;
  } else if (n > 0) {
    const std::int64_t read = io::ReadAt(fd_, buf_.data() + end_, n, at);
    if (read < 0) {
      error_ = errno;
    } else if (read == 0) {
      eof_ = true;
    } else {
      got = static_cast<std::size_t>(read);
      read_size_ = read_size_ > block_ / 2 ? block_ : read_size_ * 2;
      // Where the last whole line ends now, if the new bytes hold an LF.
      const std::size_t lf = LastLineEnd(std::string_view(buf_.data() + end_, got));
      if (lf != std::string_view::npos) lines_end_ = end_ + lf + 1;
      end_ += got;
    }
  }
  std::memset(buf_.data() + end_, 0, kReadableAfter);
  return got;
}

bool LineReader::NextRunAfterReading(LineRun* run) {
  for (;;) {
    if (error_ != 0) return false;
    const char* const ahead = buf_.data() + cursor_;
    const std::size_t tail = end_ - cursor_;
    // Whole lines, up to the last LF.
    std::size_t stop = lines_end_ > cursor_ ? lines_end_ - cursor_ : 0;
    if (stop == 0 && tail > 0 && eof_) stop = tail;  // the last line, without its LF
    if (stop == 0 && tail >= capacity_) {
      // A line longer than the buffer, in pieces that split no separator.
      stop = SeparatorSafeEnd(std::string_view(ahead, tail));
    }
    if (stop > 0) {
      HandOut(stop, run);
      return true;
    }
    if (eof_) return false;
    if (ReadMore() == 0 && !eof_) return false;
  }
}

std::string_view LineReader::Peek(std::int64_t position, std::size_t n) {
  const std::int64_t keep = keep_from_;
  if (!Seek(position)) return {};
  keep_from_ = keep;
  n = std::min(n, capacity_);
  while (end_ - cursor_ < n && ReadMore() > 0) {
  }
  const std::size_t got = std::min(n, end_ - cursor_);
  const std::string_view bytes(buf_.data() + cursor_, got);
  cursor_ += got;
  line_start_ = false;
  return bytes;
}

}  // namespace mailbox
