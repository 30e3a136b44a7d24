// SPDX-License-Identifier: MIT
// The topics pass over an arbitrary index and mailbox, checked against the
// plain reading of the rules in tests/support/topics_reference.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/text_writer.h"
#include "digest/topics.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/topics_reference.h"

// Turns the fuzzer's input into an index and a mailbox, has WriteTopics render them into a file,
// then builds the same text from the reference and demands equal bytes. The leading bytes choose
// the output's capacity, the reader's block size and the records; what is left is the mailbox. A
// failed check aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const std::size_t out_capacity = 1 + in.Byte() % 128;
  const std::size_t block = 1 + in.Byte() % 128;
  const int count = in.Byte() % 12;
  std::vector<test_support::Extent> records;
  // Gives -4 to size + 3, so both ends are overstepped a little: with size 10, v = 0 gives -4 and
  // v = 17 gives 13.
  const auto near = [&](std::uint32_t v) { return static_cast<std::int32_t>(v % (size + 8)) - 4; };
  for (int i = 0; i < count; ++i) {
    const std::uint8_t how = in.Byte();
    const std::uint32_t a = in.U32();
    const std::uint32_t b = in.U32();
    // Mostly positions near the data, sometimes anything at all.
    records.push_back({(how & 1) != 0 ? static_cast<std::int32_t>(a) : near(a),
                       (how & 2) != 0 ? static_cast<std::int32_t>(b) : near(b)});
  }
  const std::string_view file = in.Rest();

  const std::string index_bytes = test_support::IndexBytes(records);
  fuzz::TempFile mailbox_file(file);
  fuzz::TempFile index_file(index_bytes);
  fuzz::TempFile out_file;
  {
    mailbox::LineReader reader(mailbox_file.fd(), block);
    mailbox::IndexReader index(index_file.fd());
    mailbox::Output out(out_file.fd(), out_capacity);
    digest::TextWriter text(out);
    digest::WriteTopics(index, reader, text);
    fuzz::Check(out.Flush(), "output failed");
    fuzz::Check(reader.error() == 0 && index.error() == 0, "read error on memory files");
  }

  std::string expected;
  for (const auto& r : records) {
    if (auto topic = digest::reference::Topic(file, r.offset, r.length)) {
      // Centers in 78 columns, rounding down: 21 bytes get 28 blanks. Without the test, the
      // unsigned difference would wrap for longer topics.
      if (topic->size() < 78) expected.append((78 - topic->size()) / 2, ' ');
      expected += *topic;
      expected += "\r\n";
    }
  }
  // The closing empty line is expected even when no record yields a topic.
  expected += "\r\n";
  fuzz::Check(out_file.Contents() == expected, "topics differ from the reference");
  return 0;
}
