// SPDX-License-Identifier: MIT
// FindSeparator and SeparatorScan are two fast readings of one rule, so both
// are held to the plain search: from the left, and after a match behind it.
#include "mailbox/separator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/seeds.h"

namespace mailbox {
namespace {

using Positions = std::vector<std::int64_t>;

const std::string kSep(kSeparator);

// The plain search again and again, each time behind the separator it found.
Positions ReferenceSearch(std::string_view data) {
  Positions found;
  for (std::size_t at = FindSeparatorPlain(data); at != std::string_view::npos;
       at = FindSeparatorPlain(data, at + kSep.size())) {
    found.push_back(static_cast<std::int64_t>(at));
  }
  return found;
}

// FindSeparator again and again, each time behind the separator it found.
Positions FindOneByOne(std::string_view data) {
  Positions found;
  for (std::size_t from = 0;;) {
    const std::size_t at = FindSeparator(data.substr(from));
    if (at == std::string_view::npos) return found;
    found.push_back(static_cast<std::int64_t>(from + at));
    from += at + kSep.size();
  }
}

// Feeds `data` to a SeparatorScan in blocks of `block` bytes (the last one
// may be shorter).
Positions ScanInBlocks(std::string_view data, std::size_t block) {
  SeparatorScan scan;
  Positions found;
  for (std::size_t at = 0; at < data.size(); at += block) {
    scan.Feed(data.substr(at, block), [&](std::int64_t p) { found.push_back(p); });
  }
  EXPECT_EQ(scan.position(), static_cast<std::int64_t>(data.size()));
  return found;
}

const std::size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 20000};

// Checks both finders, the scan in every block size, against the reference.
void ExpectBothFindersAgree(std::string_view data, const std::string& what) {
  const Positions want = ReferenceSearch(data);
  EXPECT_EQ(FindOneByOne(data), want) << what;
  for (std::size_t block : kBlockSizes) {
    EXPECT_EQ(ScanInBlocks(data, block), want) << what << ", block " << block;
  }
}

// The reference itself, pinned by hand on the runs that decide how 0x01
// bytes pair up; the finders must agree with it on each.
TEST(SeparatorTest, RunsOfSeparatorBytesPairUpLeftToRight) {
  using namespace std::string_literals;
  struct Case {
    std::string data;
    Positions want;
    const char* why;
  };
  const Case cases[] = {
      {"", {}, "nothing to find"},
      {"no separator at all", {}, "text only"},
      {"\x01\x01\x01", {}, "three bytes are not a separator"},
      {kSep, {0}, "the separator alone"},
      {"ab" + kSep, {2}, "at the very end"},
      {std::string(5, '\x01'), {0}, "the fifth byte opens the message"},
      {std::string(7, '\x01'), {0}, "three left over are data"},
      {std::string(8, '\x01'), {0, 4}, "an empty message between two"},
      {std::string(9, '\x01'), {0, 4}, "one left over after two"},
      {"\x01\x01\x01x" + kSep, {4}, "a broken run before a whole one"},
      {"\x01x\x01\x01x\x01\x01\x01x" + kSep + "y", {9}, "runs of one, two and three first"},
      {"\x02" + kSep, {1}, "a neighbouring byte value is data"},
      {"zero\0"s + kSep, {5}, "a zero byte before it"},
      {"\0"s + kSep + "x" + '\0' + kSep, {1, 7}, "zero bytes are data"},
      {"\x01\x01\x01\r\n" + kSep + "BC" + kSep, {5, 11}, "a short run before a line end"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ReferenceSearch(c.data), c.want) << c.why;
    ExpectBothFindersAgree(c.data, c.why);
  }
}

// Each interesting run of bytes is set in plain text so that a block edge
// falls everywhere from 4 bytes before the run to 4 bytes after it.
TEST(SeparatorTest, FindsSeparatorsAroundEveryBlockEdge) {
  const std::string patterns[] = {
      kSep,
      std::string(1, '\0') + kSep,
      "\x01\x01\x01" + std::string(1, '\0') + kSep,
      std::string(5, '\x01'),
      std::string(7, '\x01'),
      std::string(8, '\x01'),
      std::string(9, '\x01'),
      kSep + "A" + kSep,
      "\001\001\001A\001",
  };
  for (std::size_t block : kBlockSizes) {
    const std::size_t edge = block * ((16 + block - 1) / block);  // room before it
    for (const std::string& pattern : patterns) {
      const int length = static_cast<int>(pattern.size());
      for (int delta = -4 - length; delta <= 4; ++delta) {
        const auto start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edge) + delta);
        std::string data(start + pattern.size() + 8 + block, 'x');
        data.replace(start, pattern.size(), pattern);
        const std::string where = std::to_string(pattern.size()) + "-byte pattern at edge " +
                                  (delta < 0 ? "" : "+") + std::to_string(delta);
        EXPECT_EQ(ScanInBlocks(data, block), ReferenceSearch(data))
            << "block " << block << ", " << where;
        EXPECT_EQ(FindOneByOne(data), ReferenceSearch(data)) << where;
      }
    }
  }
}

