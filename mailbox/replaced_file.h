// SPDX-License-Identifier: MIT
// A file written whole or not at all.
//
// The new content goes into a new file beside the target, which no other
// user can read while it is written (permission bits 0600): on Linux an
// unnamed one where the file system has them, so that not even a SIGKILL
// leaves it behind, elsewhere under a name of its own. Finish() writes it
// out to the disk with the target's permission bits, owner and group;
// Rename() then gives it its name, if it has none, and renames it over the
// target in one step, so that a reader (a plovard that has the old index
// open, a cron job mailing the digest) sees the old file or the new one,
// never a part. From the first rename on, the signals that end a run from
// outside are held until the process exits: a run that has begun its
// commit ends as committed. Every other end of the run (a failure, an
// exception, a signal before the commit) removes the new file and leaves the
// target as it was, or absent. A target that exists and is no regular file
// (a device such as /dev/null, a pipe) cannot be replaced and is written in
// place.
#ifndef MAILBOX_REPLACED_FILE_H_
#define MAILBOX_REPLACED_FILE_H_

#include <cstddef>
#include <optional>
#include <string>

#include "mailbox/file_io.h"
#include "mailbox/output.h"

namespace mailbox {

class ReplacedFile {
 public:
  // The output's buffer holds `capacity` bytes; it is taken here, before
  // any file is touched, so that running out of memory harms none.
  explicit ReplacedFile(std::size_t capacity = Output::kDefaultCapacity);
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile() { Abandon(); }

  // Looks up the file that `target` names, through symbolic links (the link
  // stays; what it leads to is replaced). 0, with existing() set when there
  // is one; -1 with errno when it cannot be looked at.
  int Find(const std::string& target);
  const std::optional<io::FileInfo>& existing() const { return existing_; }
  // The name that the new file is renamed to, once found: where the links
  // lead, or the name as given for a target written in place.
  const std::string& target() const { return target_; }
  // Whether the target is replaced by a rename, not written in place.
  bool replaces() const { return !existing_ || existing_->kind == io::FileKind::kRegular; }

  // Opens the new file, or the target itself when that is no regular file.
  // 0, or -1 with errno.
  int Open();
  // Where the content goes, once opened.
  Output& output() { return output_; }

  // Writes out the output and makes the new file durable, with the
  // permission bits, owner and group of the file it replaces; a named new
  // file is closed. 0, or -1 with the errno of the first failure, which
  // abandons the new file.
  int Finish();
  // Once finished: renames the new file over the target, holding the
  // ending signals from here on. 0, or -1 with errno, which abandons the new
  // file and leaves the target as it was.
  int Rename();
  // Finish() and Rename() at once.
  int Commit() { return Finish() == 0 ? Rename() : -1; }
  // Removes the new file; the target stays as it was.
  void Abandon();

 private:
  // Creates the new file: unnamed where the system can, or under a name
  // that no file has yet.
  int CreateBeside();
  // Gives the new file a name beside the target that no file has yet,
  // trying another where one is taken: creates it under that name, or links
  // the unnamed new file there.
  enum class NewFile { kCreate, kLink };
  int TakeName(NewFile how);

  std::string target_;  // the name the new file is renamed to
  std::optional<io::FileInfo> existing_;
  std::string prefix_;  // what every name of a new file begins with
  std::string new_name_;
  bool named_ = false;    // whether new_name_ is a file of this run's, guarded
  bool unnamed_ = false;  // whether file_ is an unnamed new file
  io::File file_;
  Output output_;
};

}  // namespace mailbox

#endif  // MAILBOX_REPLACED_FILE_H_
