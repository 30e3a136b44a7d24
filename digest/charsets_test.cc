// SPDX-License-Identifier: MIT
// The character sets against a reference made by another implementation,
// entry for entry, and how their names are found, their texts cut and
// measured.
#include "digest/charsets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "digest/text_writer.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

// The UTF-8 of the bytes 0x80 to 0xFF in each set, made with Python's codecs
// (its output in hex, written out as escapes here), for NAME cp437, cp850 and
// latin1:
//   python3 -c "print(bytes(range(128, 256)).decode('NAME').encode().hex())"
// Python's cp1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined; the
// WHATWG table maps them to U+0081 and so on:
// clang-format off
//   python3 -c "print(''.join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
//     else bytes([b]).decode('cp1252') for b in range(128, 256)).encode().hex())"
// clang-format on
// Each line holds four characters; its comment names the first one's byte.
constexpr char kCp437Reference[] =
    "\xc3\x87\xc3\xbc\xc3\xa9\xc3\xa2"                  // 0x80
    "\xc3\xa4\xc3\xa0\xc3\xa5\xc3\xa7"                  // 0x84
    "\xc3\xaa\xc3\xab\xc3\xa8\xc3\xaf"                  // 0x88
    "\xc3\xae\xc3\xac\xc3\x84\xc3\x85"                  // 0x8C
    "\xc3\x89\xc3\xa6\xc3\x86\xc3\xb4"                  // 0x90
    "\xc3\xb6\xc3\xb2\xc3\xbb\xc3\xb9"                  // 0x94
    "\xc3\xbf\xc3\x96\xc3\x9c\xc2\xa2"                  // 0x98
    "\xc2\xa3\xc2\xa5\xe2\x82\xa7\xc6\x92"              // 0x9C
    "\xc3\xa1\xc3\xad\xc3\xb3\xc3\xba"                  // 0xA0
    "\xc3\xb1\xc3\x91\xc2\xaa\xc2\xba"                  // 0xA4
    "\xc2\xbf\xe2\x8c\x90\xc2\xac\xc2\xbd"              // 0xA8
    "\xc2\xbc\xc2\xa1\xc2\xab\xc2\xbb"                  // 0xAC
    "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x94\x82"  // 0xB0
    "\xe2\x94\xa4\xe2\x95\xa1\xe2\x95\xa2\xe2\x95\x96"  // 0xB4
    "\xe2\x95\x95\xe2\x95\xa3\xe2\x95\x91\xe2\x95\x97"  // 0xB8
    "\xe2\x95\x9d\xe2\x95\x9c\xe2\x95\x9b\xe2\x94\x90"  // 0xBC
    "\xe2\x94\x94\xe2\x94\xb4\xe2\x94\xac\xe2\x94\x9c"  // 0xC0
    "\xe2\x94\x80\xe2\x94\xbc\xe2\x95\x9e\xe2\x95\x9f"  // 0xC4
    "\xe2\x95\x9a\xe2\x95\x94\xe2\x95\xa9\xe2\x95\xa6"  // 0xC8
    "\xe2\x95\xa0\xe2\x95\x90\xe2\x95\xac\xe2\x95\xa7"  // 0xCC
    "\xe2\x95\xa8\xe2\x95\xa4\xe2\x95\xa5\xe2\x95\x99"  // 0xD0
    "\xe2\x95\x98\xe2\x95\x92\xe2\x95\x93\xe2\x95\xab"  // 0xD4
    "\xe2\x95\xaa\xe2\x94\x98\xe2\x94\x8c\xe2\x96\x88"  // 0xD8
    "\xe2\x96\x84\xe2\x96\x8c\xe2\x96\x90\xe2\x96\x80"  // 0xDC
    "\xce\xb1\xc3\x9f\xce\x93\xcf\x80"                  // 0xE0
    "\xce\xa3\xcf\x83\xc2\xb5\xcf\x84"                  // 0xE4
    "\xce\xa6\xce\x98\xce\xa9\xce\xb4"                  // 0xE8
    "\xe2\x88\x9e\xcf\x86\xce\xb5\xe2\x88\xa9"          // 0xEC
    "\xe2\x89\xa1\xc2\xb1\xe2\x89\xa5\xe2\x89\xa4"      // 0xF0
    "\xe2\x8c\xa0\xe2\x8c\xa1\xc3\xb7\xe2\x89\x88"      // 0xF4
    "\xc2\xb0\xe2\x88\x99\xc2\xb7\xe2\x88\x9a"          // 0xF8
    "\xe2\x81\xbf\xc2\xb2\xe2\x96\xa0\xc2\xa0";         // 0xFC

