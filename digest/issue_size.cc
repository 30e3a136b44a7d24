// SPDX-License-Identifier: MIT
#include "digest/issue_size.h"

#include <algorithm>

#include "mailbox/record_match.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr auto kSeparatorSize = static_cast<std::int64_t>(mailbox::kSeparator.size());

}  // namespace

bool SizeBound::Holds(std::int32_t length) {
  if (full_) return false;
  const std::int64_t sum = sum_ + std::max<std::int32_t>(length, 0);
  if (held_ > 0 && sum > limit_) {
    full_ = true;
    return false;
  }
  sum_ = sum;
  ++held_;
  return true;
}

IssueSize BoundIssue(mailbox::IndexReader& index, mailbox::LineReader& mailbox, std::int64_t first,
                     std::int32_t kib) {
  IssueSize size;
  SizeBound bound(std::int64_t{kib} * 1024);
  // Of the left-out records, the one that ends last: in the common case it
  // matches, and no other needs to be read from the mailbox.
  bool any_left = false;
  mailbox::IndexRecord farthest;
  index.SeekRecord(first);
  mailbox::IndexRecord record;
  while (index.Next(&record)) {
    ++size.records;
    if (bound.Holds(record.length)) continue;
    if (!any_left || record.end() > farthest.end()) farthest = record;
    any_left = true;
  }
  size.held = bound.held();
  if (any_left && mailbox::RecordMatches(mailbox, farthest)) {
    size.left_covered_to = farthest.end() + kSeparatorSize;
  } else if (any_left && index.error() == 0) {
    // It does not match (the index is stale): every left-out record that
    // would move the end further is looked at.
    index.SeekRecord(first + size.held);
    while (index.Next(&record)) {
      if (record.end() + kSeparatorSize > size.left_covered_to &&
          mailbox::RecordMatches(mailbox, record)) {
        size.left_covered_to = record.end() + kSeparatorSize;
      }
    }
  }
  index.SeekRecord(first);
  index.EndBefore(first + size.held);
  return size;
}

}  // namespace digest
