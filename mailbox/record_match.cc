// SPDX-License-Identifier: MIT
#include "mailbox/record_match.h"

namespace mailbox {

bool SeparatorAt(LineReader& mailbox, std::int64_t position) {
  // Past the end of the file the bytes cannot match: false, with no error.
  return mailbox.Peek(position, kSeparator.size()) == kSeparator;
}

bool RecordMatches(LineReader& mailbox, const IndexRecord& record) {
  // The template tests offset and length first, so no negative position reaches Peek.
  return RecordMatches(record,
                       [&](std::int64_t position) { return SeparatorAt(mailbox, position); });
}

}  // namespace mailbox
