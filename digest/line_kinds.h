// SPDX-License-Identifier: MIT
// What a line of a message is, as the digest tells it: a header field it
// keeps, a line that can decide a topic, a body line that would pass for the
// rule between messages. Each is told by a plain function and, where a run
// of lines is long, by a fast one beside it; line_kinds_test.cc holds each
// pair together over every length and place around the fast one's edges.
#ifndef DIGEST_LINE_KINDS_H_
#define DIGEST_LINE_KINDS_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "digest/layout.h"
#include "mailbox/scan.h"

namespace digest {

// The header fields a digest keeps, in the order they are written; kNone
// for any other line.
enum class Slot { kDate, kFrom, kTo, kCc, kSubject, kMessageId, kKeywords, kSummary, kNone };
inline constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::kNone);

// The slot whose field name starts `line` (letters compared without case),
// or Slot::kNone.
Slot MatchField(std::string_view line);
// The same for a line at `p` with kFieldBytes readable from it, two machine
// words at a time and without a branch (below). The bytes past the line's
// end cannot complete a name, as no name holds an LF; but they must be there.
inline constexpr std::size_t kFieldBytes = 2 * mailbox::word::kSize;
Slot FieldAt(const char* p);

// Whether a line that starts with `first` can decide a message's topic: a
// subject line (the name in any case) or a blank line.
constexpr bool MayDecideTopic(char first) { return first == 'S' || first == 's' || first == '\r'; }
// The start of the first line that begins after text[from] (after an LF at
// or past `from`) and may decide the topic, or npos.
inline std::size_t NextDecidingLinePlain(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at + 1 < text.size(); ++at) {
    if (text[at] == '\n' && MayDecideTopic(text[at + 1])) return at + 1;
  }
  return std::string_view::npos;
}
// The same, a block of 32 bytes at a time by a loop without branches,
// which the compiler turns into vector instructions: most header lines are
// passed over.
inline constexpr std::size_t kDecidingBlock = 32;
// Its fast part: how far from `from` on no block holds a deciding line's
// start. NextDecidingLine() finishes from there with the plain search.
inline std::size_t SkipUndecidingBlocks(std::string_view text, std::size_t from) {
  std::size_t at = from;  // where LFs are looked for; the lines start after them
  for (; at < text.size() && text.size() - at > kDecidingBlock; at += kDecidingBlock) {
    const char* p = text.data() + at;
    const auto is = [](char c, char want) { return static_cast<std::uint8_t>(c == want); };
    std::uint8_t found = 0;
    for (std::size_t k = 0; k < kDecidingBlock; ++k) {
      found |= static_cast<std::uint8_t>(
          is(p[k], '\n') & (is(p[k + 1], 'S') | is(p[k + 1], 's') | is(p[k + 1], '\r')));
    }
    if (found != 0) break;
  }
  return at;
}
inline std::size_t NextDecidingLine(std::string_view text, std::size_t from) {
  return NextDecidingLinePlain(text, SkipUndecidingBlocks(text, from));
}

// Whether the line at `line` is exactly the rule between messages, ended by
// CR LF or by a lone LF (a mail store with LF line ends makes either a line
// of its own).
bool IsRuleLine(std::string_view line);
// The start of the first rule line in `lines` (whole lines) that starts at
// or after `from`, a line start; or npos.
std::size_t FindRuleLinePlain(std::string_view lines, std::size_t from);
// The same, looking at every 30th byte only, since the hyphens of a rule
// line cover exactly one of them, and at kRuleGroup of those at a time,
// since most groups hold no hyphen. Bodies hold hyphens often, rule lines
// seldom.
inline constexpr std::size_t kRuleGroup = 8;
std::size_t FindRuleLine(std::string_view lines, std::size_t from);
// Its fast part: the rule line that the groups of probes find, or npos;
// `*probed` tells where the groups stopped, and FindRuleLine() goes on from
// there a probe at a time.
std::size_t FindRuleLineInGroups(std::string_view lines, std::size_t from, std::size_t* probed);

