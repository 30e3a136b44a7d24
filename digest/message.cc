// SPDX-License-Identifier: MIT
#include "digest/message.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "digest/boundary_mask.h"
#include "digest/layout.h"
#include "digest/mime_frame.h"
#include "mailbox/lines.h"
#include "mailbox/record_match.h"
#include "mailbox/scan.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr std::string_view kDefaultFrom = "From: Anonymous (nobody@unknown.invalid)\r\n";

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlankLine = kLineEnd;

void WriteBlankLines(std::size_t count, TextWriter& out) {
  for (; count > 0; --count) out.Write(kBlankLine);
}

// No body line may pass for the rule between messages: one that is exactly
// the rule gets the escape for its first hyphen.
void WriteEscaped(std::string_view lines, TextWriter& out) {
  std::size_t written = 0;
  for (std::size_t rule = FindRuleLine(lines, 0); rule != std::string_view::npos;
       rule = FindRuleLine(lines, rule + kMessageRule.size())) {
    out.WriteText(lines.substr(written, rule - written));
    out.Write(kRuleEscape);
    written = rule + 1;
  }
  out.WriteText(lines.substr(written));
}

// Whole body lines without a separator. Blank lines are held back until a
// line that is not blank shows that they stand inside the body; those in
// front of the body's first such line are dropped.
void WriteBodyLines(std::string_view lines, std::size_t& held_blank_lines, bool& leading,
                    TextWriter& out) {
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

// The last line of a message, cut at the separator that closes it. Blank
// lines held in front of it stand inside the body; when the separator
// starts the line, nothing is left of it and they end the body instead.
void WriteLineBeforeSeparator(std::string_view text, std::size_t held_blank_lines, bool leading,
                              TextWriter& out) {
  if (text.empty()) return;
  if (!leading) WriteBlankLines(held_blank_lines, out);
  if (text == kMessageRule) {
    out.Write(kRuleEscape);
    out.Write(text.substr(1));
    out.Write(kLineEnd);
    return;
  }
  out.WriteText(text);
  out.Write(kBlankLine);
}

}  // namespace

MessageWriter::MessageWriter(mailbox::LineReader& mailbox, TextWriter& out,
                             std::string_view date_stamp, const MessageRules& rules)
    : mailbox_(mailbox),
      out_(out),
      default_date_("Date: " + std::string(date_stamp) + "\r\n"),
      rules_(rules) {}

bool MessageWriter::Write(const mailbox::IndexRecord& record) {
  fields_.fill({});
  cut_field_ = kNoField;
  body_start_ = {};
  closing_separator_.Forget();
  const bool opened = SeekPastOpeningSeparator(record.offset);
  // A negative offset reads nothing, like one past the end of the file.
  const bool readable = record.offset >= 0 && mailbox_.error() == 0;
  const bool has_body =
      readable && (rules_.mime ? ReadHeader<MimeFieldAt>() : ReadHeader<FieldAt>());
  // After a read error the digest stops where the error struck: defaults
  // for fields that were never read would pass for the message's own.
  if (mailbox_.error() != 0) return false;
  if (rules_.mime) {
    WriteMimeHeader();
  } else {
    WriteHeader();
  }
  if (has_body) {
    // The rest of the run that ended the header starts the body, unless a
    // field had to be read again from the file.
    const std::int64_t body = body_start_.position;
    if (mailbox_.Position() != body + static_cast<std::int64_t>(body_start_.text.size())) {
      body_start_ = {};
      if (!mailbox_.Seek(body)) return false;
    }
    if (rules_.mime) {
      CopyMimeBody();
    } else {
      CopyBody();
    }
  }
  if (mailbox_.error() != 0) return false;
  // A part of the MIME digest ends at the delimiter that follows it.
  if (!rules_.mime) {
    out_.Write(kLineEnd);
    out_.Write(kMessageRule);
    out_.Write(kLineEnd);
    out_.Write(kBlankLine);
  }
  const std::int64_t closing = closing_separator_.at();
  last_closing_ = closing;
  return mailbox::RecordMatches(record, [&](std::int64_t position) {
    if (position < record.offset) return opened;
    // The message was read up to the first separator after its offset, or
    // to the end of the file; a separator at its end is either that one or,
    // past it, one that only a look of its own can tell.
    if (closing < 0 || closing > position) return false;
    return closing == position || mailbox::SeparatorAt(mailbox_, position);
  });
}

bool MessageWriter::SeekPastOpeningSeparator(std::int32_t offset) {
  if (offset < std::int64_t{mailbox::kSeparator.size()}) {
    if (offset >= 0) mailbox_.Seek(offset);
    return false;
  }
  // A separator found before is one still: records in order open where the
  // last message closed, and take no look of their own.
  const std::int64_t before = offset - std::int64_t{mailbox::kSeparator.size()};
  if (before == last_closing_) return mailbox_.Seek(offset);
  const bool found = mailbox::SeparatorAt(mailbox_, before);
  mailbox_.Seek(offset);
  return found;
}

