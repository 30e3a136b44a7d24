// SPDX-License-Identifier: MIT
#include "digest/administrivia.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "digest/layout.h"
#include "mailbox/aligned_buffer.h"
#include "mailbox/file_io.h"

namespace digest {
namespace {

// Copies the file named `source` to `out` as it is, after telling `console`
// when it cannot be opened. Returns the errno of a failed read, which ends
// the copy, or 0.
int AppendFile(TextWriter& out, const std::string& source, mailbox::Output& console) {
  mailbox::io::File file(mailbox::io::OpenForReading(source.c_str()));
  if (!file.is_open()) {
    console.Write("AppendFile(): can't open source file!\n");
    return 0;
  }
  // The file is opened in binary mode, so the copy is byte for byte (or,
  // with a character set given, character for character).
  constexpr std::size_t kBlock = 64 * 1024;
  const mailbox::AlignedBuffer block(kBlock);
  for (;;) {
    const std::int64_t got = mailbox::io::Read(file.fd(), block.data(), kBlock);
    if (got < 0) return errno;
    if (got == 0) return 0;
    out.WriteText(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace

int WriteAdministriviaAndRule(const std::string& admin_file, bool exists, TextWriter& out,
                              mailbox::Output& console) {
  if (exists) {
    out.Write("\r\nAdministrivia:\r\n");
    if (const int read_error = AppendFile(out, admin_file, console)) return read_error;
  }
  out.Write("\r\n");
  out.WriteRepeated('-', kFrontMatterRuleWidth);
  // Digest readers split the front matter from the first message at the
  // rule and the empty line after it.
  out.Write("\r\n\r\n");
  return 0;
}

}  // namespace digest
