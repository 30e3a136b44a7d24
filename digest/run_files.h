// SPDX-License-Identifier: MIT
// The files a digest run reads and writes: their names, made once from the
// command line, and a set of their identities, so that a file named twice
// (an output file that is the mailbox, a state file that is the index) is
// found whatever names it.
#ifndef DIGEST_RUN_FILES_H_
#define DIGEST_RUN_FILES_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "digest/options.h"
#include "mailbox/file_io.h"

namespace digest {

struct RunNames {
  std::string mailbox;  // the mailbox file
  std::string index;    // its index file
  std::string admin;
  std::optional<std::string> output;  // none: standard output
  std::optional<std::string> state;   // with -n
};

RunNames NamesOf(const Settings& settings);

// At most one identity for each of the mailbox, the index, the
// administrivia file and the output.
class RunFiles {
 public:
  void Add(const mailbox::io::FileInfo& info);
  bool Has(const mailbox::platform::FileId& id) const;

 private:
  std::array<mailbox::platform::FileId, 4> ids_{};
  std::size_t size_ = 0;
};

// The run's files as their names find them now, and standard output when
// the digest goes there; a name that finds no file adds nothing.
RunFiles FindRunFiles(const RunNames& names, int out_fd);

}  // namespace digest

#endif  // DIGEST_RUN_FILES_H_
