// SPDX-License-Identifier: MIT
#include "digest/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "digest/charsets.h"
#include "digest/stamps.h"
#include "mailbox/record_match.h"
#include "mailbox/test_platform.h"
#include "tests/support/message_reference.h"
#include "tests/support/seeds.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::kSep;
using test_support::TempFile;

using namespace std::string_literals;
using enum Slot;

TEST(MatchFieldTest, MatchesNamesAtTheStartWithoutCase) {
  struct Case {
    const char* line;
    Slot want;
    const char* why;
  } cases[] = {
      {"Date: x\r\n", kDate, "a kept field"},
      {"DATE:x\r\n", kDate, "any case, no blank after the colon"},
      {"Date:\r\n", kDate, "an empty value"},
      {"from: a\r\n", kFrom, "lower case"},
      {"TO: b\r\n", kTo, "upper case"},
      {"cC: c\r\n", kCc, "mixed case"},
      {"Subject: s\r\n", kSubject, "the subject"},
      {"message-id: <m>\r\n", kMessageId, "a name with a hyphen"},
      {"KEYWORDS: k\r\n", kKeywords, "the keywords"},
      {"Summary: s\r\n", kSummary, "kept with -s only, but matched always"},
      {"Dates: x\r\n", kNone, "the colon must follow the name"},
      {"X-Date: x\r\n", kNone, "the name must start the line"},
      {"Date x\r\n", kNone, "no colon"},
      {"Message_ID: m\r\n", kNone, "only letters fold"},
      {"Dat", kNone, "shorter than any name"},
      {"", kNone, "an empty line"},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchField(c.line), c.want) << c.line << ": " << c.why;
}

constexpr std::time_t kPinned = 755100187;  // Sun, 05 Dec 1993 14:03:07 UTC

std::string Render(const std::string& box, mailbox::IndexRecord record, bool keep_summary = false,
                   std::size_t block = 16) {
  test_support::PinZoneToUtc();
  TempFile mailbox_file(box);
  TempFile out_file;
  mailbox::LineReader reader(mailbox_file.fd(), block);
  mailbox::Output out(out_file.fd());
  TextWriter text(out);
  MessageWriter writer(
      reader, text, StampsAt(kPinned).long_stamp, MessageRules{.keep_summary = keep_summary});
  writer.Write(record);
  out.Flush();
  return out_file.Contents();
}

const std::string kDefaults = "Date: Sun, 05 Dec 1993 14:03:07 "s +
                              std::string(test_support::kUtcZone) +
                              "\r\nFrom: Anonymous (nobody@unknown.invalid)\r\n";
const std::string kEnd = "\r\n------------------------------\r\n\r\n";

// A message at offset 4 whose header is only a Subject: line.
std::string Body(const std::string& message_after_header) {
  // Appended piece by piece: on a chain of operator+ starting from a
  // constant, GCC 12 at -O3 warns (-Wrestrict) about its own inlined copy.
  std::string box(kSep);
  box += "Subject: s\r\n\r\n";
  box += message_after_header;
  return Render(box, {4, 1});
}
std::string WantBody(const std::string& body) {
  return kDefaults + "Subject: s\r\n\r\n" + body + kEnd;
}

// A header that the buffer holds whole, with room after it, is matched a
// word at a time: the same names, near misses and folded lines, against the
// reference, with the header whole in the buffer and cut by block edges.
TEST(MessageWriterTest, MatchesFieldsTheSameWithTheHeaderInTheBuffer) {
  const std::string stamp = StampsAt(kPinned).long_stamp;
  const char* const lines[] = {
      "Date: x\r\n",        "DATE:x\r\n",        "from: a\r\n",    "TO: b\r\n",
      "cC: c\r\n",          "Subject: s\r\n",    "SUMMARY: y\r\n", "message-id: <m>\r\n",
      "KEYWORDS: k\r\n",    "Message_ID: m\r\n", "Dates: x\r\n",   "X-Date: x\r\n",
      "Date x\r\n",         "Cc\r\n: c\r\n",     "T\no: t\r\n",    "\rDate: x\r\n",
      "Sub\x01ject: s\r\n", "To:\r\n",           "C\r\n",          "\n",
  };
  for (const char* line : lines) {
    for (const char* before : {"", "To: t\r\n", "X-Other: o\r\n"}) {
      std::string box(kSep);
      box += before;
      box += line;
      box += " folded\r\n\tagain\r\nX-Last: l\r\n\r\n";
      // Room after the header for the words that the names are read in.
      box += std::string(100, 'b') + "\r\n";
      box += kSep;
      for (const bool summary : {false, true}) {
        for (const std::size_t block : {16, 4096}) {
          EXPECT_EQ(Render(box, {4, 1}, summary, block), reference::Message(box, 4, summary, stamp))
              << "block " << block << ": " << before << line;
        }
      }
    }
  }
}

