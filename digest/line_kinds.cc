// SPDX-License-Identifier: MIT
#include "digest/line_kinds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "mailbox/lines.h"

namespace digest {
namespace {

// The names of the fields the digest keeps, in lower case, in the order of
// their slots. None is shorter than three bytes or holds an LF.
constexpr std::array<std::string_view, kSlotCount> kKeptNames = {
    "date:", "from:", "to:", "cc:", "subject:", "message-id:", "keywords:", "summary:"};

// The kept field names, matched two machine words at a time from a line's
// start: a byte of the line is or-ed with `fold` (0x20 where the name has a
// letter, so that either case gives the lower), masked to the name's bytes,
// and compared with the name.
struct FieldName {
  std::uint64_t fold[2] = {};
  std::uint64_t mask[2] = {};
  std::uint64_t value[2] = {};
  Slot slot = Slot::kNone;
};

static_assert(std::ranges::all_of(kKeptNames, [](std::string_view name) {
  return name.size() <= kFieldBytes;
}));

constexpr FieldName MakeFieldName(std::string_view lower_name, Slot slot) {
  using mailbox::word::kSize;
  FieldName name;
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
constexpr std::array<FieldName, kSlotCount + 1> MakeFieldNames() {
  std::array<FieldName, kSlotCount + 1> names{};
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    names[i] = MakeFieldName(kKeptNames[i], static_cast<Slot>(i));
  }
  return names;
}
constexpr std::array<FieldName, kSlotCount + 1> kFieldNames = MakeFieldNames();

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
    candidates[CandidateKey(kKeptNames[i][0], kKeptNames[i][2])] = static_cast<std::uint8_t>(i);
  return candidates;
}
constexpr std::array<std::uint8_t, 32 * 32> kCandidates = MakeCandidates();

constexpr bool EveryNameHasAKeyOfItsOwn() {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (kCandidates[CandidateKey(kKeptNames[i][0], kKeptNames[i][2])] != i) return false;
  }
  return true;
}
static_assert(EveryNameHasAKeyOfItsOwn());

// Whether text[at] starts the rule, followed by a line end.
bool RuleLineStarts(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (!rest.starts_with(kMessageRule)) return false;
  const std::string_view end = rest.substr(kMessageRule.size());
  return end.starts_with("\r\n") || end.starts_with("\n");
}

}  // namespace

Slot MatchField(std::string_view line) {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (mailbox::StartsWithNoCase(line, kKeptNames[i])) return static_cast<Slot>(i);
  }
  return Slot::kNone;
}

Slot FieldAt(const char* p) {
  const FieldName& name = kFieldNames[kCandidates[CandidateKey(p[0], p[2])]];
  const std::uint64_t first = mailbox::word::Load(p);
  const std::uint64_t second = mailbox::word::Load(p + mailbox::word::kSize);
  const std::uint64_t differ = (((first | name.fold[0]) & name.mask[0]) ^ name.value[0]) |
                               (((second | name.fold[1]) & name.mask[1]) ^ name.value[1]);
  return differ == 0 ? name.slot : Slot::kNone;
}

std::size_t NextDecidingLinePlain(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at + 1 < text.size(); ++at) {
    if (text[at] == '\n' && MayDecideTopic(text[at + 1])) return at + 1;
  }
  return std::string_view::npos;
}

std::size_t SkipUndecidingBlocks(std::string_view text, std::size_t from) {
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

std::size_t NextDecidingLine(std::string_view text, std::size_t from) {
  return NextDecidingLinePlain(text, SkipUndecidingBlocks(text, from));
}

bool IsRuleLine(std::string_view line) {
  return line.size() <= kMessageRule.size() + 2 && RuleLineStarts(line, 0);
}

std::size_t FindRuleLinePlain(std::string_view lines, std::size_t from) {
  for (std::size_t at = from; at < lines.size();) {
    const std::size_t lf = mailbox::FindLineEndPlain(lines, at);
    const std::size_t stop = lf == std::string_view::npos ? lines.size() : lf + 1;
    if (IsRuleLine(lines.substr(at, stop - at))) return at;
    at = stop;
  }
  return std::string_view::npos;
}

namespace {

// Whether the run of hyphens through lines[probe] is a rule line of its own,
// starting at or after `from`; and where it starts.
bool RuleThrough(std::string_view lines, std::size_t from, std::size_t probe, std::size_t* start) {
  if (lines[probe] != '-') return false;
  // The line would start at the first hyphen of this run, no more than
  // 29 bytes back.
  std::size_t at = probe;
  while (at > from && probe - at < kMessageRule.size() - 1 && lines[at - 1] == '-') --at;
  *start = at;
  return (at == 0 || lines[at - 1] == '\n') && RuleLineStarts(lines, at);
}

}  // namespace

std::size_t FindRuleLineInGroups(std::string_view lines, std::size_t from, std::size_t* probed) {
  constexpr std::size_t kRun = kMessageRule.size();
  std::size_t start = 0;
  std::size_t probe = from + kRun - 1;
  for (; probe + (kRuleGroup - 1) * kRun < lines.size(); probe += kRuleGroup * kRun) {
    unsigned hyphens = 0;
    for (std::size_t k = 0; k < kRuleGroup; ++k)
      hyphens |= static_cast<unsigned>(lines[probe + k * kRun] == '-') << k;
    for (; hyphens != 0; hyphens &= hyphens - 1) {
      const std::size_t at = probe + static_cast<std::size_t>(std::countr_zero(hyphens)) * kRun;
      if (RuleThrough(lines, from, at, &start)) {
        *probed = probe;
        return start;
      }
    }
  }
  *probed = probe;
  return std::string_view::npos;
}

std::size_t FindRuleLine(std::string_view lines, std::size_t from) {
  std::size_t probe = 0;
  const std::size_t found = FindRuleLineInGroups(lines, from, &probe);
  if (found != std::string_view::npos) return found;
  std::size_t start = 0;
  for (; probe < lines.size(); probe += kMessageRule.size()) {
    if (RuleThrough(lines, from, probe, &start)) return start;
  }
  return std::string_view::npos;
}

}  // namespace digest
