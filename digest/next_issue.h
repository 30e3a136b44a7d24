// SPDX-License-Identifier: MIT
// The bookkeeping of a run with -n: the state file read under its lock,
// the number of the next issue, where the last issue ended in the index,
// and the new state, read while the digest can still fail and replaced
// once the digest is committed.
#ifndef DIGEST_NEXT_ISSUE_H_
#define DIGEST_NEXT_ISSUE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "digest/last_issue.h"
#include "digest/run_files.h"
#include "digest/state_file.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/replaced_file.h"

namespace digest {

class NextIssue {
 public:
  // `name` names the state file.
  explicit NextIssue(std::string name);

  // Locks the state file's lock and reads the state, which must be none
  // of `files`. False, once reported, when another run holds the lock or
  // the state cannot be read, is one of the run's files or is not valid.
  bool Open(const RunFiles& files, int err_fd);

  // The issue after the state's, in the same volume; the first of a new one.
  std::int16_t Number(std::int16_t volume) const;

  // Finds the last issue's last message in the index, which stands at its
  // first record; read errors are left in the readers.
  void FindLastIssue(mailbox::IndexReader& index, mailbox::LineReader& mailbox);
  const LastIssue& since() const { return since_; }
  // Whether no record follows the last issue's last message.
  bool NothingNew() const { return since_.first() >= since_.records; }

  // Notes the issue's last message, `last`, or with none the last issue's
  // again, and reads its hash: done while the digest can still fail, since
  // a state that the next run cannot find again would give it every
  // message. Read errors are left in the reader.
  void NoteLastMessage(const std::optional<mailbox::IndexRecord>& last,
                       mailbox::LineReader& mailbox);

  // Writes the state of `volume`'s issue `number` to the state file's new
  // file and closes it; the state file, looked at again, must not have
  // become one of `files` nor where `output` goes (an output file of its
  // name that this run would make). False, once reported, when either
  // fails.
  bool Finish(std::int16_t volume, std::int16_t number, const RunFiles& files,
              const mailbox::ReplacedFile* output, int err_fd);
  // Once the digest is committed: the new state over the old. False, once
  // reported, when it fails.
  bool Replace(int err_fd);

  // After a committed digest: the digest holds every message when the
  // last issue's last one is gone (the board removed it, or the index is
  // of another mailbox's).
  void WarnIfLost(const std::string& mailbox_file, int err_fd) const;

 private:
  std::string name_;
  // Held until the run ends, after every new file is renamed or removed.
  mailbox::io::File lock_;
  std::optional<IssueState> state_;
  LastIssue since_;
  mailbox::IndexRecord last_;
  std::uint64_t hash_ = kFnvOffsetBasis;
  mailbox::ReplacedFile file_;
};

}  // namespace digest

#endif  // DIGEST_NEXT_ISSUE_H_