TEST(MessageWriterTest, KeepsTheDigestFieldsInTheirOrder) {
  const std::string box =
      kSep +
      "Subject: one\r\n two\r\n"
      "To: a\r\nReceived: x\r\n\tcontinued\r\nTo: b\r\n"
      "Date: Mon, 1 Jan 2024\r\nFrom: me\r\n\xA0not a continuation\r\n"
      "Keywords: k\r\nSummary: short\r\nCc: c\r\nMessage-ID: <m>\r\nX-Other: o\r\n\r\n"
      "body\r\n"s +
      kSep;
  const std::string fields =
      "Date: Mon, 1 Jan 2024\r\nFrom: me\r\nTo: b\r\nCc: c\r\nSubject: one\r\n two\r\n"
      "Message-ID: <m>\r\nKeywords: k\r\n";
  EXPECT_EQ(Render(box, {4, 1}), fields + "\r\nbody\r\n" + kEnd);
  EXPECT_EQ(Render(box, {4, 1}, true), fields + "Summary: short\r\n\r\nbody\r\n" + kEnd);
}

TEST(MessageWriterTest, DefaultsForMissingFields) {
  EXPECT_EQ(Render(kSep + "X: y\r\n\r\nb\r\n"s + kSep, {4, 1}),
            kDefaults + "Subject: <none>\r\n\r\nb\r\n" + kEnd);
  // Nothing to read: before the file, or past its end.
  EXPECT_EQ(Render("abc", {-8, 100}), kDefaults + "Subject: <none>\r\n\r\n" + kEnd);
  EXPECT_EQ(Render("abc", {4000, 100}), kDefaults + "Subject: <none>\r\n\r\n" + kEnd);
}

TEST(MessageWriterTest, CopiesTheBodyUnderItsRules) {
  struct Case {
    std::string after_header;
    std::string want_body;
    const char* why;
  } cases[] = {
      {"a\r\n\r\nb\r\n"s + kSep, "a\r\n\r\nb\r\n", "an inner blank line stays"},
      {"text\r\n\r\n\r\n"s + kSep + "Subject: next\r\n", "text\r\n", "trailing blank lines go"},
      {"a\r\n\r\ntail"s + kSep,
       "a\r\n\r\ntail\r\n",
       "a last line cut by the separator gets CR LF, blank lines before it stay"},
      {"a\r\n\r\n\r\n"s + kSep + "tail",
       "a\r\n",
       "blank lines before a separator that starts a line go"},
      {"\r\n\r\ntail"s + kSep, "tail\r\n", "leading blank lines go before a cut line too"},
      {"\r\n\r\nfirst\r\n"s + kSep, "first\r\n", "leading blank lines go"},
      {kSep + "next\r\n"s, "", "an empty body"},
      {"\r\n\r\n"s + kSep, "", "a body of blank lines only"},
      {"\r\n", "", "one blank line at the end of the file"},
      {"no line end", "no line end", "the end of the file cuts the last line as it is"},
      {"------------------------------\r\n",
       " -----------------------------\r\n",
       "a line of 30 hyphens is escaped"},
      {"x\r\n------------------------------"s + kSep,
       "x\r\n -----------------------------\r\n",
       "also when the separator cuts it"},
      {"------------------------------\n",
       " -----------------------------\n",
       "and when it ends in a lone LF"},
      {"------------------------------\r\r\n",
       "------------------------------\r\r\n",
       "but not when a CR follows it alone"},
      {"-----------------------------\r\n",
       "-----------------------------\r\n",
       "29 hyphens are text"},
      {"-------------------------------\r\n", "-------------------------------\r\n", "so are 31"},
      {"zero\0byte\r\nafter\0"s + kSep + "next\r\n",
       "zero\0byte\r\nafter\0\r\n"s,
       "zero bytes are data"},
      {"a\r\n" + std::string(300, '\r') + "\r\n",
       "a\r\n" + std::string(300, '\r') + "\r\n",
       "a run of CRs is not a blank line"},
      {"a\r\n\n\n\r\n"s + kSep, "a\r\n\n\n", "a lone LF is not blank"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Body(c.after_header), WantBody(c.want_body)) << c.why << ": " << c.after_header;
  }
}

