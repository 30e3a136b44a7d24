// SPDX-License-Identifier: MIT
#include "mailbox/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/platform.h"
#include "mailbox/separator.h"
#include "mailbox/test_platform.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::LineByLine;
using test_support::TempFile;

using namespace std::string_literals;

// Lines as a plain split after every LF gives them.
std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t stop = lf == std::string::npos ? bytes.size() : lf + 1;
    lines.push_back(bytes.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

// Lines as the runs give them, a line longer than the buffer joined again
// from its pieces; no piece is longer than the buffer.
std::vector<std::string> ReadAll(LineByLine& reader, std::size_t capacity = 1 << 30) {
  std::vector<std::string> lines;
  bool whole = true;
  while (reader.Next()) {
    EXPECT_LE(reader.Line().size(), capacity);
    if (whole) lines.emplace_back();
    lines.back() += reader.Line();
    whole = reader.Line().ends_with('\n');
  }
  return lines;
}
std::vector<std::string> ReadAll(LineReader& reader, std::size_t capacity = 1 << 30) {
  LineByLine lines(reader);
  return ReadAll(lines, capacity);
}

TEST(LineReaderTest, LinesComeOutWholeOrInPiecesWhateverTheBlockSize) {
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"", "an empty file has no lines"},
      {"\n", "one empty line"},
      {"one line without end", "the last line need not end"},
      {"a\r\nb\r\n\r\nc", "CR LF lines and a blank one"},
      {"zero\0bytes\0are data\r\n\0\n"s, "zero bytes are data"},
      {"\n\n\n\n\n\n\n\n\n", "many short lines in one block"},
      {"lone\rCR\r\r\n", "a CR alone ends no line"},
      {std::string(100000, 'x') + "\r\n" + std::string(3, 'y'), "far longer than a block"},
      {"sep" + test_support::kSep + "inside\r\n", "the separator is data to the reader"},
  };
  for (const auto& [bytes, why] : cases) {
    for (std::size_t block : {1, 2, 3, 4, 7, 64, 4096, 256 * 1024}) {
      TempFile file(bytes);
      LineReader reader(file.fd(), block);
      EXPECT_EQ(ReadAll(reader, std::max(block, LineReader::kMinCapacity)), Split(bytes))
          << why << ", block " << block << ", " << bytes.size() << " bytes";
      EXPECT_EQ(reader.error(), 0);
      EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(bytes.size()));
    }
  }
}

// Runs join to the file. Each ends at an LF, but for the piece of a line
// longer than the buffer, which holds as much of it as the buffer does
// (less the 0x01 bytes that may begin a separator), and the file's last
// line; the run after it tells that it goes on with that line.
TEST(LineReaderTest, RunsAreWholeLinesOrPiecesOfALongOne) {
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    bytes += std::string(static_cast<std::size_t>(i * 7 % 150), static_cast<char>('a' + i % 26));
    if (i % 9 == 0) bytes += std::string(static_cast<std::size_t>(i % 6), '\x01');
    bytes += i % 5 == 0 ? "\n" : "\r\n";
  }
  bytes += "no end";
  for (std::size_t block : {1, 5, 64, 100, 4096}) {
    const std::size_t capacity = std::max(block, LineReader::kMinCapacity);
    TempFile file(bytes);
    LineReader reader(file.fd(), block);
    std::string joined;
    bool line_start = true;
    LineRun run;
    while (reader.NextRun(&run)) {
      SCOPED_TRACE("block " + std::to_string(block) + ", run at " + std::to_string(run.position));
      ASSERT_FALSE(run.text.empty());
      EXPECT_EQ(run.position, static_cast<std::int64_t>(joined.size()));
      EXPECT_EQ(run.line_start, line_start);
      EXPECT_LE(run.text.size(), capacity);
      joined += run.text;
      line_start = run.text.ends_with('\n');
      if (!line_start && joined.size() < bytes.size()) {
        // A piece: no LF in it, and no separator split at its end.
        EXPECT_EQ(run.text.find('\n'), std::string_view::npos);
        EXPECT_GE(run.text.size(), capacity - 3);
        const std::size_t marks = run.text.size() - run.text.find_last_not_of('\x01') - 1;
        EXPECT_TRUE(marks == 0 || marks >= 4 || bytes[joined.size()] != '\x01');
      }
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(reader.error(), 0);
  }
}

TEST(LineReaderTest, ALineOfAnyLengthPassesThroughTheBuffer) {
  // A megabyte without a line end, then a line: the buffer stays its size.
  const std::string bytes = std::string(1 << 20, 'x') + "\x01\x01\x01" + "\x01tail\r\nnext\r\n";
  TempFile file(bytes);
  LineReader reader(file.fd(), 4096);
  LineRun run;
  std::size_t runs = 0;
  std::string joined;
  while (reader.NextRun(&run)) {
    ++runs;
    EXPECT_LE(run.text.size(), 4096u);
    joined += run.text;
  }
  EXPECT_EQ(joined, bytes);
  EXPECT_GE(runs, (1u << 20) / 4096);
}

