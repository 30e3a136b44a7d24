// SPDX-License-Identifier: MIT
// The interesting inputs of the fast searches, written once, and the harness
// that moves each through every place where a fast path could go wrong: at
// every offset within a block, padded on both sides long enough to reach
// the fast path, and followed in memory by bytes that look like what the
// searches look for, which a search may read (the readers keep 16 bytes
// past every run) but must not take. Each pair of a fast search and its
// plain twin is run over every placement of every seed; a new case is one
// line here.
#ifndef TESTS_SUPPORT_SEEDS_H_
#define TESTS_SUPPORT_SEEDS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct Seed {
  std::string bytes;
  const char* why;
};

inline const std::vector<Seed>& Seeds() {
  const std::string rule(30, '-');
  static const std::vector<Seed> seeds = {
      {"\n", "a lone line end"},
      {"\r\n", "a blank line"},
      {"\r\n\r\n", "two blank lines"},
      {"\r", "a CR without its LF"},
      {std::string(1, '\0'), "a zero byte, which ends a line's text"},
      {"\x01\x01\x01\x01", "a separator"},
      {"\x01\x01\x01", "three separator bytes, no separator"},
      {"\x01\x01\x01\x01\x01\x01\x01", "a separator and three bytes more"},
      {"\x01\x01\x01\x01\x01\x01\x01\x01", "two separators"},
      {rule + "\r\n", "the rule between messages"},
      {rule + "\n" + rule + "\n", "two rule lines in a row ended by lone LFs"},
      {std::string(29, '-') + "\r\n" + std::string(31, '-') + "\r\n", "29 and 31 hyphens"},
      {"Subject: x\r\n", "a subject line"},
      {"subject:\r\n", "a subject line with no text"},
      {"SUBJECT: \x01\x01\x01\x01", "a subject that runs into the final separator"},
      {"Subject: " + std::string(78, 's') + "\x01\x01\x01\x01",
       "a subject that runs into the separator at the topic's cut"},
      {"Subject: " + std::string(90, 's') + "\r\n", "a subject longer than the topic's cut"},
      {"Subject: \r\x01cr\x01\r\n", "a lone CR and separator bytes in a subject"},
      {"From: a\r\n Subject: b\r\n", "a continuation line"},
      {"\nS\ns\n\r\n", "deciding lines at every byte"},
      {"Keywords:\x01\x01\x01\x01", "a field cut by the separator"},
      {"--=_Corvane_digest_mixed\r\n", "a MIME digest's delimiter starting a line"},
      {"\r--=_Corvane_digest_messages--", "a closing delimiter after a lone CR"},
      {"x--=_Corvane_digest_--=_Corvane_digest_", "two boundary prefixes in a row, mid-line"},
      {"---=_Corvane_digest_", "a third hyphen before the boundary prefix"},
      {"--=_Corvane_digest", "the boundary prefix without its last byte"},
      {"--=_CORVANE_DIGEST_--=_Corvane_digestX", "near misses of the boundary prefix"},
      {"=3D=\r\n==_-=_", "the equals signs of quoted-printable text"},
  };
  return seeds;
}

// Bytes a search finds something in: what follows each placed text in
// memory, past the end of the view the search is given.
inline constexpr std::string_view kTempting = "yz\n\r\x01\x01\x01\x01Ss-\r\n-----";

// Calls check(text, at) for `seed` placed at `at` in a text of filler 'x',
// for every `at` of 0 to kOffsets - 1 and a few lengths after it that reach
// past the longest fast step (a probe group of 240 bytes). With `lines` the
// filler is lines of its own, and the seed starts one.
inline constexpr std::size_t kOffsets = 300;
template <typename Check>
void ForEachPlacement(const Seed& seed, bool lines, Check&& check) {
  static constexpr std::size_t kAfter[] = {0, 1, 7, 8, 31, 32, 63, 64, 65, 129, 300, 600};
  for (std::size_t at = 0; at < kOffsets; ++at) {
    for (const std::size_t after : kAfter) {
      std::string buffer(at, 'x');
      if (lines) {
        for (std::size_t i = 9; i < at; i += 10) buffer[i] = '\n';
        if (at > 0) buffer[at - 1] = '\n';
      }
      buffer += seed.bytes;
      std::string tail(after, 'x');
      if (lines && after > 0) tail.back() = '\n';
      buffer += tail;
      const std::size_t size = buffer.size();
      buffer += kTempting;
      check(std::string_view(buffer.data(), size), at);
    }
  }
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_SEEDS_H_
