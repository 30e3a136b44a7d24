// SPDX-License-Identifier: MIT
// Issues of a bounded size (-l): mail servers refuse a message past some
// megabytes, and a list's readers would not read one, so an issue holds
// the first messages that fit and the rest wait for the next issues.
#ifndef DIGEST_ISSUE_SIZE_H_
#define DIGEST_ISSUE_SIZE_H_

#include <cstdint>

#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"

namespace digest {

// Which records an issue of at most `limit` bytes holds, asked of each
// record in index order: the first always, then each while the length
// fields so far add up to at most the limit. The issue ends before the
// first record that takes the sum past it, even when a later one would
// still fit. A negative length counts as 0; the sum is wide enough for any
// number of records.
class SizeBound {
 public:
  explicit SizeBound(std::int64_t limit) : limit_(limit) {}
  // Whether the next record is in the issue too.
  bool Holds(std::int32_t length);
  std::int64_t held() const { return held_; }

 private:
  std::int64_t limit_;
  std::int64_t sum_ = 0;
  std::int64_t held_ = 0;
  bool full_ = false;
};

struct IssueSize {
  std::int64_t records = 0;  // of the issue without a bound
  std::int64_t held = 0;     // the first of them, which the issue holds
  // Of the records left out: just after the closing separator of the one
  // that matches the mailbox file and ends last, where mail that the index
  // does not cover would start; -1 when none matches. They are indexed
  // mail all the same.
  std::int64_t left_covered_to = -1;

  bool bounded() const { return held < records; }
};

// Bounds the issue of the records from the one at `first` to the end of
// the index to `kib` KiB, and the index reader to the records it holds: the
// reader is left at `first` again, and reads none after the held ones. The
// mailbox is read only to tell whether a left-out record matches it. Read
// errors are left in the readers.
IssueSize BoundIssue(mailbox::IndexReader& index, mailbox::LineReader& mailbox, std::int64_t first,
                     std::int32_t kib);

}  // namespace digest

#endif  // DIGEST_ISSUE_SIZE_H_
