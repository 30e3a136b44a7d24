// SPDX-License-Identifier: MIT
// Reads a mailbox file through a buffer of bounded size, in runs of lines.
//
// A line is the bytes up to and including the next LF; the last line of a file
// may lack it. Lines have no length limit and a zero byte is data like any
// other. The buffer does not grow with a line: a line longer than it comes in
// pieces, and a consumer learns from each run whether its first byte starts
// a line. Views into the buffer stay valid until the next call that reads
// (NextRun(), Next(), Peek(), Seek()).
#ifndef MAILBOX_LINE_READER_H_
#define MAILBOX_LINE_READER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/aligned_buffer.h"
#include "mailbox/file_io.h"
#include "mailbox/scan.h"

namespace mailbox {

// What NextRun() hands out: as many whole lines as the buffer holds; or, of
// a line longer than the buffer, a piece; or the file's last line, without
// its LF.
struct LineRun {
  std::string_view text;
  std::int64_t position = 0;  // file position of text[0]
  // Whether text[0] starts a line. When it does not, the run is the rest of
  // the line that the run before it left unfinished, and nothing more: up to
  // its LF, or the next piece of it. So a consumer never looks for where a
  // line begun earlier ends; every run that starts a line holds whole lines
  // but maybe the last.
  bool line_start = true;

  // The lines of the run, found here for every consumer, of the first `end`
  // bytes (all of them by default; less where a separator ends a message):
  // the line ends from `from` on, in order.
  LineEnds LineEndsFrom(std::size_t from, std::size_t end = std::string_view::npos) const {
    return LineEnds(text.substr(0, end), from);
  }
  // Where the line that starts at `at` ends: past its LF, or at the end of
  // the first `end` bytes.
  std::size_t LineEndAfter(std::size_t at, std::size_t end = std::string_view::npos) const {
    const std::string_view bytes = text.substr(0, end);
    const std::size_t lf = FindLineEnd(bytes, at);
    return lf == std::string_view::npos ? bytes.size() : lf + 1;
  }
  // Where the whole lines among the first `end` bytes end: past the last LF
  // in them, or 0.
  std::size_t WholeLinesEnd(std::size_t end = std::string_view::npos) const {
    const std::size_t lf = LastLineEnd(text.substr(0, end));
    return lf == std::string_view::npos ? 0 : lf + 1;
  }
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlock = 256 * 1024;
  // The least the buffer holds, whatever the block: the piece that starts a
  // line longer than the buffer has at least kMinCapacity - 3 of its bytes,
  // enough to tell what the line is. (Up to three 0x01 bytes at a piece's
  // end are kept for the next one, so that no separator is split between
  // two runs.)
  static constexpr std::size_t kMinCapacity = 64;
  // Bytes past the end of any run that may be read (they hold zeros where
  // the file has no data): word-at-a-time matching need not stop short.
  static constexpr std::size_t kReadableAfter = 16;
  // What a read takes after a jump backward or far forward, where the
  // records of an index out of order send the reader: a board message's
  // header and most often the whole message, where the rest of a block
  // would be copied for nothing. Reads double from there, up to the block,
  // while reading goes on in order. (Over a shuffled index of board mail a
  // page beat 1, 2, 8 and 16 KiB.)
  static constexpr std::size_t kJumpBlock = 4 * 1024;

  // Reads take up to `block` bytes (fewer after a jump, see kJumpBlock); the
  // buffer holds at least that much.
  // The file ends at `stop` at the latest, wherever it ends itself (see
  // io::ReadEnd()).
  explicit LineReader(int fd, std::size_t block = kDefaultBlock, std::int64_t stop = io::kNoEnd);

  // Reads from here on take up to `block` bytes when that is more than they
  // take now. What is buffered stays buffered.
  void EnlargeBlock(std::size_t block);

  // Moves to an absolute byte position (>= 0), which is taken to start a
  // line. A position inside the data already buffered costs no system call.
  // False on a seek error.
  bool Seek(std::int64_t position) {
    // Two stores of their own: a chained assignment stores run_ and loads
    // it back whole for line_, which no store forwarding serves.
    line_ = {};
    run_ = {};
    keep_from_ = -1;
    line_start_ = true;
    if (error_ != 0) return false;
    // Most seeks of a pass over records in order stay in the buffer.
    if (position >= base_ + static_cast<std::int64_t>(begin_) &&
        position - base_ <= static_cast<std::int64_t>(end_)) {
      cursor_ = static_cast<std::size_t>(position - base_);
      return true;
    }
    return SeekInFile(position);
  }
  // File position of the next byte to be handed out.
  std::int64_t Position() const { return base_ + static_cast<std::int64_t>(cursor_ - run_.size()); }

