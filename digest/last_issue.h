// SPDX-License-Identifier: MIT
// Where the last issue ended: the message of the mailbox that a state file
// records as that issue's last, found again in the index, so that the next
// issue holds the messages after it.
#ifndef DIGEST_LAST_ISSUE_H_
#define DIGEST_LAST_ISSUE_H_

#include <cstdint>
#include <optional>

#include "digest/state_file.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/separator.h"

namespace digest {

// The FNV-1a hash of the bytes of the record's extent that the mailbox file
// holds; that of no bytes for an extent that starts before the file or is
// empty. Leaves a read error in the reader.
std::uint64_t MessageHash(mailbox::LineReader& mailbox, const mailbox::IndexRecord& record);

struct LastIssue {
  std::int64_t records = 0;  // in the index
  // The place in index order of the last issue's last message, when it
  // was found, and its record.
  std::optional<std::int64_t> found;
  mailbox::IndexRecord last;

  // The first record of the next issue.
  std::int64_t first() const { return found ? *found + 1 : 0; }

  // Where mail that no record covers would start, given where it would
  // after the issue's own records (-1 for the file's first separator):
  // there, or else after the last issue's last message.
  std::int64_t CoveredTo(std::int64_t issue_covered_to) const {
    if (issue_covered_to >= 0 || !found) return issue_covered_to;
    return last.end() + std::int64_t{mailbox::kSeparator.size()};
  }
};

// Reads the index, which stands at its first record, to its end, and reads
// it once more from there when the message moved. The last issue's last
// message is the first record that matches the mailbox file, has the
// offset and length that `state` records and hashes to its hash; failing
// that (the board moved the messages), the first matching record in index
// order of that length that hashes to it. Without a state, nothing is
// looked for. Read errors are left in the readers.
LastIssue FindLastIssue(mailbox::IndexReader& index, mailbox::LineReader& mailbox,
                        const std::optional<IssueState>& state);

}  // namespace digest

#endif  // DIGEST_LAST_ISSUE_H_
