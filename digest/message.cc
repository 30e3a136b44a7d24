// SPDX-License-Identifier: MIT
#include "digest/message.h"

#include <bit>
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

// `slot` when `line` starts with `lower_name`, letters compared without case.
Slot SlotIfNamed(std::string_view line, std::string_view lower_name, Slot slot) {
  return StartsWithNoCase(line, lower_name) ? slot : Slot::kNone;
}

std::size_t Index(Slot slot) { return static_cast<std::size_t>(slot); }

void WriteBlankLines(std::size_t count, mailbox::Output& out) {
  for (; count > 0; --count) out.Write(kBlankLine);
}

// No body line may pass for the rule between messages: one that is exactly
// the rule gets the escape for its first hyphen. Bodies hold hyphens often,
// such lines seldom: rather than stop at every hyphen, look at every 30th
// byte, since the 30 hyphens of the rule cover exactly one of them, and at
// eight of those bytes at a time, since most groups hold no hyphen.
void WriteEscaped(std::string_view lines, mailbox::Output& out) {
  constexpr std::size_t kRun = kMessageRule.size();
  constexpr std::size_t kGroup = 8;
  std::size_t written = 0;
  const auto escape_around = [&](std::size_t probe) {
    if (lines[probe] != '-') return;
    // The line would start at the first hyphen of this run, no more than
    // kRun - 1 bytes back.
    std::size_t start = probe;
    while (start > 0 && probe - start < kRun - 1 && lines[start - 1] == '-') --start;
    if ((start == 0 || lines[start - 1] == '\n') &&
        lines.substr(start, kMessageRule.size()) == kMessageRule &&
        lines.substr(start + kMessageRule.size(), kLineEnd.size()) == kLineEnd) {
      out.Write(lines.substr(written, start - written));
      out.Write(kRuleEscape);
      written = start + 1;
    }
  };
  std::size_t probe = kRun - 1;
  for (; probe + (kGroup - 1) * kRun < lines.size(); probe += kGroup * kRun) {
    unsigned hyphens = 0;
    for (std::size_t k = 0; k < kGroup; ++k)
      hyphens |= static_cast<unsigned>(lines[probe + k * kRun] == '-') << k;
    for (; hyphens != 0; hyphens &= hyphens - 1)
      escape_around(probe + static_cast<std::size_t>(std::countr_zero(hyphens)) * kRun);
  }
  for (; probe < lines.size(); probe += kRun) escape_around(probe);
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
  // Most header lines match no name; the first letter rules out nearly all,
  // and no name is a prefix of another.
  switch (LowerAscii(line[0])) {
    case 'c':
      return SlotIfNamed(line, "cc:", Slot::kCc);
    case 'd':
      return SlotIfNamed(line, "date:", Slot::kDate);
    case 'f':
      return SlotIfNamed(line, "from:", Slot::kFrom);
    case 'k':
      return SlotIfNamed(line, "keywords:", Slot::kKeywords);
    case 'm':
      return SlotIfNamed(line, "message-id:", Slot::kMessageId);
    case 's':
      return StartsWithNoCase(line, "subject:") ? Slot::kSubject
                                                : SlotIfNamed(line, "summary:", Slot::kSummary);
    case 't':
      return SlotIfNamed(line, "to:", Slot::kTo);
    default:
      return Slot::kNone;
  }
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
  // The header is taken in bulk, like the body: a call per line would cost
  // more than the line's handling.
  Slot current = Slot::kNone;
  for (;;) {
    const std::string_view ahead = mailbox_.Buffered();
    const std::string_view lines = ahead.substr(0, ahead.rfind('\n') + 1);
    const std::size_t separator =
        SeparatorIn(lines, mailbox_.Position(), ahead.substr(lines.size()));
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t stop = mailbox::FindLineEnd(lines, at) + 1;
      const std::string_view line = lines.substr(at, stop - at);
      if (mailbox::IsBlankLine(line)) {
        mailbox_.Skip(stop);
        return true;
      }
      if (separator < stop) {
        TakeCutLine(line.substr(0, separator - at), current);
        return false;
      }
      TakeLine(line, current);
      at = stop;
    }
    mailbox_.Skip(lines.size());
    if (!mailbox_.Refill()) break;
  }
  if (mailbox_.error() != 0) return false;
  bool cut = false;
  const std::string_view last = RestOfFile(cut);
  if (cut) {
    TakeCutLine(last, current);
  } else if (!last.empty()) {
    TakeLine(last, current);
  }
  return false;
}

void MessageWriter::TakeLine(std::string_view line, Slot& current) {
  if (current != Slot::kNone && mailbox::IsWhiteSpace(line[0])) {
    slots_[Index(current)] += line;
    return;
  }
  current = MatchField(line);
  if (current != Slot::kNone) {
    slots_[Index(current)].assign(line);
    filled_[Index(current)] = true;
  }
}

void MessageWriter::TakeCutLine(std::string_view text, Slot& current) {
  // Nothing is left when the separator starts the line.
  if (text.empty()) return;
  cut_line_.assign(text);
  cut_line_ += kLineEnd;
  TakeLine(cut_line_, current);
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
  bool cut = false;
  const std::string_view last = RestOfFile(cut);
  if (cut) {
    WriteCutLine(last, out_);
  } else if (!last.empty()) {
    if (!leading) WriteBlankLines(held_blank_lines, out_);
    out_.Write(last);
  }
}

std::string_view MessageWriter::RestOfFile(bool& cut) {
  const std::string_view last = mailbox_.Buffered();
  mailbox_.Skip(last.size());
  const std::size_t separator = mailbox::FindSeparator(last);
  cut = separator != std::string_view::npos;
  return cut ? last.substr(0, separator) : last;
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
