// SPDX-License-Identifier: MIT
// renfold: rebuilds the index file of a mailbox from its mailbox file.
#ifndef REINDEX_RENFOLD_H_
#define REINDEX_RENFOLD_H_

#include <span>
#include <string>
#include <vector>

#include "mailbox/output.h"

namespace reindex {

// Runs renfold with the arguments that follow the program name; the help and
// the version go to `out_fd`, messages to `err_fd`. Returns the exit status:
// 0, 1 for a usage error or a failed write of the help or the version, 255
// for a failure of the files.
int RunRenfold(const std::vector<std::string>& args, int out_fd, int err_fd);

// Scans the open mailbox file `mailbox_fd` and writes one record per message
// to `index`, reading into `block` (its whole size at a time). Returns the
// exit status, having told `err_fd` of any failure; what went to `index`
// before a failure is for the caller to throw away.
int RebuildIndex(int mailbox_fd, mailbox::Output& index, std::span<char> block,
                 const std::string& mailbox_file, int err_fd);

}  // namespace reindex

#endif  // REINDEX_RENFOLD_H_
