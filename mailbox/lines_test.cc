// SPDX-License-Identifier: MIT
#include "mailbox/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mailbox {
namespace {

TEST(LinesTest, WhiteSpaceIsSixBytesAndNoOthers) {
  for (int b = 0; b < 256; ++b) {
    const bool want = b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x20;
    EXPECT_EQ(IsWhiteSpace(static_cast<char>(b)), want) << "byte " << b;
  }
}

TEST(LinesTest, ABlankLineStartsWithCrLf) {
  EXPECT_TRUE(IsBlankLine("\r\n"));
  EXPECT_TRUE(IsBlankLine("\r\nmore"));
  EXPECT_FALSE(IsBlankLine("\n"));
  EXPECT_FALSE(IsBlankLine("\r"));
  EXPECT_FALSE(IsBlankLine(" \r\n"));
  EXPECT_FALSE(IsBlankLine(""));
}

TEST(LinesTest, FindsTheFirstLineEndFromAnyPlace) {
  // An LF at every place around the eight-byte words and past the words that
  // are looked at one by one; other bytes that differ from LF in one bit
  // only, or that are zero, must not pass for it.
  const std::string others[] = {std::string(1, '\0'), "\x0B", "\x08", "\x8A", "\x0E", "x"};
  for (const std::string& other : others) {
    for (std::size_t size = 0; size < 90; ++size) {
      for (std::size_t lf = 0; lf <= size; ++lf) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) text += other;
        if (lf < size) text[lf] = '\n';
        const std::size_t want = lf < size ? lf : std::string_view::npos;
        for (std::size_t from = 0; from <= std::min(lf, size); from += 3) {
          ASSERT_EQ(FindLineEnd(text, from), want)
              << "size " << size << ", LF at " << lf << ", from " << from << ", other "
              << static_cast<int>(static_cast<unsigned char>(other[0]));
        }
      }
    }
  }
  // Only the first LF counts.
  EXPECT_EQ(FindLineEnd("ab\ncd\n\n", 0), 2U);
  EXPECT_EQ(FindLineEnd("ab\ncd\n\n", 3), 5U);
}

}  // namespace
}  // namespace mailbox