// A separator, or a run of fewer separator bytes, at every place of texts of
// every length, past where memchr works in wide blocks.
TEST(SeparatorTest, FindsWhatThePlainSearchFindsAtEveryLengthAndPlace) {
  for (std::size_t size = 0; size <= 1040; size += size < 300 ? 1 : 7) {
    for (const std::size_t run : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{6}}) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::string data(size, 'x');
        data.replace(at, std::min(run, size - at), std::string(std::min(run, size - at), '\x01'));
        ASSERT_EQ(FindSeparator(data), FindSeparatorPlain(data))
            << "size " << size << ", " << run << " bytes at " << at;
      }
    }
  }
}

// Mixed data of separator bytes, zero bytes and text, fed in blocks of
// varying sizes; the seed is fixed so that a failure repeats.
TEST(SeparatorTest, UnevenBlocksOfMixedDataMatchTheReference) {
  std::mt19937 random(20231);
  const char alphabet[] = {'\x01', '\x01', '\x01', '\0', 'A', '\r', '\n'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<std::size_t> block_size(0, 11);
  for (int round = 0; round < 200; ++round) {
    std::string data(500, ' ');
    for (char& c : data) c = alphabet[pick(random)];
    SeparatorScan scan;
    Positions found;
    for (std::size_t at = 0; at < data.size();) {
      const std::size_t n = block_size(random);  // empty blocks too
      scan.Feed(std::string_view(data).substr(at, n), [&](std::int64_t p) { found.push_back(p); });
      at += n;
    }
    ASSERT_EQ(found, ReferenceSearch(data)) << "round " << round;
    ASSERT_EQ(FindOneByOne(data), ReferenceSearch(data)) << "round " << round;
  }
}

// Every seed at every place: the fast search finds what the plain one does,
// and the end of a piece that splits no separator splits none.
TEST(SeparatorTest, EverySeedAtEveryPlaceAsThePlainSearchFindsIt) {
  for (const test_support::Seed& seed : test_support::Seeds()) {
    test_support::ForEachPlacement(seed, false, [&](std::string_view text, std::size_t at) {
      ASSERT_EQ(FindSeparator(text), FindSeparatorPlain(text))
          << seed.why << " at " << at << " of " << text.size();
      const std::size_t end = SeparatorSafeEnd(text);
      for (std::size_t s = FindSeparatorPlain(text); s != std::string_view::npos;
           s = FindSeparatorPlain(text, s + kSeparator.size())) {
        ASSERT_TRUE(s + kSeparator.size() <= end || s >= end)
            << seed.why << " at " << at << ": a separator split at " << end;
      }
    });
  }
}

}  // namespace
}  // namespace mailbox
