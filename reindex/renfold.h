// SPDX-License-Identifier: MIT
// renfold: rebuilds the index file of a mailbox from its mailbox file.
#ifndef REINDEX_RENFOLD_H_
#define REINDEX_RENFOLD_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/output.h"

namespace reindex {

// The exit status of a run that runs out of memory, wherever it does: that
// of a failure of the files.
inline constexpr int kOutOfMemoryStatus = 255;

// Runs renfold with the arguments that follow the program name; the help and
// the version go to `out_fd`, messages to `err_fd`. Returns the exit status:
// 0, 1 for a usage error or a failed write of the help or the version, 255
// for a failure of the files.
int RunRenfold(const std::vector<std::string>& args, int out_fd, int err_fd);

// Scans the open mailbox file `mailbox_fd`, which ends at `stop` at the
// latest (see io::ReadEnd()), and writes one record per message to
// `index`, reading into `block` (its whole size at a time). Returns the
// exit status, having told `err_fd` of any failure; what went to `index`
// before a failure is for the caller to throw away.
int RebuildIndex(int mailbox_fd, mailbox::Output& index, std::span<char> block,
                 const std::string& mailbox_file, int err_fd,
                 std::int64_t stop = mailbox::io::kNoEnd);

}  // namespace reindex

#endif  // REINDEX_RENFOLD_H_
