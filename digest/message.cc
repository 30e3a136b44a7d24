// SPDX-License-Identifier: MIT
#include "digest/message.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "digest/layout.h"
#include "mailbox/lines.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

constexpr std::string_view kDefaultFrom = "From: Anonymous (nobody@unknown.invalid)\r\n";

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlankLine = kLineEnd;

// The names of the fields the digest keeps, in lower case, in the order of
// their slots. None is shorter than three bytes or holds an LF.
constexpr std::array<std::string_view, kSlotCount> kKeptNames = {
    "date:", "from:", "to:", "cc:", "subject:", "message-id:", "keywords:", "summary:"};

std::size_t Index(Slot slot) { return static_cast<std::size_t>(slot); }

void WriteBlankLines(std::size_t count, mailbox::Output& out) {
  for (; count > 0; --count) out.Write(kBlankLine);
}

// Whether a line end, CR LF or a lone LF, starts at lines[at]. A mail store
// with LF line ends turns either into a line of its own.
bool EndsLineAt(std::string_view lines, std::size_t at) {
  return lines.substr(at, kLineEnd.size()) == kLineEnd || lines.substr(at, 1) == "\n";
}

// No body line may pass for the rule between messages: one that is exactly
// the rule gets the escape for its first hyphen. Bodies hold hyphens often,
// such lines seldom: rather than stop at every hyphen, look at every 30th
// byte, since the 30 hyphens of the rule cover exactly one of them, and at
// eight of those bytes at a time, since most groups hold no hyphen.
void WriteEscaped(std::string_view lines, mailbox::Output& out) {
  constexpr std::size_t kRun = kMessageRule.size();
  constexpr std::size_t kGroup = 8;
  std::size_t written = 0;
  const auto escape_around = [&](std::size_t probe) {
    if (lines[probe] != '-') return;
    // The line would start at the first hyphen of this run, no more than
    // kRun - 1 bytes back.
    std::size_t start = probe;
    while (start > 0 && probe - start < kRun - 1 && lines[start - 1] == '-') --start;
    if ((start == 0 || lines[start - 1] == '\n') &&
        lines.substr(start, kMessageRule.size()) == kMessageRule &&
        EndsLineAt(lines, start + kMessageRule.size())) {
      out.Write(lines.substr(written, start - written));
      out.Write(kRuleEscape);
      written = start + 1;
    }
  };
  std::size_t probe = kRun - 1;
  for (; probe + (kGroup - 1) * kRun < lines.size(); probe += kGroup * kRun) {
    unsigned hyphens = 0;
    for (std::size_t k = 0; k < kGroup; ++k)
      hyphens |= static_cast<unsigned>(lines[probe + k * kRun] == '-') << k;
    for (; hyphens != 0; hyphens &= hyphens - 1)
      escape_around(probe + static_cast<std::size_t>(std::countr_zero(hyphens)) * kRun);
  }
  for (; probe < lines.size(); probe += kRun) escape_around(probe);
  out.Write(lines.substr(written));
}

// Whole body lines without a separator. Blank lines are held back until a
// line that is not blank shows that they stand inside the body; those in
// front of the body's first such line are dropped.
void WriteBodyLines(std::string_view lines, std::size_t& held_blank_lines, bool& leading,
                    mailbox::Output& out) {
  std::size_t begin = 0;
  std::size_t end = lines.size();
  std::size_t trailing = 0;
  // A blank line is a whole line: CR LF right after the previous line's LF.
  while (end >= 2 && mailbox::IsBlankLine(lines.substr(end - 2)) &&
         (end == 2 || lines[end - 3] == '\n')) {
    end -= 2;
    ++trailing;
  }
  if (end == 0) {
    held_blank_lines += trailing;
    return;
  }
  if (leading) {
    // Stops at the first line that is not blank, inside [begin, end).
    while (mailbox::IsBlankLine(lines.substr(begin))) begin += 2;
    leading = false;
  } else {
    WriteBlankLines(held_blank_lines, out);
  }
  held_blank_lines = trailing;
  WriteEscaped(lines.substr(begin, end - begin), out);
}

// The last line of a message, cut at the separator that closes it. Blank
// lines held in front of it stand inside the body; when the separator
// starts the line, nothing is left of it and they end the body instead.
void WriteCutLine(std::string_view text, std::size_t held_blank_lines, bool leading,
                  mailbox::Output& out) {
  if (text.empty()) return;
  if (!leading) WriteBlankLines(held_blank_lines, out);
  if (text == kMessageRule) {
    out.Write(kRuleEscape);
    out.Write(text.substr(1));
    out.Write(kLineEnd);
    return;
  }
  out.Write(text);
  out.Write(kBlankLine);
}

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

