// SPDX-License-Identifier: MIT
// plovard: turns one mailbox into a plain-text digest.
#ifndef DIGEST_PLOVARD_H_
#define DIGEST_PLOVARD_H_

#include <string>
#include <vector>

#include "digest/stamps.h"

namespace digest {

// Runs plovard with the arguments that follow the program name, writing to
// the descriptors `out_fd` (standard output) and `err_fd` (standard error).
// Returns the exit status.
int RunPlovard(const std::vector<std::string>& args, int out_fd, int err_fd, const Clock& clock);

}  // namespace digest

#endif  // DIGEST_PLOVARD_H_