  // The next run; false at the end of the file or on an error.
  bool NextRun(LineRun* run) {
    // Most runs are whole lines already buffered.
    if (lines_end_ > cursor_ && error_ == 0) {
      HandOut(lines_end_ - cursor_, run);
      return true;
    }
    return NextRunAfterReading(run);
  }

  // Passes over what is left of the line that the last run left
  // unfinished: the next run starts a line. False at the end of the file or
  // on an error.
  bool PassOverLine() {
    LineRun rest;
    while (!line_start_) {
      if (!NextRun(&rest)) return false;
    }
    return true;
  }

  // Line by line: the next line, or the next piece of one longer than the
  // buffer; false at the end of the file or on an error.
  bool Next();
  std::string_view Line() const { return line_; }

  // Up to n bytes (n <= the buffer) at a file position, fewer only where the
  // file ends; moves there. From the buffer when it holds them.
  std::string_view Peek(std::int64_t position, std::size_t n);
  // Hands the bytes from `begin` to `end` to on_part(bytes), as much of
  // them at a time as the buffer holds; stops early where the file ends or
  // a read fails.
  template <typename OnPart>
  void ForEachPart(std::int64_t begin, std::int64_t end, OnPart&& on_part) {
    for (std::int64_t at = begin; at < end;) {
      // What is left, at most what the buffer holds (which fits an int64).
      const auto left = static_cast<std::uint64_t>(end - at);
      const std::string_view part =
          Peek(at, static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity_)));
      if (part.empty()) return;
      on_part(part);
      at += static_cast<std::int64_t>(part.size());
    }
  }
  // The bytes from `begin` to `end` when the buffer holds them all, without
  // a read or a move; empty otherwise.
  std::string_view Buffered(std::int64_t begin, std::int64_t end) const {
    if (begin < base_ + static_cast<std::int64_t>(begin_) ||
        end > base_ + static_cast<std::int64_t>(end_) || begin > end) {
      return {};
    }
    return {buf_.data() + (begin - base_), static_cast<std::size_t>(end - begin)};
  }
  // Keeps the data from `position` on buffered across reads, for a Peek()
  // back at it, as long as that data fills at most half the buffer. Until
  // the next Seek().
  void KeepFrom(std::int64_t position) { keep_from_ = position; }

  // errno of the first failed read or seek, 0 if none. After an error the
  // reader hands out nothing more.
  int error() const { return error_; }

 private:
  bool SeekInFile(std::int64_t position);
  // NextRun() when no whole line is buffered.
  bool NextRunAfterReading(LineRun* run);
  // Hands out the next `stop` bytes as a run.
  void HandOut(std::size_t stop, LineRun* run) {
    line_ = {};
    run_ = {};
    const char* const ahead = buf_.data() + cursor_;
    if (!line_start_) {
      // The rest of a line begun earlier comes alone.
      const std::size_t lf = FindLineEnd(std::string_view(ahead, stop), 0);
      if (lf != std::string_view::npos) stop = lf + 1;
    }
    run->text = std::string_view(ahead, stop);
    run->position = Position();
    run->line_start = line_start_;
    line_start_ = ahead[stop - 1] == '\n';
    cursor_ += stop;
  }
  // Reads more data after end_; returns the number of bytes added (0 at the
  // end of the file, on error, or when the buffer is full).
  std::size_t ReadMore();
  // Moves the buffered data to a buffer of `capacity` bytes.
  void Grow(std::size_t capacity);

  int fd_;
  std::int64_t stop_;  // no byte at or past it is read
  std::size_t block_;
  std::size_t read_size_;  // what the next read takes, at most block_
  // What the unread bytes and a read may fill together. The buffer holds a
  // page more, so that bytes can sit at the same place within a page of the
  // buffer as within a page of the file; reads then never copy to a place
  // just past their source's, which the kernel copies slowly.
  std::size_t capacity_;
  AlignedBuffer buf_;
  std::int64_t base_ = 0;      // file position of buf_[0], a whole number of pages
  std::size_t begin_ = 0;      // first byte that holds data of the file
  std::size_t cursor_ = 0;     // first byte not yet handed out
  std::size_t end_ = 0;        // end of the buffered data
  std::size_t lines_end_ = 0;  // end of the last whole line buffered, if past begin_
  bool line_start_ = true;     // whether buf_[cursor_] starts a line
  bool eof_ = false;
  int error_ = 0;
  std::int64_t keep_from_ = -1;
  std::string_view line_;
  std::string_view run_;  // what Next() has yet to split of the last run
  bool run_line_start_ = true;
};

}  // namespace mailbox

#endif  // MAILBOX_LINE_READER_H_