constexpr char kCp850Reference[] =
    "\xc3\x87\xc3\xbc\xc3\xa9\xc3\xa2"                  // 0x80
    "\xc3\xa4\xc3\xa0\xc3\xa5\xc3\xa7"                  // 0x84
    "\xc3\xaa\xc3\xab\xc3\xa8\xc3\xaf"                  // 0x88
    "\xc3\xae\xc3\xac\xc3\x84\xc3\x85"                  // 0x8C
    "\xc3\x89\xc3\xa6\xc3\x86\xc3\xb4"                  // 0x90
    "\xc3\xb6\xc3\xb2\xc3\xbb\xc3\xb9"                  // 0x94
    "\xc3\xbf\xc3\x96\xc3\x9c\xc3\xb8"                  // 0x98
    "\xc2\xa3\xc3\x98\xc3\x97\xc6\x92"                  // 0x9C
    "\xc3\xa1\xc3\xad\xc3\xb3\xc3\xba"                  // 0xA0
    "\xc3\xb1\xc3\x91\xc2\xaa\xc2\xba"                  // 0xA4
    "\xc2\xbf\xc2\xae\xc2\xac\xc2\xbd"                  // 0xA8
    "\xc2\xbc\xc2\xa1\xc2\xab\xc2\xbb"                  // 0xAC
    "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x94\x82"  // 0xB0
    "\xe2\x94\xa4\xc3\x81\xc3\x82\xc3\x80"              // 0xB4
    "\xc2\xa9\xe2\x95\xa3\xe2\x95\x91\xe2\x95\x97"      // 0xB8
    "\xe2\x95\x9d\xc2\xa2\xc2\xa5\xe2\x94\x90"          // 0xBC
    "\xe2\x94\x94\xe2\x94\xb4\xe2\x94\xac\xe2\x94\x9c"  // 0xC0
    "\xe2\x94\x80\xe2\x94\xbc\xc3\xa3\xc3\x83"          // 0xC4
    "\xe2\x95\x9a\xe2\x95\x94\xe2\x95\xa9\xe2\x95\xa6"  // 0xC8
    "\xe2\x95\xa0\xe2\x95\x90\xe2\x95\xac\xc2\xa4"      // 0xCC
    "\xc3\xb0\xc3\x90\xc3\x8a\xc3\x8b"                  // 0xD0
    "\xc3\x88\xc4\xb1\xc3\x8d\xc3\x8e"                  // 0xD4
    "\xc3\x8f\xe2\x94\x98\xe2\x94\x8c\xe2\x96\x88"      // 0xD8
    "\xe2\x96\x84\xc2\xa6\xc3\x8c\xe2\x96\x80"          // 0xDC
    "\xc3\x93\xc3\x9f\xc3\x94\xc3\x92"                  // 0xE0
    "\xc3\xb5\xc3\x95\xc2\xb5\xc3\xbe"                  // 0xE4
    "\xc3\x9e\xc3\x9a\xc3\x9b\xc3\x99"                  // 0xE8
    "\xc3\xbd\xc3\x9d\xc2\xaf\xc2\xb4"                  // 0xEC
    "\xc2\xad\xc2\xb1\xe2\x80\x97\xc2\xbe"              // 0xF0
    "\xc2\xb6\xc2\xa7\xc3\xb7\xc2\xb8"                  // 0xF4
    "\xc2\xb0\xc2\xa8\xc2\xb7\xc2\xb9"                  // 0xF8
    "\xc2\xb3\xc2\xb2\xe2\x96\xa0\xc2\xa0";             // 0xFC

