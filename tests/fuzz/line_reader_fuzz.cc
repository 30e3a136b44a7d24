// SPDX-License-Identifier: MIT
// The line reader over arbitrary bytes, small buffers and arbitrary seeks,
// checked against the plain definition of a line: the bytes up to and
// including the next LF, or up to the end of the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/line_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_support.h"

namespace {

std::string_view ExpectedLine(std::string_view file, std::size_t at) {
  const std::size_t lf = file.find('\n', at);
  return file.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const std::size_t block = 1 + in.Byte() % 64;
  const int ops = in.Byte() % 48;
  std::uint8_t codes[48][3];
  for (int i = 0; i < ops; ++i) {
    for (auto& b : codes[i]) b = in.Byte();
  }
  const std::string_view file = in.Rest();
  fuzz::TempFile mem(file);
  mailbox::LineReader runs(mem.fd(), block);
  test_support::LineByLine reader(runs);

  std::size_t at = 0;
  auto next = [&] {
    const bool got = reader.Next();
    if (at >= file.size()) {
      fuzz::Check(!got, "a line past the end of the file");
    } else {
      fuzz::Check(got, "no line before the end of the file");
      // The line, or of one longer than the buffer, a piece.
      const std::string_view expected = ExpectedLine(file, at);
      const std::string_view got_line = reader.Line();
      fuzz::Check(expected.starts_with(got_line) && !got_line.empty(),
                  "line differs from the file's bytes");
      fuzz::Check(got_line.size() == expected.size() ||
                      got_line.size() + 3 >= std::max(block, mailbox::LineReader::kMinCapacity),
                  "a piece shorter than the buffer");
      at += got_line.size();
    }
    fuzz::Check(reader.Position() == static_cast<std::int64_t>(at), "position after a line");
  };
  for (int i = 0; i < ops; ++i) {
    if ((codes[i][0] & 1) != 0) {
      // Seeks may go past the end of the file, as a damaged index does.
      const std::size_t to = (codes[i][1] | std::size_t{codes[i][2]} << 8) % (file.size() + 3);
      fuzz::Check(reader.Seek(static_cast<std::int64_t>(to)), "seek failed");
      at = to;
      fuzz::Check(reader.Position() == static_cast<std::int64_t>(at), "position after a seek");
    } else {
      next();
    }
  }
  while (at < file.size()) next();
  next();
  fuzz::Check(runs.error() == 0, "read error on a memory file");
  return 0;
}
