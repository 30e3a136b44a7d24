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
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "digest/layout.h"
#include "mailbox/scan.h"

namespace digest {

// The header fields a digest keeps, in the order they are written: the
// first kSlotCount are the plain digest's, all kMimeSlotCount the MIME
// digest's, which keeps what a reply and the message's own MIME need;
// kNone for any other line.
enum class Slot {
  kDate,
  kFrom,
  kTo,
  kCc,
  kSubject,
  kMessageId,
  kKeywords,
  kSummary,
  kReplyTo,
  kInReplyTo,
  kReferences,
  kMimeVersion,
  kContentType,
  kContentTransferEncoding,
  kNone
};
inline constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::kReplyTo);
inline constexpr std::size_t kMimeSlotCount = static_cast<std::size_t>(Slot::kNone);

// The slot whose field name starts `line` (letters compared without case),
// or Slot::kNone: of the plain digest's fields, and of the MIME digest's.
Slot MatchField(std::string_view line);
Slot MatchMimeField(std::string_view line);
// The same for a line at `p` with kFieldBytes readable from it, two machine
// words at a time and without a branch (below). The bytes past the line's
// end cannot complete a name, as no name holds an LF; but they must be there.
inline constexpr std::size_t kFieldBytes = 2 * mailbox::word::kSize;
Slot FieldAt(const char* p);
Slot MimeFieldAt(const char* p);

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
// The same a block of 64 bytes at a time, one mask per block: bit i set when
// p[i] is an LF and p[i + 1] may decide (so 65 bytes are read). Most header
// lines are passed over, and the mask's first bit is the line sought, with
// no look at the block's bytes one by one.
inline constexpr std::size_t kDecidingBlock = mailbox::kLineEndBlock;
inline std::uint64_t DecidingMaskPlain(const char* p) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kDecidingBlock; ++i) {
    if (p[i] == '\n' && MayDecideTopic(p[i + 1])) bits |= std::uint64_t{1} << i;
  }
  return bits;
}
// A word at a time: 'S' and 's' are one byte once 0x20 is or-ed in.
inline std::uint64_t DecidingMaskByWords(const char* p) {
  using mailbox::word::BytesEqual;
  using mailbox::word::kSize;
  using mailbox::word::Load;
  using mailbox::word::MarkBits;
  constexpr std::uint64_t kFold = 0x2020202020202020;
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kDecidingBlock / kSize; ++k) {
    const std::uint64_t here = Load(p + k * kSize);
    const std::uint64_t next = Load(p + k * kSize + 1);
    const std::uint64_t marks =
        BytesEqual(here, '\n') & (BytesEqual(next | kFold, 's') | BytesEqual(next, '\r'));
    bits |= MarkBits(marks) << (k * kSize);
  }
  return bits;
}
#ifdef __SSE2__
// Sixteen bytes at a time, as every x86-64 processor can.
inline std::uint64_t DecidingMaskByVectors(const char* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i s = _mm_set1_epi8('s');
  const __m128i cr = _mm_set1_epi8('\r');
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kDecidingBlock / 16; ++k) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    const __m128i deciding =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(next, fold), s), _mm_cmpeq_epi8(next, cr));
    const __m128i marks = _mm_and_si128(_mm_cmpeq_epi8(here, lf), deciding);
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(marks))} << (16 * k);
  }
  return bits;
}
inline std::uint64_t DecidingMask(const char* p) { return DecidingMaskByVectors(p); }
#else
inline std::uint64_t DecidingMask(const char* p) { return DecidingMaskByWords(p); }
#endif
// Its fast part: how far from `from` on no block holds a deciding line's
// start, and in `bits` the mask of the block it stopped at (0 where it ran
// out of whole blocks); NextDecidingLine() finishes from there. A block is
// taken while a byte follows it in the text.
inline std::size_t SkipUndecidingBlocks(std::string_view text, std::size_t from,
                                        std::uint64_t* bits) {
  std::size_t at = from;
  *bits = 0;
  for (; at < text.size() && text.size() - at > kDecidingBlock; at += kDecidingBlock) {
    *bits = DecidingMask(text.data() + at);
    if (*bits != 0) break;
  }
  return at;
}
inline std::size_t NextDecidingLine(std::string_view text, std::size_t from) {
  std::uint64_t bits = 0;
  const std::size_t at = SkipUndecidingBlocks(text, from, &bits);
  if (bits != 0) return at + static_cast<std::size_t>(std::countr_zero(bits)) + 1;
  return NextDecidingLinePlain(text, at);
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

// The names of the fields the digests keep, in lower case, in the order of
// their slots. None is shorter than three bytes or holds an LF, and none is
// the start of another.
inline constexpr std::array<std::string_view, kMimeSlotCount> kKeptByMime = {
    "date:",
    "from:",
    "to:",
    "cc:",
    "subject:",
    "message-id:",
    "keywords:",
    "summary:",
    "reply-to:",
    "in-reply-to:",
    "references:",
    "mime-version:",
    "content-type:",
    "content-transfer-encoding:"};
inline constexpr std::array<std::string_view, kSlotCount> kKept = [] {
  std::array<std::string_view, kSlotCount> kept{};
  std::copy_n(kKeptByMime.begin(), kSlotCount, kept.begin());
  return kept;
}();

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

// The names of the first `count` slots that fit in two words; the last
// entry matches every line and names no slot.
template <std::size_t kCount>
constexpr std::array<Words, kCount + 1> MakeAllWords() {
  std::array<Words, kCount + 1> names{};
  for (std::size_t i = 0; i < kCount; ++i) {
    names[i] = MakeWords(kKeptByMime[i], static_cast<Slot>(i));
  }
  return names;
}
inline constexpr std::array<Words, kSlotCount + 1> kWords = MakeAllWords<kSlotCount>();

// The MIME digest's names but the last, "content-transfer-encoding:", which
// is longer than two words: matched in two pairs of them, after the
// candidate of its first three bytes, which it shares with "content-type:".
inline constexpr std::size_t kMimeShortNames = kMimeSlotCount - 1;
inline constexpr std::array<Words, kMimeShortNames + 1> kMimeWords =
    MakeAllWords<kMimeShortNames>();
inline constexpr std::string_view kLongName = kKeptByMime[kMimeShortNames];
inline constexpr std::array<Words, 2> kLongNameWords = {
    MakeWords(kLongName.substr(0, kFieldBytes), Slot::kContentTransferEncoding),
    MakeWords(kLongName.substr(kFieldBytes), Slot::kContentTransferEncoding)};
static_assert(kLongName.size() <= 2 * kFieldBytes);
static_assert(std::ranges::all_of(kKeptByMime.begin(), kKeptByMime.end() - 1,
                                  [](std::string_view name) {
                                    return name.size() <= kFieldBytes;
                                  }));

// The one name a line can start with, told by the low five bits of its
// first and third bytes, which differ for every pair of names.
constexpr std::size_t CandidateKey(char first, char third) {
  return (static_cast<std::size_t>(static_cast<unsigned char>(first) & 0x1F) << 5) |
         (static_cast<unsigned char>(third) & 0x1F);
}
constexpr std::size_t CandidateKey(std::string_view name) { return CandidateKey(name[0], name[2]); }

template <std::size_t kCount>
constexpr std::array<std::uint8_t, 32 * 32> MakeCandidates() {
  std::array<std::uint8_t, 32 * 32> candidates{};
  for (auto& candidate : candidates) candidate = static_cast<std::uint8_t>(kCount);
  for (std::size_t i = 0; i < kCount; ++i)
    candidates[CandidateKey(kKeptByMime[i])] = static_cast<std::uint8_t>(i);
  return candidates;
}
inline constexpr std::array<std::uint8_t, 32 * 32> kCandidates = MakeCandidates<kSlotCount>();
inline constexpr std::array<std::uint8_t, 32 * 32> kMimeCandidates =
    MakeCandidates<kMimeShortNames>();

template <std::size_t kCount>
constexpr bool EveryNameHasAKeyOfItsOwn(const std::array<std::uint8_t, 32 * 32>& candidates) {
  for (std::size_t i = 0; i < kCount; ++i) {
    if (candidates[CandidateKey(kKeptByMime[i])] != i) return false;
  }
  return true;
}
static_assert(EveryNameHasAKeyOfItsOwn<kSlotCount>(kCandidates));
static_assert(EveryNameHasAKeyOfItsOwn<kMimeShortNames>(kMimeCandidates));
static_assert(kMimeCandidates[CandidateKey(kLongName)] ==
              static_cast<std::size_t>(Slot::kContentType));

// Zero when the two words at `p` hold `name`.
inline std::uint64_t Differ(const Words& name, const char* p) {
  const std::uint64_t first = mailbox::word::Load(p);
  const std::uint64_t second = mailbox::word::Load(p + mailbox::word::kSize);
  return (((first | name.fold[0]) & name.mask[0]) ^ name.value[0]) |
         (((second | name.fold[1]) & name.mask[1]) ^ name.value[1]);
}

}  // namespace field_names

inline Slot FieldAt(const char* p) {
  using field_names::kCandidates;
  const field_names::Words& name =
      field_names::kWords[kCandidates[field_names::CandidateKey(p[0], p[2])]];
  return field_names::Differ(name, p) == 0 ? name.slot : Slot::kNone;
}

inline Slot MimeFieldAt(const char* p) {
  using field_names::kMimeCandidates;
  const field_names::Words& name =
      field_names::kMimeWords[kMimeCandidates[field_names::CandidateKey(p[0], p[2])]];
  if (field_names::Differ(name, p) == 0) return name.slot;
  if (name.slot != Slot::kContentType) return Slot::kNone;
  // The long name's first two words hold no LF: when they match, the line
  // goes on past them, and two more words are readable there.
  const auto& long_name = field_names::kLongNameWords;
  return field_names::Differ(long_name[0], p) == 0 &&
                 field_names::Differ(long_name[1], p + kFieldBytes) == 0
             ? Slot::kContentTransferEncoding
             : Slot::kNone;
}

}  // namespace digest

#endif  // DIGEST_LINE_KINDS_H_
