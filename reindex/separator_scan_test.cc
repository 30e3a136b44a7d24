#include "reindex/separator_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace reindex {
namespace {

using Positions = std::vector<std::int64_t>;

const std::string kSep = "\x01\x01\x01\x01";

// The plain reading of the format: look at every position from the left, and
// after a match carry on behind it.
Positions ReferenceSearch(std::string_view data) {
  Positions found;
  for (std::size_t i = 0; i + 4 <= data.size();) {
    if (data.substr(i, 4) == kSep) {
      found.push_back(static_cast<std::int64_t>(i));
      i += 4;
    } else {
      ++i;
    }
  }
  return found;
}

// Feeds `data` in blocks of `block` bytes (the last one may be shorter).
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

// The reference search itself, pinned by hand on the runs that decide how
// 0x01 bytes pair up.
TEST(SeparatorScanTest, RunsOfMarkerBytesPairUpLeftToRight) {
  struct Case {
    std::string data;
    Positions want;
  };
  const Case cases[] = {
      {"", {}},
      {"\x01\x01\x01", {}},
      {kSep, {0}},
      {std::string(5, '\x01'), {0}},  // the fifth byte opens the message
      {std::string(7, '\x01'), {0}},
      {std::string(8, '\x01'), {0, 4}},  // an empty message between two
      {std::string(9, '\x01'), {0, 4}},
      {"\001\001\001A" + kSep, {4}},
      {std::string(1, '\0') + kSep + "x" + '\0' + kSep, {1, 7}},  // zero bytes are data
      {"\x01\x01\x01\r\n" + kSep + "BC" + kSep, {5, 11}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ReferenceSearch(c.data), c.want) << "data size " << c.data.size();
    for (std::size_t block : kBlockSizes) {
      EXPECT_EQ(ScanInBlocks(c.data, block), c.want)
          << "data size " << c.data.size() << ", block " << block;
    }
  }
}

// Each interesting run of bytes is set in plain text so that a block edge
// falls everywhere from 4 bytes before the run to 4 bytes after it.
TEST(SeparatorScanTest, FindsSeparatorsAroundEveryBlockEdge) {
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
        EXPECT_EQ(ScanInBlocks(data, block), ReferenceSearch(data))
            << "block " << block << ", " << pattern.size() << "-byte pattern at edge "
            << (delta < 0 ? "" : "+") << delta;
      }
    }
  }
}

// Mixed data of marker bytes, zero bytes and text, fed in blocks of varying
// sizes; the seed is fixed so that a failure repeats.
TEST(SeparatorScanTest, UnevenBlocksOfMixedDataMatchTheReference) {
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
  }
}

}  // namespace
}  // namespace reindex
