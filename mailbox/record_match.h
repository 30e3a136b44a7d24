// SPDX-License-Identifier: MIT
// Whether an index record matches its mailbox file. The digest's messages,
// the count of the mail that no record covers and the search for the last
// issue's last message all go by this one rule.
#ifndef MAILBOX_RECORD_MATCH_H_
#define MAILBOX_RECORD_MATCH_H_

#include <cstdint>

#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/separator.h"

namespace mailbox {

// Whether `record` matches the mailbox file: a separator stands right
// before its offset and one right at its end (so offset >= 4 and length >=
// 0; positions reckoned wide). `separator_at(position)` tells whether a
// separator stands at a file position; it is asked of those two positions
// only, so that a reader that has just read past one of them can answer
// without a look of its own.
template <typename SeparatorAt>
bool RecordMatches(const IndexRecord& record, SeparatorAt&& separator_at) {
  constexpr auto kSize = static_cast<std::int64_t>(kSeparator.size());
  return record.offset >= kSize && record.length >= 0 &&
         separator_at(std::int64_t{record.offset} - kSize) && separator_at(record.end());
}

// Whether the separator stands at `position` (>= 0) of the mailbox file.
// Leaves a read error in the reader.
bool SeparatorAt(LineReader& mailbox, std::int64_t position);

// The rule read from the file: only the eight bytes of the two separators.
bool RecordMatches(LineReader& mailbox, const IndexRecord& record);

}  // namespace mailbox

#endif  // MAILBOX_RECORD_MATCH_H_