TEST(MessageWriterTest, EscapesALineOfThirtyHyphensWhereverItFalls) {
  test_support::PinZoneToUtc();
  const std::string stamp = StampsAt(kPinned).long_stamp;
  const std::string hyphens(30, '-');
  // Each case is shifted through every place within 64 bytes, so that the
  // line's hyphens meet the body's start and every position in between.
  const std::string cases[] = {
      hyphens + "\r\n",                       // escaped
      hyphens + "\r\n" + hyphens + "\r\n",    // two in a row, both escaped
      "-" + hyphens + "\r\n",                 // 31: not escaped
      hyphens.substr(1) + "\r\n",             // 29: not escaped
      hyphens + "\n" + hyphens + "\r\r\n",    // a lone LF escapes, CR CR LF does not
      "x\n" + hyphens + "\n",                 // after and before a lone LF
      "-\r\n" + hyphens + "\r\n-" + hyphens,  // hyphens on both sides, the last line cut
  };
  // Bodies long and short, the cases in the middle of the long ones: the
  // probes that look for the rule work in groups only on long runs of lines.
  std::string long_lead;
  while (long_lead.size() < 8 * kRuleGroup * kMessageRule.size()) long_lead += "a -- b\r\n";
  for (const std::string& lines : cases) {
    for (std::size_t shift = 0; shift < 64; ++shift) {
      for (const std::string& lead : {std::string(), long_lead}) {
        std::string box(kSep);
        box += "Subject: s\r\n\r\n";
        box += lead;
        box.append(shift, 'x');
        box += "\r\n";
        box += lines;
        box += lead;
        box += kSep;
        for (std::size_t block : {7, 4096}) {
          EXPECT_EQ(Render(box, {4, 1}, false, block), reference::Message(box, 4, false, stamp))
              << "shift " << shift << ", lead " << lead.size() << ", block " << block << ": "
              << lines;
        }
      }
    }
  }
}

TEST(MessageWriterTest, HoldsAnyNumberOfBlankLines) {
  std::string blanks;
  for (int i = 0; i < 1000; ++i) blanks += "\r\n";
  EXPECT_EQ(Body("a\r\n" + blanks + "b\r\n" + blanks + kSep), WantBody("a\r\n" + blanks + "b\r\n"));
}

TEST(MessageWriterTest, TheHeaderEndsAtTheClosingSeparator) {
  // No blank line after the header: the next message is not taken in.
  EXPECT_EQ(Render(kSep + "Subject: a\r\n"s + kSep + "Subject: b\r\n\r\nbody b\r\n" + kSep, {4, 1}),
            kDefaults + "Subject: a\r\n\r\n" + kEnd);
  // A separator inside a header line cuts it; the part before it still counts.
  EXPECT_EQ(Render(kSep + "From: x\r\nSubject: a"s + kSep + "Date: d\r\n\r\nb\r\n", {4, 1}),
            "Date: Sun, 05 Dec 1993 14:03:07 "s + std::string(test_support::kUtcZone) +
                "\r\nFrom: x\r\nSubject: a\r\n\r\n" + kEnd);
  EXPECT_EQ(Render(kSep + "Subject: a\r\n folded"s + kSep + "\r\nb\r\n", {4, 1}),
            kDefaults + "Subject: a\r\n folded\r\n\r\n" + kEnd);
  // A lone LF after a kept field is a continuation line.
  EXPECT_EQ(Render(kSep + "Subject: a\r\n\n\r\nb\r\n"s + kSep, {4, 1}),
            kDefaults + "Subject: a\r\n\n\r\nb\r\n" + kEnd);
}

