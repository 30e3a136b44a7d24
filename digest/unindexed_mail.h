// SPDX-License-Identifier: MIT
// Mail that the index does not cover: messages the board appended after the
// last rebuild, or that an index cut short no longer lists. The digest
// cannot hold them, but the user must hear of them.
#ifndef DIGEST_UNINDEXED_MAIL_H_
#define DIGEST_UNINDEXED_MAIL_H_

#include <cstdint>
#include <span>

namespace digest {

// The number of messages in the mailbox file open at `mailbox_fd` that no
// record covers: every separator from `covered_to` on closes one. With
// `covered_to` -1 (no record matches) they start after the file's first
// separator. Only the bytes from there on are read, into `buffer`. -1 with
// errno set on a read error.
std::int64_t CountUnindexedMessages(int mailbox_fd, std::int64_t covered_to,
                                    std::span<char> buffer);

}  // namespace digest

#endif  // DIGEST_UNINDEXED_MAIL_H_
