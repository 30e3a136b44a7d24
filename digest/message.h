// SPDX-License-Identifier: MIT
// The messages of a digest: each with its reduced header and its body,
// followed by the rule between messages.
#ifndef DIGEST_MESSAGE_H_
#define DIGEST_MESSAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "digest/stamps.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"

namespace digest {

// The header fields a digest keeps, in the order they are written; kNone
// for any other line.
enum class Slot { kDate, kFrom, kTo, kCc, kSubject, kMessageId, kKeywords, kSummary, kNone };
inline constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::kNone);

// The slot whose field name starts `line` (letters compared without case),
// or Slot::kNone.
Slot MatchField(std::string_view line);

class MessageWriter {
 public:
  // `now` is the run's one instant, which a missing Date: shows.
  MessageWriter(mailbox::LineReader& mailbox, mailbox::Output& out, std::time_t now,
                bool keep_summary);

  // Writes the message that `record` points at. True when the record
  // matches the mailbox file: a separator right before its offset, and the
  // first separator after it right at its end.
  bool Write(const mailbox::IndexRecord& record);

 private:
  // Reads the header into fields_; false when the message ended inside the
  // header (its closing separator, or the end of the file).
  bool ReadHeader();
  // The header when the buffer holds all of it, before the closing
  // separator: the fields are then views of the buffer, valid until it is
  // read on. False, with nothing taken, otherwise.
  bool ViewHeader();
  // The header line by line into the slots, wherever it ends.
  bool ReadHeaderLines();
  // One header line: a continuation of the field before it, a field kept
  // in its slot, or nothing the digest keeps.
  void TakeLine(std::string_view line, Slot& current);
  // The last header line, cut at the separator that ends the message.
  void TakeCutLine(std::string_view text, Slot& current);
  // Moves to the record's offset, through the separator that should stand
  // before it; true when it does. It is read as the first bytes of the
  // message's own reading, which costs no call of its own.
  bool SeekPastOpeningSeparator(std::int32_t offset);
  // Whether the separator stands at `position`; reads on past it.
  bool SeparatorAt(std::int64_t position);
  // Whether the separator stands at `end`, once the message has been read.
  bool ClosingSeparatorAt(std::int64_t end);
  void WriteHeader();
  void CopyBody();
  // What is left of a file that ends inside a line, marked as read; `cut`
  // tells whether a separator stands in it, which then ends it there.
  std::string_view RestOfFile(bool& cut);
  // Where the message's closing separator starts in `text`, or npos. `text`
  // lies at file position `start`; `after` is buffered data that follows it.
  std::size_t SeparatorIn(std::string_view text, std::int64_t start, std::string_view after);

  mailbox::LineReader& mailbox_;
  mailbox::Output& out_;
  std::string default_date_;
  bool keep_summary_;
  // The fields read line by line, empty where the header has none; kept
  // across messages so that their storage is reused.
  std::array<std::string, kSlotCount> slots_;
  // What WriteHeader() writes: the slots, or the fields in the buffer.
  std::array<std::string_view, kSlotCount> fields_{};
  std::string cut_line_;
  // What is known of the current message's closing separator: one search
  // runs ahead over the buffered data, and the lines after it are checked
  // against its result. next_separator_ is its file position, or -1 when
  // no separator starts before searched_to_.
  std::int64_t next_separator_ = -1;
  std::int64_t searched_to_ = -1;
};

// How many of the records written match the mailbox file. An index that no
// longer matches shows in the digest only as placeholders and cut messages.
struct IndexMatch {
  std::int64_t records = 0;
  std::int64_t mismatched = 0;
};

// Writes every message of the index from where it stands to its end. Stops
// early when the output fails or a read fails.
IndexMatch WriteMessages(mailbox::IndexReader& index, mailbox::LineReader& mailbox,
                         mailbox::Output& out, std::time_t now, bool keep_summary);

}  // namespace digest

#endif  // DIGEST_MESSAGE_H_
