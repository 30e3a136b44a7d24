// SPDX-License-Identifier: MIT
// plovard builds a plain-text mail digest from a Corvane mailbox.
#include <ctime>
#include <string>
#include <vector>

#include "digest/plovard.h"
#include "mailbox/console.h"
#include "mailbox/out_of_memory.h"

int main(int argc, char** argv) {
  // Before the first allocation, the arguments' copies included: under a
  // tight memory limit the runtime finds no room for the exception that
  // would tell it, and aborts.
  const mailbox::OutOfMemoryExit out_of_memory(mailbox::kStandardError, digest::kOutOfMemoryStatus);
  const mailbox::StandardStreams streams = mailbox::GuardStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return digest::RunPlovard(args, streams.out, streams.err, std::time(nullptr));
}