constexpr std::size_t kFieldNameBytes = 2 * mailbox::word::kSize;

static_assert(std::ranges::all_of(kKeptNames, [](std::string_view name) {
  return name.size() <= kFieldNameBytes;
}));

constexpr FieldName MakeFieldName(std::string_view lower_name, Slot slot) {
  FieldName name;
  name.slot = slot;
  for (std::size_t i = 0; i < lower_name.size(); ++i) {
    const std::size_t in_word = i % mailbox::word::kSize;
    const std::size_t shift =
        8 *
        (std::endian::native == std::endian::little ? in_word : mailbox::word::kSize - 1 - in_word);
    const char c = lower_name[i];
    const std::uint64_t fold = c >= 'a' && c <= 'z' ? 0x20 : 0;
    name.fold[i / mailbox::word::kSize] |= fold << shift;
    name.mask[i / mailbox::word::kSize] |= std::uint64_t{0xFF} << shift;
    name.value[i / mailbox::word::kSize] |= std::uint64_t{static_cast<unsigned char>(c)} << shift;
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

// MatchField for a line at `p` with kFieldNameBytes readable from it, without
// a branch: the slot's index, or kSlotCount. The bytes past the line's end
// cannot complete a name, as no name holds an LF.
std::size_t FieldAt(const char* p) {
  const FieldName& name = kFieldNames[kCandidates[CandidateKey(p[0], p[2])]];
  const std::uint64_t first = mailbox::word::Load(p);
  const std::uint64_t second = mailbox::word::Load(p + mailbox::word::kSize);
  const std::uint64_t differ = (((first | name.fold[0]) & name.mask[0]) ^ name.value[0]) |
                               (((second | name.fold[1]) & name.mask[1]) ^ name.value[1]);
  return differ == 0 ? static_cast<std::size_t>(name.slot) : kSlotCount;
}

constexpr std::size_t kLineEndBlock = 64;

// Bit i set when p[i] is an LF, for the kLineEndBlock bytes at `p`.
std::uint64_t LineEnds(const char* p) {
  static_assert(kLineEndBlock == 8 * mailbox::word::kSize);
  std::uint64_t ends = 0;
  for (std::size_t k = 0; k < mailbox::word::kSize; ++k) {
    const std::uint64_t marks =
        mailbox::word::BytesEqual(mailbox::word::Load(p + k * mailbox::word::kSize), '\n');
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Each byte's mark, bit 8j, lands on bit 56 + j; no two products
      // share a bit, so nothing carries.
      bits = ((marks >> 7) * 0x0102040810204080) >> 56;
    } else {
      for (std::size_t j = 0; j < mailbox::word::kSize; ++j)
        bits |= ((marks >> (63 - 8 * j)) & 1) << j;
    }
    ends |= bits << (k * mailbox::word::kSize);
  }
  return ends;
}

}  // namespace

Slot MatchField(std::string_view line) {
  // No name is shorter than three bytes, and its first and third tell which
  // one a line can start with.
  if (line.size() < 3) return Slot::kNone;
  const std::size_t index = kCandidates[CandidateKey(line[0], line[2])];
  return index < kSlotCount && mailbox::StartsWithNoCase(line, kKeptNames[index])
             ? static_cast<Slot>(index)
             : Slot::kNone;
}

MessageWriter::MessageWriter(mailbox::LineReader& mailbox, mailbox::Output& out, std::time_t now,
                             bool keep_summary)
    : mailbox_(mailbox),
      out_(out),
      default_date_("Date: " + LongStamp(now) + "\r\n"),
      keep_summary_(keep_summary) {}

bool MessageWriter::Write(const mailbox::IndexRecord& record) {
  fields_.fill({});
  next_separator_ = searched_to_ = -1;
  const bool opened = SeekPastOpeningSeparator(record.offset);
  // A negative offset reads nothing, like one past the end of the file.
  const bool readable = record.offset >= 0 && mailbox_.error() == 0;
  const bool has_body = readable && ReadHeader();
  // After a read error the digest stops where the error struck: defaults
  // for fields that were never read would pass for the message's own.
  if (mailbox_.error() != 0) return false;
  WriteHeader();
  if (has_body) CopyBody();
  if (mailbox_.error() != 0) return false;
  out_.Write(kLineEnd);
  out_.Write(kMessageRule);
  out_.Write(kLineEnd);
  out_.Write(kBlankLine);
  return opened && record.length >= 0 && ClosingSeparatorAt(record.end());
}

