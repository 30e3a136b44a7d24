#include "digest/topics.h"

#include <cstring>

#include "digest/layout.h"
#include "mailbox/lines.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr std::size_t kMaxSubjectText = 79;

// Finds the topic for one record: a subject text, "<none>", or nothing.
std::optional<std::string_view> TopicOf(const mailbox::IndexRecord& record,
                                        mailbox::LineReader& mailbox) {
  static constexpr std::string_view kNone = "<none>";
  const std::int64_t end = record.end();
  if (record.offset >= end) return std::nullopt;
  // A negative offset reads nothing, like one past the end of the file.
  if (record.offset < 0 || !mailbox.Seek(record.offset)) return kNone;
  while (mailbox.Position() < end) {
    if (!mailbox.Next()) return kNone;
    const std::string_view line = mailbox.Line();
    if (auto subject = SubjectText(line)) return subject;
    if (mailbox::IsBlankLine(line)) return kNone;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> SubjectText(std::string_view line) {
  static constexpr std::string_view kSubject = "Subject:";
  if (!line.starts_with(kSubject)) return std::nullopt;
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
