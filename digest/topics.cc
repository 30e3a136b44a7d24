// SPDX-License-Identifier: MIT
#include "digest/topics.h"

#include <cstdint>
#include <string>

#include "digest/boundary_mask.h"
#include "digest/layout.h"
#include "digest/line_kinds.h"
#include "mailbox/lines.h"
#include "mailbox/scan.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr std::size_t kMaxSubjectText = 79;
constexpr std::string_view kSubjectName = "subject:";  // in any case, as the header matches it
constexpr std::string_view kNoTopic = "<none>";

// At most kMaxSubjectText bytes of the mailbox's text, before any
// conversion.
std::string_view CutSubject(std::string_view text, const Charset* charset) {
  return text.substr(0, CutLength(text, kMaxSubjectText, charset));
}

// The subject text once it has been gathered: up to a separator, cut; none
// when nothing is left.
std::optional<std::string_view> FinishSubject(std::string_view text, const Charset* charset) {
  const std::size_t separator = mailbox::FindSeparator(text);
  if (separator != std::string_view::npos) text = text.substr(0, separator);
  if (text.empty()) return std::nullopt;
  return CutSubject(text, charset);
}

// The subject text of what follows the name on a subject line.
std::optional<std::string_view> SubjectValue(std::string_view rest, const Charset* charset) {
  std::size_t start = 0;
  while (start < rest.size() && mailbox::IsWhiteSpace(rest[start])) ++start;
  const std::string_view text = rest.substr(start);
  return FinishSubject(text.substr(0, mailbox::FindTextEnd(text)), charset);
}

