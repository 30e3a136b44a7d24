// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets: checks that stop the run, and a byte
// cursor over the fuzzer's input. Files in memory come from the tests'
// support header.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "digest/plovard.h"
#include "tests/support/test_support.h"

namespace fuzz {

using test_support::TempFile;

// Stops the run with a message that names what broke; libFuzzer keeps the
// input that got here.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Takes control values off the front of the input; what is left is data.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// An index file for a mailbox of about `size` bytes, taken off the front
// of `in`: with `records`, records built from pairs of numbers, mostly near
// the mailbox's size (negative, huge, overlapping and partial ones among
// them), then a trailing partial record; else bytes as they come.
inline std::string IndexFrom(Cursor& in, bool records, std::size_t size) {
  const auto put_le32 = [](std::string* out, std::uint32_t u) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  };
  std::string index;
  if (records) {
    const int count = in.Byte() % 10;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t how = in.Byte();
      const std::uint32_t a = in.U32();
      const std::uint32_t b = in.U32();
      put_le32(&index, (how & 1) != 0 ? a : a % (size + 8) - 4);
      put_le32(&index, (how & 2) != 0 ? b : b % (size + 8) - 4);
      index.append(28, static_cast<char>(how));
    }
    index.append(in.Byte() % 36, '\x07');  // a trailing partial record
  } else {
    const std::size_t n = (in.Byte() | std::size_t{in.Byte()} << 8) % 1024;
    const std::string_view rest = in.Rest();
    index.assign(rest.substr(0, n));
    for (std::size_t i = 0; i < index.size(); ++i) in.Byte();
  }
  return index;
}

// The files of a whole digest run, from the fuzzer's input: a byte of flags
// for the target, then the index (IndexFrom, of records when flags & 1),
// then the mailbox. Written as box.f and box.i into a scratch directory
// kept for the process; the output file of the last run is gone.
struct DigestFiles {
  DigestFiles(const std::uint8_t* data, std::size_t size) {
    Cursor in(data, size);
    flags = in.Byte();
    index = IndexFrom(in, (flags & 1) != 0, size);
    mailbox = in.Rest();
    dir().Put("box.f", mailbox);
    dir().Put("box.i", index);
    std::remove(output.c_str());
  }

  // Runs plovard with `args` at the tests' clock; the run must succeed.
  // What it wrote to standard output.
  static std::string RunPlovard(const std::vector<std::string>& args) {
    TempFile out;
    TempFile err;
    if (digest::RunPlovard(args, out.fd(), err.fd(), test_support::kNow) != 0) {
      std::fprintf(stderr, "%s", err.Contents().c_str());
      Fail("digest run failed");
    }
    return out.Contents();
  }

  static const test_support::ScratchDir& dir() {
    static const test_support::ScratchDir scratch;
    return scratch;
  }

  std::uint8_t flags = 0;
  std::string index;
  std::string mailbox;
  const std::string box = dir() / "box";
  const std::string admin = dir() / "admin.txt";
  const std::string output = dir() / "digest.txt";
};

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
