// SPDX-License-Identifier: MIT
#include "digest/topics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "mailbox/index_file.h"
#include "mailbox/test_platform.h"
#include "tests/support/seeds.h"
#include "tests/support/test_support.h"
#include "tests/support/topics_reference.h"

namespace digest {
namespace {

using test_support::kSep;
using test_support::TempFile;

using namespace std::string_literals;

// Checks the subject list step by step: taking the text out of one line, centring it on the page,
// then running WriteTopics over mailboxes built in memory. Expected and actual output are compared
// byte for byte, padding and line ends included. Fixed mailboxes settle which records yield a
// line, and random ones are compared with a reference that is asked about one record at a time.
// Line works out the expected padding without calling WriteCentred, so a mistake in the centring
// cannot cancel itself out.
TEST(SubjectTextTest, MatchesExactSubjectLinesWithText) {
  struct Case {
    // A std::string and not a C string, so that the cases with the s suffix keep the bytes after
    // their zero byte.
    std::string line;
    std::optional<std::string> want;
    const char* why;
  } cases[] = {
      {"Subject: Hello\r\n", "Hello", "the text after the colon and blank"},
      {"Subject:Hello\r\n", "Hello", "no blank after the colon"},
      {"Subject:   Hello\r\n", "Hello", "all leading blanks go"},
      {"Subject: Hello  \r\n", "Hello  ", "trailing blanks stay"},
      {"Subject:\t\v\f\rHello\n", "Hello", "every kind of white space leads"},
      {"Subject: no line end", "no line end", "the end of the file ends the text"},
      {"Subject: a\rb\r\n", "a", "a CR ends the text"},
      {"Subject: \xE9t\xE9\r\n", "\xE9t\xE9", "bytes past ASCII are text"},
      {"Subject: cut" + kSep + "Date: x\r\n", "cut", "the separator ends the text"},
      {"Subject: one\x01two\r\n", "one\x01two", "a lone 0x01 is text"},
      {"Subject: zero\0rest\r\n"s, "zero", "a zero byte ends the text"},
      {"Subject: " + std::string(100, 's') + "\r\n", std::string(79, 's'), "cut to 79 bytes"},
      {"Subject:\r\n", std::nullopt, "no text"},
      {"Subject:    \r\n", std::nullopt, "blanks only"},
      {"Subject: \0rest\r\n"s, std::nullopt, "a zero byte first"},
      {"Subject: " + kSep + "rest\r\n", std::nullopt, "the separator first"},
      {"SUBJECT: Meeting\r\n", "Meeting", "the name in upper case"},
      {"subject: Meeting\r\n", "Meeting", "the name in lower case"},
      {"sUbJeCt:\tMixed\r\n", "Mixed", "the name in mixed case"},
      {"SUBJECT:   \r\n", std::nullopt, "blanks only, whatever the case"},
      {"Subjecz: x\r\n", std::nullopt, "one letter off"},
      {"SUBJECT\x1a x\r\n", std::nullopt, "a colon folded is no colon"},
      {"Subjects: x\r\n", std::nullopt, "a longer name"},
      {" Subject: x\r\n", std::nullopt, "the name must start the line"},
  };
  for (const Case& c : cases) {
    const auto got = SubjectText(c.line);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.line << ": " << c.why;
    // A mismatch above does not end the test, so both sides are checked before either is
    // dereferenced.
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.line << ": " << c.why;
    }
  }
}

std::string Centred(std::string_view text, const char* charset = nullptr, bool mime = false) {
  TempFile file;
  {
    mailbox::Output out(file.fd());
    const TextCharset set(charset == nullptr ? nullptr : FindCharset(charset));
    TextWriter writer(out, set);
    WriteCentred(text, writer, mime);
    out.Flush();
  }
  return file.Contents();
}

TEST(WriteCentredTest, CentresIn78Columns) {
  // Half of what is left of 78 columns, rounded down: (78 - 6) / 2 = 36 here, and (78 - 5) / 2 =
  // 36 for the five letters below.
  EXPECT_EQ(Centred("<none>"), std::string(36, ' ') + "<none>\r\n");
  EXPECT_EQ(Centred("Hello"), std::string(36, ' ') + "Hello\r\n");
  EXPECT_EQ(Centred(std::string(76, 'x')), " " + std::string(76, 'x') + "\r\n");
  EXPECT_EQ(Centred(std::string(77, 'x')), std::string(77, 'x') + "\r\n");
  // Wider than the 78 columns, so the padding must stop at zero and not go negative.
  EXPECT_EQ(Centred(std::string(79, 'x')), std::string(79, 'x') + "\r\n");
}

// Converted, a text is centred by its characters, not by its bytes.
TEST(WriteCentredTest, CentresCharactersWithACharacterSet) {
  const std::string e_acute = "\xC3\xA9";
  // With no charset the accented letter counts as two bytes: (78 - 5) / 2 = 36. The next case
  // knows it as one character: (78 - 4) / 2 = 37.
  EXPECT_EQ(Centred("caf" + e_acute), std::string(36, ' ') + "caf" + e_acute + "\r\n");
  EXPECT_EQ(Centred("caf" + e_acute, "utf-8"), std::string(37, ' ') + "caf" + e_acute + "\r\n");
  EXPECT_EQ(Centred("caf\x82", "cp437"), std::string(37, ' ') + "caf" + e_acute + "\r\n");
  EXPECT_EQ(Centred("caf\xE9", "latin1"), std::string(37, ' ') + "caf" + e_acute + "\r\n");
  // 77 box-drawing characters of three bytes each fill 77 columns.
  std::string box;
  for (int i = 0; i < 77; ++i) box += "\xE2\x94\x80";
  // Each input byte becomes three output bytes but one column, so 76 of them still get one blank.
  // Dropping three bytes from box leaves 76 characters.
  EXPECT_EQ(Centred(std::string(76, '\xC4'), "cp437"), " " + box.substr(3) + "\r\n");
  EXPECT_EQ(Centred(std::string(77, '\xC4'), "cp437"), box + "\r\n");
  EXPECT_EQ(Centred(box, "utf-8"), box + "\r\n");
}

// With -m the boundaries of the digest are masked in a subject, which
// keeps its width; a subject of 78 bytes or more, with no blanks before it,
// would otherwise start a line with one.
TEST(WriteCentredTest, MasksTheBoundariesOfAMimeDigest) {
  const std::string prefix = "--=_Corvane_digest_";
  const std::string masked = " -=_Corvane_digest_";
  const std::string long_text = prefix + "mixed--" + std::string(60, 'x');
  EXPECT_EQ(Centred(long_text, nullptr, true), masked + long_text.substr(19) + "\r\n");
  EXPECT_EQ(Centred(long_text), long_text + "\r\n") << "without -m as it is";
  EXPECT_EQ(Centred("a" + prefix + "\xB0", "cp437", true),
            std::string(28, ' ') + "a" + masked + "\xE2\x96\x91\r\n");
  EXPECT_EQ(Centred("--=_CORVANE_DIGEST_", nullptr, true),
            std::string(29, ' ') + "--=_CORVANE_DIGEST_\r\n");
}

std::string Topics(const std::string& box, const std::vector<test_support::Extent>& records,
                   std::size_t block = 8) {
  test_support::Pass pass(box, records, block);
  TextWriter out(pass.out);
  WriteTopics(pass.index, pass.reader, out);
  return pass.Written();
}

std::string Line(std::string_view text) {
  // A topic of the page's width or more is not centred.
  const std::size_t pad = text.size() < 78 ? (78 - text.size()) / 2 : 0;
  return std::string(pad, ' ') + std::string(text) + "\r\n";
}

TEST(WriteTopicsTest, OneLinePerRecordWithinItsExtent) {
  const std::string box = kSep + "From: a\r\nSubject: first\r\nSubject: second\r\n\r\nbody\r\n" +
                          kSep + "From: b\r\nSUBJECT: Meeting\r\n\r\nSubject: in body\r\n" + kSep +
                          "X: y\r\n\nSubject: after lone LF\r\n\r\n" +
                          // no topic: the extent ends first
                          kSep + "From: no blank line\r\n" + kSep + "Subject: next message\r\n";
  // Offsets point just past each four-byte separator: the first message is 50 bytes from 4, and 4
  // + 50 + 4 = 58 starts the second. The first subject wins, a subject in the body does not count,
  // and a lone LF does not end the header.
  EXPECT_EQ(Topics(box, {{4, 50}, {58, 47}, {109, 33}, {146, 21}}),
            Line("first") + Line("Meeting") + Line("after lone LF") + "\r\n");
  // Length 0 or less: no line. Past the end or negative offset: "<none>".
  EXPECT_EQ(Topics(box, {{4, 0}, {4, -5}, {5000, 10}, {-20, 10}, {-20, 0}}),
            Line("<none>") + Line("<none>") + "\r\n");
  // A header running into the end of the file.
  EXPECT_EQ(Topics(kSep + "X: y\r\nZ: w", {{4, 100}}), Line("<none>") + "\r\n");
  // The closing empty line is written even when there are no records.
  EXPECT_EQ(Topics("", {}), "\r\n");
}

// The pass takes lines in bulk and passes over those that cannot decide;
// it must agree with the plain line-by-line rule wherever lines, extents and
// read blocks end.
// Every seed of the fast searches at every place in a message, as the
// line-by-line rule gathers its topic: the pass's own use of the searches
// (which lines can decide, where a subject ends), not only the searches.
TEST(WriteTopicsTest, EverySeedAtEveryPlaceAsTheLineByLineRuleTellsIt) {
  // Every place near a block's start, then a sample; under wine, where
  // each file costs far more, a sparser one.
  const std::size_t every = mailbox::platform::RunsUnderWine() ? 29 : 1;
  for (const test_support::Seed& seed : test_support::Seeds()) {
    for (const bool lines : {true, false}) {
      test_support::ForEachPlacement(seed, lines, [&](std::string_view text, std::size_t at) {
        if (at % every != 0 && at > 80) return;
        std::string box(kSep);
        box += text;
        box += kSep;
        const test_support::Extent record{4, static_cast<std::int32_t>(text.size())};
        std::string want;
        if (auto topic = reference::Topic(box, record.offset, record.length)) want += Line(*topic);
        want += "\r\n";
        // Read in small blocks, a long line comes in pieces; in large ones,
        // whole in a run.
        for (const std::size_t block : {64, 1024}) {
          ASSERT_EQ(Topics(box, {record}, block), want)
              << seed.why << " at " << at << ", block " << block;
        }
      });
    }
  }
}

// The pass takes lines in bulk and passes over those that cannot decide;
// it must agree with the plain line-by-line rule wherever lines, extents and
// read blocks end.
TEST(WriteTopicsTest, AgreesWithTheLineByLineRuleOnRandomMailboxes) {
  const std::string pieces[] = {
      "Subject: s\r\n",
      "Subject:\r\n",
      "Subject: cut\x01\x01\x01\x01",
      "Sender: x\r\n",
      "S",
      "SUBJECT: t\r\n",
      "subject: u\r\n",
      "sUBJECT:\r\n",
      "s",
      "\r\n",
      "\r",
      "\n",
      "\rx\r\n",
      "From: f\r\n",
      " folded\r\n",
      "\x01\x01\x01\x01",
      std::string(40, 'L'),
      std::string("\0", 1),
      "body line\r\n",
  };
  std::uint32_t seed = 2024;
  // The fixed seed repeats the same mailboxes on each run, so a reported round can be reproduced.
  // The shift drops the low bits, which repeat quickly in this kind of generator.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 2000; ++round) {
    std::string box;
    const int count = static_cast<int>(next() % 30);
    for (int k = 0; k < count; ++k) box += pieces[next() % std::size(pieces)];
    std::vector<test_support::Extent> records;
    for (int r = static_cast<int>(next() % 5); r > 0; --r) {
      // Gives -4 to box.size() + 3, so offsets and lengths fall a little outside the mailbox at
      // both ends, as well as on zero.
      const auto near = [&] { return static_cast<std::int32_t>(next() % (box.size() + 8)) - 4; };
      records.push_back({near(), near()});
    }
    std::string want;
    for (const auto& r : records) {
      if (auto topic = reference::Topic(box, r.offset, r.length)) want += Line(*topic);
    }
    want += "\r\n";
    // Powers of two from 1 to 4096.
    const std::size_t block = std::size_t{1} << (next() % 13);
    ASSERT_EQ(Topics(box, records, block), want) << "round " << round << ", block " << block;
  }
}

}  // namespace
}  // namespace digest
