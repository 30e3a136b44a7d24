// SPDX-License-Identifier: MIT
// The messages of a digest: each with its reduced header and its body,
// followed by the rule between messages.
#ifndef DIGEST_MESSAGE_H_
#define DIGEST_MESSAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "digest/index_match.h"
#include "digest/line_kinds.h"
#include "digest/text_writer.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"

namespace digest {

// How the messages are written: as the plain digest writes them, each
// followed by the rule between messages; or as the MIME digest's parts,
// with what a reply and the message's own MIME need among the fields kept,
// the body as it was read, and the boundaries of the digest masked.
struct MessageRules {
  bool keep_summary = false;
  bool mime = false;
  // With -m and a character set: board text (a message without a
  // Content-Type: of its own) is declared UTF-8, and every part 8bit.
  bool utf8 = false;
};

class MessageWriter {
 public:
  // `date_stamp` is the run's long stamp, which a missing Date: shows.
  MessageWriter(mailbox::LineReader& mailbox, TextWriter& out, std::string_view date_stamp,
                const MessageRules& rules);

  // Writes the message that `record` points at. True when the record
  // matches the mailbox file (mailbox/record_match.h), which the reading of
  // the message mostly tells already.
  bool Write(const mailbox::IndexRecord& record);

 private:
  // Where a kept field lies in the file: its line and continuation lines.
  struct Field {
    std::int64_t begin = 0;
    std::int64_t end = 0;
  };

  // Moves to the record's offset, through the separator that should stand
  // before it; true when it does. It is read as the first bytes of the
  // message's own reading, which costs no call of its own.
  bool SeekPastOpeningSeparator(std::int32_t offset);
  // Finds the header's fields, as `field_at` tells them; false when the
  // message ended inside the header (at its closing separator, or at the
  // end of the file). Else body_start_ holds what the run that ended it
  // holds of the body.
  template <Slot (*field_at)(const char*)>
  bool ReadHeader();
  void WriteHeader();
  void WriteMimeHeader();
  // The line that a missing Date:, From: or Subject: gets.
  void WriteDefault(Slot slot);
  // Hands the bytes of `field` to on_part(bytes): from the buffer, which
  // mostly holds them still, or from the file.
  template <typename OnPart>
  void ForEachPartOf(const Field& field, OnPart&& on_part);
  void CopyBody();
  // The MIME digest's body: every line as it was read, up to the end of
  // the message.
  void CopyMimeBody();

  // The search for the separator that closes the message, over the runs as
  // they come: the header's last run and the body's first hold the same
  // bytes, which are searched once.
  class ClosingSeparator {
   public:
    void Forget() { at_ = searched_to_ = -1; }
    // Where in `run` it starts, or npos.
    std::size_t FindIn(const mailbox::LineRun& run);
    // Its file position, or -1 when none has been found.
    std::int64_t at() const { return at_; }

   private:
    std::int64_t at_ = -1;
    std::int64_t searched_to_ = -1;  // no separator starts before this
  };

  mailbox::LineReader& mailbox_;
  TextWriter& out_;
  std::string default_date_;
  MessageRules rules_;
  // One more than there are slots: the lines that no field keeps go to the
  // last, Slot::kNone's, so that the header is read without a branch on
  // what a line is.
  std::array<Field, kMimeSlotCount + 1> fields_{};
  // With -m: whether the message read last is board text, without a
  // Content-Type: of its own, whose bytes are then the board's character
  // set.
  bool BoardText() const {
    const Field& content_type = fields_[static_cast<std::size_t>(Slot::kContentType)];
    return content_type.end == content_type.begin;
  }
  // The field that the separator ending the message cuts short, which gets
  // CR LF after it; kNoField for none.
  static constexpr std::size_t kNoField = kMimeSlotCount + 1;
  std::size_t cut_field_ = kNoField;
  ClosingSeparator closing_separator_;
  // What the run that ended the header holds of the body.
  mailbox::LineRun body_start_;
  // Where the last message's closing separator stood: the next record's
  // opening one, read through in the common case of records in order.
  std::int64_t last_closing_ = -1;
};

// Writes the messages of the next `records` records of the index, those
// that the topics listed. A record that can no longer be read (the index
// shrank since) is not written and counts as one that does not match. Stops
// early when the output fails or a read fails.
// With -m each message is a part of the digest's multipart/digest part,
// which is written only when there is a message to put in it.
IndexMatch WriteMessages(mailbox::IndexReader& index, mailbox::LineReader& mailbox, TextWriter& out,
                         std::string_view date_stamp, const MessageRules& rules,
                         std::int64_t records);

}  // namespace digest

#endif  // DIGEST_MESSAGE_H_
