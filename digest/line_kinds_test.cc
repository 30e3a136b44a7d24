// SPDX-License-Identifier: MIT
// Each fast way of telling a line's kind against its plain twin, over every
// length up to well past the blocks the fast one works in and every place
// of the bytes that decide.
#include "digest/line_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/line_reader.h"
#include "mailbox/lines.h"
#include "tests/support/seeds.h"

namespace digest {
namespace {

constexpr std::size_t kLongest = 1100;
// Long enough for several groups of probes, and many blocks of the
// deciding-line search.
static_assert(kLongest > 4 * kRuleGroup * kMessageRule.size() && kLongest > 16 * kDecidingBlock);
// What FieldAt reads past a line is there in every run of the line reader.
static_assert(mailbox::LineReader::kReadableAfter >= kFieldBytes);

std::string Lower(std::string text) {
  for (char& c : text) c = mailbox::LowerAscii(c);
  return text;
}

// The names cut short at every length, in three cases, each byte changed
// in the bit that case folding would hide and in another, and every byte
// value first: the fast match of each line against the plain one.
void ExpectFieldNamesAgree(const std::vector<std::string>& names, Slot (*fast)(const char*),
                           Slot (*plain)(std::string_view)) {
  std::vector<std::string> lines = {"", "D", "Dat", "X-Date:", " Date:", "Dates:", "To :"};
  for (const std::string& name : names) {
    for (const std::string& spelled : {name, Lower(name), std::string(name).append("")}) {
      for (std::size_t n = 0; n <= spelled.size(); ++n) lines.push_back(spelled.substr(0, n));
      for (std::size_t i = 0; i < spelled.size(); ++i) {
        std::string changed = spelled;
        changed[i] = static_cast<char>(changed[i] ^ 0x20);
        lines.push_back(changed);
        changed[i] = static_cast<char>(changed[i] ^ 0x21);
        lines.push_back(changed);
      }
    }
    std::string upper = name;
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    lines.push_back(upper + " x");
  }
  for (const std::string& line : lines) {
    for (const std::string& after : {std::string("\r\n"),
                                     std::string("\n"),
                                     std::string(" value"),
                                     std::string(20, '\0'),
                                     std::string(20, ':')}) {
      const std::string text = line + after + std::string(kFieldBytes, '\0');
      EXPECT_EQ(fast(text.data()), plain(line + after)) << line << after;
    }
  }
  for (int b = 0; b < 256; ++b) {
    for (const std::string& name : names) {
      std::string text = name + "x\r\n" + std::string(kFieldBytes, '\0');
      text[0] = static_cast<char>(b);
      EXPECT_EQ(fast(text.data()), plain(text)) << "byte " << b << " before " << name;
    }
  }
}

const std::vector<std::string> kPlainNames = {
    "Date:", "From:", "To:", "Cc:", "Subject:", "Message-ID:", "Keywords:", "Summary:"};

TEST(LineKindsTest, FieldNamesByWordsAgreeWithThePlainMatch) {
  ExpectFieldNamesAgree(kPlainNames, &FieldAt, &MatchField);
}

TEST(LineKindsTest, MimeFieldNamesByWordsAgreeWithThePlainMatch) {
  std::vector<std::string> names = kPlainNames;
  for (const char* name : {"Reply-To:",
                           "In-Reply-To:",
                           "References:",
                           "MIME-Version:",
                           "Content-Type:",
                           "Content-Transfer-Encoding:"}) {
    names.emplace_back(name);
  }
  ExpectFieldNamesAgree(names, &MimeFieldAt, &MatchMimeField);
  struct Case {
    const char* line;
    Slot want;
    const char* why;
  } cases[] = {
      {"Content-Transfer-Encoding: 8bit\r\n", Slot::kContentTransferEncoding, "the long name"},
      {"CONTENT-TRANSFER-ENCODING:x", Slot::kContentTransferEncoding, "in upper case"},
      {"Content-Transfer-Encodings:", Slot::kNone, "a letter more before the colon"},
      {"Content-Transfer-Encoding\r\n", Slot::kNone, "no colon"},
      {"Content-Transfer\r\n", Slot::kNone, "cut after its first two words"},
      {"Content-Type: text/plain\r\n", Slot::kContentType, "its neighbour of the same key"},
      {"Content-Length: 12\r\n", Slot::kNone, "another content field"},
      {"Subject: s\r\n", Slot::kSubject, "a plain digest's field"},
      {"In-Reply-To: <m>\r\n", Slot::kInReplyTo, "not Reply-To:"},
  };
  for (const Case& c : cases) {
    const std::string text = c.line + std::string(kFieldBytes, '\0');
    EXPECT_EQ(MimeFieldAt(text.data()), c.want) << c.why;
    EXPECT_EQ(MatchMimeField(c.line), c.want) << c.why;
  }
  // The plain digest keeps none of the six.
  EXPECT_EQ(FieldAt("Reply-To: r\r\n\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"), Slot::kNone);
  EXPECT_EQ(MatchField("Content-Type: t\r\n"), Slot::kNone);
}

TEST(LineKindsTest, DecidingLinesByBlocksAgreeWithThePlainSearch) {
  const char deciding[] = {'S', 's', '\r'};
  const char others[] = {'x', 'T', 'R', '\n', 'S' ^ 0x01};
  // Every length where the blocks begin and end, and then lengths that fall
  // at every place within a block.
  for (std::size_t size = 0; size <= kLongest; size += size < 200 ? 1 : 7) {
    std::string text(size, 'x');
    for (std::size_t lf = 0; lf + 1 < size + 1; ++lf) {
      if (lf >= size) break;
      text[lf] = '\n';
      for (const char first : deciding) {
        if (lf + 1 < size) text[lf + 1] = first;
        for (const std::size_t from : {std::size_t{0}, lf / 3, lf}) {
          ASSERT_EQ(NextDecidingLine(text, from), NextDecidingLinePlain(text, from))
              << "size " << size << ", LF at " << lf << ", from " << from;
        }
        if (lf + 1 < size) text[lf + 1] = 'x';
      }
      for (const char other : others) {
        if (lf + 1 < size) text[lf + 1] = other;
        ASSERT_EQ(NextDecidingLine(text, 0), NextDecidingLinePlain(text, 0))
            << "size " << size << ", LF at " << lf << ", then byte " << static_cast<int>(other);
        if (lf + 1 < size) text[lf + 1] = 'x';
      }
      text[lf] = 'x';
    }
  }
}

TEST(LineKindsTest, TellsTheRuleLine) {
  const std::string rule(30, '-');
  EXPECT_TRUE(IsRuleLine(rule + "\r\n"));
  EXPECT_TRUE(IsRuleLine(rule + "\n"));
  EXPECT_FALSE(IsRuleLine(rule + "\r\r\n"));
  EXPECT_FALSE(IsRuleLine(rule));
  EXPECT_FALSE(IsRuleLine(rule + "-\r\n"));
  EXPECT_FALSE(IsRuleLine(rule.substr(1) + "\r\n"));
  EXPECT_FALSE(IsRuleLine(" " + rule.substr(1) + "\r\n"));
}

// A rule line, or one that nearly is, at every place of bodies of every
// length: the probes every 30th byte and their groups must find what a
// look at every line finds.
TEST(LineKindsTest, RuleLinesByProbesAgreeWithThePlainSearch) {
  const std::string rule(30, '-');
  const std::string pieces[] = {
      rule + "\r\n",
      rule + "\n",
      rule + "\r\r\n",
      "-" + rule + "\r\n",
      rule.substr(1) + "\r\n",
      rule + "x\n",
      "x" + rule + "\n",
  };
  for (const std::string& piece : pieces) {
    for (std::size_t size = 0; size <= kLongest; size += size < 300 ? 1 : 7) {
      // Lines of hyphens and of text before the piece, which then starts
      // at `size`.
      std::string lines;
      for (int k = 0; lines.size() < size; ++k)
        lines += k % 3 == 0 ? "---------\r\n" : "text line\r\n";
      lines.resize(size);
      if (size > 0) lines.back() = '\n';
      lines += piece;
      lines += "after\r\n";
      lines += piece;
      for (const std::size_t from : {std::size_t{0}, lines.find('\n') + 1}) {
        if (from > lines.size()) continue;
        std::vector<std::size_t> got;
        std::vector<std::size_t> want;
        for (std::size_t at = FindRuleLine(lines, from); at != std::string_view::npos;
             at = FindRuleLine(lines, at + 1)) {
          got.push_back(at);
        }
        for (std::size_t at = FindRuleLinePlain(lines, from); at != std::string_view::npos;
             at = FindRuleLinePlain(lines, at + 1)) {
          want.push_back(at);
        }
        ASSERT_EQ(got, want) << "size " << size << ", from " << from << ", piece " << piece;
      }
    }
  }
}

// The fast parts do the work on long runs: a mutation that never enters them
// would still agree with the plain twins above.
TEST(LineKindsTest, TheFastPartsCoverLongRuns) {
  std::string header;
  while (header.size() < kLongest) header += "Received: from a by b\r\n";
  std::uint64_t bits = 0;
  EXPECT_GT(SkipUndecidingBlocks(header, 0, &bits), header.size() - 2 * kDecidingBlock);
  std::string body;
  while (body.size() < kLongest) body += "text -- with - hyphens ---\r\n";
  std::size_t probed = 0;
  EXPECT_EQ(FindRuleLineInGroups(body, 0, &probed), std::string_view::npos);
  EXPECT_GT(probed + kRuleGroup * kMessageRule.size(), body.size());
  body += std::string(30, '-') + "\r\n";
  body.insert(0, std::string(30, '-') + "\n");
  EXPECT_EQ(FindRuleLineInGroups(body, 0, &probed), 0u);
}

// Every seed at every place: each fast way of telling a line finds what its
// plain twin does. For the rule lines and the field names the seed starts a
// line among lines.
TEST(LineKindsTest, EverySeedAtEveryPlaceAsThePlainWaysTellIt) {
  for (const test_support::Seed& seed : test_support::Seeds()) {
    const auto where = [&](std::string_view text, std::size_t at) {
      return std::string(seed.why) + " at " + std::to_string(at) + " of " +
             std::to_string(text.size());
    };
    test_support::ForEachPlacement(seed, false, [&](std::string_view text, std::size_t at) {
      ASSERT_EQ(NextDecidingLine(text, 0), NextDecidingLinePlain(text, 0)) << where(text, at);
      // The block's mask each way, with the seed at its end, inside it and
      // at its start; a block is taken only where a byte follows it.
      for (const std::size_t from :
           {at - std::min(at, kDecidingBlock - 1), at - std::min(at, std::size_t{1}), at}) {
        if (text.size() - from <= kDecidingBlock) continue;
        const std::uint64_t want = DecidingMaskPlain(text.data() + from);
        ASSERT_EQ(DecidingMaskByWords(text.data() + from), want) << where(text, at);
        ASSERT_EQ(DecidingMask(text.data() + from), want) << where(text, at);
      }
    });
    test_support::ForEachPlacement(seed, true, [&](std::string_view text, std::size_t at) {
      ASSERT_EQ(FieldAt(text.data() + at), MatchField(text.substr(at))) << where(text, at);
      ASSERT_EQ(MimeFieldAt(text.data() + at), MatchMimeField(text.substr(at))) << where(text, at);
      if (text.ends_with('\n')) {
        ASSERT_EQ(FindRuleLine(text, 0), FindRuleLinePlain(text, 0)) << where(text, at);
      }
    });
  }
}

}  // namespace
}  // namespace digest
