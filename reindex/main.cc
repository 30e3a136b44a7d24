// SPDX-License-Identifier: MIT
// renfold rebuilds the index file of a Corvane mailbox.
#include <string>
#include <vector>

#include "mailbox/console.h"
#include "mailbox/out_of_memory.h"
#include "reindex/renfold.h"

int main(int argc, char** argv) {
  // Before the first allocation, the arguments' copies included: under a
  // tight memory limit the runtime finds no room for the exception that
  // would tell it, and aborts.
  const mailbox::OutOfMemoryExit out_of_memory(mailbox::kStandardError,
                                               reindex::kOutOfMemoryStatus);
  const mailbox::StandardStreams streams = mailbox::GuardStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return reindex::RunRenfold(args, streams.out, streams.err);
}