// The separators of a long line, found run by run with no look across a
// run's end, are those of the whole line: none is split between two pieces,
// whatever the length of a run of 0x01 bytes and wherever it falls.
TEST(LineReaderTest, NoSeparatorIsSplitBetweenTwoPieces) {
  for (const std::size_t block : {std::size_t{64}, std::size_t{100}}) {
    for (std::size_t marks = 1; marks <= 9; ++marks) {
      for (std::size_t at = 0; at < 2 * block + 8; ++at) {
        const std::string bytes =
            std::string(at, 'x') + std::string(marks, '\x01') + std::string(3 * block, 'y') + "\n";
        std::vector<std::size_t> want;
        for (std::size_t s = FindSeparatorPlain(bytes); s != std::string::npos;
             s = FindSeparatorPlain(bytes, s + kSeparator.size())) {
          want.push_back(s);
        }
        TempFile file(bytes);
        LineReader reader(file.fd(), block);
        std::vector<std::size_t> got;
        LineRun run;
        while (reader.NextRun(&run)) {
          for (std::size_t s = FindSeparatorPlain(run.text); s != std::string::npos;
               s = FindSeparatorPlain(run.text, s + kSeparator.size())) {
            got.push_back(static_cast<std::size_t>(run.position) + s);
          }
        }
        ASSERT_EQ(got, want) << "block " << block << ", " << marks << " bytes 0x01 at " << at;
      }
    }
  }
}

// A run of 0x01 bytes that fills the buffer goes out in pieces of whole
// separators: only the bytes past the last whole one wait for the next
// piece, or no piece could be handed out at all.
TEST(LineReaderTest, ARunOfSeparatorBytesLongerThanTheBufferPassesThrough) {
  const std::string bytes = std::string(100, '\x01') + "x\n";
  TempFile file(bytes);
  LineReader reader(file.fd(), 7);
  std::string joined;
  LineRun run;
  while (reader.NextRun(&run)) {
    ASSERT_EQ(run.position, static_cast<std::int64_t>(joined.size()));
    if (run.position < 100) {
      ASSERT_EQ(run.position % 4, 0) << "a piece starts inside a separator";
    }
    joined += run.text;
  }
  EXPECT_EQ(reader.error(), 0);
  EXPECT_EQ(joined, bytes);
}

TEST(LineReaderTest, PeeksAtAnyPositionAndKeepsWhatItIsAskedTo) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  for (std::size_t block : {1, 8, 64, 4096}) {
    TempFile file(bytes);
    LineReader reader(file.fd(), block);
    for (std::int64_t at : {0, 10, 5000, 3, 29000, 28990, 999999}) {
      const std::size_t n = std::min<std::size_t>(block, 11);
      const std::string_view got = reader.Peek(at, n);
      const std::string want = at < static_cast<std::int64_t>(bytes.size())
                                   ? bytes.substr(static_cast<std::size_t>(at), n)
                                   : std::string();
      EXPECT_EQ(got, want) << "block " << block << ", at " << at;
    }
    // What KeepFrom() marks stays buffered while lines are read past it, so
    // that a look back at it costs no read.
    ASSERT_TRUE(reader.Seek(100));
    reader.KeepFrom(100);
    LineRun run;
    std::string joined;
    while (joined.size() < 1000 && reader.NextRun(&run)) joined += run.text;
    if (block >= 4096) {
      io::FailNthOperation(1, EIO);  // any read or seek now fails
      EXPECT_EQ(reader.Peek(100, 10), bytes.substr(100, 10));
      io::FailNthOperation(0, 0);
      EXPECT_EQ(reader.error(), 0);
    }
  }
}

TEST(LineReaderTest, SeeksToAbsolutePositions) {
  const std::string bytes = "first\r\nsecond\r\nthird\r\n";
  for (std::size_t block : {1, 5, 8, 4096}) {
    TempFile file(bytes);
    LineReader reader(file.fd(), block);
    struct Step {
      std::int64_t seek;
      std::string want;  // empty: the end of the file
    } steps[] = {
        {7, "second\r\n"},
        {0, "first\r\n"},
        {18, "rd\r\n"},
        {9, "cond\r\n"},
        {22, ""},
        {1000, ""},
        {15, "third\r\n"},
    };
    LineByLine lines(reader);
    for (const Step& step : steps) {
      ASSERT_TRUE(lines.Seek(step.seek));
      EXPECT_EQ(reader.Position(), step.seek);
      if (step.want.empty()) {
        EXPECT_FALSE(lines.Next()) << "seek " << step.seek;
      } else {
        ASSERT_TRUE(lines.Next()) << "seek " << step.seek;
        EXPECT_EQ(lines.Line(), step.want) << "block " << block << ", seek " << step.seek;
        EXPECT_EQ(lines.Position(), step.seek + static_cast<std::int64_t>(step.want.size()));
      }
    }
  }
}

