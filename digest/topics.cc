#include "digest/topics.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "digest/layout.h"
#include "mailbox/file_io.h"
#include "mailbox/lines.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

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
  out.Fill(' ', CentringPad(text.size()));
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

int WriteAdministriviaAndRule(const std::string& admin_file, mailbox::Output& out,
                              mailbox::Output& console) {
  mailbox::io::FileInfo info;
  if (mailbox::io::DescribePath(admin_file.c_str(), &info) == 0) {
    out.Write("\r\nAdministrivia:\r\n");
    int read_error = 0;
    AppendFile(out, admin_file, console, &read_error);
    if (read_error != 0) return read_error;
  }
  out.Write("\r\n");
  out.Fill('-', kFrontMatterRuleWidth);
  // Digest readers split the front matter from the first message at the
  // rule and the empty line after it.
  out.Write("\r\n\r\n");
  return 0;
}

int AppendFile(mailbox::Output& out, const std::string& source, mailbox::Output& console,
               int* read_error) {
  mailbox::io::File file(mailbox::io::OpenForReading(source.c_str()));
  if (!file.is_open()) {
    console.Write("AppendFile(): can't open source file!\n");
    return -1;
  }
  // The file is opened in binary mode, so the copy is byte for byte.
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    const std::int64_t got = mailbox::io::Read(file.fd(), block.get(), kBlock);
    if (got < 0) {
      *read_error = errno != 0 ? errno : EIO;
      break;
    }
    if (got == 0) break;
    out.Write(std::string_view(block.get(), static_cast<std::size_t>(got)));
  }
  return 0;
}

}  // namespace digest
