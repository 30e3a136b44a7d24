// SPDX-License-Identifier: MIT
// renfold rebuilds the index file of a Corvane mailbox.
#include <string>
#include <vector>

#include "mailbox/console.h"
#include "reindex/renfold.h"

int main(int argc, char** argv) {
  const mailbox::StandardStreams streams = mailbox::GuardStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return reindex::RunRenfold(args, streams.out, streams.err);
}