template <Slot (*field_at)(const char*)>
bool MessageWriter::ReadHeader() {
  mailbox_.KeepFrom(mailbox_.Position());
  // The field that a continuation line goes to.
  auto current = static_cast<std::size_t>(Slot::kNone);
  mailbox::LineRun run;
  while (mailbox_.NextRun(&run)) {
    const std::int64_t position = run.position;
    const std::size_t separator = closing_separator_.FindIn(run);
    // The bytes of the message in this run; a line that the separator cuts
    // has no LF in them.
    const std::string_view text = run.text.substr(0, separator);
    std::size_t at = 0;  // where the line being read starts
    if (!run.line_start) {
      // The rest of a line that an earlier run began, and nothing else.
      at = text.size();
      fields_[current].end = position + static_cast<std::int64_t>(at);
    }
    mailbox::LineEnds line_ends = run.LineEndsFrom(at, separator);
    // Chosen rather than branched on: which way a header line goes is
    // different from line to line. The run holds a line's first bytes, and
    // more may be read past its end.
    const auto take_line = [&](std::size_t stop) {
      const char* const line = text.data() + at;
      const bool continues = mailbox::IsWhiteSpace(line[0]);
      current = continues ? current : static_cast<std::size_t>(field_at(line));
      Field& field = fields_[current];
      field.begin = continues ? field.begin : position + static_cast<std::int64_t>(at);
      at = stop;
      field.end = position + static_cast<std::int64_t>(at);
    };
    bool blank = false;
    line_ends.ForEach([&](std::size_t lf) {
      blank = text[at] == '\r' && lf == at + 1;
      if (blank) return false;
      take_line(lf + 1);
      return true;
    });
    if (blank) {
      // The blank line ends the header.
      body_start_ = run;
      body_start_.text.remove_prefix(at + 2);
      body_start_.position += static_cast<std::int64_t>(at) + 2;
      body_start_.line_start = true;
      return true;
    }
    // A line that does not end in this run: the first piece of a long one,
    // the file's last line, or one that the separator cuts.
    if (at < text.size()) take_line(text.size());
    if (separator != std::string_view::npos) {
      // The separator ends the last line, unless it starts a line itself.
      const bool at_line_start = text.empty() ? run.line_start : text.back() == '\n';
      if (!at_line_start) cut_field_ = current;
      return false;
    }
  }
  return false;
}

template <typename OnPart>
void MessageWriter::ForEachPartOf(const Field& field, OnPart&& on_part) {
  // Most headers are still in the buffer, read but a moment ago.
  const std::string_view buffered = mailbox_.Buffered(field.begin, field.end);
  if (buffered.empty()) {
    // A read error, which stops the copy, is the caller's to tell.
    mailbox_.ForEachPart(field.begin, field.end, on_part);
  } else {
    on_part(buffered);
  }
}

void MessageWriter::WriteDefault(Slot slot) {
  if (slot == Slot::kDate) {
    out_.Write(default_date_);
  } else if (slot == Slot::kFrom) {
    out_.Write(kDefaultFrom);
  } else if (slot == Slot::kSubject) {
    out_.Write("Subject: <none>\r\n");
  }
}

void MessageWriter::WriteHeader() {
  for (std::size_t index = 0; index < kSlotCount; ++index) {
    const auto slot = static_cast<Slot>(index);
    if (slot == Slot::kSummary && !rules_.keep_summary) continue;
    const Field& field = fields_[index];
    if (field.end > field.begin) {
      ForEachPartOf(field, [&](std::string_view bytes) { out_.WriteText(bytes); });
      if (index == cut_field_) out_.Write(kLineEnd);
    } else {
      WriteDefault(slot);
    }
  }
  out_.Write(kBlankLine);
}

void MessageWriter::WriteMimeHeader() {
  // A message with a Content-Type: of its own declares its bytes with it,
  // and is copied as it is; one without is the board's text.
  const bool board_text = BoardText();
  MaskedText text(out_, /*convert=*/board_text);
  // Most headers hold no boundary: one search over where the kept fields
  // lie spares one for each of them.
  std::int64_t kept_begin = std::numeric_limits<std::int64_t>::max();
  std::int64_t kept_end = 0;
  for (std::size_t index = 0; index < kMimeSlotCount; ++index) {
    const Field& field = fields_[index];
    if (field.end > field.begin) {
      kept_begin = std::min(kept_begin, field.begin);
      kept_end = std::max(kept_end, field.end);
    }
  }
  const std::string_view kept = mailbox_.Buffered(kept_begin, kept_end);
  const bool clean = !kept.empty() && FindBoundaryPrefix(kept, 0) == std::string_view::npos;
  for (std::size_t index = 0; index < kMimeSlotCount; ++index) {
    const auto slot = static_cast<Slot>(index);
    if (slot == Slot::kSummary && !rules_.keep_summary) continue;
    // Without a type, the version and the encoding of it declare nothing.
    if ((slot == Slot::kMimeVersion || slot == Slot::kContentTransferEncoding) && board_text) {
      continue;
    }
    const Field& field = fields_[index];
    if (field.end > field.begin) {
      if (clean) {
        text.WriteClean(mailbox_.Buffered(field.begin, field.end));
      } else {
        ForEachPartOf(field, [&](std::string_view bytes) { text.Write(bytes); });
        text.End();
      }
      if (index == cut_field_) out_.Write(kLineEnd);
    } else {
      WriteDefault(slot);
    }
  }
  if (board_text && rules_.utf8) out_.Write(kBoardTextMime);
  out_.Write(kBlankLine);
}

