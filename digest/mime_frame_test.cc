// SPDX-License-Identifier: MIT
#include "digest/mime_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace digest {
namespace {

// The table below expects these values in two spellings: "Vol. 126, No. 7" in the Subject: line
// and "V126 Issue #7" in the trailer's end line.
const IssueName kIssue{.title = "SYSOP", .volume = 126, .number = 7};
constexpr std::string_view kStamp = "Tue, 22 Dec 2026 02:45:43 +0000";

TEST(MimeFrameTest, TheHeadDeclaresTheMultipartAndOnStandardOutputTheTransportsLines) {
  // Holds no empty line at its end, so that the expectations below can put the transfer encoding
  // between the Content-Type: line and the empty line that closes the header.
  const std::string mime =
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"=_Corvane_digest_mixed\"\r\n";
  const std::string transport =
      "Subject: SYSOP Digest Vol. 126, No. 7\r\n"
      "Date: Tue, 22 Dec 2026 02:45:43 +0000\r\n";
  const std::string eight_bit = "Content-Transfer-Encoding: 8bit\r\n";
  // The stamp is passed here too, but MimeHead uses it only with `transport`, so no Date: line may
  // show.
  EXPECT_EQ(MimeHead(kIssue, kStamp, /*transport=*/false, /*utf8=*/false), mime + "\r\n");
  EXPECT_EQ(MimeHead(kIssue, kStamp, true, false), transport + mime + "\r\n");
  // With `utf8` the multipart type gains a transfer encoding but no charset: only the text parts
  // name one.
  EXPECT_EQ(MimeHead(kIssue, kStamp, false, true), mime + eight_bit + "\r\n");
  EXPECT_EQ(MimeHead(kIssue, kStamp, true, true), transport + mime + eight_bit + "\r\n");
}

TEST(MimeFrameTest, TextPartsAreOfPlainTextAndWithACharacterSetOfUtf8) {
  // Each row calls its function while the table is built, and `why` is printed if the texts
  // differ. The topics rows alone start at the hyphens: MimeHead has just written the empty line
  // before them, and one more CR LF would be a preamble.
  struct Case {
    std::string got;
    std::string want;
    const char* why;
  } cases[] = {
      {TopicsPartHead(false),
       "--=_Corvane_digest_mixed\r\nContent-Type: text/plain\r\n"
       "Content-Description: Today's Topics\r\n\r\n",
       "the topics part opens the body: no CR LF before its delimiter"},
      {TopicsPartHead(true),
       "--=_Corvane_digest_mixed\r\nContent-Type: text/plain; charset=UTF-8\r\n"
       "Content-Transfer-Encoding: 8bit\r\nContent-Description: Today's Topics\r\n\r\n",
       "with -c"},
      {AdministriviaPartHead(false),
       "\r\n--=_Corvane_digest_mixed\r\nContent-Type: text/plain\r\n"
       "Content-Description: Administrivia\r\n\r\n",
       "the administrivia part"},
      {AdministriviaPartHead(true),
       "\r\n--=_Corvane_digest_mixed\r\nContent-Type: text/plain; charset=UTF-8\r\n"
       "Content-Transfer-Encoding: 8bit\r\nContent-Description: Administrivia\r\n\r\n",
       "the administrivia part with -c"},
      {TrailerPart(kIssue, false),
       "\r\n--=_Corvane_digest_mixed\r\nContent-Type: text/plain\r\n"
       "Content-Description: End of digest\r\n\r\n"
       "End of SYSOP Digest V126 Issue #7\r\n*********************************\r\n"
       "\r\n--=_Corvane_digest_mixed--\r\n",
       "the trailer, without its last empty line, and the close"},
      {TrailerPart(kIssue, true),
       "\r\n--=_Corvane_digest_mixed\r\nContent-Type: text/plain; charset=UTF-8\r\n"
       "Content-Transfer-Encoding: 8bit\r\nContent-Description: End of digest\r\n\r\n"
       "End of SYSOP Digest V126 Issue #7\r\n*********************************\r\n"
       "\r\n--=_Corvane_digest_mixed--\r\n",
       "the trailer with -c"},
  };
  // EXPECT_EQ goes on after a mismatch, so one run shows every row that differs.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.why;
}

TEST(MimeFrameTest, MessagesArePartsOfADigestPart) {
  // The CR LF in front ends the administrivia text, and the boundary named here must be the one
  // that the message delimiters below use.
  EXPECT_EQ(MessagesPartHead(false),
            "\r\n--=_Corvane_digest_mixed\r\n"
            "Content-Type: multipart/digest; boundary=\"=_Corvane_digest_messages\"\r\n"
            "Content-Description: Messages\r\n\r\n");
  EXPECT_EQ(MessagesPartHead(true),
            "\r\n--=_Corvane_digest_mixed\r\n"
            "Content-Type: multipart/digest; boundary=\"=_Corvane_digest_messages\"\r\n"
            "Content-Transfer-Encoding: 8bit\r\nContent-Description: Messages\r\n\r\n");
  // The first delimiter follows the empty line of MessagesPartHead directly, so MessagePartHead
  // drops the two characters CR LF from the same constant that later messages get whole.
  EXPECT_EQ(MessagePartHead(/*first=*/true, false),
            "--=_Corvane_digest_messages\r\nContent-Type: message/rfc822\r\n\r\n");
  EXPECT_EQ(MessagePartHead(false, false),
            "\r\n--=_Corvane_digest_messages\r\nContent-Type: message/rfc822\r\n\r\n");
  // The 8bit head is a constant of its own, whose static_assert compares only its beginning with
  // the plain one. The added line and the closing empty line are checked here.
  EXPECT_EQ(MessagePartHead(false, true),
            "\r\n--=_Corvane_digest_messages\r\nContent-Type: message/rfc822\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n");
  // The two hyphens after the boundary close the inner multipart only; the outer one goes on until
  // TrailerPart writes its own close.
  EXPECT_EQ(kMessagesPartEnd, "\r\n--=_Corvane_digest_messages--\r\n");
}

}  // namespace
}  // namespace digest