constexpr char kLatin1Reference[] =
    "\xc2\x80\xc2\x81\xc2\x82\xc2\x83"   // 0x80
    "\xc2\x84\xc2\x85\xc2\x86\xc2\x87"   // 0x84
    "\xc2\x88\xc2\x89\xc2\x8a\xc2\x8b"   // 0x88
    "\xc2\x8c\xc2\x8d\xc2\x8e\xc2\x8f"   // 0x8C
    "\xc2\x90\xc2\x91\xc2\x92\xc2\x93"   // 0x90
    "\xc2\x94\xc2\x95\xc2\x96\xc2\x97"   // 0x94
    "\xc2\x98\xc2\x99\xc2\x9a\xc2\x9b"   // 0x98
    "\xc2\x9c\xc2\x9d\xc2\x9e\xc2\x9f"   // 0x9C
    "\xc2\xa0\xc2\xa1\xc2\xa2\xc2\xa3"   // 0xA0
    "\xc2\xa4\xc2\xa5\xc2\xa6\xc2\xa7"   // 0xA4
    "\xc2\xa8\xc2\xa9\xc2\xaa\xc2\xab"   // 0xA8
    "\xc2\xac\xc2\xad\xc2\xae\xc2\xaf"   // 0xAC
    "\xc2\xb0\xc2\xb1\xc2\xb2\xc2\xb3"   // 0xB0
    "\xc2\xb4\xc2\xb5\xc2\xb6\xc2\xb7"   // 0xB4
    "\xc2\xb8\xc2\xb9\xc2\xba\xc2\xbb"   // 0xB8
    "\xc2\xbc\xc2\xbd\xc2\xbe\xc2\xbf"   // 0xBC
    "\xc3\x80\xc3\x81\xc3\x82\xc3\x83"   // 0xC0
    "\xc3\x84\xc3\x85\xc3\x86\xc3\x87"   // 0xC4
    "\xc3\x88\xc3\x89\xc3\x8a\xc3\x8b"   // 0xC8
    "\xc3\x8c\xc3\x8d\xc3\x8e\xc3\x8f"   // 0xCC
    "\xc3\x90\xc3\x91\xc3\x92\xc3\x93"   // 0xD0
    "\xc3\x94\xc3\x95\xc3\x96\xc3\x97"   // 0xD4
    "\xc3\x98\xc3\x99\xc3\x9a\xc3\x9b"   // 0xD8
    "\xc3\x9c\xc3\x9d\xc3\x9e\xc3\x9f"   // 0xDC
    "\xc3\xa0\xc3\xa1\xc3\xa2\xc3\xa3"   // 0xE0
    "\xc3\xa4\xc3\xa5\xc3\xa6\xc3\xa7"   // 0xE4
    "\xc3\xa8\xc3\xa9\xc3\xaa\xc3\xab"   // 0xE8
    "\xc3\xac\xc3\xad\xc3\xae\xc3\xaf"   // 0xEC
    "\xc3\xb0\xc3\xb1\xc3\xb2\xc3\xb3"   // 0xF0
    "\xc3\xb4\xc3\xb5\xc3\xb6\xc3\xb7"   // 0xF4
    "\xc3\xb8\xc3\xb9\xc3\xba\xc3\xbb"   // 0xF8
    "\xc3\xbc\xc3\xbd\xc3\xbe\xc3\xbf";  // 0xFC