bool MessageWriter::SeekPastOpeningSeparator(std::int32_t offset) {
  if (offset < std::int64_t{mailbox::kSeparator.size()}) {
    if (offset >= 0) mailbox_.Seek(offset);
    return false;
  }
  // Short of the offset only when the file ends before it, which then reads
  // nothing either way.
  return SeparatorAt(offset - std::int64_t{mailbox::kSeparator.size()});
}

bool MessageWriter::SeparatorAt(std::int64_t position) {
  if (!mailbox_.Seek(position)) return false;
  while (mailbox_.Buffered().size() < mailbox::kSeparator.size() && mailbox_.Refill()) {
  }
  const std::string_view ahead = mailbox_.Buffered();
  mailbox_.Skip(std::min(ahead.size(), mailbox::kSeparator.size()));
  return ahead.starts_with(mailbox::kSeparator);
}

bool MessageWriter::ClosingSeparatorAt(std::int64_t end) {
  // The message was read up to the first separator after its offset, or to
  // the end of the file; a separator at `end` is then either that one or,
  // past it, one that only a look of its own can tell.
  if (next_separator_ == end) return true;
  if (next_separator_ < 0 || next_separator_ > end) return false;
  return SeparatorAt(end);
}

bool MessageWriter::ReadHeader() {
  // After a seek nothing is buffered, and the line by line reading would
  // read first too.
  if (mailbox_.Buffered().empty()) mailbox_.Refill();
  if (ViewHeader()) return true;
  for (std::string& slot : slots_) slot.clear();
  const bool has_body = ReadHeaderLines();
  std::ranges::copy(slots_, fields_.begin());
  return has_body;
}

bool MessageWriter::ViewHeader() {
  const std::string_view ahead = mailbox_.Buffered();
  // Only lines that end in the buffer are taken, and no separator spans one
  // of their LFs: the partial line at the end need not be told apart.
  const std::size_t separator = SeparatorIn(ahead, mailbox_.Position(), {});
  // Where each field starts and ends; the extra entry takes the lines that
  // no field keeps. A continuation line moves its field's end.
  std::array<std::size_t, kSlotCount + 1> begin{};
  std::array<std::size_t, kSlotCount + 1> end{};
  std::size_t current = kSlotCount;
  std::size_t at = 0;  // where the line being read starts
  // The line ends of a block are found all at once: a search per line
  // would stop at a different place for every line.
  for (std::size_t block = 0; ahead.size() - block >= kLineEndBlock + kFieldNameBytes;
       block += kLineEndBlock) {
    for (std::uint64_t ends = LineEnds(ahead.data() + block); ends != 0; ends &= ends - 1) {
      const std::size_t lf = block + static_cast<std::size_t>(std::countr_zero(ends));
      const char* const line = ahead.data() + at;
      if (line[0] == '\r' && line[1] == '\n') {
        for (std::size_t index = 0; index < kSlotCount; ++index) {
          if (end[index] != 0)
            fields_[index] = ahead.substr(begin[index], end[index] - begin[index]);
        }
        mailbox_.Skip(at + kLineEnd.size());
        return true;
      }
      if (lf >= separator) return false;
      // Chosen rather than branched on: which way a header line goes is
      // different from line to line.
      const bool continues = mailbox::IsWhiteSpace(line[0]);
      current = continues ? current : FieldAt(line);
      begin[current] = continues ? begin[current] : at;
      at = end[current] = lf + 1;
    }
  }
  return false;
}

bool MessageWriter::ReadHeaderLines() {
  // The header is taken in bulk, like the body: a call per line would cost
  // more than the line's handling.
  Slot current = Slot::kNone;
  for (;;) {
    const std::string_view ahead = mailbox_.Buffered();
    const std::string_view lines = ahead.substr(0, ahead.rfind('\n') + 1);
    const std::size_t separator =
        SeparatorIn(lines, mailbox_.Position(), ahead.substr(lines.size()));
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t stop = mailbox::FindLineEnd(lines, at) + 1;
      const std::string_view line = lines.substr(at, stop - at);
      if (mailbox::IsBlankLine(line)) {
        mailbox_.Skip(stop);
        return true;
      }
      if (separator < stop) {
        TakeCutLine(line.substr(0, separator - at), current);
        return false;
      }
      TakeLine(line, current);
      at = stop;
    }
    mailbox_.Skip(lines.size());
    if (!mailbox_.Refill()) break;
  }
  if (mailbox_.error() != 0) return false;
  bool cut = false;
  const std::string_view last = RestOfFile(cut);
  if (cut) {
    TakeCutLine(last, current);
  } else if (!last.empty()) {
    TakeLine(last, current);
  }
  return false;
}

