#include "digest/message.h"

#include <cstring>

#include "digest/layout.h"
#include "mailbox/lines.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr std::string_view kDefaultFrom = "From: Anonymous (nobody@unknown.invalid)\r\n";

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlankLine = kLineEnd;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view line, std::string_view lower_name) {
  if (line.size() < lower_name.size()) return false;
  for (std::size_t i = 0; i < lower_name.size(); ++i) {
    if (LowerAscii(line[i]) != lower_name[i]) return false;
  }
  return true;
}

struct Field {
  std::string_view lower_name;
  Slot slot;
};

// The order in which names are compared; no name is a prefix of another.
constexpr Field kFields[] = {
    {"subject:", Slot::kSubject},
    {"from:", Slot::kFrom},
    {"date:", Slot::kDate},
    {"to:", Slot::kTo},
    {"message-id:", Slot::kMessageId},
    {"cc:", Slot::kCc},
    {"summary:", Slot::kSummary},
    {"keywords:", Slot::kKeywords},
};

std::size_t Index(Slot slot) { return static_cast<std::size_t>(slot); }

void WriteBlankLines(std::size_t count, mailbox::Output& out) {
  for (; count > 0; --count) out.Write(kBlankLine);
}

// No body line may pass for the rule between messages: one that is exactly
// the rule gets the escape for its first hyphen.
void WriteEscaped(std::string_view lines, mailbox::Output& out) {
  std::size_t written = 0;
  std::size_t from = 0;
  while (from < lines.size()) {
    const void* hit = std::memchr(lines.data() + from, '-', lines.size() - from);
    if (hit == nullptr) break;
    const auto start = static_cast<std::size_t>(static_cast<const char*>(hit) - lines.data());
    if ((start == 0 || lines[start - 1] == '\n') &&
        lines.substr(start, kMessageRule.size()) == kMessageRule &&
        lines.substr(start + kMessageRule.size(), kLineEnd.size()) == kLineEnd) {
      out.Write(lines.substr(written, start - written));
      out.Write(kRuleEscape);
      written = start + 1;
    }
    // No such line starts inside a run of hyphens.
    from = start + 1;
    while (from < lines.size() && lines[from] == '-') ++from;
  }
  out.Write(lines.substr(written));
}

// Whole body lines without a separator. Blank lines are held back until a
// line that is not blank shows that they stand inside the body; those in
// front of the body's first such line are dropped.
void WriteBodyLines(std::string_view lines, std::size_t& held_blank_lines, bool& leading,
                    mailbox::Output& out) {
  std::size_t begin = 0;
  std::size_t end = lines.size();
  std::size_t trailing = 0;
  // A blank line is a whole line: CR LF right after the previous line's LF.
  while (end >= 2 && mailbox::IsBlankLine(lines.substr(end - 2)) &&
         (end == 2 || lines[end - 3] == '\n')) {
    end -= 2;
    ++trailing;
  }
  if (end == 0) {
    held_blank_lines += trailing;
    return;
  }
  if (leading) {
    // Stops at the first line that is not blank, inside [begin, end).
    while (mailbox::IsBlankLine(lines.substr(begin))) begin += 2;
    leading = false;
  } else {
    WriteBlankLines(held_blank_lines, out);
  }
  held_blank_lines = trailing;
  WriteEscaped(lines.substr(begin, end - begin), out);
}

// The last line of a message, cut at the separator that closes it; blank
// lines held in front of it are dropped. Nothing when the separator starts
// the line.
void WriteCutLine(std::string_view text, mailbox::Output& out) {
  if (text.empty()) return;
  if (text == kMessageRule) {
    out.Write(kRuleEscape);
    out.Write(text.substr(1));
    out.Write(kLineEnd);
    return;
  }
  out.Write(text);
  out.Write(kBlankLine);
}

}  // namespace

Slot MatchField(std::string_view line) {
  if (line.empty()) return Slot::kNone;
  // Most header lines match no name; the first letter rules out nearly all.
  const char first = LowerAscii(line[0]);
  for (const Field& field : kFields) {
    if (field.lower_name[0] == first && StartsWithNoCase(line, field.lower_name)) return field.slot;
  }
  return Slot::kNone;
}

MessageWriter::MessageWriter(mailbox::LineReader& mailbox, mailbox::Output& out, std::time_t now,
                             bool keep_summary)
    : mailbox_(mailbox),
      out_(out),
      default_date_("Date: " + LongStamp(now) + "\r\n"),
      keep_summary_(keep_summary) {}

void MessageWriter::Write(const mailbox::IndexRecord& record) {
  filled_.fill(false);
  next_separator_ = searched_to_ = -1;
  // A negative offset reads nothing, like one past the end of the file.
  const bool readable = record.offset >= 0 && mailbox_.Seek(record.offset);
  const bool has_body = readable && ReadHeader();
  // After a read error the digest stops where the error struck: defaults
  // for fields that were never read would pass for the message's own.
  if (mailbox_.error() != 0) return;
  WriteHeader();
  if (has_body) CopyBody();
  if (mailbox_.error() != 0) return;
  out_.Write(kLineEnd);
  out_.Write(kMessageRule);
  out_.Write(kLineEnd);
  out_.Write(kBlankLine);
}