constexpr char kCp1252Reference[] =
    "\xe2\x82\xac\xc2\x81\xe2\x80\x9a\xc6\x92"          // 0x80
    "\xe2\x80\x9e\xe2\x80\xa6\xe2\x80\xa0\xe2\x80\xa1"  // 0x84
    "\xcb\x86\xe2\x80\xb0\xc5\xa0\xe2\x80\xb9"          // 0x88
    "\xc5\x92\xc2\x8d\xc5\xbd\xc2\x8f"                  // 0x8C
    "\xc2\x90\xe2\x80\x98\xe2\x80\x99\xe2\x80\x9c"      // 0x90
    "\xe2\x80\x9d\xe2\x80\xa2\xe2\x80\x93\xe2\x80\x94"  // 0x94
    "\xcb\x9c\xe2\x84\xa2\xc5\xa1\xe2\x80\xba"          // 0x98
    "\xc5\x93\xc2\x9d\xc5\xbe\xc5\xb8"                  // 0x9C
    "\xc2\xa0\xc2\xa1\xc2\xa2\xc2\xa3"                  // 0xA0
    "\xc2\xa4\xc2\xa5\xc2\xa6\xc2\xa7"                  // 0xA4
    "\xc2\xa8\xc2\xa9\xc2\xaa\xc2\xab"                  // 0xA8
    "\xc2\xac\xc2\xad\xc2\xae\xc2\xaf"                  // 0xAC
    "\xc2\xb0\xc2\xb1\xc2\xb2\xc2\xb3"                  // 0xB0
    "\xc2\xb4\xc2\xb5\xc2\xb6\xc2\xb7"                  // 0xB4
    "\xc2\xb8\xc2\xb9\xc2\xba\xc2\xbb"                  // 0xB8
    "\xc2\xbc\xc2\xbd\xc2\xbe\xc2\xbf"                  // 0xBC
    "\xc3\x80\xc3\x81\xc3\x82\xc3\x83"                  // 0xC0
    "\xc3\x84\xc3\x85\xc3\x86\xc3\x87"                  // 0xC4
    "\xc3\x88\xc3\x89\xc3\x8a\xc3\x8b"                  // 0xC8
    "\xc3\x8c\xc3\x8d\xc3\x8e\xc3\x8f"                  // 0xCC
    "\xc3\x90\xc3\x91\xc3\x92\xc3\x93"                  // 0xD0
    "\xc3\x94\xc3\x95\xc3\x96\xc3\x97"                  // 0xD4
    "\xc3\x98\xc3\x99\xc3\x9a\xc3\x9b"                  // 0xD8
    "\xc3\x9c\xc3\x9d\xc3\x9e\xc3\x9f"                  // 0xDC
    "\xc3\xa0\xc3\xa1\xc3\xa2\xc3\xa3"                  // 0xE0
    "\xc3\xa4\xc3\xa5\xc3\xa6\xc3\xa7"                  // 0xE4
    "\xc3\xa8\xc3\xa9\xc3\xaa\xc3\xab"                  // 0xE8
    "\xc3\xac\xc3\xad\xc3\xae\xc3\xaf"                  // 0xEC
    "\xc3\xb0\xc3\xb1\xc3\xb2\xc3\xb3"                  // 0xF0
    "\xc3\xb4\xc3\xb5\xc3\xb6\xc3\xb7"                  // 0xF4
    "\xc3\xb8\xc3\xb9\xc3\xba\xc3\xbb"                  // 0xF8
    "\xc3\xbc\xc3\xbd\xc3\xbe\xc3\xbf";                 // 0xFC

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(std::string_view utf8) {
  std::vector<std::string> characters;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) characters.emplace_back();
    characters.back() += c;
  }
  return characters;
}

struct Reference {
  const char* name;
  std::string_view utf8;
};
const Reference kReferences[] = {
    {"cp437", kCp437Reference},
    {"cp850", kCp850Reference},
    {"latin1", kLatin1Reference},
    {"cp1252", kCp1252Reference},
};

TEST(CharsetsTest, EveryEntryIsTheReferenceCharacter) {
  for (const Reference& reference : kReferences) {
    const Charset* charset = FindCharset(reference.name);
    ASSERT_NE(charset, nullptr) << reference.name;
    EXPECT_EQ(charset->name, reference.name);
    ASSERT_NE(charset->to_utf8, nullptr) << reference.name;
    const std::vector<std::string> want = Characters(reference.utf8);
    ASSERT_EQ(want.size(), 128u) << reference.name;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::array<char, 4>& entry = (*charset->to_utf8)[i];
      EXPECT_EQ(std::string(entry.data(), static_cast<std::size_t>(entry[3])), want[i])
          << reference.name << ", byte 0x" << std::hex << 0x80 + i;
    }
  }
}

// Every byte through the writer: ASCII as it is, the rest as the reference.
TEST(CharsetsTest, TheWriterConvertsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string ascii = all.substr(0, 128);
  for (const Reference& reference : kReferences) {
    for (const std::size_t capacity : {1, 5, 64 * 1024}) {
      test_support::TempFile file;
      mailbox::Output out(file.fd(), capacity);
      const TextCharset charset(FindCharset(reference.name));
      TextWriter writer(out, charset);
      writer.WriteText(all);
      writer.WriteText(all.substr(128));
      writer.Write(all.substr(128));  // plovard's own text is never converted
      ASSERT_TRUE(out.Flush());
      EXPECT_EQ(file.Contents(),
                ascii + std::string(reference.utf8) + std::string(reference.utf8) + all.substr(128))
          << reference.name << ", buffer of " << capacity;
    }
  }
}