// The writer takes the body in bulk out of the line reader's buffer, so the
// bytes that decide a rule are put at every offset around a block edge, for
// small blocks: after the header (or in it) comes a filler line whose length
// moves the piece across the edge.
TEST(MessageWriterTest, AgreesWithTheLineByLineRulesAroundEveryBlockEdge) {
  test_support::PinZoneToUtc();
  const std::string stamp = StampsAt(kPinned).long_stamp;
  const std::string hyphens(30, '-');
  struct Piece {
    bool in_header;
    std::string bytes;
    const char* why;
  };
  const Piece pieces[] = {
      {false, kSep, "the separator ends the body"},
      {false, "\r\n", "a blank line, held until text follows"},
      {false, "\r\n\r\n\r\n", "blank lines held across the edge"},
      {false, "\r\n\r\n" + kSep, "blank lines before the separator are dropped"},
      {false, "\r\n\r\ncut" + kSep, "blank lines before a cut last line are kept"},
      {false, hyphens + "\r\n", "a line of 30 hyphens is escaped"},
      {false, hyphens + kSep, "so is one cut by the separator"},
      {false, hyphens + "\n", "and one that ends in a lone LF"},
      {false, std::string(29, '-') + "\r\n", "29 hyphens are text"},
      {false, "\x01\x01\x01x\r\n", "three marker bytes are data"},
      {false, "\r" + kSep, "a CR before the separator"},
      {false, "text" + kSep, "a last line without its end"},
      {true, "\r\n", "the blank line that ends the header"},
      {true, "Subject: a" + kSep, "a header field cut by the separator"},
      {true, "Subject: a\r\n folded\r\n", "a folded field"},
      {true, kSep, "a separator ends a header without a blank line"},
  };
  const std::string tail = "after\r\n\r\n" + hyphens + "\r\n" + kSep + "next\r\n";
  for (const std::size_t block : {1, 2, 3, 4, 5, 7, 8, 13, 16, 64}) {
    for (const Piece& piece : pieces) {
      const std::string head =
          piece.in_header ? kSep + "From: f\r\nX-Filler: " : kSep + "Subject: s\r\n\r\nfiller ";
      for (std::size_t filler = 0; filler <= block + piece.bytes.size() + 8; ++filler) {
        std::string box = head;
        box.append(filler, 'x').append("\r\n").append(piece.bytes).append(tail);
        EXPECT_EQ(Render(box, {4, 1}, false, block), reference::Message(box, 4, false, stamp))
            << piece.why << ", block " << block << ", piece at " << head.size() + filler + 2;
        if (HasFailure()) return;
      }
    }
  }
}

// Every seed of the fast searches at every place, in the header and in the
// body of a message, as the line-by-line rules write it: the writer's own use
// of the searches (where a rule line is escaped, where a field or the body
// ends), not only the searches themselves.
TEST(MessageWriterTest, EverySeedAtEveryPlaceAsTheLineByLineRulesWriteIt) {
  const std::string stamp = StampsAt(kPinned).long_stamp;
  // Every place near a block's start, then a sample; under wine, where
  // each file costs far more, a sparser one.
  const std::size_t every = mailbox::platform::RunsUnderWine() ? 29 : 7;
  for (const test_support::Seed& seed : test_support::Seeds()) {
    test_support::ForEachPlacement(
        seed, /*lines=*/true, [&](std::string_view text, std::size_t at) {
          if (at % every != 0 && at > 80) return;
          std::string in_body(kSep);
          in_body += "Subject: s\r\n\r\n";
          in_body += text;
          in_body += kSep;
          std::string in_header(kSep);
          in_header += text;
          in_header += "\r\nTo: t\r\n\r\nbody\r\n";
          in_header += kSep;
          for (const std::string* box : {&in_body, &in_header}) {
            ASSERT_EQ(Render(*box, {4, 1}, false, 64), reference::Message(*box, 4, false, stamp))
                << seed.why << " at " << at
                << (box == &in_body ? " in the body" : " in the header");
          }
        });
  }
}

// The pieces that random mailboxes are made of: what the rules tell apart.
std::vector<std::string> RandomPieces() {
  return {
      "\r\n",
      "\r\n",
      "\r\n",
      "\n",
      "\r",
      "text",
      " folded\r\n",
      "\tx\r\n",
      kSep,
      "\x01",
      "\x01\x01",
      "------------------------------\r\n",
      "------------------------------",
      "-----",
      "-",
      "Subject: s\r\n",
      "FROM: f\r\n",
      "Date: d",
      "Summary: y\r\n",
      "X-Other: o\r\n",
      std::string("\0", 1),
      "\xA0",
      "body line\r\n",
      std::string(40, 'L'),
  };
}

