// SPDX-License-Identifier: MIT
// The search for the boundaries' prefix against its plain twin, and the
// mask written piece by piece against the rule applied to the text held
// whole.
#include "digest/boundary_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "digest/charsets.h"
#include "tests/support/seeds.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::TempFile;

const std::string kPrefix(kBoundaryPrefix);

using Finder = std::size_t (*)(std::string_view, std::size_t);

// Every occurrence, each search starting behind the one before.
std::vector<std::size_t> FindAll(Finder find, std::string_view text, std::size_t from = 0) {
  std::vector<std::size_t> found;
  for (std::size_t at = find(text, from); at != std::string_view::npos;
       at = find(text, at + kPrefix.size())) {
    found.push_back(at);
  }
  return found;
}

// The rule on the text held whole: the first hyphen of every occurrence
// becomes a blank.
std::string MaskedPlain(std::string text) {
  for (const std::size_t at : FindAll(&FindBoundaryPrefixPlain, text)) text[at] = ' ';
  return text;
}

// Texts written through one MaskedText one after another, each in its
// pieces and ended, into one file (files are many and slow under wine);
// Check() names the first that came out otherwise than it should.
class Transcript {
 public:
  // With `convert`, through code page 437's table when `cp437`.
  explicit Transcript(bool convert = true, bool cp437 = false)
      : out_(file_.fd(), 1024 * 1024),
        charset_(cp437 ? FindCharset("cp437") : nullptr),
        writer_(out_, charset_),
        text_(writer_, convert) {}

  void Add(const std::vector<std::string_view>& pieces, const std::string& want,
           const std::string& what) {
    for (const std::string_view piece : pieces) text_.Write(piece);
    text_.End();
    wants_.emplace_back(want, what);
  }

  void Check() {
    out_.Flush();
    const std::string got = file_.Contents();
    std::size_t at = 0;
    for (const auto& [want, what] : wants_) {
      if (got.compare(at, want.size(), want) != 0) {
        ADD_FAILURE() << what << ": got \"" << got.substr(at, want.size()) << "\", want \"" << want
                      << "\"";
        return;
      }
      at += want.size();
    }
    EXPECT_EQ(at, got.size()) << "more written than wanted";
  }

 private:
  TempFile file_;
  mailbox::Output out_;
  TextCharset charset_;
  TextWriter writer_;
  MaskedText text_;
  std::vector<std::pair<std::string, std::string>> wants_;
};

TEST(BoundaryMaskTest, FindsThePrefixWhereverItStands) {
  struct Case {
    std::string text;
    std::vector<std::size_t> want;
    const char* why;
  } cases[] = {
      {kPrefix, {0}, "the prefix alone"},
      {"--=_Corvane_digest_mixed\r\n", {0}, "a delimiter at a line start"},
      {"a\r--=_Corvane_digest_messages--", {2}, "after a lone CR"},
      {"mid " + kPrefix + " line", {4}, "mid-line"},
      {kPrefix + kPrefix, {0, 19}, "two in a row"},
      {"-" + kPrefix, {1}, "after a third hyphen"},
      {"--" + kPrefix, {2}, "after a fourth"},
      {kPrefix.substr(0, 18), {}, "without its last byte"},
      {"--=_CORVANE_DIGEST_", {}, "in another case"},
      {"--=_Corvane_digestX", {}, "with another last byte"},
      {"-=_Corvane_digest_", {}, "with one hyphen"},
      {"==_Corvane_digest_=--=_Corvane_digest_", {19}, "after equals signs"},
      {"", {}, "nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindAll(&FindBoundaryPrefixPlain, c.text), c.want) << c.why;
    EXPECT_EQ(FindAll(&FindBoundaryPrefix, c.text), c.want) << c.why;
  }
}

// The prefix and its near misses at every place of texts of every length,
// searched from every start up to it: memchr's fast loop and its ends.
TEST(BoundaryMaskTest, TheSearchAgreesWithThePlainOneAtEveryLengthAndPlace) {
  const std::string pieces[] = {
      kPrefix, "-" + kPrefix, kPrefix.substr(0, 18), kPrefix.substr(1), "==" + kPrefix + "="};
  for (const std::string& piece : pieces) {
    for (std::size_t size = 0; size < 300; ++size) {
      for (std::size_t at = 0; at <= size; at += at < 40 ? 1 : 13) {
        std::string text(size, '=');
        text.replace(at, std::string::npos, piece);
        text.resize(size, 'x');
        for (const std::size_t from : {std::size_t{0}, at / 2, at}) {
          ASSERT_EQ(FindAll(&FindBoundaryPrefix, text, from),
                    FindAll(&FindBoundaryPrefixPlain, text, from))
              << "size " << size << ", at " << at << ", from " << from << ": " << piece;
        }
      }
    }
  }
}

// An occurrence that the end of the text cuts is no occurrence, whatever
// follows in memory.
TEST(BoundaryMaskTest, TakesNothingPastTheEndOfTheText) {
  const std::string buffer = std::string(40, 'x') + kPrefix;
  for (std::size_t size = 0; size < buffer.size(); ++size) {
    EXPECT_EQ(FindBoundaryPrefix(std::string_view(buffer.data(), size), 0), std::string_view::npos)
        << size;
  }
  EXPECT_EQ(FindBoundaryPrefix(buffer, 0), 40u);
}

TEST(MaskedTextTest, MasksEveryOccurrenceWhereverThePiecesEnd) {
  const std::string texts[] = {
      kPrefix,
      "line\r\n" + kPrefix + "mixed\r\n",
      "x\r" + kPrefix + "messages--\r\nmid " + kPrefix + " again",
      "---" + kPrefix + kPrefix,
      "-----=_Corvane_digest_",
      "--=_Corvane_digest--=_Corvane_digest_",
      "ends in --=_Corvane_dig",
      "ends in -",
      "\xB0\xB1--=_Corvane_digest_\xDB",
  };
  Transcript transcript;
  for (const std::string& text : texts) {
    const std::string want = MaskedPlain(text);
    const std::string_view all = text;
    transcript.Add({all}, want, "whole: " + text);
    // In two pieces split anywhere, three, and a byte at a time.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      transcript.Add({all.substr(0, cut), all.substr(cut)},
                     want,
                     "cut at " + std::to_string(cut) + ": " + text);
      for (std::size_t second = cut; second <= text.size(); ++second) {
        transcript.Add(
            {all.substr(0, cut), all.substr(cut, second - cut), all.substr(second)},
            want,
            "cut at " + std::to_string(cut) + " and " + std::to_string(second) + ": " + text);
      }
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(all.substr(i, 1));
    transcript.Add(bytes, want, "a byte at a time: " + text);
  }
  transcript.Check();
}

