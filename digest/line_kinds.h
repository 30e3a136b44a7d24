// SPDX-License-Identifier: MIT
// What a line of a message is, as the digest tells it: a header field it
// keeps, a line that can decide a topic, a body line that would pass for the
// rule between messages. Each is told by a plain function and, where a run
// of lines is long, by a fast one beside it; line_kinds_test.cc holds each
// pair together over every length and place around the fast one's edges.
#ifndef DIGEST_LINE_KINDS_H_
#define DIGEST_LINE_KINDS_H_

#include <cstddef>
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
// words at a time and without a branch. The bytes past the line's end
// cannot complete a name, as no name holds an LF; but they must be there.
inline constexpr std::size_t kFieldBytes = 2 * mailbox::word::kSize;
Slot FieldAt(const char* p);

// Whether a line that starts with `first` can decide a message's topic: a
// subject line (the name in any case) or a blank line.
constexpr bool MayDecideTopic(char first) { return first == 'S' || first == 's' || first == '\r'; }
// The start of the first line that begins after text[from] (after an LF at
// or past `from`) and may decide the topic, or npos.
std::size_t NextDecidingLinePlain(std::string_view text, std::size_t from);
// The same, a block of 32 bytes at a time by a loop without branches,
// which the compiler turns into vector instructions: most header lines are
// passed over.
inline constexpr std::size_t kDecidingBlock = 32;
std::size_t NextDecidingLine(std::string_view text, std::size_t from);
// Its fast part: how far from `from` on no block holds a deciding line's
// start. NextDecidingLine() finishes from there with the plain search.
std::size_t SkipUndecidingBlocks(std::string_view text, std::size_t from);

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

}  // namespace digest

#endif  // DIGEST_LINE_KINDS_H_
