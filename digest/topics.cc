// SPDX-License-Identifier: MIT
#include "digest/topics.h"

#include <cstdint>
#include <cstring>

#include "digest/layout.h"
#include "mailbox/lines.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr std::size_t kMaxSubjectText = 79;

constexpr bool MayDecide(char first) { return first == 'S' || first == 's' || first == '\r'; }

// Only a subject line or a blank one decides a topic, and each starts with
// 'S', 's' or CR. The start of the first line after `from` that so starts,
// or npos. Most header lines are passed over: blocks without such a line start
// are told by a loop without branches, which the compiler turns into vector
// instructions.
std::size_t NextDecidingLine(std::string_view text, std::size_t from) {
  constexpr std::size_t kBlock = 32;
  std::size_t at = from;  // where LFs are looked for; the lines start after them
  for (; text.size() - at > kBlock; at += kBlock) {
    const char* p = text.data() + at;
    const auto is = [](char c, char want) { return static_cast<std::uint8_t>(c == want); };
    std::uint8_t found = 0;
    for (std::size_t k = 0; k < kBlock; ++k)
      found |= static_cast<std::uint8_t>(
          is(p[k], '\n') & (is(p[k + 1], 'S') | is(p[k + 1], 's') | is(p[k + 1], '\r')));
    if (found != 0) break;
  }
  for (; at + 1 < text.size(); ++at) {
    if (text[at] == '\n' && MayDecide(text[at + 1])) return at + 1;
  }
  return std::string_view::npos;
}

// Finds the topic for one record: a subject text, "<none>", or nothing.
// Lines are read while they start inside the record's extent; the first
// subject line gives the topic, a blank line or the end of the file gives
// "<none>". They are taken in bulk from the reader's buffer.
std::optional<std::string_view> TopicOf(const mailbox::IndexRecord& record,
                                        mailbox::LineReader& mailbox) {
  static constexpr std::string_view kNone = "<none>";
  const std::int64_t end = record.end();
  if (record.offset >= end) return std::nullopt;
  // A negative offset reads nothing, like one past the end of the file.
  if (record.offset < 0 || !mailbox.Seek(record.offset)) return kNone;
  for (;;) {
    const std::string_view ahead = mailbox.Buffered();
    const std::int64_t at = mailbox.Position();
    std::size_t start = 0;  // a line start in `ahead`
    for (;;) {
      // Lines passed over start before this one: one past the extent ends it.
      if (at + static_cast<std::int64_t>(start) >= end) return std::nullopt;
      if (start < ahead.size() && MayDecide(ahead[start])) {
        const std::size_t lf = mailbox::FindLineEnd(ahead, start);
        if (lf == std::string_view::npos) break;
        const std::string_view line = ahead.substr(start, lf + 1 - start);
        if (auto subject = SubjectText(line)) return subject;
        if (mailbox::IsBlankLine(line)) return kNone;
        start = lf + 1;
        continue;
      }
      const std::size_t next = NextDecidingLine(ahead, start);
      if (next == std::string_view::npos) {
        // What follows the last LF is a line not yet whole.
        const std::size_t last = ahead.rfind('\n');
        if (last != std::string_view::npos && last >= start) start = last + 1;
        break;
      }
      start = next;
    }
    if (at + static_cast<std::int64_t>(start) >= end) return std::nullopt;
    mailbox.Skip(start);
    if (!mailbox.Refill()) break;
  }
  if (mailbox.error() != 0) return kNone;
  // The file ends inside a line, or where the last one ended.
  const std::string_view last = mailbox.Buffered();
  mailbox.Skip(last.size());
  if (last.empty()) return kNone;
  if (auto subject = SubjectText(last)) return subject;
  return mailbox.Position() < end ? std::optional<std::string_view>(kNone) : std::nullopt;
}

}  // namespace

std::optional<std::string_view> SubjectText(std::string_view line) {
  // The name in any case, as the messages' header matches it.
  static constexpr std::string_view kSubject = "subject:";
  if (!mailbox::StartsWithNoCase(line, kSubject)) return std::nullopt;
  std::size_t start = kSubject.size();
  while (start < line.size() && mailbox::IsWhiteSpace(line[start])) ++start;
  std::string_view text = line.substr(start);
  // A plain loop: find_first_of calls memchr once per byte.
  std::size_t stop = 0;
  while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n' && text[stop] != '\0')
    ++stop;
  text = text.substr(0, stop);
  const std::size_t separator = mailbox::FindSeparator(text);
  if (separator != std::string_view::npos) text = text.substr(0, separator);
  if (text.empty()) return std::nullopt;
  return text.substr(0, kMaxSubjectText);
}

void WriteCentred(std::string_view text, mailbox::Output& out) {
  out.WriteRepeated(' ', CentringPad(text.size()));
  out.Write(text);
  out.Write("\r\n");
}

void WriteTopics(mailbox::IndexReader& index, mailbox::LineReader& mailbox, mailbox::Output& out) {
  mailbox::IndexRecord record;
  while (out.ok() && mailbox.error() == 0 && index.Next(&record)) {
    const auto topic = TopicOf(record, mailbox);
    if (mailbox.error() != 0) break;
    if (topic) WriteCentred(*topic, out);
  }
  // A list cut short by a read error gets no end: the digest stops there.
  if (mailbox.error() == 0 && index.error() == 0) out.Write("\r\n");
}

}  // namespace digest