// The common subject line, which `at` starts, decided in one scan of the
// run: its text up to a CR LF or an LF, with no separator byte in it.
// Nothing when the run does not show that much (a line that
// FinishSubject() or the pieces of a long line must tell), and the subject
// line is then read the plain way.
std::optional<std::string_view> WholeSubjectAt(std::string_view text, std::size_t at,
                                               const Charset* charset) {
  if (text.size() - at <= kSubjectName.size()) return std::nullopt;
  const std::string_view rest = text.substr(at + kSubjectName.size());
  // The white space after the name, within the line.
  std::size_t start = 0;
  while (start < rest.size() && rest[start] != '\n' && mailbox::IsWhiteSpace(rest[start])) ++start;
  const std::size_t end = start + mailbox::FindTextOrSeparatorByteEnd(rest.substr(start));
  if (end == start || end == rest.size()) return std::nullopt;
  const bool line_end =
      rest[end] == '\n' || (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n');
  if (!line_end) return std::nullopt;
  return CutSubject(rest.substr(start, end - start), charset);
}

class TopicFinder {
 public:
  TopicFinder(mailbox::LineReader& mailbox, const Charset* charset)
      : mailbox_(mailbox), charset_(charset) {}

  // The topic for one record: a subject text, "<none>", or nothing. Lines
  // are read while they start inside the record's extent; the first subject
  // line gives the topic, a blank line or the end of the file gives
  // "<none>".
  std::optional<std::string_view> Find(const mailbox::IndexRecord& record);

 private:
  // The subject text of a subject line that `first`, its first piece,
  // does not hold to its end. When it has none, the reader is left at the
  // start of the next line.
  std::optional<std::string_view> SubjectAcrossPieces(std::string_view first);

  mailbox::LineReader& mailbox_;
  const Charset* charset_;
  std::string gathered_;
};

std::optional<std::string_view> TopicFinder::Find(const mailbox::IndexRecord& record) {
  const std::int64_t end = record.end();
  if (record.offset >= end) return std::nullopt;
  // A negative offset reads nothing, like one past the end of the file.
  if (record.offset < 0 || !mailbox_.Seek(record.offset)) return kNoTopic;
  mailbox::LineRun run;
  while (mailbox_.NextRun(&run)) {
    const std::string_view text = run.text;
    if (!run.line_start) {
      // The rest of a line that did not decide: the next line starts past
      // this run's start, and so past the extent when that is.
      if (run.position >= end) return std::nullopt;
      continue;
    }
    std::size_t at = 0;  // a line start in `text`, or its end
    while (at < text.size()) {
      // Lines passed over start before this one: one past the extent ends it.
      if (run.position + static_cast<std::int64_t>(at) >= end) return std::nullopt;
      if (!MayDecideTopic(text[at])) {
        at = NextDecidingLine(text, at);
        continue;
      }
      // The run holds bytes enough after the line to match the name by words.
      const bool subject_line = FieldAt(text.data() + at) == Slot::kSubject;
      if (subject_line) {
        if (auto subject = WholeSubjectAt(text, at, charset_)) return subject;
      }
      const std::size_t next = run.LineEndAfter(at);
      const std::string_view line = text.substr(at, next - at);
      if (mailbox::IsBlankLine(line)) return kNoTopic;
      if (subject_line) {
        if (!line.ends_with('\n')) {
          if (auto subject = SubjectAcrossPieces(line)) return subject;
          break;  // the reader stands at the next line
        }
        if (auto subject = SubjectValue(line.substr(kSubjectName.size()), charset_)) {
          return subject;
        }
      }
      at = next;
    }
  }
  if (mailbox_.error() != 0) return kNoTopic;
  // The file ends before the extent does, or where it does.
  return mailbox_.Position() < end ? std::optional<std::string_view>(kNoTopic) : std::nullopt;
}

std::optional<std::string_view> TopicFinder::SubjectAcrossPieces(std::string_view first) {
  gathered_.clear();
  // A separator that starts within the text's first kMaxSubjectText bytes
  // ends within its next three; the pieces split none.
  constexpr std::size_t kEnough = kMaxSubjectText + mailbox::kSeparator.size() - 1;
  std::string_view piece = first.substr(kSubjectName.size());
  bool skipping = true;  // the white space after the name
  mailbox::LineRun run;
  for (;;) {
    bool done = false;
    for (const char c : piece) {
      if (skipping && c != '\n' && mailbox::IsWhiteSpace(c)) continue;
      skipping = false;
      done = c == '\r' || c == '\n' || c == '\0' || gathered_.size() == kEnough;
      if (done) break;
      gathered_ += c;
    }
    // Done, or the file ends in the line; the reader hands out the rest of
    // the line alone.
    if (done || !mailbox_.NextRun(&run)) break;
    piece = run.text;
  }
  if (auto subject = FinishSubject(gathered_, charset_)) return subject;
  // No text: the scan goes on at the next line.
  mailbox_.PassOverLine();
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> SubjectText(std::string_view line) {
  if (!mailbox::StartsWithNoCase(line, kSubjectName)) return std::nullopt;
  return SubjectValue(line.substr(kSubjectName.size()), nullptr);
}

void WriteCentred(std::string_view text, TextWriter& out, bool mask_boundaries) {
  // The mask keeps the text's width: the centring is the same.
  out.WriteRepeated(' ', CentringPad(TextWidth(text, out.charset())));
  if (mask_boundaries) {
    WriteMasked(text, out);
  } else {
    out.WriteText(text);
  }
  out.Write("\r\n");
}

std::int64_t WriteTopics(mailbox::IndexReader& index, mailbox::LineReader& mailbox, TextWriter& out,
                         bool mask_boundaries) {
  TopicFinder finder(mailbox, out.charset());
  mailbox::IndexRecord record;
  std::int64_t records = 0;
  while (out.ok() && mailbox.error() == 0 && index.Next(&record)) {
    ++records;
    const auto topic = finder.Find(record);
    if (mailbox.error() != 0) break;
    if (topic) WriteCentred(*topic, out, mask_boundaries);
  }
  // A list cut short by a read error gets no end: the digest stops there.
  if (mailbox.error() == 0 && index.error() == 0) out.Write("\r\n");
  return records;
}

}  // namespace digest
