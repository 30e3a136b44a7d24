// The header set and body copy of messages at arbitrary offsets of an
// arbitrary mailbox, several through one writer, checked against a direct
// reading of the rendering rules.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/message.h"
#include "digest/stamps.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kSeparator = "\x01\x01\x01\x01";
constexpr std::time_t kNow = 754000000;

bool IsWhite(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool IsBlank(std::string_view line) {
  return line.size() >= 2 && line[0] == '\r' && line[1] == '\n';
}

// Slot numbers in writing order: Date, From, To, Cc, Subject, Message-ID,
// Keywords, Summary; names in the order they are compared.
struct Name {
  std::string_view text;
  int slot;
};
constexpr Name kNames[] = {{"Subject:", 4},
                           {"From:", 1},
                           {"Date:", 0},
                           {"To:", 2},
                           {"Message-ID:", 5},
                           {"Cc:", 3},
                           {"Summary:", 7},
                           {"Keywords:", 6}};

int Match(std::string_view line) {
  for (const Name& name : kNames) {
    if (line.size() < name.text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.text.size() && same; ++i) {
      char a = line[i];
      char b = name.text[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      same = a == b;
    }
    if (same) return name.slot;
  }
  return -1;
}

class Lines {
 public:
  Lines(std::string_view file, std::size_t at) : file_(file), at_(at) {}
  std::optional<std::string_view> Next() {
    if (at_ >= file_.size()) return std::nullopt;
    const std::size_t lf = file_.find('\n', at_);
    const std::size_t stop = lf == std::string_view::npos ? file_.size() : lf + 1;
    const std::string_view line = file_.substr(at_, stop - at_);
    at_ = stop;
    return line;
  }

 private:
  std::string_view file_;
  std::size_t at_;
};

std::string Render(std::string_view file, std::int32_t offset, bool keep_summary) {
  std::array<std::optional<std::string>, 8> slots;
  bool has_body = false;
  Lines lines(file, offset < 0 ? file.size() : static_cast<std::size_t>(offset));
  int current = -1;
  while (auto got = lines.Next()) {
    std::string line(*got);
    if (IsBlank(line)) {
      has_body = true;
      break;
    }
    const std::size_t sep = line.find(kSeparator);
    if (sep == 0) break;
    if (sep != std::string::npos) line = line.substr(0, sep) + "\r\n";
    if (current >= 0 && IsWhite(line[0])) {
      *slots[static_cast<std::size_t>(current)] += line;
    } else {
      current = Match(line);
      if (current >= 0) slots[static_cast<std::size_t>(current)] = line;
    }
    if (sep != std::string::npos) break;
  }
  std::string out;
  for (int slot = 0; slot < 8; ++slot) {
    const auto& text = slots[static_cast<std::size_t>(slot)];
    if (slot == 7 && !keep_summary) continue;
    if (text) {
      out += *text;
    } else if (slot == 0) {
      out += "Date: " + digest::LongStamp(kNow) + "\r\n";
    } else if (slot == 1) {
      out += "From: Anonymous (nobody@unknown.invalid)\r\n";
    } else if (slot == 4) {
      out += "Subject: <none>\r\n";
    }
  }
  out += "\r\n";
  if (has_body) {
    std::optional<std::string_view> got;
    do {
      got = lines.Next();
    } while (got && IsBlank(*got));
    std::size_t held = 0;
    for (; got; got = lines.Next()) {
      std::string line(*got);
      const std::size_t sep = line.find(kSeparator);
      if (sep == 0) break;
      const bool last = sep != std::string::npos;
      if (last) {
        line = line.substr(0, sep) + "\r\n";
      } else if (IsBlank(line)) {
        ++held;
        continue;
      }
      if (!last) {
        for (std::size_t i = 0; i < held; ++i) out += "\r\n";
      }
      held = 0;
      if (line == std::string(30, '-') + "\r\n") line[0] = ' ';
      out += line;
      if (last) break;
    }
  }
  out += "\r\n" + std::string(30, '-') + "\r\n\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const std::size_t out_capacity = 1 + in.Byte() % 128;
  const std::size_t block = 1 + in.Byte() % 128;
  const bool keep_summary = (in.Byte() & 1) != 0;
  const int count = 1 + in.Byte() % 3;
  std::vector<std::int32_t> offsets;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t how = in.Byte();
    const std::uint32_t v = in.U32();
    offsets.push_back((how & 1) != 0 ? static_cast<std::int32_t>(v)
                                     : static_cast<std::int32_t>(v % (size + 8)) - 4);
  }
  const std::string_view file = in.Rest();

  fuzz::MemFile mailbox_file(file);
  fuzz::MemFile out_file;
  {
    mailbox::LineReader reader(mailbox_file.fd(), block);
    mailbox::Output out(out_file.fd(), out_capacity);
    const digest::Clock clock = [] { return kNow; };
    digest::MessageWriter writer(reader, out, clock, keep_summary);
    for (const std::int32_t offset : offsets) writer.Write(mailbox::IndexRecord{offset, 0});
    fuzz::Check(out.Flush(), "output failed");
    fuzz::Check(reader.error() == 0, "read error on a memory file");
  }

  std::string expected;
  for (const std::int32_t offset : offsets) expected += Render(file, offset, keep_summary);
  const std::string got = out_file.Contents();
  fuzz::Check(got == expected, "messages differ from the reference");
  return 0;
}
