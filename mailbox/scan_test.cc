// SPDX-License-Identifier: MIT
// Each fast search against its plain twin, over every length up to well past
// the blocks the fast one works in and every place of the bytes it seeks.
#include "mailbox/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/seeds.h"

namespace mailbox {
namespace {

// Long enough for many blocks of LineEnds and for the memchr tail of
// FindLineEnd after its words.
constexpr std::size_t kLongest = 1040;
static_assert(kLongest > 8 * LineEnds::kBlock && kLongest > 4 * kLineEndWordsFirst * word::kSize);

// Bytes that differ from LF in one bit only, or are zero, must not pass for it.
const char kOthers[] = {'\0', '\x0B', '\x08', '\x8A', '\x0E', 'x'};

std::vector<std::size_t> AllLineEnds(std::string_view text, std::size_t from) {
  std::vector<std::size_t> ends;
  for (std::size_t lf = FindLineEndPlain(text, from); lf != std::string_view::npos;
       lf = FindLineEndPlain(text, lf + 1)) {
    ends.push_back(lf);
  }
  return ends;
}

std::vector<std::size_t> AllLineEndsByBlock(std::string_view text, std::size_t from) {
  std::vector<std::size_t> ends;
  LineEnds line_ends(text, from);
  for (std::size_t lf = line_ends.Next(); lf != std::string_view::npos; lf = line_ends.Next()) {
    ends.push_back(lf);
  }
  return ends;
}

// The same through ForEach(), stopped every `stop`th LF and taken up again,
// now by Next(), now by ForEach().
std::vector<std::size_t> AllLineEndsByEach(std::string_view text, std::size_t from,
                                           std::size_t stop) {
  std::vector<std::size_t> ends;
  LineEnds line_ends(text, from);
  for (bool by_next = false;; by_next = !by_next) {
    if (by_next) {
      const std::size_t lf = line_ends.Next();
      if (lf == std::string_view::npos) break;
      ends.push_back(lf);
    }
    std::size_t seen = 0;
    const bool all = line_ends.ForEach([&](std::size_t lf) {
      ends.push_back(lf);
      return ++seen < stop;
    });
    if (all) break;
  }
  return ends;
}

TEST(ScanTest, OneLineEndAnywhereInAnyLength) {
  for (const char other : kOthers) {
    for (std::size_t size = 0; size <= kLongest; ++size) {
      std::string text(size, other);
      for (std::size_t lf = 0; lf <= size; ++lf) {
        if (lf < size) text[lf] = '\n';
        const std::size_t want = lf < size ? lf : std::string_view::npos;
        SCOPED_TRACE("size " + std::to_string(size) + ", LF at " + std::to_string(lf) + ", other " +
                     std::to_string(static_cast<unsigned char>(other)));
        for (const std::size_t from : {std::size_t{0}, lf / 2, lf}) {
          if (from > size) continue;
          ASSERT_EQ(FindLineEnd(text, from), FindLineEndPlain(text, from));
          ASSERT_EQ(FindLineEnd(text, from), want);
        }
        ASSERT_EQ(LastLineEnd(text), LastLineEndPlain(text));
        ASSERT_EQ(AllLineEndsByBlock(text, 0), AllLineEnds(text, 0));
        ASSERT_EQ(AllLineEndsByEach(text, 0, 1), AllLineEnds(text, 0));
        if (lf < size) text[lf] = other;
      }
    }
  }
}

TEST(ScanTest, ManyLineEndsFromAnyStart) {
  std::uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (std::size_t size = 0; size <= kLongest; ++size) {
    for (int round = 0; round < 4; ++round) {
      std::string text(size, 'y');
      const std::uint32_t density = 1 + next() % 40;  // one LF in so many bytes
      for (char& c : text) {
        if (next() % density == 0)
          c = '\n';
        else if (next() % 7 == 0)
          c = kOthers[next() % std::size(kOthers)];
      }
      const std::size_t from = size == 0 ? 0 : next() % (size + 1);
      SCOPED_TRACE("size " + std::to_string(size) + ", from " + std::to_string(from));
      ASSERT_EQ(AllLineEndsByBlock(text, from), AllLineEnds(text, from));
      for (const std::size_t stop : {1, 2, 3, 1000}) {
        ASSERT_EQ(AllLineEndsByEach(text, from, stop), AllLineEnds(text, from)) << "stop " << stop;
      }
      ASSERT_EQ(LastLineEnd(text.substr(from)), LastLineEndPlain(text.substr(from)));
      ASSERT_EQ(FindLineEnd(text, from), FindLineEndPlain(text, from));
    }
  }
}

TEST(ScanTest, TheEndOfALinesTextAnywhereInAnyLength) {
  for (std::size_t size = 0; size <= kLongest; size += size < 200 ? 1 : 7) {
    for (const char end : {'\r', '\n', '\0', '\x01'}) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::string text(size, '\x0D' + 1);  // one bit from CR
        if (at < size) text[at] = end;
        const std::size_t text_end = end == '\x01' ? size : at;
        ASSERT_EQ(FindTextEnd(text), FindTextEndPlain(text)) << "size " << size << ", at " << at;
        ASSERT_EQ(FindTextEnd(text), text_end);
        ASSERT_EQ(FindTextOrSeparatorByteEnd(text), FindTextOrSeparatorByteEndPlain(text))
            << "size " << size << ", at " << at;
        ASSERT_EQ(FindTextOrSeparatorByteEnd(text), at);
      }
    }
  }
}

