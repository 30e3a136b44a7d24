// SPDX-License-Identifier: MIT
#include "digest/charsets.h"

#include <algorithm>
#include <array>

#include "digest/charset_tables.h"
#include "mailbox/lines.h"

namespace digest {
namespace {

// The UTF-8 of each character of the table, worked out once, by the
// compiler.
constexpr Utf8HighHalf EncodeHighHalf(const HighHalf& table) {
  Utf8HighHalf utf8{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const unsigned c = table[i];
    std::array<char, 4>& out = utf8[i];
    if (c < 0x800) {
      out = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F)), 0, 2};
    } else {
      out = {static_cast<char>(0xE0 | c >> 12),
             static_cast<char>(0x80 | (c >> 6 & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F)),
             3};
    }
  }
  return utf8;
}

// Every character of the tables lies past ASCII, so none takes one byte.
constexpr bool AllPastAscii(const HighHalf& table) {
  return std::ranges::all_of(table, [](char16_t c) { return c >= 0x80; });
}
static_assert(AllPastAscii(kCp437High) && AllPastAscii(kCp850High) && AllPastAscii(kLatin1High) &&
              AllPastAscii(kCp1252High));

constexpr Utf8HighHalf kCp437Utf8 = EncodeHighHalf(kCp437High);
constexpr Utf8HighHalf kCp850Utf8 = EncodeHighHalf(kCp850High);
constexpr Utf8HighHalf kLatin1Utf8 = EncodeHighHalf(kLatin1High);
constexpr Utf8HighHalf kCp1252Utf8 = EncodeHighHalf(kCp1252High);

constexpr Charset kCp437{"cp437", &kCp437Utf8};
constexpr Charset kCp850{"cp850", &kCp850Utf8};
constexpr Charset kLatin1{"latin1", &kLatin1Utf8};
constexpr Charset kCp1252{"cp1252", &kCp1252Utf8};
constexpr Charset kUtf8{"utf-8", nullptr};

struct Alias {
  std::string_view name;  // in lower case
  const Charset* charset;
};

constexpr Alias kAliases[] = {
    {"cp437", &kCp437},
    {"ibm437", &kCp437},
    {"437", &kCp437},
    {"cp850", &kCp850},
    {"ibm850", &kCp850},
    {"850", &kCp850},
    {"latin1", &kLatin1},
    {"iso-8859-1", &kLatin1},
    {"l1", &kLatin1},
    {"cp1252", &kCp1252},
    {"windows-1252", &kCp1252},
    {"utf-8", &kUtf8},
    {"utf8", &kUtf8},
};

// A byte that goes on a UTF-8 sequence rather than starting one.
constexpr bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the sequence that `lead` starts: 1 for ASCII, and for a
// byte that starts none.
constexpr std::size_t SequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

}  // namespace

const Charset* FindCharset(std::string_view name) {
  for (const Alias& alias : kAliases) {
    if (name.size() == alias.name.size() && mailbox::StartsWithNoCase(name, alias.name)) {
      return alias.charset;
    }
  }
  return nullptr;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit || !IsContinuation(text[limit])) return std::min(text.size(), limit);
  // The cut falls inside a sequence when the lead byte before it starts one
  // that reaches past it; stray continuation bytes are cut like any others.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuation(text[lead])) --lead;
  return lead + SequenceLength(text[lead]) > limit ? lead : limit;
}

std::size_t Utf8Width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += IsContinuation(c) ? 0 : 1;
  return width;
}

}  // namespace digest
