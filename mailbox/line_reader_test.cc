// SPDX-License-Identifier: MIT
#include "mailbox/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/platform.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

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

std::vector<std::string> ReadAll(LineReader& reader) {
  std::vector<std::string> lines;
  while (reader.Next()) lines.emplace_back(reader.Line());
  return lines;
}

TEST(LineReaderTest, LinesComeOutWholeWhateverTheBlockSize) {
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
      EXPECT_EQ(ReadAll(reader), Split(bytes))
          << why << ", block " << block << ", " << bytes.size() << " bytes";
      EXPECT_EQ(reader.error(), 0);
      EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(bytes.size()));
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
    for (const Step& step : steps) {
      ASSERT_TRUE(reader.Seek(step.seek));
      EXPECT_EQ(reader.Position(), step.seek);
      if (step.want.empty()) {
        EXPECT_FALSE(reader.Next()) << "seek " << step.seek;
      } else {
        ASSERT_TRUE(reader.Next()) << "seek " << step.seek;
        EXPECT_EQ(reader.Line(), step.want) << "block " << block << ", seek " << step.seek;
        EXPECT_EQ(reader.Position(), step.seek + static_cast<std::int64_t>(step.want.size()));
      }
    }
  }
}

// Every byte sits at the same place within a page of the buffer as within a
// page of the file, after seeks, refills and growth alike: a read whose
// destination lies just past its source within a page is copied slowly.
TEST(LineReaderTest, BufferedBytesKeepTheirPlaceInAPage) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
  bytes += std::string(3 * 64 * 1024, 'y') + "\n";  // grows a 64 KiB buffer
  const auto in_page = [](const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % kPageSize;
  };
  for (std::size_t block : {1, 1000, 64 * 1024}) {
    TempFile file(bytes);
    LineReader reader(file.fd(), block);
    for (std::int64_t seek : {0, 5, 4095, 4097, 70001, 12345, 1}) {
      ASSERT_TRUE(reader.Seek(seek));
      while (reader.Next()) {
        const std::int64_t start =
            reader.Position() - static_cast<std::int64_t>(reader.Line().size());
        ASSERT_EQ(in_page(reader.Line().data()), static_cast<std::size_t>(start) % kPageSize)
            << "block " << block << ", seek " << seek << ", line at " << start;
      }
    }
    EXPECT_EQ(reader.error(), 0);
  }
}

TEST(LineReaderTest, ReadErrorEndsTheLines) {
  TempFile file("a\r\nb\r\n");
  LineReader reader(file.fd(), 3);
  ASSERT_TRUE(reader.Next());
  io::FailNthOperation(1, EIO);
  while (reader.Next()) {
  }
  io::FailNthOperation(0, 0);
  EXPECT_EQ(reader.error(), EIO);
  EXPECT_FALSE(reader.Next());
}

TEST(LineReaderTest, TruncationWhileReadingEndsTheFile) {
  TempFile file(std::string(1000, 'a') + "\n" + std::string(1000, 'b') + "\n");
  LineReader reader(file.fd(), 512);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.Line().size(), 1001u);
  ASSERT_EQ(platform::Truncate(file.fd(), 1200), 0);
  std::vector<std::string> rest = ReadAll(reader);
  EXPECT_EQ(reader.error(), 0);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_LE(rest[0].size(), 1000u);  // what was buffered before the cut, at most
}

// Bulk readers take what is buffered, mark it read, and ask for more.
// Small reads first, large ones after: the lines and positions run on as
// though the block had been large from the start, and every byte keeps its
// place within a page.
TEST(LineReaderTest, EnlargingTheBlockKeepsWhatIsBuffered) {
  std::string bytes;
  for (int i = 0; i < 2000; ++i)
    bytes += std::string(static_cast<std::size_t>(i % 53), 'x') + "\r\n";
  const std::vector<std::string> want = Split(bytes);
  for (std::size_t block : {1, 7, 4096}) {
    for (std::size_t before : {0, 1, 100, 1999}) {
      TempFile file(bytes);
      LineReader reader(file.fd(), block);
      std::vector<std::string> lines;
      while (lines.size() < before && reader.Next()) lines.emplace_back(reader.Line());
      reader.EnlargeBlock(block * 64);
      reader.EnlargeBlock(block);  // no smaller again
      while (reader.Next()) {
        const std::int64_t start =
            reader.Position() - static_cast<std::int64_t>(reader.Line().size());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(reader.Line().data()) % kPageSize,
                  static_cast<std::size_t>(start) % kPageSize)
            << "block " << block << ", enlarged after " << before << " lines";
        lines.emplace_back(reader.Line());
      }
      EXPECT_EQ(lines, want) << "block " << block << ", enlarged after " << before << " lines";
      EXPECT_EQ(reader.error(), 0);
      ASSERT_TRUE(reader.Seek(2));
      ASSERT_TRUE(reader.Next());
      EXPECT_EQ(reader.Line(), "x\r\n");
    }
  }
}

TEST(LineReaderTest, BufferedDataCanBeTakenInBulk) {
  std::string bytes;
  for (int i = 0; i < 500; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  for (std::size_t block : {1, 3, 64, 4096}) {
    TempFile file(bytes);
    LineReader reader(file.fd(), block);
    ASSERT_TRUE(reader.Next());
    std::string taken(reader.Line());
    do {
      const std::string_view ahead = reader.Buffered();
      taken += ahead;
      reader.Skip(ahead.size());
      EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(taken.size()));
    } while (reader.Refill());
    EXPECT_EQ(taken, bytes) << "block " << block;
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.error(), 0);
  }
}

}  // namespace
}  // namespace mailbox
