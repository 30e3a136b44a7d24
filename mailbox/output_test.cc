// SPDX-License-Identifier: MIT
#include "mailbox/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "mailbox/platform.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::TempFile;

TEST(OutputTest, WritesEveryByteInOrderWhateverTheBufferSize) {
  std::string want;
  for (int i = 0; i < 200; ++i)
    want += std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
  for (std::size_t capacity : {1, 7, 64, 256 * 1024}) {
    TempFile file;
    Output out(file.fd(), capacity);
    for (int i = 0; i < 200; ++i) {
      out.Write(std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26)));
    }
    out.WriteRepeated('-', 70);
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(file.Contents(), want + std::string(70, '-')) << capacity;
  }
}

// A table of made-up encodings, of two and three bytes by turns, that
// tell which byte they stand for.
Utf8HighHalf MadeUpTable() {
  Utf8HighHalf table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const char c = static_cast<char>('a' + i % 26);
    table[i] = i % 2 == 0 ? std::array<char, 4>{'<', c, 0, 2} : std::array<char, 4>{'[', c, ']', 3};
  }
  return table;
}

std::string MadeUpConversion(std::string_view bytes, const Utf8HighHalf& table) {
  std::string converted;
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    if (u < 0x80) {
      converted += b;
    } else {
      converted.append(table[u - 0x80].data(), static_cast<std::size_t>(table[u - 0x80][3]));
    }
  }
  return converted;
}

TEST(OutputTest, WriteTextConvertsOnlyWithATable) {
  const Utf8HighHalf table = MadeUpTable();
  std::string text;
  for (int i = 0; i < 600; ++i)
    text += static_cast<char>(i % 3 == 0 ? 0x80 + i % 128 : 'a' + i % 26);
  text += std::string(40, '\xFF') + std::string(40, 'z');  // runs of each
  for (std::size_t capacity : {1, 3, 4, 7, 64, 256 * 1024}) {
    TempFile file;
    Output out(file.fd(), capacity);
    out.WriteText(text);  // no table yet
    out.ConvertText(&table);
    out.WriteText(text);
    out.Write(text);  // never converted
    out.ConvertText(nullptr);
    out.WriteText(text);
    ASSERT_TRUE(out.Flush());
    std::string want = text;
    want += MadeUpConversion(text, table);
    want += text;
    want += text;
    EXPECT_EQ(file.Contents(), want) << capacity;
  }
}

// The block conversion against the plain one, over every length past a few
// blocks and every place of an 8-bit byte and of one more after it, into a
// large buffer and into one that is full again and again mid-text.
TEST(OutputTest, WriteTextConvertsEveryPlaceOfAnEightBitByte) {
  const Utf8HighHalf table = MadeUpTable();
  for (std::size_t size = 0; size <= 200; ++size) {
    for (const std::size_t gap : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
      for (const std::size_t capacity : {std::size_t{300}, Output::kDefaultCapacity}) {
        TempFile file;
        Output out(file.fd(), capacity);
        out.ConvertText(&table);
        std::string want;
        for (std::size_t at = 0; at <= size; ++at) {
          std::string text(size, 'q');
          if (at < size) text[at] = static_cast<char>(0x80 + at % 128);
          if (at + gap < size) text[at + gap] = '\xFF';
          out.Write("x");  // each text starts at another place of the buffer
          out.WriteText(text);
          want += "x" + MadeUpConversion(text, table);
        }
        ASSERT_TRUE(out.Flush());
        ASSERT_EQ(file.Contents(), want)
            << "size " << size << ", gap " << gap << ", buffer " << capacity;
      }
    }
  }
}

TEST(OutputTest, RemembersTheFirstError) {
  const int full = test_support::OpenFullDevice();
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  Output out(full, 16);
  out.Write("short");
  EXPECT_TRUE(out.ok());  // still buffered
  out.Write("longer than the buffer of sixteen bytes");
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.error(), ENOSPC);
  EXPECT_FALSE(out.Flush());
  platform::Close(full);
}

TEST(OutputTest, AClosedDescriptorFails) {
  Output out(-1);
  out.Write("digest");
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(out.error(), EBADF);
}

}  // namespace
}  // namespace mailbox
