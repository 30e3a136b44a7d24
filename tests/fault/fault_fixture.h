// SPDX-License-Identifier: MIT
// The mailboxes and the clock of the tests that make whole in-process runs of
// both programs fail part way.
#ifndef TESTS_FAULT_FAULT_FIXTURE_H_
#define TESTS_FAULT_FAULT_FIXTURE_H_

#include <ctime>
#include <string>

#include "digest/state_file.h"
#include "tests/support/test_support.h"

namespace fault {

using test_support::IndexOf;
using test_support::kNow;
using test_support::kSep;
using test_support::ScratchDir;
using test_support::TempFile;

// A small mailbox that still makes every part of a run work: folded and
// repeated header fields, a header cut by the separator, blank lines to hold
// back, a 30-hyphen line, and one line far longer than any read buffer.
inline std::string SampleMailbox() {
  std::string box = "leading bytes before the first separator\r\n" + kSep;
  box +=
      "Received: from hub\r\n\tby bbs\r\nDate: Mon, 14 Dec 2026 08:12:31 +0000\r\n"
      "From: Ada <ada@corvane.invalid>\r\nSubject: Nightly backups\r\n moved\r\n"
      "Summary: short\r\nKeywords: k\r\n\r\n\r\nHello all,\r\n\r\n\r\n"
      "------------------------------\r\nbody\r\n\r\n\r\n" +
      kSep;
  box += "To: a\r\nSubject: " + std::string(100, 's') + "\r\n\r\n" + std::string(600 * 1024, 'x') +
         "\r\n" + kSep;
  box += "SUBJECT: no blank line after the header" + kSep;
  box += "Subject: last\r\n\r\ntail" + kSep + "after the last separator\r\n";
  return box;
}

// The state file of issue 6 of volume 93, which ended with the sample's
// first message.
inline std::string SampleState() {
  const std::string box = SampleMailbox();
  const std::size_t first = box.find(kSep) + kSep.size();
  const std::size_t length = box.find(kSep, first) - first;
  return digest::FormatState(
      {.volume = 93,
       .issue = 6,
       .last = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(length)},
       .hash = digest::HashBytes(box.substr(first, length))});
}

// Many small messages, enough for several blocks of index records, and one
// message larger than the rebuilder's read block.
inline std::string LargeMailbox() {
  std::string box;
  for (int i = 0; i < 2500; ++i) box += kSep + "Subject: m" + std::to_string(i) + "\r\n\r\nb\r\n";
  box += kSep + std::string(1536 * 1024, 'y') + kSep;
  return box;
}

}  // namespace fault

#endif  // TESTS_FAULT_FAULT_FIXTURE_H_
