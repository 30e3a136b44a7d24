// SPDX-License-Identifier: MIT
#include "digest/frame.h"

#include <gtest/gtest.h>

#include <string>

namespace digest {
namespace {

// Pins the exact text of the digest's frame, from masthead and transport headers to trailer, by
// comparing whole strings, so that a changed blank or line end fails. The masthead is run over a
// table of cases for its spacing; the other parts are checked with single calls.
TEST(MastheadTest, SpreadsNameDateAndIssueOver78Columns) {
  struct Case {
    const char* title;
    const char* date;
    int volume;
    int issue;
    std::string want;
    const char* why;
  } cases[] = {
      {"DEFAULT",
       "Sun, 05 Dec 1993",
       93,
       1,
       "DEFAULT Digest" + std::string(13, ' ') + "Sun, 05 Dec 1993" + std::string(13, ' ') +
           "Volume 93 : Issue    1\r\n",
       "the default title: 52 columns, 13 blanks on each side"},
      {"ABCDEFGHIJKLMNOPQRST",
       "Sun, 05 Dec 1993",
       -32768,
       -32768,
       "ABCDEFGHIJKLMNOPQRST Digest   Sun, 05 Dec 1993   Volume -32768 : Issue -32768\r\n",
       "the longest parts: 71 columns, 3 blanks on each side"},
      {"DEFAULTS",
       "Sun, 05 Dec 1993",
       93,
       1,
       "DEFAULTS Digest" + std::string(12, ' ') + "Sun, 05 Dec 1993" + std::string(12, ' ') +
           "Volume 93 : Issue    1\r\n",
       "53 columns: the odd blank is dropped, so the line is 77 wide"},
  };
  for (const Case& c : cases) {
    // The table holds plain ints, and a braced initializer refuses to narrow them to 16 bits
    // without these casts.
    const IssueName issue{.title = c.title,
                          .volume = static_cast<std::int16_t>(c.volume),
                          .number = static_cast<std::int16_t>(c.issue)};
    // The longest parts also fall short of 78: 71 columns leave 7, each side gets 3, and the line
    // is 77 wide.
    EXPECT_EQ(Masthead(issue, c.date), c.want) << c.why;
  }
}

TEST(FrameTest, TransportHeadersAndTrailer) {
  // Without the third argument no MIME lines appear, and the empty line comes right after the
  // date.
  EXPECT_EQ(
      TransportHeaders({.title = "DEFAULT", .volume = 93, .number = 1},
                       "Sun, 05 Dec 1993 14:03:07 -0500"),
      "Subject: DEFAULT Digest Vol. 93, No. 1\r\nDate: Sun, 05 Dec 1993 14:03:07 -0500\r\n\r\n");
  // With it, the MIME lines stand between the date and the closing empty line, still inside the
  // headers.
  EXPECT_EQ(TransportHeaders({.title = "DEFAULT", .volume = 93, .number = 1},
                             "Sun, 05 Dec 1993 14:03:07 -0500",
                             /*utf8=*/true),
            "Subject: DEFAULT Digest Vol. 93, No. 1\r\nDate: Sun, 05 Dec 1993 14:03:07 -0500\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n");
  EXPECT_EQ(MastheadBlock("M\r\n"), "M\r\n\r\nToday's Topics:\r\n");
  // The 34 stars are 7 for "End of ", 14 for "DEFAULT Digest" and 13 for " V93 Issue #1".
  EXPECT_EQ(Trailer({.title = "DEFAULT", .volume = 93, .number = 1}),
            "End of DEFAULT Digest V93 Issue #1\r\n" + std::string(34, '*') + "\r\n\r\n");
  // A minus sign widens the row of stars like any other character: 7 + 8 + 14 = 29. The issue
  // number is not padded here, unlike in the masthead.
  EXPECT_EQ(Trailer({.title = "X", .volume = -3, .number = 12}),
            "End of X Digest V-3 Issue #12\r\n" + std::string(29, '*') + "\r\n\r\n");
}

}  // namespace
}  // namespace digest
