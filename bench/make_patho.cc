// SPDX-License-Identifier: MIT
// make_patho writes the inputs of the timing run's hard cases, those that a
// sysop's board can hand the programs although the made-up board mail of
// make_mailbox never does:
//
//   make_patho same <name> <count> <length>
//       NAME.f and NAME.i: `count` messages of exactly `length` bytes each
//       (at least 200), as a board that pads its messages writes them: a
//       night with nothing new looks for the last issue's last message among
//       records that all have its length.
//   make_patho hyphens <name> <size>[K|M|G] [plain]
//       NAME.f and NAME.i: messages of about 1.5 KiB whose bodies are lines
//       of 79 and of 30 hyphens, as a board's separators and tear lines pile
//       up; with "plain", the same messages with letters for the hyphens.
//   make_patho shuffle <index> <out> [seed]
//       `out`: the 36-byte records of `index` in a shuffled order, as a board
//       that writes its index in an order of its own, or a compacted one.
//
// The same arguments give the same bytes on every machine: the random
// numbers come from our own generator.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/size_arg.h"
#include "mailbox/index_file.h"
#include "mailbox/separator.h"

namespace {

constexpr char kUsage[] =
    "usage: make_patho same <name> <count> <length>\n"
    "       make_patho hyphens <name> <size>[K|M|G] [plain]\n"
    "       make_patho shuffle <index> <out> [seed]\n";

// splitmix64: small, and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0, by rejection of the uneven top.
  std::uint64_t Below(std::uint64_t n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;) {
      const std::uint64_t r = Next();
      if (r < limit) return r % n;
    }
  }

 private:
  std::uint64_t state_;
};

std::string Header(std::uint64_t number) {
  const std::string n = std::to_string(number);
  return "Date: Sun, 03 Jan 1994 12:00:00 +0000\r\n"
         "From: sysop@board.example (Sysop)\r\n"
         "To: all@board.example\r\n"
         "Subject: Message " +
         n + " of the night\r\nMessage-ID: <" + n + "@board.example>\r\n";
}

// The mailbox file and its index, a message at a time.
class MailboxWriter {
 public:
  bool Open(const std::string& name) {
    name_ = name + ".f";
    mailbox_ = std::fopen(name_.c_str(), "wb");
    index_ = std::fopen((name + ".i").c_str(), "wb");
    if (mailbox_ == nullptr || index_ == nullptr) return false;
    chunk_ = mailbox::kSeparator;
    written_ = chunk_.size();
    return true;
  }
  std::uint64_t written() const { return written_; }
  bool Add(const std::string& message) {
    const mailbox::EncodedRecord record = mailbox::EncodeRecord(
        {static_cast<std::int32_t>(written_), static_cast<std::int32_t>(message.size())});
    records_.insert(records_.end(), record.begin(), record.end());
    chunk_ += message;
    chunk_ += mailbox::kSeparator;
    written_ += message.size() + mailbox::kSeparator.size();
    ++messages_;
    return chunk_.size() < (1U << 20) || Flush();
  }
  bool Close() {
    bool ok = Flush();
    ok = std::fclose(mailbox_) == 0 && ok;
    ok = std::fclose(index_) == 0 && ok;
    if (ok) {
      std::printf(
          "%s: %" PRIu64 " bytes, %" PRIu64 " messages\n", name_.c_str(), written_, messages_);
    }
    return ok;
  }

 private:
  bool Flush() {
    const bool ok = std::fwrite(chunk_.data(), 1, chunk_.size(), mailbox_) == chunk_.size() &&
                    std::fwrite(records_.data(), 1, records_.size(), index_) == records_.size();
    chunk_.clear();
    records_.clear();
    return ok;
  }

  std::string name_;
  std::FILE* mailbox_ = nullptr;
  std::FILE* index_ = nullptr;
  std::string chunk_;
  std::vector<unsigned char> records_;
  std::uint64_t written_ = 0;
  std::uint64_t messages_ = 0;
};

// The header, a padding field that makes up the length, the blank line and
// a body of short lines.
bool Same(const std::string& name, std::uint64_t count, std::uint64_t length) {
  constexpr std::string_view kBodyLine = "Nothing new on the board tonight, as every night.\r\n";
  MailboxWriter out;
  if (!out.Open(name)) return false;
  for (std::uint64_t n = 1; n <= count; ++n) {
    std::string message = Header(n);
    const std::size_t fixed = message.size() + std::string_view("X-Pad: \r\n\r\n").size();
    std::string body;
    while (fixed + body.size() + kBodyLine.size() + 1 <= length / 2) body += kBodyLine;
    message += "X-Pad: ";
    message.append(length - fixed - body.size(), 'p');
    message += "\r\n\r\n";
    message += body;
    if (!out.Add(message)) return false;
  }
  return out.Close();
}

bool Hyphens(const std::string& name, std::uint64_t size, bool plain) {
  const std::string rule(79, plain ? 'x' : '-');
  const std::string tear(30, plain ? 'x' : '-');
  MailboxWriter out;
  if (!out.Open(name)) return false;
  for (std::uint64_t n = 1; out.written() < size; ++n) {
    std::string message = Header(n) + "\r\n";
    for (int k = 0; k < 8; ++k) {
      message += rule + "\r\n";
      message += tear + "\r\n";
      message += "  a line of text between them\r\n";
    }
    if (!out.Add(message)) return false;
  }
  return out.Close();
}

bool Shuffle(const char* from, const char* to, std::uint64_t seed) {
  std::FILE* in = std::fopen(from, "rb");
  if (in == nullptr) return false;
  std::vector<mailbox::EncodedRecord> records;
  mailbox::EncodedRecord record;
  while (std::fread(record.data(), 1, record.size(), in) == record.size()) {
    records.push_back(record);
  }
  const bool read = std::ferror(in) == 0;
  std::fclose(in);
  if (!read) return false;
  Random random(seed);
  for (std::size_t i = records.size(); i > 1; --i) {
    std::swap(records[i - 1], records[random.Below(i)]);
  }
  std::FILE* out = std::fopen(to, "wb");
  if (out == nullptr) return false;
  bool ok = true;
  for (const mailbox::EncodedRecord& r : records) {
    ok = ok && std::fwrite(r.data(), 1, r.size(), out) == r.size();
  }
  ok = std::fclose(out) == 0 && ok;
  if (ok) std::printf("%s: %zu records shuffled\n", to, records.size());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool ok = false;
  if (mode == "same" && argc == 5 && bench::ParseSize(argv[3], &a) &&
      bench::ParseSize(argv[4], &b) && b >= 200) {
    ok = Same(argv[2], a, b);
  } else if (mode == "hyphens" &&
             (argc == 4 || (argc == 5 && std::strcmp(argv[4], "plain") == 0)) &&
             bench::ParseSize(argv[3], &a)) {
    ok = Hyphens(argv[2], a, argc == 5);
  } else if (mode == "shuffle" && (argc == 4 || (argc == 5 && bench::ParseSize(argv[4], &b)))) {
    ok = Shuffle(argv[2], argv[3], argc == 5 ? b : 34);
  } else {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (!ok) {
    std::perror("make_patho");
    return 1;
  }
  return 0;
}
