// SPDX-License-Identifier: MIT
// plovard builds a plain-text mail digest from a Corvane mailbox.
#include <ctime>
#include <string>
#include <vector>

#include "digest/plovard.h"
#include "mailbox/console.h"

int main(int argc, char** argv) {
  const mailbox::StandardStreams streams = mailbox::GuardStandardStreams();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return digest::RunPlovard(args, streams.out, streams.err, std::time(nullptr));
}
