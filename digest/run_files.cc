// SPDX-License-Identifier: MIT
#include "digest/run_files.h"

#include <algorithm>

#include "mailbox/mailbox_name.h"

namespace digest {

// Turns the settings into file names, then gathers the identities of the files those names find,
// for Has() to compare by linear search; the state file is named but not gathered.
RunNames NamesOf(const Settings& settings) {
  return {.mailbox = mailbox::MailboxFileName(settings.mailbox),
          .index = mailbox::IndexFileName(settings.mailbox),
          .admin = settings.admin_file,
          .output = settings.output_file,
          .state = settings.state_file};
}

void RunFiles::Add(const mailbox::io::FileInfo& info) {
  // FindRunFiles() adds at most four, which fills the array; a further one would be dropped.
  if (size_ < ids_.size()) ids_[size_++] = info.id;
}

bool RunFiles::Has(const mailbox::platform::FileId& id) const {
  // Slots from size_ on hold default identities that no Add() stored, so the search stops before
  // them.
  return std::find(ids_.begin(), ids_.begin() + static_cast<std::ptrdiff_t>(size_), id) !=
         ids_.begin() + static_cast<std::ptrdiff_t>(size_);
}

RunFiles FindRunFiles(const RunNames& names, int out_fd) {
  RunFiles files;
  const auto add = [&files](const std::string& name) {
    mailbox::io::FileInfo info;
    if (mailbox::io::DescribePath(name.c_str(), &info) == 0) files.Add(info);
  };
  add(names.mailbox);
  add(names.index);
  add(names.admin);
  if (names.output) {
    add(*names.output);
  } else if (mailbox::io::FileInfo info; mailbox::io::Describe(out_fd, &info) == 0) {
    files.Add(info);
  }
  return files;
}

}  // namespace digest
