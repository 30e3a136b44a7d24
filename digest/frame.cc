// SPDX-License-Identifier: MIT
#include "digest/frame.h"

#include <cstdio>

#include "digest/layout.h"

namespace digest {
namespace {

// "<title> Digest"
std::string DigestName(std::string_view title) {
  std::string name(title);
  name += " Digest";
  return name;
}

}  // namespace

// Builds the line in three parts, with the date between the name and the volume text. The same pad
// goes on both sides of the date, so the line before its CR LF is `used` plus twice the pad.
std::string Masthead(const IssueName& issue, std::string_view short_date) {
  const std::string name = DigestName(issue.title);
  char issue_text[64];
  // %4d pads the issue number on the left to four columns, so issues 7 and 123 give lines of the
  // same length. Two 16-bit values take at most six characters each, 28 in all with the words,
  // well within the buffer.
  std::snprintf(issue_text, sizeof issue_text, "Volume %d : Issue %4d", issue.volume, issue.number);
  const std::string_view volume_issue(issue_text);
  const std::size_t used = name.size() + short_date.size() + volume_issue.size();
  const std::size_t pad = CentringPad(used);
  std::string line = name;
  line.append(pad, ' ');
  line += short_date;
  line.append(pad, ' ');
  line += volume_issue;
  line += "\r\n";
  return line;
}

std::string SubjectAndDate(const IssueName& issue, std::string_view long_stamp) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " Vol. %d, No. %d\r\n", issue.volume, issue.number);
  std::string headers = "Subject: ";
  headers += DigestName(issue.title);
  headers += numbers;
  headers += "Date: ";
  headers += long_stamp;
  headers += "\r\n";
  return headers;
}

std::string TransportHeaders(const IssueName& issue, std::string_view long_stamp, bool utf8) {
  std::string headers = SubjectAndDate(issue, long_stamp);
  if (utf8) {
    headers +=
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n";
  }
  // The empty line ends the headers, so it must come after the MIME lines; anything added below it
  // would be read as body text.
  headers += "\r\n";
  return headers;
}

std::string MastheadBlock(std::string_view masthead) {
  std::string block(masthead);
  // The masthead already ends in CR LF, so this leading CR LF makes the empty line.
  block += "\r\nToday's Topics:\r\n";
  return block;
}

std::string EndLines(const IssueName& issue) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " V%d Issue #%d", issue.volume, issue.number);
  std::string end_line = "End of ";
  end_line += DigestName(issue.title);
  end_line += numbers;
  std::string lines = end_line;
  lines += "\r\n";
  // The row of stars is measured before any CR LF is added. Title "X", volume 1, issue 2 gives
  // "End of X Digest V1 Issue #2", 27 bytes, and so 27 stars.
  lines.append(end_line.size(), '*');
  lines += "\r\n";
  return lines;
}

std::string Trailer(const IssueName& issue) { return EndLines(issue) + "\r\n"; }

}  // namespace digest