// check(box, next) for 3000 mailboxes of up to 40 random pieces after a
// separator, a message at offset 4; next() gives the round's other random
// choices. Stops at the first failure.
template <typename Check>
void OnRandomMailboxes(std::uint32_t seed, const std::vector<std::string>& pieces, Check&& check) {
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 3000; ++round) {
    std::string box = kSep;
    const int count = static_cast<int>(next() % 40);
    for (int k = 0; k < count; ++k) box += pieces[next() % pieces.size()];
    SCOPED_TRACE("round " + std::to_string(round));
    check(box, next);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(MessageWriterTest, AgreesWithTheLineByLineRulesOnRandomMailboxes) {
  test_support::PinZoneToUtc();
  const std::string stamp = StampsAt(kPinned).long_stamp;
  OnRandomMailboxes(12345, RandomPieces(), [&](const std::string& box, auto& next) {
    const bool summary = next() % 2 == 0;
    const std::size_t block = std::size_t{1} << (next() % 13);
    EXPECT_EQ(Render(box, {4, 1}, summary, block), reference::Message(box, 4, summary, stamp))
        << "block " << block;
  });
}

// --- The MIME digest's rules

// The part that the MIME rules give the record of `box`, without the
// delimiter and head of the part; with -c as `charset` names it.
std::string RenderMime(const std::string& box, mailbox::IndexRecord record,
                       bool keep_summary = false, std::size_t block = 16,
                       const char* charset = nullptr) {
  test_support::PinZoneToUtc();
  TempFile mailbox_file(box);
  TempFile out_file;
  mailbox::LineReader reader(mailbox_file.fd(), block);
  mailbox::Output out(out_file.fd());
  const Charset* set = charset == nullptr ? nullptr : FindCharset(charset);
  const TextCharset text_charset(set);
  TextWriter text(out, text_charset);
  MessageWriter writer(
      reader,
      text,
      StampsAt(kPinned).long_stamp,
      MessageRules{.keep_summary = keep_summary, .mime = true, .utf8 = set != nullptr});
  writer.Write(record);
  out.Flush();
  return out_file.Contents();
}

// The pieces one after another, for mailboxes made in loops.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (const std::string_view piece : pieces) joined += piece;
  return joined;
}

const std::string kBoardMime =
    "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n";

TEST(MimeMessageTest, KeepsTheFourteenFieldsInTheirOrder) {
  const std::string header =
      "Content-Transfer-Encoding: quoted-printable\r\nReferences: <a>\r\n <b>\r\n"
      "Content-Type: text/plain;\r\n charset=iso-8859-1\r\nIn-Reply-To: <b>\r\n"
      "Mime-Version: 1.0\r\nReply-To: r\r\nSummary: y\r\nX-Other: o\r\nKeywords: k\r\n"
      "Message-ID: <m>\r\nSubject: s\r\nCc: c\r\nTo: t\r\nFrom: f\r\nDate: d\r\n";
  const std::string box = kSep + header + "\r\nbody\r\n" + kSep;
  const std::string fields =
      "Date: d\r\nFrom: f\r\nTo: t\r\nCc: c\r\nSubject: s\r\nMessage-ID: <m>\r\nKeywords: k\r\n";
  const std::string mime =
      "Reply-To: r\r\nIn-Reply-To: <b>\r\nReferences: <a>\r\n <b>\r\nMime-Version: 1.0\r\n"
      "Content-Type: text/plain;\r\n charset=iso-8859-1\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n";
  EXPECT_EQ(RenderMime(box, {4, 1}), fields + mime + "\r\nbody\r\n");
  EXPECT_EQ(RenderMime(box, {4, 1}, true), fields + "Summary: y\r\n" + mime + "\r\nbody\r\n");
  // A message's own MIME goes as it is with -c: no lines of the board's.
  EXPECT_EQ(RenderMime(box, {4, 1}, false, 16, "cp437"), fields + mime + "\r\nbody\r\n");
}

