#include "digest/message.h"

#include "mailbox/mailbox_name.h"

namespace digest {
namespace {

constexpr std::string_view kThirtyHyphens = "------------------------------\r\n";
constexpr std::string_view kEscapedHyphens = " -----------------------------\r\n";
constexpr std::string_view kMessageEnd = "\r\n------------------------------\r\n\r\n";
constexpr std::string_view kBlankLine = "\r\n";

// Only bytes 0x09 to 0x0D and the blank are white space; 0x80 and above never are.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsBlank(std::string_view line) { return line.size() >= 2 && line[0] == '\r' && line[1] == '\n'; }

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
    {"subject:", kSubject}, {"from:", kFrom}, {"date:", kDate},         {"to:", kTo},
    {"message-id:", kMessageId}, {"cc:", kCc}, {"summary:", kSummary}, {"keywords:", kKeywords},
};

}  // namespace

Slot MatchField(std::string_view line) {
  for (const Field& field : kFields) {
    if (StartsWithNoCase(line, field.lower_name)) return field.slot;
  }
  return kSlotCount;
}

MessageWriter::MessageWriter(mailbox::LineReader& mailbox, mailbox::Output& out, const Clock& clock,
                             bool keep_summary)
    : mailbox_(mailbox), out_(out), clock_(clock), keep_summary_(keep_summary) {}

void MessageWriter::Write(const mailbox::IndexRecord& record) {
  filled_.fill(false);
  // A negative offset reads nothing, like one past the end of the file.
  const bool readable = record.offset >= 0 && mailbox_.Seek(record.offset);
  const bool has_body = readable && ReadHeader();
  WriteHeader();
  if (has_body) CopyBody();
  out_.Write(kMessageEnd);
}

bool MessageWriter::ReadHeader() {
  Slot current = kSlotCount;
  while (mailbox_.Next()) {
    std::string_view line = mailbox_.Line();
    if (IsBlank(line)) return true;
    const std::size_t separator = mailbox::FindSeparator(line);
    if (separator == 0) return false;
    if (separator != std::string_view::npos) {
      // The message ends inside this line: what stands before the separator
      // is its last header line.
      cut_line_.assign(line.substr(0, separator));
      cut_line_ += "\r\n";
      line = cut_line_;
    }
    if (current != kSlotCount && IsSpace(line[0])) {
      slots_[current] += line;
    } else {
      current = MatchField(line);
      if (current != kSlotCount) {
        slots_[current].assign(line);
        filled_[current] = true;
      }
    }
    if (separator != std::string_view::npos) return false;
  }
  return false;
}

void MessageWriter::WriteHeader() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (slot == kSummary && !keep_summary_) continue;
    if (filled_[slot]) {
      out_.Write(slots_[slot]);
    } else if (slot == kDate) {
      out_.Write("Date: ");
      out_.Write(LongStamp(clock_()));
      out_.Write("\r\n");
    } else if (slot == kFrom) {
      out_.Write(kDefaultFrom);
    } else if (slot == kSubject) {
      out_.Write("Subject: <none>\r\n");
    }
  }
  out_.Write(kBlankLine);
}

void MessageWriter::CopyBody() {
  // Leading blank lines are dropped.
  do {
    if (!mailbox_.Next()) return;
  } while (IsBlank(mailbox_.Line()));

  // Blank lines are held back until a line that is not blank shows that they
  // stand inside the body; blank lines at its end are dropped.
  std::size_t held_blank_lines = 0;
  do {
    std::string_view line = mailbox_.Line();
    const std::size_t separator = mailbox::FindSeparator(line);
    if (separator == 0) return;
    const bool last = separator != std::string_view::npos;
    if (last) {
      cut_line_.assign(line.substr(0, separator));
      cut_line_ += "\r\n";
      line = cut_line_;
    } else if (IsBlank(line)) {
      ++held_blank_lines;
      continue;
    }
    if (held_blank_lines > 0 && !last) {
      for (; held_blank_lines > 0; --held_blank_lines) out_.Write(kBlankLine);
    }
    held_blank_lines = 0;
    // No body line may pass for the digest's message separator.
    out_.Write(line == kThirtyHyphens ? kEscapedHyphens : line);
    if (last) return;
  } while (mailbox_.Next());
}

void WriteMessages(mailbox::IndexReader& index, mailbox::LineReader& mailbox, mailbox::Output& out,
                   const Clock& clock, bool keep_summary) {
  MessageWriter writer(mailbox, out, clock, keep_summary);
  mailbox::IndexRecord record;
  while (out.ok() && mailbox.error() == 0 && index.Next(&record)) writer.Write(record);
}

}  // namespace digest