// The text ends at End(): the bytes that waited for more are written as
// they are, before anything that follows.
TEST(MaskedTextTest, WritesWhatWaitsAtTheEnd) {
  TempFile file;
  {
    mailbox::Output out(file.fd());
    TextWriter writer(out);
    MaskedText text(writer, true);
    text.Write("cut --=_Corvane");
    text.End();
    out.Write("|");
    text.Write("_digest_ --=_Corvane_digest_");
    text.End();
    out.Write("|");
    // A last piece that completes one, and a last piece alone, which
    // keeps nothing waiting.
    text.Write("--=_Corv");
    text.WriteEnded("ane_digest_");
    text.WriteEnded("x --=_Corvane_digest_ --=_Corv");
    out.Write("|");
    out.Flush();
  }
  EXPECT_EQ(file.Contents(),
            "cut --=_Corvane|_digest_  -=_Corvane_digest_| -=_Corvane_digest_"
            "x  -=_Corvane_digest_ --=_Corv|");
}

TEST(MaskedTextTest, ConvertsBoardTextOnlyWhenAsked) {
  const std::string text = "\xB0--=_Corvane_digest_\xB0";
  Transcript converted(/*convert=*/true, /*cp437=*/true);
  converted.Add({text}, "\xE2\x96\x91 -=_Corvane_digest_\xE2\x96\x91", "converted");
  converted.Check();
  Transcript as_it_is(/*convert=*/false, /*cp437=*/true);
  as_it_is.Add({text}, "\xB0 -=_Corvane_digest_\xB0", "as it is");
  as_it_is.Check();
}

// Every seed at every place: the search finds what its plain twin finds,
// and the mask written whole or in two pieces is the rule's.
TEST(BoundaryMaskTest, EverySeedAtEveryPlaceAsThePlainSearchFindsIt) {
  for (const test_support::Seed& seed : test_support::Seeds()) {
    Transcript transcript(/*convert=*/false);
    test_support::ForEachPlacement(seed, false, [&](std::string_view text, std::size_t at) {
      const std::string where = std::string(seed.why) + " at " + std::to_string(at) + " of " +
                                std::to_string(text.size());
      ASSERT_EQ(FindAll(&FindBoundaryPrefix, text), FindAll(&FindBoundaryPrefixPlain, text))
          << where;
      const std::string want = MaskedPlain(std::string(text));
      const std::size_t cut = at + seed.bytes.size() / 2;
      transcript.Add({text}, want, where);
      transcript.Add({text.substr(0, cut), text.substr(cut)}, want, where + ", in two pieces");
    });
    transcript.Check();
  }
}

}  // namespace
}  // namespace digest