// Every byte sits at the same place within a page of the buffer as within a
// page of the file, after seeks and refills alike: a read whose
// destination lies just past its source within a page is copied slowly.
TEST(LineReaderTest, BufferedBytesKeepTheirPlaceInAPage) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
  bytes += std::string(3 * 64 * 1024, 'y') + "\n";  // pieces of a 64 KiB buffer
  const auto in_page = [](const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % kPageSize;
  };
  for (std::size_t block : {1, 1000, 64 * 1024}) {
    TempFile file(bytes);
    LineReader reader(file.fd(), block);
    LineByLine lines(reader);
    for (std::int64_t seek : {0, 5, 4095, 4097, 70001, 12345, 1}) {
      ASSERT_TRUE(lines.Seek(seek));
      while (lines.Next()) {
        const std::int64_t start =
            lines.Position() - static_cast<std::int64_t>(lines.Line().size());
        ASSERT_EQ(in_page(lines.Line().data()), static_cast<std::size_t>(start) % kPageSize)
            << "block " << block << ", seek " << seek << ", line at " << start;
      }
    }
    EXPECT_EQ(reader.error(), 0);
  }
}

// Where the buffered data ends, found through Buffered() from a position
// that it holds.
std::int64_t BufferedEnd(const LineReader& reader, std::int64_t inside) {
  std::int64_t lo = inside;                   // buffered
  std::int64_t hi = inside + (64 << 20) + 1;  // past any buffer of these tests
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    (reader.Buffered(inside, mid).data() != nullptr ? lo : hi) = mid;
  }
  return lo;
}

// An index out of order sends the reader back and far ahead: the read after
// such a jump is small and the reads double from there while reading goes
// on in order, up to the block, which a skip ahead over a message's tail
// keeps. Whatever the reads' sizes, the runs are the file's bytes, whole
// lines or pieces of a line longer than the buffer, as reading in order
// hands them out.
TEST(LineReaderTest, ReadsAfterAJumpStartSmallAndGrowAsReadingGoesOnInOrder) {
  // Short lines; and with lines longer than a read after a jump and than
  // the buffer, which leave less room for a read, so that its size is not
  // checked there.
  for (const bool long_lines : {false, true}) {
    std::string bytes;
    for (int i = 0; bytes.size() < (10u << 20); ++i) {
      auto length = static_cast<std::size_t>(i * 37 % 211);
      if (long_lines && i % 9000 == 4500) length = 40 * 1024;
      if (long_lines && i % 30000 == 20000) length = LineReader::kDefaultBlock + 5000;
      bytes += std::string(length, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    const auto file_size = static_cast<std::int64_t>(bytes.size());
    for (const std::size_t block :
         {LineReader::kDefaultBlock, std::size_t{64 * 1024}, std::size_t{1024}}) {
      const auto b = static_cast<std::int64_t>(block);
      struct Step {
        std::int64_t seek;  // from where the last step stopped reading
        std::int64_t read;  // bytes read on from there, in runs
        bool small;         // whether the reads start small
        const char* why;
      } steps[] = {
          {0, 3 * b, false, "the first reads"},
          {b / 2, 2 * b, false, "forward near: over a message's tail"},
          {3 * b, 3 * b, true, "forward far"},
          {-(2 * b + 5000), 3 * b, true, "backward"},
          {-(b + 4097), 3 * b, true, "backward to just before what is buffered"},
          {b / 2, 2 * b, false, "forward near again"},
          {6 * b, 3 * b, true, "forward far again"},
      };
      TempFile file(bytes);
      LineReader reader(file.fd(), block);
      std::int64_t at = 0;
      for (const Step& step : steps) {
        const std::string why = std::string(step.why) + ", block " + std::to_string(block) +
                                ", at " + std::to_string(at);
        const std::int64_t seek = at + step.seek;
        ASSERT_GE(seek, 0) << why;
        ASSERT_LT(seek + step.read, file_size) << why;
        ASSERT_TRUE(reader.Seek(seek)) << why;
        std::string got;
        std::vector<std::int64_t> reads;  // sizes, as the buffered data grew
        std::int64_t buffered_end = -1;
        LineRun run;
        while (static_cast<std::int64_t>(got.size()) < step.read && reader.NextRun(&run)) {
          ASSERT_EQ(run.position, seek + static_cast<std::int64_t>(got.size())) << why;
          const auto begin = static_cast<std::size_t>(run.position);
          EXPECT_EQ(run.line_start, run.position == seek || bytes[begin - 1] == '\n') << why;
          const bool file_end =
              run.position + static_cast<std::int64_t>(run.text.size()) == file_size;
          if (!run.text.ends_with('\n') && !file_end) {
            // A piece of a line longer than the buffer, and nothing more.
            EXPECT_EQ(run.text.find('\n'), std::string_view::npos) << why;
          }
          got += run.text;
          const std::int64_t end = BufferedEnd(reader, run.position);
          // After a jump the buffer starts empty at the jump's place; after
          // one near, it may hold what was read before.
          if (buffered_end >= 0 && end > buffered_end) reads.push_back(end - buffered_end);
          if (buffered_end < 0 && step.small) reads.push_back(end - seek);
          buffered_end = end;
        }
        EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(seek), got.size())) << why;
        at = seek + static_cast<std::int64_t>(got.size());
        ASSERT_FALSE(reads.empty()) << why;
        if (long_lines) continue;
        std::int64_t want = step.small ? std::min<std::int64_t>(b, LineReader::kJumpBlock) : b;
        for (std::size_t i = 0; i < reads.size(); ++i, want = std::min(b, want * 2)) {
          // Less only by the unfinished line that the buffer keeps, when
          // that leaves less room than a block.
          EXPECT_LE(reads[i], want) << why << ", read " << i;
          EXPECT_GT(reads[i], want < b ? want - 1 : b - 256) << why << ", read " << i;
        }
        EXPECT_GT(reads.back(), b - 256) << why;
      }
      EXPECT_EQ(reader.error(), 0);
    }
  }
}

