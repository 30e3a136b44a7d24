// SPDX-License-Identifier: MIT
// plovard: turns one mailbox into a plain-text digest.
#ifndef DIGEST_PLOVARD_H_
#define DIGEST_PLOVARD_H_

#include <ctime>
#include <string>
#include <vector>

namespace digest {

// The exit status of a run that runs out of memory, wherever it does.
inline constexpr int kOutOfMemoryStatus = 1;

// Runs plovard with the arguments that follow the program name, writing to
// the descriptors `out_fd` (standard output) and `err_fd` (standard error).
// `now` is the run's one instant, read from the clock by the caller. Returns
// the exit status.
int RunPlovard(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now);

}  // namespace digest

#endif  // DIGEST_PLOVARD_H_
