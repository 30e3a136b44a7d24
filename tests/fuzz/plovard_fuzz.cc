// SPDX-License-Identifier: MIT
// Whole digest runs over an arbitrary index file (negative, huge, overlapping
// and partial records) against an arbitrary mailbox file. Every such run
// must succeed, leave both inputs as they were, and write a digest that
// carries no separator and ends with its trailer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::DigestFiles files(data, size);
  const std::uint8_t flags = files.flags;
  const auto& dir = fuzz::DigestFiles::dir();
  if ((flags & 2) != 0) {
    dir.Put("admin.txt", "Notes from the sysop\r\n");
  } else {
    ::unlink(files.admin.c_str());
  }

  std::vector<std::string> args;
  if ((flags & 4) != 0) args.emplace_back("-s");
  args.insert(args.end(), {"-a", files.admin, "-tFUZZ", "-v", "93", "7", files.box});
  const bool to_file = (flags & 8) != 0;
  if (to_file) args.push_back(files.output);

  const std::string standard_output = fuzz::DigestFiles::RunPlovard(args);
  fuzz::Check(dir.Get("box.f") == files.mailbox, "mailbox file changed");
  fuzz::Check(dir.Get("box.i") == files.index, "index file changed");
  const std::string digest = to_file ? dir.Get("digest.txt") : standard_output;
  if (to_file) fuzz::Check(standard_output.empty(), "bytes on standard output");
  fuzz::Check(digest.find(test_support::kSep) == std::string::npos, "separator in the digest");
  const std::string end_line = "End of FUZZ Digest V93 Issue #7";
  const std::string trailer = end_line + "\r\n" + std::string(end_line.size(), '*') + "\r\n\r\n";
  fuzz::Check(digest.size() >= trailer.size() &&
                  digest.compare(digest.size() - trailer.size(), trailer.size(), trailer) == 0,
              "digest without its trailer");
  return 0;
}
