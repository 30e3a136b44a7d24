// SPDX-License-Identifier: MIT
#include "digest/administrivia.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "digest/boundary_mask.h"
#include "digest/layout.h"
#include "digest/mime_frame.h"
#include "mailbox/aligned_buffer.h"
#include "mailbox/file_io.h"

namespace digest {
namespace {

// Hands the file named `source` to on_block(bytes) block by block, as it
// is, after telling `console` when it cannot be opened. Returns the errno
// of a failed read, which ends the copy, or 0.
template <typename OnBlock>
int AppendFile(const std::string& source, mailbox::Output& console, OnBlock&& on_block) {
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
    on_block(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace

int WriteAdministriviaAndRule(const std::string& admin_file, bool exists, TextWriter& out,
                              mailbox::Output& console) {
  if (exists) {
    out.Write("\r\nAdministrivia:\r\n");
    const int read_error =
        AppendFile(admin_file, console, [&](std::string_view bytes) { out.WriteText(bytes); });
    if (read_error != 0) return read_error;
  }
  out.Write("\r\n");
  out.WriteRepeated('-', kFrontMatterRuleWidth);
  // Digest readers split the front matter from the first message at the
  // rule and the empty line after it.
  out.Write("\r\n\r\n");
  return 0;
}

int WriteAdministriviaPart(const std::string& admin_file, bool exists, bool utf8, TextWriter& out,
                           mailbox::Output& console) {
  if (!exists) return 0;
  out.Write(AdministriviaPartHead(utf8));
  // A line of the file may lie across two blocks, and a boundary in it too.
  MaskedText text(out, /*convert=*/true);
  const int read_error =
      AppendFile(admin_file, console, [&](std::string_view bytes) { text.Write(bytes); });
  text.End();
  return read_error;
}

}  // namespace digest