TEST(MimeMessageTest, TheMessagesOwnTypeDecidesWhatItsOtherMimeFieldsDo) {
  struct Case {
    std::string header;
    const char* charset;
    std::string want;
    const char* why;
  } cases[] = {
      {"MIME-Version: 1.0\r\nContent-Transfer-Encoding: 8bit\r\n",
       nullptr,
       "",
       "without a type, the version and the encoding are dropped"},
      {"MIME-Version: 1.0\r\nContent-Transfer-Encoding: 8bit\r\n",
       "latin1",
       kBoardMime,
       "and with -c the board's lines come instead"},
      {"Content-Type: text/plain\r\n",
       nullptr,
       "Content-Type: text/plain\r\n",
       "a type without a version gets none"},
      {"Content-Type:\r\nMIME-Version: 1.0\r\n",
       "cp437",
       "MIME-Version: 1.0\r\nContent-Type:\r\n",
       "a type without a value still counts"},
      {"Content-Type: a\r\nCONTENT-TYPE: b\r\n",
       nullptr,
       "CONTENT-TYPE: b\r\n",
       "the last one counts"},
      {"X-Content-Type: a\r\n", "utf-8", kBoardMime, "a name that does not start the line"},
      {"", "utf-8", kBoardMime, "utf-8 board text is declared too"},
  };
  for (const Case& c : cases) {
    const std::string box = Joined({kSep, "Subject: s\r\n", c.header, "\r\nb\r\n", kSep});
    EXPECT_EQ(RenderMime(box, {4, 1}, false, 16, c.charset),
              kDefaults + "Subject: s\r\n" + c.want + "\r\nb\r\n")
        << c.why;
  }
  // A record that reads nothing is board text with the three defaults.
  EXPECT_EQ(RenderMime("abc", {4000, 10}, false, 16, "cp437"),
            kDefaults + "Subject: <none>\r\n" + kBoardMime + "\r\n");
}

TEST(MimeMessageTest, ConvertsOnlyBoardText) {
  const std::string board = kSep + "Subject: \xB0\r\n\r\n\xB1\r\n" + kSep;
  EXPECT_EQ(RenderMime(board, {4, 1}, false, 16, "cp437"),
            kDefaults + "Subject: \xE2\x96\x91\r\n" + kBoardMime + "\r\n\xE2\x96\x92\r\n");
  const std::string own =
      kSep + "Subject: \xB0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n\xB1\r\n" + kSep;
  EXPECT_EQ(
      RenderMime(own, {4, 1}, false, 16, "cp437"),
      kDefaults + "Subject: \xB0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n\xB1\r\n");
}

TEST(MimeMessageTest, CopiesTheBodyAsItWasRead) {
  struct Case {
    std::string after_header;
    std::string want_body;
    const char* why;
  } cases[] = {
      {"\r\n\r\nfirst\r\n\r\n\r\n"s + kSep,
       "\r\n\r\nfirst\r\n\r\n\r\n",
       "no blank line is dropped, before or after"},
      {"------------------------------\r\n"s + kSep,
       "------------------------------\r\n",
       "no rule is escaped"},
      {"a\r\ntail"s + kSep + "next", "a\r\ntail\r\n", "a line cut by the separator gets CR LF"},
      {"a\r\ntail\r"s + kSep, "a\r\ntail\r\r\n", "also after a CR"},
      {"a\r\n"s + kSep + "next", "a\r\n", "a separator at a line start ends it"},
      {kSep + "next"s, "", "an empty body"},
      {"no line end", "no line end", "the end of the file leaves the last line as it is"},
      {"--=_Corvane_digest_mixed\r\nx\r--=_Corvane_digest_messages--\r\n"s + kSep,
       " -=_Corvane_digest_mixed\r\nx\r -=_Corvane_digest_messages--\r\n",
       "the boundaries masked at a line start and after a lone CR"},
      {"mid --=_Corvane_digest_ and --=_CORVANE_DIGEST_\r\n"s + kSep,
       "mid  -=_Corvane_digest_ and --=_CORVANE_DIGEST_\r\n",
       "mid-line, exact bytes only"},
      {"cut --=_Corvane_digest"s + kSep,
       "cut --=_Corvane_digest\r\n",
       "a prefix that the separator cuts is none"},
  };
  for (const Case& c : cases) {
    const std::string box = kSep + "Subject: s\r\n\r\n" + c.after_header;
    for (const std::size_t block : {1, 16, 4096}) {
      EXPECT_EQ(RenderMime(box, {4, 1}, false, block),
                kDefaults + "Subject: s\r\n\r\n" + c.want_body)
          << c.why << ", block " << block;
    }
  }
}

TEST(MimeMessageTest, MasksTheBoundariesInTheFields) {
  const std::string box = kSep +
                          "Subject: --=_Corvane_digest_mixed\r\n x\r--=_Corvane_digest_\r\n"
                          "Content-Type: multipart/mixed; boundary=\"--=_Corvane_digest_m\"\r\n"
                          "\r\nb\r\n"s +
                          kSep;
  EXPECT_EQ(RenderMime(box, {4, 1}),
            kDefaults +
                "Subject:  -=_Corvane_digest_mixed\r\n x\r -=_Corvane_digest_\r\n"
                "Content-Type: multipart/mixed; boundary=\" -=_Corvane_digest_m\"\r\n\r\nb\r\n");
}

