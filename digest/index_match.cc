// SPDX-License-Identifier: MIT
#include "digest/index_match.h"

#include <algorithm>
#include <string_view>

#include "mailbox/file_io.h"
#include "mailbox/separator.h"

namespace digest {

std::int64_t CountUnindexedMessages(int mailbox_fd, std::int64_t stop, std::int64_t covered_to,
                                    std::span<char> buffer) {
  // Without a record to start from, the first separator only opens the
  // first message: it closes none.
  const std::int64_t from = covered_to < 0 ? 0 : covered_to;
  std::int64_t separators = covered_to < 0 ? -1 : 0;
  // Found as the index's rebuild finds them, left to right from a message's
  // start, so that the count is what a rebuild would add.
  mailbox::SeparatorScan scan(from);
  while (scan.position() < stop) {
    const auto left = static_cast<std::uint64_t>(stop - scan.position());
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
    const std::int64_t got = mailbox::io::ReadAt(mailbox_fd, buffer.data(), n, scan.position());
    if (got < 0) return -1;
    if (got == 0) break;
    scan.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
              [&](std::int64_t) { ++separators; });
  }
  return separators < 0 ? 0 : separators;
}

}  // namespace digest
