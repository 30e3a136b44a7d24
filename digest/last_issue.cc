// SPDX-License-Identifier: MIT
#include "digest/last_issue.h"

#include "mailbox/record_match.h"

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
  // The index alone first: where the recorded place is, and whether any
  // other record has the message's length. Most nights the message is where
  // the state says, and one hash settles it.
  std::optional<std::int64_t> at_place;
  bool elsewhere = false;
  mailbox::IndexRecord record;
  for (; index.Next(&record); ++last.records) {
    if (!state || record.length != state->last.length) continue;
    if (record.offset != state->last.offset) {
      elsewhere = true;
    } else if (!at_place) {
      at_place = last.records;
    }
  }
  if (!state || index.error() != 0) return last;
  // Only a record of the message's length is looked at in the mailbox file.
  const auto is_last_message = [&](const mailbox::IndexRecord& candidate) {
    return mailbox::RecordMatches(mailbox, candidate) &&
           MessageHash(mailbox, candidate) == state->hash;
  };
  if (at_place && is_last_message(state->last)) {
    last.found = at_place;
    last.last = state->last;
    return last;
  }
  // The board moved the messages: the first record in index order of that
  // length that hashes to it. Of two copies of the message, a later one
  // would pass over the mail between them, where the first can only repeat
  // some. A record at the recorded place was just seen not to be it, nor is
  // any other record alike.
  if (!elsewhere || mailbox.error() != 0 || !index.SeekRecord(0)) return last;
  for (std::int64_t place = 0; place < last.records && index.Next(&record); ++place) {
    if (record.length != state->last.length || record.offset == state->last.offset) continue;
    if (is_last_message(record)) {
      last.found = place;
      last.last = record;
      break;
    }
    if (mailbox.error() != 0) break;
  }
  return last;
}

}  // namespace digest