// The prefix at every place around the edges of the reader's pieces: in a
// line longer than the buffer, in a field copied from the file after the
// buffer moved on, and among lines; against the line-by-line rules.
TEST(MimeMessageTest, AgreesWithTheLineByLineRulesAroundEveryBlockEdge) {
  test_support::PinZoneToUtc();
  const std::string stamp = StampsAt(kPinned).long_stamp;
  const std::string prefix = "--=_Corvane_digest_";
  for (const std::size_t block : {1, 7, 16, 64, 100}) {
    for (std::size_t filler = 0; filler <= 160; ++filler) {
      const std::string line = std::string(filler, 'x') + prefix + std::string(90, 'y');
      const std::string boxes[] = {
          Joined({kSep, "Subject: s\r\n\r\n", line, "\r\n", line, kSep}),
          Joined(
              {kSep, "Subject: ", line, "\r\nX-Long: ", std::string(300, 'z'), "\r\n\r\nb", kSep}),
          Joined({kSep, "References: ", line, "\r\n ", line, "\r\n\r\n", kSep}),
      };
      for (const std::string& box : boxes) {
        EXPECT_EQ(RenderMime(box, {4, 1}, false, block),
                  reference::MimeMessage(box, 4, false, stamp))
            << "block " << block << ", filler " << filler;
        if (HasFailure()) return;
      }
    }
  }
}

TEST(MimeMessageTest, AgreesWithTheLineByLineRulesOnRandomMailboxes) {
  test_support::PinZoneToUtc();
  const std::string stamp = StampsAt(kPinned).long_stamp;
  std::vector<std::string> pieces = RandomPieces();
  pieces.insert(pieces.end(),
                {"--",
                 "--=_Corvane_digest_",
                 "=_Corvane_digest_",
                 "Content-Type: text/plain\r\n",
                 "content-transfer-encoding: 8bit\r\n",
                 "MIME-Version: 1.0\r\n",
                 "Reply-To: r\r\n",
                 "References: <x>",
                 "\xB0"});
  const Charset* const cp437 = FindCharset("cp437");
  OnRandomMailboxes(4321, pieces, [&](const std::string& box, auto& next) {
    const bool summary = next() % 2 == 0;
    const bool converted = next() % 2 == 0;
    const std::size_t block = std::size_t{1} << (next() % 13);
    EXPECT_EQ(RenderMime(box, {4, 1}, summary, block, converted ? "cp437" : nullptr),
              reference::MimeMessage(
                  box, 4, summary, stamp, converted, converted ? cp437->to_utf8 : nullptr))
        << "block " << block;
  });
}

// `listed`: how many records the topics listed, when not all of them.
IndexMatch Match(const std::string& box, const std::vector<test_support::Extent>& records,
                 std::size_t block, std::int64_t listed = -1) {
  test_support::Pass pass(box, records, block);
  if (listed < 0) listed = static_cast<std::int64_t>(records.size());
  TextWriter out(pass.out);
  return WriteMessages(
      pass.index, pass.reader, out, StampsAt(kPinned).long_stamp, MessageRules{}, listed);
}