TEST(CharsetsTest, NamesAndAliasesInAnyCase) {
  struct Case {
    const char* given;
    const char* want;  // nullptr: unknown
  } cases[] = {
      {"cp437", "cp437"},         {"CP437", "cp437"},
      {"ibm437", "cp437"},        {"IBM437", "cp437"},
      {"437", "cp437"},           {"cp850", "cp850"},
      {"Ibm850", "cp850"},        {"850", "cp850"},
      {"latin1", "latin1"},       {"LATIN1", "latin1"},
      {"iso-8859-1", "latin1"},   {"ISO-8859-1", "latin1"},
      {"l1", "latin1"},           {"L1", "latin1"},
      {"cp1252", "cp1252"},       {"windows-1252", "cp1252"},
      {"Windows-1252", "cp1252"}, {"utf-8", "utf-8"},
      {"UTF-8", "utf-8"},         {"utf8", "utf-8"},
      {"Utf8", "utf-8"},          {"", nullptr},
      {"cp43", nullptr},          {"cp4370", nullptr},
      {"latin-1", nullptr},       {"iso8859-1", nullptr},
      {"utf-16", nullptr},        {"ascii", nullptr},
      {" cp437", nullptr},        {"cp437 ", nullptr},
      {"windows1252", nullptr},   {"1252", nullptr},
  };
  for (const Case& c : cases) {
    const Charset* charset = FindCharset(c.given);
    if (c.want == nullptr) {
      EXPECT_EQ(charset, nullptr) << c.given;
    } else {
      ASSERT_NE(charset, nullptr) << c.given;
      EXPECT_EQ(charset->name, c.want) << c.given;
    }
  }
  EXPECT_EQ(FindCharset("utf-8")->to_utf8, nullptr);  // copied as it is
}

TEST(CharsetsTest, CutsAndWidths) {
  const Charset* utf8 = FindCharset("utf-8");
  const Charset* cp437 = FindCharset("cp437");
  const std::string e_acute = "\xc3\xa9";       // two bytes
  const std::string euro = "\xe2\x82\xac";      // three
  const std::string clef = "\xf0\x9d\x84\x9e";  // four
  struct Case {
    std::string text;
    const Charset* charset;
    std::size_t cut;    // to 5 bytes
    std::size_t width;  // of the text uncut
    const char* why;
  } cases[] = {
      {"abcdefg", nullptr, 5, 7, "bytes without a set"},
      {"abcdefg", utf8, 5, 7, "ASCII in UTF-8"},
      {"abcd" + e_acute, nullptr, 5, 6, "without a set a sequence is bytes"},
      {"abcd" + e_acute, cp437, 5, 6, "in an 8-bit set every byte is a character"},
      {"abcd" + e_acute, utf8, 4, 5, "a two-byte sequence across the cut"},
      {"abc" + e_acute + "x", utf8, 5, 5, "a two-byte sequence that fits"},
      {"abc" + euro, utf8, 3, 4, "a three-byte sequence across the cut, one byte past"},
      {"ab" + euro + "x", utf8, 5, 4, "a three-byte sequence that fits"},
      {"abcd" + euro, utf8, 4, 5, "a three-byte sequence starting at the last byte"},
      {"ab" + clef, utf8, 2, 3, "a four-byte sequence across the cut"},
      {"a" + clef + "x", utf8, 5, 3, "a four-byte sequence that fits"},
      {"abcd" + clef, utf8, 4, 5, "a four-byte sequence, three bytes past the cut"},
      {"abcde\x80\x80", utf8, 5, 5, "stray continuation bytes are cut as bytes"},
      {"abcd\x80\x80", utf8, 5, 4, "a stray continuation byte at the cut"},
      {"abcde", utf8, 5, 5, "no longer than the cut"},
      {"", utf8, 0, 0, "nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutLength(c.text, 5, c.charset), c.cut) << c.why;
    EXPECT_EQ(TextWidth(c.text, c.charset), c.width) << c.why;
  }
}

}  // namespace
}  // namespace digest
