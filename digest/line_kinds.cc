// SPDX-License-Identifier: MIT
#include "digest/line_kinds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "mailbox/lines.h"

namespace digest {
namespace {

// Whether text[at] starts the rule, followed by a line end.
bool RuleLineStarts(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (!rest.starts_with(kMessageRule)) return false;
  // The line end is part of the test, so 31 hyphens are not a rule, nor are 30 at the very end of
  // the text.
  const std::string_view end = rest.substr(kMessageRule.size());
  return end.starts_with("\r\n") || end.starts_with("\n");
}

}  // namespace

Slot MatchField(std::string_view line) {
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    // The table follows the order of Slot, so the index of the name is the slot's value.
    if (mailbox::StartsWithNoCase(line, field_names::kKept[i])) return static_cast<Slot>(i);
  }
  return Slot::kNone;
}

Slot MatchMimeField(std::string_view line) {
  for (std::size_t i = 0; i < kMimeSlotCount; ++i) {
    if (mailbox::StartsWithNoCase(line, field_names::kKeptByMime[i])) return static_cast<Slot>(i);
  }
  return Slot::kNone;
}

bool IsRuleLine(std::string_view line) {
  // 30 hyphens and CR LF make 32 bytes, so a longer line is turned away before its bytes are
  // compared.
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
  // In a run of 40 hyphens probed at its last, the walk back stops after 29 steps with another
  // hyphen before it, not an LF, and the run is refused.
  return (at == 0 || lines[at - 1] == '\n') && RuleLineStarts(lines, at);
}

}  // namespace

std::size_t FindRuleLineInGroups(std::string_view lines, std::size_t from, std::size_t* probed) {
  constexpr std::size_t kRun = kMessageRule.size();
  std::size_t start = 0;
  // This is the last hyphen of a rule that starts at `from`; a first probe further on could miss
  // that rule. From 0, the probes are 29, 59, 89 and so on.
  std::size_t probe = from + kRun - 1;
  // A group is taken only when its eighth probe, 210 bytes after the first, lies within the text.
  for (; probe + (kRuleGroup - 1) * kRun < lines.size(); probe += kRuleGroup * kRun) {
    unsigned hyphens = 0;
    for (std::size_t k = 0; k < kRuleGroup; ++k)
      hyphens |= static_cast<unsigned>(lines[probe + k * kRun] == '-') << k;
    // The lowest bit is looked at first and then cleared, so the earliest rule of the group is
    // returned. Bit 2 stands for the byte at probe + 60.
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
  // Fewer than eight probes are left here. With under 30 bytes after `from` there are none, and no
  // rule would fit.
  for (; probe < lines.size(); probe += kMessageRule.size()) {
    if (RuleThrough(lines, from, probe, &start)) return start;
  }
  return std::string_view::npos;
}

}  // namespace digest