bool MessageWriter::ReadHeader() {
  Slot current = Slot::kNone;
  while (mailbox_.Next()) {
    std::string_view line = mailbox_.Line();
    if (mailbox::IsBlankLine(line)) return true;
    const std::size_t separator = SeparatorIn(
        line, mailbox_.Position() - static_cast<std::int64_t>(line.size()), mailbox_.Buffered());
    if (separator == 0) return false;
    if (separator != std::string_view::npos) {
      // The message ends inside this line: what stands before the separator
      // is its last header line.
      cut_line_.assign(line.substr(0, separator));
      cut_line_ += "\r\n";
      line = cut_line_;
    }
    if (current != Slot::kNone && mailbox::IsWhiteSpace(line[0])) {
      slots_[Index(current)] += line;
    } else {
      current = MatchField(line);
      if (current != Slot::kNone) {
        slots_[Index(current)].assign(line);
        filled_[Index(current)] = true;
      }
    }
    if (separator != std::string_view::npos) return false;
  }
  return false;
}

void MessageWriter::WriteHeader() {
  for (std::size_t index = 0; index < kSlotCount; ++index) {
    const auto slot = static_cast<Slot>(index);
    if (slot == Slot::kSummary && !keep_summary_) continue;
    if (filled_[index]) {
      out_.Write(slots_[index]);
    } else if (slot == Slot::kDate) {
      out_.Write(default_date_);
    } else if (slot == Slot::kFrom) {
      out_.Write(kDefaultFrom);
    } else if (slot == Slot::kSubject) {
      out_.Write("Subject: <none>\r\n");
    }
  }
  out_.Write(kBlankLine);
}

void MessageWriter::CopyBody() {
  // The body is taken in runs of whole lines, as many as the reader holds:
  // handled one by one, the calls alone would cost more than the copying.
  std::size_t held_blank_lines = 0;
  bool leading = true;
  for (;;) {
    const std::string_view ahead = mailbox_.Buffered();
    const std::string_view lines = ahead.substr(0, ahead.rfind('\n') + 1);
    const std::size_t separator =
        SeparatorIn(lines, mailbox_.Position(), ahead.substr(lines.size()));
    if (separator != std::string_view::npos) {
      const std::string_view before = lines.substr(0, separator);
      const std::size_t cut = before.rfind('\n') + 1;
      WriteBodyLines(before.substr(0, cut), held_blank_lines, leading, out_);
      WriteCutLine(before.substr(cut), out_);
      return;
    }
    WriteBodyLines(lines, held_blank_lines, leading, out_);
    mailbox_.Skip(lines.size());
    // A line is handled only once it is whole, or when the file ends in it.
    if (!mailbox_.Refill()) break;
  }
  if (mailbox_.error() != 0) return;
  // The file ends inside a line.
  const std::string_view last = mailbox_.Buffered();
  mailbox_.Skip(last.size());
  const std::size_t separator = mailbox::FindSeparator(last);
  if (separator != std::string_view::npos) {
    WriteCutLine(last.substr(0, separator), out_);
  } else if (!last.empty()) {
    if (!leading) WriteBlankLines(held_blank_lines, out_);
    out_.Write(last);
  }
}

std::size_t MessageWriter::SeparatorIn(std::string_view text, std::int64_t start,
                                       std::string_view after) {
  const std::int64_t end = start + static_cast<std::int64_t>(text.size());
  if (next_separator_ < 0 && end > searched_to_) {
    // `text` is whole lines or the end of the file, so no separator spans
    // the seam between it and `after`.
    std::size_t found = mailbox::FindSeparator(text);
    if (found != std::string_view::npos) {
      next_separator_ = start + static_cast<std::int64_t>(found);
    } else if ((found = mailbox::FindSeparator(after)) != std::string_view::npos) {
      next_separator_ = end + static_cast<std::int64_t>(found);
    } else {
      // One may start in the last three bytes and end in data not yet read.
      searched_to_ = end + static_cast<std::int64_t>(after.size());
    }
  }
  if (next_separator_ >= 0 && next_separator_ < end) {
    return static_cast<std::size_t>(next_separator_ - start);
  }
  return std::string_view::npos;
}

void WriteMessages(mailbox::IndexReader& index, mailbox::LineReader& mailbox, mailbox::Output& out,
                   std::time_t now, bool keep_summary) {
  MessageWriter writer(mailbox, out, now, keep_summary);
  mailbox::IndexRecord record;
  while (out.ok() && mailbox.error() == 0 && index.Next(&record)) writer.Write(record);
}

}  // namespace digest
