// SPDX-License-Identifier: MIT
#include "digest/last_issue.h"

#include "digest/message.h"

namespace digest {

std::uint64_t MessageHash(mailbox::LineReader& mailbox, const mailbox::IndexRecord& record) {
  std::uint64_t hash = kFnvOffsetBasis;
  if (record.offset < 0) return hash;
  // As far as the file holds the message; a read error is the caller's.
  mailbox.ForEachPart(
      record.offset, record.end(), [&](std::string_view bytes) { hash = HashBytes(bytes, hash); });
  return hash;
}

LastIssue FindLastIssue(mailbox::IndexReader& index, mailbox::LineReader& mailbox,
                        const std::optional<IssueState>& state) {
  LastIssue last;
  // The first record found elsewhere with that length and hash: of two
  // copies of the message, a later one would pass over the mail between
  // them, where the first can only repeat some.
  std::optional<std::int64_t> moved;
  mailbox::IndexRecord moved_record;
  mailbox::IndexRecord record;
  // Only a record of the message's length is looked at in the mailbox file.
  const auto is_last_message = [&] {
    return RecordMatches(mailbox, record) && MessageHash(mailbox, record) == state->hash;
  };
  for (; mailbox.error() == 0 && index.Next(&record); ++last.records) {
    if (!state || last.found || record.length != state->last.length) continue;
    if (record.offset == state->last.offset) {
      if (is_last_message()) {
        last.found = last.records;
        last.last = record;
      }
    } else if (!moved && is_last_message()) {
      moved = last.records;
      moved_record = record;
    }
  }
  if (!last.found && moved) {
    last.found = moved;
    last.last = moved_record;
  }
  return last;
}

}  // namespace digest