void MessageWriter::CopyBody() {
  // The body is taken in runs of whole lines, as many as the reader holds:
  // handled one by one, the calls alone would cost more than the copying.
  std::size_t held_blank_lines = 0;
  bool leading = true;
  mailbox::LineRun run = body_start_;
  while (!run.text.empty() || mailbox_.NextRun(&run)) {
    const std::size_t separator = closing_separator_.FindIn(run);
    const std::string_view text = run.text.substr(0, separator);
    if (!run.line_start) {
      // The rest of a line longer than the buffer, whose start told what it
      // is: no blank line and no rule. A separator in it cuts it.
      out_.WriteText(text);
      if (separator != std::string_view::npos) {
        out_.Write(kLineEnd);
        return;
      }
      run.text = {};
      continue;
    }
    const std::size_t lines_end = run.WholeLinesEnd(separator);
    WriteBodyLines(text.substr(0, lines_end), held_blank_lines, leading, out_);
    // A line that does not end in this run: the first piece of a line
    // longer than the buffer, the file's last line, or one that the
    // separator cuts.
    const std::string_view rest = text.substr(lines_end);
    if (separator != std::string_view::npos) {
      WriteLineBeforeSeparator(rest, held_blank_lines, leading, out_);
      return;
    }
    if (!rest.empty()) {
      // Without an LF it is neither blank nor the rule.
      if (!leading) WriteBlankLines(held_blank_lines, out_);
      held_blank_lines = 0;
      leading = false;
      out_.WriteText(rest);
    }
    run.text = {};
  }
}

void MessageWriter::CopyMimeBody() {
  MaskedText text(out_, /*convert=*/BoardText());
  mailbox::LineRun run = body_start_;
  while (!run.text.empty() || mailbox_.NextRun(&run)) {
    const std::size_t separator = closing_separator_.FindIn(run);
    const std::string_view body = run.text.substr(0, separator);
    text.Write(body);
    if (separator != std::string_view::npos) {
      text.End();
      // The separator ends the last line, unless it starts a line itself.
      const bool at_line_start = body.empty() ? run.line_start : body.back() == '\n';
      if (!at_line_start) out_.Write(kLineEnd);
      return;
    }
    run.text = {};
  }
  text.End();
}

std::size_t MessageWriter::ClosingSeparator::FindIn(const mailbox::LineRun& run) {
  const std::int64_t end = run.position + static_cast<std::int64_t>(run.text.size());
  if (at_ < 0 && end > searched_to_) {
    // No separator is split between two runs: the search goes on where the
    // last one ended.
    const std::size_t from =
        searched_to_ > run.position ? static_cast<std::size_t>(searched_to_ - run.position) : 0;
    const std::size_t found = mailbox::FindSeparator(run.text.substr(from));
    if (found != std::string_view::npos) {
      at_ = run.position + static_cast<std::int64_t>(from + found);
    } else {
      searched_to_ = end;
    }
  }
  if (at_ >= run.position && at_ < end) return static_cast<std::size_t>(at_ - run.position);
  return std::string_view::npos;
}

IndexMatch WriteMessages(mailbox::IndexReader& index, mailbox::LineReader& mailbox, TextWriter& out,
                         std::string_view date_stamp, const MessageRules& rules,
                         std::int64_t records) {
  MessageWriter writer(mailbox, out, date_stamp, rules);
  IndexMatch match{.records = records};
  mailbox::IndexRecord record;
  std::int64_t written = 0;
  for (; written < records && out.ok() && mailbox.error() == 0 && index.Next(&record); ++written) {
    match.last = record;
    if (rules.mime) {
      if (written == 0) out.Write(MessagesPartHead(rules.utf8));
      out.Write(MessagePartHead(/*first=*/written == 0, rules.utf8));
    }
    if (!writer.Write(record)) {
      ++match.mismatched;
    } else {
      match.covered_to = std::max(
          match.covered_to, record.end() + static_cast<std::int64_t>(mailbox::kSeparator.size()));
    }
  }
  if (index.error() == 0) match.mismatched += records - written;
  if (rules.mime && written > 0) out.Write(kMessagesPartEnd);
  return match;
}

}  // namespace digest
