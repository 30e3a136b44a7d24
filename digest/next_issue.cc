// SPDX-License-Identifier: MIT
#include "digest/next_issue.h"

#include <cerrno>
#include <utility>

#include "mailbox/console.h"

namespace digest {
namespace {

using mailbox::Report;
using mailbox::ReportError;
using mailbox::io::File;
using mailbox::io::FileInfo;

// The state file's one line.
constexpr std::size_t kStateBlock = 256;

// One run at a time on a state file: two that overlap would make the same
// issue. The lock is on a file of its own, which is never replaced (a lock
// on the state file would go with the old file at its rename) and stays
// locked until the run ends. Where no lock file can be made, the run goes on
// without. False, once reported, when another run holds the lock.
bool Lock(const std::string& name, int err_fd, File* lock) {
  const int fd = mailbox::io::OpenLocked((name + ".lock").c_str());
  if (fd < 0 && errno == EWOULDBLOCK) {
    Report(err_fd, "state file %s is in use by another run\n", name.c_str());
    return false;
  }
  *lock = File(fd);
  return true;
}

// What the state file records of the last issue, in `state`: nothing when
// there is no state file. False, once reported, when it cannot be read,
// is one of the run's other files or holds no state.
bool ReadState(const std::string& name, const RunFiles& files, int err_fd,
               std::optional<IssueState>* state) {
  const File file(mailbox::io::OpenSeekable(name.c_str()));
  if (!file.is_open() && errno == ENOENT) return true;
  FileInfo info;
  if (!file.is_open() || mailbox::io::Describe(file.fd(), &info) != 0) {
    ReportError(err_fd, errno, "can't open state file");
    return false;
  }
  if (files.Has(info.id)) {
    Report(err_fd, "state file %s is an input file!\n", name.c_str());
    return false;
  }
  // One byte more than a state line has, so that a longer file shows.
  char text[kMaxStateLine + 1];
  std::size_t size = 0;
  while (size < sizeof text) {
    const std::int64_t got = mailbox::io::Read(file.fd(), text + size, sizeof text - size);
    if (got < 0) {
      ReportError(err_fd, errno, "can't open state file");
      return false;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  *state = ParseState(std::string_view(text, size));
  if (!*state) {
    Report(err_fd, "state file %s is not valid!\n", name.c_str());
    return false;
  }
  return true;
}

// Whether the state file's new file would be renamed to where the output's
// goes: the same name, as both replacements follow their links, whether a
// file has it yet or not.
bool RenamedOnto(const mailbox::ReplacedFile& state, const mailbox::ReplacedFile* output) {
  return output != nullptr && output->replaces() && state.replaces() &&
         mailbox::io::SameEntry(state.target().c_str(), output->target().c_str());
}

}  // namespace

NextIssue::NextIssue(std::string name) : name_(std::move(name)), file_(kStateBlock) {}

bool NextIssue::Open(const RunFiles& files, int err_fd) {
  return Lock(name_, err_fd, &lock_) && ReadState(name_, files, err_fd, &state_);
}

std::int16_t NextIssue::Number(std::int16_t volume) const {
  if (!state_ || state_->volume != volume) return 1;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(state_->issue + 1));
}

void NextIssue::FindLastIssue(mailbox::IndexReader& index, mailbox::LineReader& mailbox) {
  since_ = digest::FindLastIssue(index, mailbox, state_);
}

void NextIssue::NoteLastMessage(const std::optional<mailbox::IndexRecord>& last,
                                mailbox::LineReader& mailbox) {
  last_ = last.value_or(since_.last);
  hash_ = MessageHash(mailbox, last_);
}

bool NextIssue::Finish(std::int16_t volume, std::int16_t number, const RunFiles& files,
                       const mailbox::ReplacedFile* output, int err_fd) {
  if (file_.Find(name_) != 0 || file_.Open() != 0) {
    ReportError(err_fd, errno, "error writing state file");
    return false;
  }
  file_.output().Write(
      FormatState({.volume = volume, .issue = number, .last = last_, .hash = hash_}));
  if (file_.Finish() != 0) {
    ReportError(err_fd, errno, "error writing state file");
    return false;
  }
  if ((file_.existing() && files.Has(file_.existing()->id)) || RenamedOnto(file_, output)) {
    Report(err_fd, "state file %s is an input file!\n", name_.c_str());
    return false;
  }
  return true;
}

bool NextIssue::Replace(int err_fd) {
  if (file_.Rename() == 0) return true;
  ReportError(err_fd, errno, "error writing state file");
  return false;
}

void NextIssue::WarnIfLost(const std::string& mailbox_file, int err_fd) const {
  if (!state_ || since_.found) return;
  Report(err_fd,
         "warning: the last message of issue %d was not found in mailbox file %s; "
         "the digest holds every message\n",
         state_->issue,
         mailbox_file.c_str());
}

}  // namespace digest