TEST(LineReaderTest, ReadErrorEndsTheLines) {
  TempFile file("a\r\nb\r\n");
  LineReader reader(file.fd(), 3);
  LineByLine lines(reader);
  ASSERT_TRUE(lines.Next());
  io::FailNthOperation(1, EIO);
  while (lines.Next()) {
  }
  io::FailNthOperation(0, 0);
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_FALSE(lines.Next());
}

TEST(LineReaderTest, TruncationWhileReadingEndsTheFile) {
  TempFile file(std::string(100, 'a') + "\n" + std::string(1000, 'b') + "\n");
  LineReader reader(file.fd(), 512);
  LineByLine lines(reader);
  ASSERT_TRUE(lines.Next());
  EXPECT_EQ(lines.Line().size(), 101u);
  ASSERT_EQ(platform::Truncate(file.fd(), 300), 0);
  std::vector<std::string> rest = ReadAll(lines);
  EXPECT_EQ(reader.error(), 0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_LE(rest[0].size(), 1000u);  // what was buffered before the cut, at most
}

// A file is read as it was when opened: up to the stop it is given, though
// it goes on, or grows meanwhile; with a stop of 0 (a device) not at all.
TEST(LineReaderTest, ReadsNothingFromTheStopOn) {
  const std::string bytes = "first\r\nsecond\r\nthird\r\n";
  struct Case {
    std::int64_t stop;
    std::vector<std::string> want;
    const char* why;
  } cases[] = {
      {22, {"first\r\n", "second\r\n", "third\r\n"}, "the whole file"},
      {15, {"first\r\n", "second\r\n"}, "a stop at a line's start"},
      {11, {"first\r\n", "seco"}, "a stop inside a line ends it there"},
      {0, {}, "a device has no bytes"},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {1, 5, 8, 4096}) {
      TempFile file(bytes);
      LineReader reader(file.fd(), block, c.stop);
      file.Append("more\r\n");  // after the open: no part of the file
      EXPECT_EQ(ReadAll(reader), c.want) << c.why << ", block " << block;
      const std::string_view peeked = reader.Peek(c.stop - 2 < 0 ? 0 : c.stop - 2, 8);
      EXPECT_EQ(peeked,
                bytes.substr(c.stop < 2 ? 0 : static_cast<std::size_t>(c.stop - 2),
                             c.stop < 2 ? static_cast<std::size_t>(c.stop) : 2))
          << c.why << ", block " << block;
      EXPECT_EQ(reader.error(), 0);
    }
  }
  // At the stop no read is made at all: one would fail here.
  TempFile file(bytes);
  LineReader reader(file.fd(), 4096, 0);
  io::FailNthOperation(1, EIO);
  EXPECT_FALSE(LineByLine(reader).Next());
  io::FailNthOperation(0, 0);
  EXPECT_EQ(reader.error(), 0);
}

}  // namespace
}  // namespace mailbox