void MessageWriter::TakeLine(std::string_view line, Slot& current) {
  if (current != Slot::kNone && mailbox::IsWhiteSpace(line[0])) {
    slots_[Index(current)] += line;
    return;
  }
  current = MatchField(line);
  if (current != Slot::kNone) {
    slots_[Index(current)].assign(line);
  }
}

void MessageWriter::TakeCutLine(std::string_view text, Slot& current) {
  // Nothing is left when the separator starts the line.
  if (text.empty()) return;
  cut_line_.assign(text);
  cut_line_ += kLineEnd;
  TakeLine(cut_line_, current);
}

void MessageWriter::WriteHeader() {
  for (std::size_t index = 0; index < kSlotCount; ++index) {
    const auto slot = static_cast<Slot>(index);
    if (slot == Slot::kSummary && !keep_summary_) continue;
    if (!fields_[index].empty()) {
      out_.Write(fields_[index]);
    } else if (slot == Slot::kDate) {
      out_.Write(default_date_);
    } else if (slot == Slot::kFrom) {
      out_.Write(kDefaultFrom);
    } else if (slot == Slot::kSubject) {
      out_.Write("Subject: <none>\r\n");
    }
  }
  out_.Write(kBlankLine);
}

void MessageWriter::CopyBody() {
  // The body is taken in runs of whole lines, as many as the reader holds:
  // handled one by one, the calls alone would cost more than the copying.
  std::size_t held_blank_lines = 0;
  bool leading = true;
  for (;;) {
    const std::string_view ahead = mailbox_.Buffered();
    // Most messages end in the buffer: the partial line at its end then
    // need not be looked for.
    const std::size_t separator = SeparatorIn(ahead, mailbox_.Position(), {});
    if (separator != std::string_view::npos) {
      const std::string_view before = ahead.substr(0, separator);
      const std::size_t cut = before.rfind('\n') + 1;
      WriteBodyLines(before.substr(0, cut), held_blank_lines, leading, out_);
      WriteCutLine(before.substr(cut), held_blank_lines, leading, out_);
      return;
    }
    const std::string_view lines = ahead.substr(0, ahead.rfind('\n') + 1);
    WriteBodyLines(lines, held_blank_lines, leading, out_);
    mailbox_.Skip(lines.size());
    // A line is handled only once it is whole, or when the file ends in it.
    if (!mailbox_.Refill()) break;
  }
  if (mailbox_.error() != 0) return;
  bool cut = false;
  const std::string_view last = RestOfFile(cut);
  if (cut) {
    WriteCutLine(last, held_blank_lines, leading, out_);
  } else if (!last.empty()) {
    if (!leading) WriteBlankLines(held_blank_lines, out_);
    out_.Write(last);
  }
}

std::string_view MessageWriter::RestOfFile(bool& cut) {
  const std::string_view last = mailbox_.Buffered();
  const std::int64_t start = mailbox_.Position();
  mailbox_.Skip(last.size());
  const std::size_t separator = mailbox::FindSeparator(last);
  cut = separator != std::string_view::npos;
  if (cut && next_separator_ < 0) next_separator_ = start + static_cast<std::int64_t>(separator);
  return cut ? last.substr(0, separator) : last;
}

std::size_t MessageWriter::SeparatorIn(std::string_view text, std::int64_t start,
                                       std::string_view after) {
  const std::int64_t end = start + static_cast<std::int64_t>(text.size());
  if (next_separator_ < 0 && end > searched_to_) {
    // `text` is whole lines or the end of the file, so no separator spans
    // the seam between it and `after`.
    std::size_t found = mailbox::FindSeparator(text);
    if (found != std::string_view::npos) {
      next_separator_ = start + static_cast<std::int64_t>(found);
    } else if ((found = mailbox::FindSeparator(after)) != std::string_view::npos) {
      next_separator_ = end + static_cast<std::int64_t>(found);
    } else {
      // One may start in the last three bytes and end in data not yet read.
      searched_to_ = end + static_cast<std::int64_t>(after.size());
    }
  }
  if (next_separator_ >= 0 && next_separator_ < end) {
    return static_cast<std::size_t>(next_separator_ - start);
  }
  return std::string_view::npos;
}

IndexMatch WriteMessages(mailbox::IndexReader& index, mailbox::LineReader& mailbox,
                         mailbox::Output& out, std::time_t now, bool keep_summary) {
  MessageWriter writer(mailbox, out, now, keep_summary);
  IndexMatch match;
  mailbox::IndexRecord record;
  while (out.ok() && mailbox.error() == 0 && index.Next(&record)) {
    ++match.records;
    if (!writer.Write(record)) ++match.mismatched;
  }
  return match;
}

}  // namespace digest
