// SPDX-License-Identifier: MIT
// A file written whole or not at all.
//
// The new content goes into a new file beside the target, under a name of
// its own; Commit() writes it out to the disk, closes it and renames it over
// the target in one step, so that a reader (a plovard that has the old
// index open, a cron job mailing the digest) sees the old file or the new
// one, never a part. Every other end of the run (a failure, an exception, a
// signal that ends the process) removes the new file and leaves the target
// as it was, or absent. A target that exists and is no regular file (a
// device such as /dev/null, a pipe) cannot be replaced and is written in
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

  // Opens the new file, with the permission bits of the file it replaces,
  // or the target itself when that is no regular file. 0, or -1 with errno.
  int Open();
  // Where the content goes, once opened.
  Output& output() { return output_; }

  // Writes out the output, makes the new file durable and renames it over
  // the target. 0, or -1 with the errno of the first failure, which leaves
  // the target as it was.
  int Commit();
  // Removes the new file; the target stays as it was.
  void Abandon();

 private:
  // Creates the new file under a name that no file has yet.
  int CreateBeside();

  std::string target_;  // the name the new file is renamed to
  std::optional<io::FileInfo> existing_;
  std::string new_name_;
  bool guarded_ = false;  // whether new_name_ is a file of this run's
  io::File file_;
  Output output_;
};

}  // namespace mailbox

#endif  // MAILBOX_REPLACED_FILE_H_
