// SPDX-License-Identifier: MIT
#include "digest/state_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace digest {
namespace {

TEST(HashBytesTest, IsFnv1a64) {
  struct Case {
    std::string bytes;
    std::uint64_t want;
    const char* why;
  } cases[] = {
      {"", 0xcbf29ce484222325ULL, "no bytes: the offset basis"},
      {"a", 0xaf63dc4c8601ec8cULL, "the published value for 'a'"},
      {"foobar", 0x85944171f73967e8ULL, "the published value for 'foobar'"},
      {std::string("\x01\x80\xff", 3), 0xd2570e1868998fc1ULL, "bytes taken as unsigned"},
  };
  // The bytes 0x80 and 0xff catch a lost cast in HashBytes(): where char is signed, they would
  // widen with their upper bits set and change the whole hash.
  for (const Case& c : cases) EXPECT_EQ(HashBytes(c.bytes), c.want) << c.why;
  // Hashed in parts, a message hashes as a whole.
  EXPECT_EQ(HashBytes("bar", HashBytes("foo")), HashBytes("foobar"));
}

// Most rejected lines differ from the first accepted one in a single place, so a failure points at
// one rule of ParseState().
TEST(StateLineTest, ParsesOnlyWhatFormatWrites) {
  const IssueState state{
      .volume = 126, .issue = 7, .last = {4, 120}, .hash = 0x0123456789abcdefULL};
  // The lowest 32-bit value is written as a difference because the literal 2147483648 does not fit
  // a 32-bit int, and the minus sign applies only after the literal has its type.
  const IssueState extremes{.volume = -32768,
                            .issue = 32767,
                            .last = {-2147483647 - 1, 2147483647},
                            .hash = 0xffffffffffffffffULL};
  // The number cases stop at different checks: 2147483648 has ten digits, so it is read whole and
  // then fails the range check, while 99999999999 is refused at its eleventh digit. With fifteen
  // hex digits the line end is taken for the sixteenth and refused; with seventeen, the last one
  // is left where the line end must be. The zero byte's case gives its length, 30, since a string
  // made from the bare literal would end at that byte and fail merely for want of a line end.
  struct Case {
    std::string text;
    std::optional<IssueState> want;
    const char* why;
  } cases[] = {
      {"126 7 4 120 0123456789abcdef\n", state, "as written"},
      {"126 7 4 120 0123456789abcdef\r\n", state, "ended by CR LF"},
      {"-32768 32767 -2147483648 2147483647 ffffffffffffffff\r\n", extremes, "every field's ends"},
      {"0 0 0 0 0000000000000000\n", IssueState{.last = {}, .hash = 0}, "zeros"},
      {"126 7 4 120 0123456789abcdef", std::nullopt, "no line end"},
      {"126 7 4 120 0123456789abcdef\r", std::nullopt, "a CR alone"},
      {"126 7 4 120 0123456789abcdef\n\n", std::nullopt, "a second line"},
      {"126 7 4 120 0123456789abcdef \n", std::nullopt, "a blank at the end"},
      {" 126 7 4 120 0123456789abcdef\n", std::nullopt, "a blank at the start"},
      {"126  7 4 120 0123456789abcdef\n", std::nullopt, "two blanks"},
      {"126\t7 4 120 0123456789abcdef\n", std::nullopt, "a tab"},
      {"126 7 4 120 0123456789ABCDEF\n", std::nullopt, "upper-case hex"},
      {"126 7 4 120 123456789abcdef\n", std::nullopt, "fifteen hex digits"},
      {"126 7 4 120 00123456789abcdef\n", std::nullopt, "seventeen hex digits"},
      {"126 7 4 0123456789abcdef\n", std::nullopt, "a field missing"},
      {"+126 7 4 120 0123456789abcdef\n", std::nullopt, "a plus sign"},
      {"0126 7 4 120 0123456789abcdef\n", std::nullopt, "a leading zero"},
      {"-0 7 4 120 0123456789abcdef\n", std::nullopt, "minus zero"},
      {"- 7 4 120 0123456789abcdef\n", std::nullopt, "a sign without digits"},
      {"32768 7 4 120 0123456789abcdef\n", std::nullopt, "a volume past 16 bits"},
      {"126 -32769 4 120 0123456789abcdef\n", std::nullopt, "an issue past 16 bits"},
      {"126 7 2147483648 120 0123456789abcdef\n", std::nullopt, "an offset past 32 bits"},
      {"126 7 4 99999999999 0123456789abcdef\n", std::nullopt, "eleven digits"},
      {"126 7 4x 120 0123456789abcdef\n", std::nullopt, "a letter in a number"},
      {"", std::nullopt, "an empty file"},
      {"\n", std::nullopt, "an empty line"},
      {std::string("126 7 4 120 0123456789abcdef\0\n", 30), std::nullopt, "a zero byte"},
  };
  // An empty optional equals only another empty one, so this checks both the refusal and, for
  // accepted lines, every field.
  for (const Case& c : cases) EXPECT_EQ(ParseState(c.text), c.want) << c.why;
}

TEST(StateLineTest, FormatsWhatParseReads) {
  const IssueState states[] = {
      {.volume = 126, .issue = 7, .last = {4, 120}, .hash = 0x0123456789abcdefULL},
      {.volume = -32768, .issue = -1, .last = {-2147483647 - 1, -1}, .hash = 0},
      {.volume = 32767, .issue = 32767, .last = {2147483647, 2147483647}, .hash = ~0ULL},
  };
  // Exact texts pin the layout: the round trip below would still pass if writer and parser changed
  // alike. The second also shows a zero hash padded to sixteen digits.
  EXPECT_EQ(FormatState(states[0]), "126 7 4 120 0123456789abcdef\n");
  EXPECT_EQ(FormatState(states[1]), "-32768 -1 -2147483648 -1 0000000000000000\n");
  for (const IssueState& state : states) {
    const std::string line = FormatState(state);
    // The bound is two 16-bit numbers of 6 characters, two 32-bit ones of 11, four blanks, 16 hex
    // digits and CR LF: 12 + 22 + 4 + 16 + 2 = 56.
    EXPECT_LE(line.size() + 1, kMaxStateLine) << line;  // with CR LF
    EXPECT_EQ(ParseState(line), state) << line;
  }
}

}  // namespace
}  // namespace digest
