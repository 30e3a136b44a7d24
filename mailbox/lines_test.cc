// SPDX-License-Identifier: MIT
#include "mailbox/lines.h"

#include <gtest/gtest.h>

#include <string>

namespace mailbox {
namespace {

TEST(LinesTest, WhiteSpaceIsSixBytesAndNoOthers) {
  for (int b = 0; b < 256; ++b) {
    const bool want = b == 0x09 || b == 0x0A || b == 0x0B || b == 0x0C || b == 0x0D || b == 0x20;
    // Where char is signed, 0x80 to 0xFF arrive as negative values, below the tab; where it is
    // unsigned, they lie above CR. Both fall outside the range.
    EXPECT_EQ(IsWhiteSpace(static_cast<char>(b)), want) << "byte " << b;
  }
}

TEST(LinesTest, ABlankLineStartsWithCrLf) {
  EXPECT_TRUE(IsBlankLine("\r\n"));
  EXPECT_TRUE(IsBlankLine("\r\nmore"));
  EXPECT_FALSE(IsBlankLine("\n"));
  // Too short to have a second byte: the size test answers before line[1] is read.
  EXPECT_FALSE(IsBlankLine("\r"));
  EXPECT_FALSE(IsBlankLine(" \r\n"));
  EXPECT_FALSE(IsBlankLine(""));
}

TEST(LinesTest, FieldNamesStartLinesInAnyCase) {
  EXPECT_TRUE(StartsWithNoCase("SUBJECT: x", "subject:"));
  EXPECT_TRUE(StartsWithNoCase("subject:", "subject:"));
  EXPECT_FALSE(StartsWithNoCase("subjec", "subject:"));
  // 0x1A differs from ':' (0x3A) only in the bit 0x20, so folding by setting that bit in every
  // byte would match here.
  EXPECT_FALSE(StartsWithNoCase("SUBJECT\x1a", "subject:"));  // only letters fold
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char want = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(LowerAscii(c), want) << "byte " << b;
  }
}

}  // namespace
}  // namespace mailbox
