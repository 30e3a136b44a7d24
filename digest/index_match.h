// SPDX-License-Identifier: MIT
// How an index covers its mailbox file: which records match it, and the mail
// that no record covers (messages the board appended after the last
// rebuild, or that an index cut short no longer lists). The digest still
// goes out, but the user must hear of both.
#ifndef DIGEST_INDEX_MATCH_H_
#define DIGEST_INDEX_MATCH_H_

#include <cstdint>
#include <optional>
#include <span>

#include "mailbox/index_file.h"

namespace digest {

// How many of the records written match the mailbox file (the rule of
// mailbox/record_match.h). An index that no longer matches shows in the
// digest only as placeholders and cut messages.
struct IndexMatch {
  std::int64_t records = 0;
  std::int64_t mismatched = 0;
  // Just after the closing separator of the matching record that ends
  // last, where mail that the index does not cover would start; -1 when no
  // record matches.
  std::int64_t covered_to = -1;
  // The last record written, when any was.
  std::optional<mailbox::IndexRecord> last = std::nullopt;
};

// The number of messages in the mailbox file open at `mailbox_fd`, which
// ends at `stop` at the latest (see io::ReadEnd()), that no record covers:
// every separator from `covered_to` on closes one. With `covered_to` -1 (no
// record matches) they start after the file's first separator. Only the
// bytes from there on are read, into `buffer`. -1 with errno set on a read
// error.
std::int64_t CountUnindexedMessages(int mailbox_fd, std::int64_t stop, std::int64_t covered_to,
                                    std::span<char> buffer);

}  // namespace digest

#endif  // DIGEST_INDEX_MATCH_H_
