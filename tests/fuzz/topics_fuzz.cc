// The topics pass over an arbitrary index and mailbox, checked against a
// direct reading of the rules: per record, lines are read while the position
// is inside the extent; the first subject line gives the topic, a blank line
// gives "<none>", the end of the file gives "<none>", an exhausted extent
// gives nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/topics.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

std::optional<std::string> Subject(std::string_view line) {
  const std::string_view name = "Subject:";
  if (line.substr(0, name.size()) != name) return std::nullopt;
  std::size_t i = name.size();
  while (i < line.size() && IsWhite(line[i])) ++i;
  std::string text;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\r' || c == '\n' || c == '\0') break;
    if (line.substr(i, 4) == "\x01\x01\x01\x01") break;
    text += c;
  }
  if (text.empty()) return std::nullopt;
  if (text.size() > 79) text.resize(79);
  return text;
}

std::optional<std::string> Topic(std::string_view file, std::int32_t offset, std::int32_t length) {
  const std::int64_t end = std::int64_t{offset} + length;
  if (offset >= end) return std::nullopt;
  if (offset < 0) return "<none>";
  std::int64_t at = offset;
  while (at < end) {
    if (at >= static_cast<std::int64_t>(file.size())) return "<none>";
    const auto from = static_cast<std::size_t>(at);
    const std::size_t lf = file.find('\n', from);
    const std::size_t stop = lf == std::string_view::npos ? file.size() : lf + 1;
    const std::string_view line = file.substr(from, stop - from);
    at = static_cast<std::int64_t>(stop);
    if (auto subject = Subject(line)) return subject;
    if (line.size() >= 2 && line[0] == '\r' && line[1] == '\n') return "<none>";
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const std::size_t out_capacity = 1 + in.Byte() % 128;
  const std::size_t block = 1 + in.Byte() % 128;
  const int count = in.Byte() % 12;
  std::vector<test_support::Extent> records;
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
    digest::WriteTopics(index, reader, out);
    fuzz::Check(out.Flush(), "output failed");
    fuzz::Check(reader.error() == 0 && index.error() == 0, "read error on memory files");
  }

  std::string expected;
  for (const auto& r : records) {
    if (auto topic = Topic(file, r.offset, r.length)) {
      if (topic->size() < 78) expected.append((78 - topic->size()) / 2, ' ');
      expected += *topic;
      expected += "\r\n";
    }
  }
  expected += "\r\n";
  fuzz::Check(out_file.Contents() == expected, "topics differ from the reference");
  return 0;
}