// The writer tells whether a record matches mostly from its own reading of
// the message (the separator it read through before the offset, the one
// that closed the message) and looks at the file only where that cannot
// tell; it must come to what the rule comes to (mailbox/record_match.h,
// whose cases its test holds).
TEST(WriteMessagesTest, CountsTheRecordsThatDoNotMatchTheMailboxFile) {
  // Separators at 0, 9, 20, 29 and 33 (the last one followed by "tail");
  // the messages lie at 4 (5 bytes), 13 (7 bytes), 24 (5 bytes) and 33
  // (none).
  const std::string box =
      kSep + "To: a" + kSep + "To: b\r\n" + kSep + "To: c" + kSep + kSep + "tail";
  TempFile file(box);
  mailbox::LineReader rule_reader(file.fd());
  const auto matches = [&](const test_support::Extent& record) {
    return mailbox::RecordMatches(rule_reader, {record.offset, record.length});
  };
  // Every record in and about the file, and some far past it; each one
  // written alone.
  constexpr std::int32_t kLargest = 2147483647;
  std::vector<test_support::Extent> alone = {{24, kLargest}, {1000, 10}, {kLargest, kLargest}};
  const auto size = static_cast<std::int32_t>(box.size());
  for (std::int32_t offset = -4; offset <= size + 4; ++offset) {
    for (std::int32_t length = -4; length <= size + 4; ++length) alone.push_back({offset, length});
  }
  const std::string stamp = StampsAt(kPinned).long_stamp;
  for (const std::size_t block : {1, 5, 16, 4096}) {
    test_support::Pass pass(box, {}, block);
    TextWriter out(pass.out);
    for (const test_support::Extent& record : alone) {
      MessageWriter writer(pass.reader, out, stamp, MessageRules{});
      ASSERT_EQ(writer.Write({record.offset, record.length}), matches(record))
          << "record (" << record.offset << ", " << record.length << "), block " << block;
    }
  }
  // Runs of records, each seen after the one before it, as in a real index.
  std::uint32_t seed = 99;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 300; ++round) {
    std::vector<test_support::Extent> records;
    std::int64_t want = 0;
    std::int64_t covered_to = -1;
    for (int r = static_cast<int>(next() % 6); r > 0; --r) {
      const auto near = [&] { return static_cast<std::int32_t>(next() % 40) - 3; };
      const test_support::Extent record{near(), near()};
      records.push_back(record);
      if (!matches(record)) {
        ++want;
      } else {
        covered_to = std::max(covered_to, std::int64_t{record.offset} + record.length + 4);
      }
    }
    const std::size_t block = std::size_t{1} << (next() % 8);
    const IndexMatch got = Match(box, records, block);
    EXPECT_EQ(got.records, static_cast<std::int64_t>(records.size())) << "round " << round;
    EXPECT_EQ(got.mismatched, want) << "round " << round << ", block " << block;
    EXPECT_EQ(got.covered_to, covered_to) << "round " << round << ", block " << block;
  }
}

TEST(WriteMessagesTest, WithMimeEachMessageIsAPartOfTheDigestPart) {
  const std::string box = kSep + "Subject: a\r\n\r\nA\r\n" + kSep + "Subject: b\r\n\r\nB" + kSep;
  const std::string head =
      "\r\n--=_Corvane_digest_mixed\r\n"
      "Content-Type: multipart/digest; boundary=\"=_Corvane_digest_messages\"\r\n"
      "Content-Description: Messages\r\n\r\n";
  const std::string part = "--=_Corvane_digest_messages\r\nContent-Type: message/rfc822\r\n\r\n";
  const std::string end = "\r\n--=_Corvane_digest_messages--\r\n";
  const auto written = [&](const std::vector<test_support::Extent>& records, std::int64_t listed) {
    test_support::Pass pass(box, records, 4096);
    TextWriter text(pass.out);
    WriteMessages(pass.index,
                  pass.reader,
                  text,
                  StampsAt(kPinned).long_stamp,
                  MessageRules{.mime = true},
                  listed);
    return pass.Written();
  };
  EXPECT_EQ(written({{4, 17}, {25, 16}}, 2),
            head + part + kDefaults + "Subject: a\r\n\r\nA\r\n" + "\r\n" + part + kDefaults +
                "Subject: b\r\n\r\nB\r\n" + end);
  EXPECT_EQ(written({{9000, 1}}, 1), head + part + kDefaults + "Subject: <none>\r\n\r\n" + end)
      << "a record that reads nothing is a part still";
  EXPECT_EQ(written({}, 0), "") << "no messages: no digest part";
  EXPECT_EQ(written({}, 2), "") << "nor when the index shrank to none";
}

TEST(WriteMessagesTest, TakesNoMoreRecordsThanTheTopicsListedAndCountsTheLostAsMismatched) {
  const std::string box = kSep + "To: a" + kSep + "To: b\r\n" + kSep;
  const std::vector<test_support::Extent> index = {{4, 5}, {13, 7}};
  struct Case {
    std::int64_t listed;
    std::int64_t mismatched;
    std::int64_t covered_to;
    const char* why;
  } cases[] = {
      {2, 0, 24, "the index as the topics saw it"},
      {1, 0, 13, "a record appended since is not taken"},
      {4, 2, 24, "two records the topics listed are gone"},
      {0, 0, -1, "an index that was empty"},
  };
  for (const Case& c : cases) {
    const IndexMatch got = Match(box, index, 4096, c.listed);
    EXPECT_EQ(got.records, c.listed) << c.why;
    EXPECT_EQ(got.mismatched, c.mismatched) << c.why;
    EXPECT_EQ(got.covered_to, c.covered_to) << c.why;
  }
}

}  // namespace
}  // namespace digest
