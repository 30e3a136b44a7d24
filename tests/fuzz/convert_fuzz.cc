// SPDX-License-Identifier: MIT
// The conversion of text to UTF-8 by the digest's text writer, for each character
// set, over arbitrary text cut into arbitrary writes and buffer sizes,
// checked against the conversion one byte at a time by the table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "digest/charsets.h"
#include "digest/text_writer.h"
#include "mailbox/output.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  // Made once: their tables cost more to make than a run of this costs.
  static const digest::TextCharset kCharsets[] = {
      digest::TextCharset(digest::FindCharset("cp437")),
      digest::TextCharset(digest::FindCharset("cp850")),
      digest::TextCharset(digest::FindCharset("latin1")),
      digest::TextCharset(digest::FindCharset("cp1252"))};
  const digest::TextCharset& text_charset = kCharsets[in.Byte() % 4];
  const digest::Charset* charset = text_charset.charset();
  // Small buffers take the byte-by-byte way, larger ones the blocks.
  const std::size_t capacity = 1 + (std::size_t{in.Byte()} << 4 | in.Byte() % 16);
  const std::size_t piece = 1 + in.Byte();
  const std::string_view text = in.Rest();

  fuzz::TempFile out_file;
  {
    mailbox::Output out(out_file.fd(), capacity);
    digest::TextWriter writer(out, text_charset);
    for (std::size_t at = 0; at < text.size(); at += piece)
      writer.WriteText(text.substr(at, piece));
    fuzz::Check(out.Flush(), "output failed");
  }

  std::string expected;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      expected += c;
    } else {
      const auto& utf8 = (*charset->to_utf8)[byte - 0x80];
      expected.append(utf8.data(), static_cast<std::size_t>(utf8[3]));
    }
  }
  fuzz::Check(out_file.Contents() == expected, "the conversion differs from the table's");
  return 0;
}