// Inline, as the header is read line by line with it.
namespace field_names {

// The names of the fields the digest keeps, in lower case, in the order of
// their slots. None is shorter than three bytes or holds an LF.
inline constexpr std::array<std::string_view, kSlotCount> kKept = {
    "date:", "from:", "to:", "cc:", "subject:", "message-id:", "keywords:", "summary:"};

// A kept name as FieldAt() matches it from a line's start: a byte of the
// line is or-ed with `fold` (0x20 where the name has a letter, so that
// either case gives the lower), masked to the name's bytes, and compared
// with the name.
struct Words {
  std::uint64_t fold[2] = {};
  std::uint64_t mask[2] = {};
  std::uint64_t value[2] = {};
  Slot slot = Slot::kNone;
};

static_assert(std::ranges::all_of(kKept, [](std::string_view name) {
  return name.size() <= kFieldBytes;
}));

constexpr Words MakeWords(std::string_view lower_name, Slot slot) {
  using mailbox::word::kSize;
  Words name;
  name.slot = slot;
  for (std::size_t i = 0; i < lower_name.size(); ++i) {
    const std::size_t in_word = i % kSize;
    const std::size_t shift =
        8 * (std::endian::native == std::endian::little ? in_word : kSize - 1 - in_word);
    const char c = lower_name[i];
    const std::uint64_t fold = c >= 'a' && c <= 'z' ? 0x20 : 0;
    name.fold[i / kSize] |= fold << shift;
    name.mask[i / kSize] |= std::uint64_t{0xFF} << shift;
    name.value[i / kSize] |= std::uint64_t{static_cast<unsigned char>(c)} << shift;
  }
  return name;
}

// The last entry matches every line and names no slot.
constexpr std::array<Words, kSlotCount + 1> MakeAllWords() {
  std::array<Words, kSlotCount + 1> names{};
  for (std::size_t i = 0; i < kSlotCount; ++i) names[i] = MakeWords(kKept[i], static_cast<Slot>(i));
  return names;
}
inline constexpr std::array<Words, kSlotCount + 1> kWords = MakeAllWords();

// The one name a line can start with, told by the low five bits of its
// first and third bytes, which differ for every pair of names.
constexpr std::size_t CandidateKey(char first, char third) {
  return (static_cast<std::size_t>(static_cast<unsigned char>(first) & 0x1F) << 5) |
         (static_cast<unsigned char>(third) & 0x1F);
}

constexpr std::array<std::uint8_t, 32 * 32> MakeCandidates() {
  std::array<std::uint8_t, 32 * 32> candidates{};
  for (auto& candidate : candidates) candidate = static_cast<std::uint8_t>(kSlotCount);
  for (std::size_t i = 0; i < kSlotCount; ++i)
    candidates[CandidateKey(kKept[i][0], kKept[i][2])] = static_cast<std::uint8_t>(i);
  return candidates;
}
inline constexpr std::array<std::uint8_t, 32 * 32> kCandidates = MakeCandidates();

constexpr bool EveryNameHasAKeyOfItsOwn() {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (kCandidates[CandidateKey(kKept[i][0], kKept[i][2])] != i) return false;
  }
  return true;
}
static_assert(EveryNameHasAKeyOfItsOwn());

}  // namespace field_names

inline Slot FieldAt(const char* p) {
  using field_names::kCandidates;
  const field_names::Words& name =
      field_names::kWords[kCandidates[field_names::CandidateKey(p[0], p[2])]];
  const std::uint64_t first = mailbox::word::Load(p);
  const std::uint64_t second = mailbox::word::Load(p + mailbox::word::kSize);
  const std::uint64_t differ = (((first | name.fold[0]) & name.mask[0]) ^ name.value[0]) |
                               (((second | name.fold[1]) & name.mask[1]) ^ name.value[1]);
  return differ == 0 ? name.slot : Slot::kNone;
}

}  // namespace digest

#endif  // DIGEST_LINE_KINDS_H_
