// SPDX-License-Identifier: MIT
// The separator scan of the index rebuilder, fed in blocks of arbitrary
// sizes, and the whole rebuild with an arbitrary block size, both checked
// against a byte-by-byte left-to-right search without overlap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/aligned_buffer.h"
#include "mailbox/index_file.h"
#include "mailbox/output.h"
#include "mailbox/separator.h"
#include "reindex/renfold.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::int64_t> ReferenceScan(std::string_view file) {
  std::vector<std::int64_t> found;
  std::size_t i = 0;
  while (i + 4 <= file.size()) {
    if (file[i] == 1 && file[i + 1] == 1 && file[i + 2] == 1 && file[i + 3] == 1) {
      found.push_back(static_cast<std::int64_t>(i));
      i += 4;
    } else {
      ++i;
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  std::uint8_t feeds[8];
  for (auto& f : feeds) f = in.Byte();
  const std::size_t rebuild_block = 1 + in.Byte() % 64;
  const std::string_view file = in.Rest();
  const std::vector<std::int64_t> expected = ReferenceScan(file);

  // The scanner alone, over blocks of varying size (0 included).
  std::vector<std::int64_t> found;
  mailbox::SeparatorScan scan;
  std::size_t at = 0;
  for (std::size_t k = 0; at < file.size(); ++k) {
    // Empty blocks are fed too, but never only empty ones.
    const std::size_t n = feeds[k % 8] % 9 + (k % 8 == 7 ? 1 : 0);
    const std::string_view piece = file.substr(at, n);
    scan.Feed(piece, [&](std::int64_t position) { found.push_back(position); });
    at += piece.size();
  }
  fuzz::Check(scan.position() == static_cast<std::int64_t>(file.size()), "bytes fed");
  fuzz::Check(found == expected, "separators differ from the reference scan");

  // The whole rebuild: one record per pair of consecutive separators.
  std::vector<test_support::Extent> records;
  for (std::size_t k = 1; k < expected.size(); ++k) {
    records.push_back({static_cast<std::int32_t>(expected[k - 1] + 4),
                       static_cast<std::int32_t>(expected[k] - expected[k - 1] - 4)});
  }
  const std::string expected_index = test_support::IndexBytes(records);
  fuzz::TempFile mailbox_file(file);
  fuzz::TempFile index_file;
  fuzz::TempFile err_file;
  mailbox::Output index(index_file.fd(), mailbox::kIndexBufferSize);
  const mailbox::AlignedBuffer block(rebuild_block);
  const int status = reindex::RebuildIndex(
      mailbox_file.fd(), index, std::span(block.data(), rebuild_block), "box.f", err_file.fd());
  fuzz::Check(status == 0, "rebuild failed");
  fuzz::Check(err_file.Contents().empty(), "rebuild complained");
  fuzz::Check(index_file.Contents() == expected_index, "index differs from the reference scan");
  return 0;
}
