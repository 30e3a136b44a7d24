// SPDX-License-Identifier: MIT
// The header set and body copy of messages at arbitrary offsets of an
// arbitrary mailbox, several through one writer, checked against a direct
// reading of the rendering rules: the plain digest's, or the MIME digest's.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "digest/message.h"
#include "digest/stamps.h"
#include "digest/text_writer.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/message_reference.h"

using test_support::kNow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const std::size_t out_capacity = 1 + in.Byte() % 128;
  // Small blocks put block edges everywhere; large ones let whole headers
  // be taken from the buffer at once.
  const std::uint8_t block_byte = in.Byte();
  const std::size_t block =
      block_byte < 128 ? 1 + std::size_t{block_byte} : std::size_t{block_byte - 127u} * 64;
  const std::uint8_t rules = in.Byte();
  const bool keep_summary = (rules & 1) != 0;
  const bool mime = (rules & 2) != 0;
  const int count = 1 + in.Byte() % 3;
  std::vector<std::int32_t> offsets;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t how = in.Byte();
    const std::uint32_t v = in.U32();
    offsets.push_back((how & 1) != 0 ? static_cast<std::int32_t>(v)
                                     : static_cast<std::int32_t>(v % (size + 8)) - 4);
  }
  const std::string_view file = in.Rest();

  const std::string stamp = digest::StampsAt(kNow).long_stamp;
  fuzz::TempFile mailbox_file(file);
  fuzz::TempFile out_file;
  {
    mailbox::LineReader reader(mailbox_file.fd(), block);
    mailbox::Output out(out_file.fd(), out_capacity);
    digest::TextWriter text(out);
    digest::MessageWriter writer(
        reader, text, stamp, digest::MessageRules{.keep_summary = keep_summary, .mime = mime});
    for (const std::int32_t offset : offsets) writer.Write(mailbox::IndexRecord{offset, 0});
    fuzz::Check(out.Flush(), "output failed");
    fuzz::Check(reader.error() == 0, "read error on a memory file");
  }

  std::string expected;
  for (const std::int32_t offset : offsets) {
    expected += mime ? digest::reference::MimeMessage(file, offset, keep_summary, stamp)
                     : digest::reference::Message(file, offset, keep_summary, stamp);
  }
  const std::string got = out_file.Contents();
  fuzz::Check(got == expected, "messages differ from the reference");
  return 0;
}