// The 8-bit bytes of a block: every place of one or two, each against the
// bytes next to them in value.
TEST(ScanTest, TheHighBytesOfABlock) {
  for (const char high : {'\x80', '\xC3', '\xFF'}) {
    for (const char other : {'\x7F', '\0', 'x'}) {
      for (std::size_t first = 0; first < LineEnds::kBlock; ++first) {
        for (std::size_t second = first; second < LineEnds::kBlock; second += 3) {
          std::string block(LineEnds::kBlock, other);
          block[first] = block[second] = high;
          const std::uint64_t want = (std::uint64_t{1} << first) | (std::uint64_t{1} << second);
          ASSERT_EQ(HighBytesMask(block.data()), HighBytesMaskPlain(block.data()))
              << first << ", " << second;
          ASSERT_EQ(HighBytesMask(block.data()), want) << first << ", " << second;
          ASSERT_EQ(HighBytesMaskByWords(block.data()), want) << first << ", " << second;
        }
      }
    }
  }
  EXPECT_EQ(HighBytesMask(std::string(LineEnds::kBlock, '\x80').data()), ~std::uint64_t{0});
  EXPECT_EQ(HighBytesMask(std::string(LineEnds::kBlock, '\x7F').data()), 0u);
}

// The block path itself: the mask of a block marks its LFs and nothing else.
TEST(ScanTest, TheMaskOfABlockMarksItsLineEnds) {
  for (const char other : kOthers) {
    for (std::size_t first = 0; first < LineEnds::kBlock; ++first) {
      for (std::size_t second = first; second < LineEnds::kBlock; second += 5) {
        std::string block(LineEnds::kBlock, other);
        block[first] = block[second] = '\n';
        std::uint64_t want = 0;
        for (std::size_t i = 0; i < block.size(); ++i) {
          if (block[i] == '\n') want |= std::uint64_t{1} << i;
        }
        ASSERT_EQ(LineEndMaskByWords(block.data()), want) << first << ", " << second;
        ASSERT_EQ(LineEndMask(block.data()), want) << first << ", " << second;
      }
    }
  }
}

// The blocks that a search masks, counted by a mask of the test's own.
std::size_t g_masked = 0;
std::uint64_t CountedMask(const char* p) {
  ++g_masked;
  return LineEndMask(p);
}

TEST(ScanTest, TheLinesOfALongRunAreFoundByBlocks) {
  std::string text;
  while (text.size() < kLongest) text += "a header line\r\n";
  g_masked = 0;
  BasicLineEnds<&CountedMask> line_ends(text);
  while (line_ends.Next() != std::string_view::npos) {
  }
  EXPECT_EQ(g_masked, text.size() / LineEnds::kBlock);
  g_masked = 0;
  BasicLineEnds<&CountedMask> each(text);
  EXPECT_TRUE(each.ForEach([](std::size_t) { return true; }));
  EXPECT_EQ(g_masked, text.size() / LineEnds::kBlock);
}

TEST(ScanTest, WordsMarkTheirBytes) {
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < word::kSize; ++at) {
      std::string bytes(word::kSize, static_cast<char>(b ^ 0x55));
      bytes[at] = static_cast<char>(b);
      const std::uint64_t marks = word::BytesEqual(word::Load(bytes.data()), static_cast<char>(b));
      ASSERT_NE(marks, 0u);
      EXPECT_EQ(word::FirstMarked(marks), at) << "byte " << b;
      EXPECT_EQ(word::LastMarked(marks), at) << "byte " << b;
    }
  }
}

// Every seed at every place: each fast search finds what its plain twin
// does, and no more than its view holds.
TEST(ScanTest, EverySeedAtEveryPlaceAsThePlainSearchesFindIt) {
  for (const test_support::Seed& seed : test_support::Seeds()) {
    test_support::ForEachPlacement(seed, false, [&](std::string_view text, std::size_t at) {
      const auto where = [&] {
        return std::string(seed.why) + " at " + std::to_string(at) + " of " +
               std::to_string(text.size());
      };
      ASSERT_EQ(FindLineEnd(text, 0), FindLineEndPlain(text, 0)) << where();
      ASSERT_EQ(LastLineEnd(text), LastLineEndPlain(text)) << where();
      ASSERT_EQ(FindTextEnd(text), FindTextEndPlain(text)) << where();
      ASSERT_EQ(FindTextOrSeparatorByteEnd(text), FindTextOrSeparatorByteEndPlain(text)) << where();
      ASSERT_EQ(AllLineEndsByBlock(text, 0), AllLineEnds(text, 0)) << where();
      ASSERT_EQ(AllLineEndsByEach(text, 0, 2), AllLineEnds(text, 0)) << where();
      for (std::size_t block = 0; text.size() - block >= kLineEndBlock; block += kLineEndBlock) {
        std::uint64_t want = 0;
        for (std::size_t i = 0; i < kLineEndBlock; ++i) {
          if (text[block + i] == '\n') want |= std::uint64_t{1} << i;
        }
        ASSERT_EQ(LineEndMaskByWords(text.data() + block), want) << where();
        ASSERT_EQ(LineEndMask(text.data() + block), want) << where();
      }
    });
  }
}

}  // namespace
}  // namespace mailbox
