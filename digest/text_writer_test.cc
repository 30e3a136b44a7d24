// SPDX-License-Identifier: MIT
#include "digest/text_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "digest/charsets.h"
#include "mailbox/file_io.h"
#include "mailbox/output.h"
#include "mailbox/scan.h"
#include "tests/support/seeds.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::TempFile;

// A table of made-up encodings, of two and three bytes by turns, that
// tell which byte they stand for.
Utf8HighHalf MadeUpTable() {
  Utf8HighHalf table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const char c = static_cast<char>('a' + i % 26);
    table[i] = i % 2 == 0 ? std::array<char, 4>{'<', c, 0, 2} : std::array<char, 4>{'[', c, ']', 3};
  }
  return table;
}
const Utf8HighHalf kMadeUpTable = MadeUpTable();
const Charset kMadeUp{"made-up", &kMadeUpTable};
const TextCharset kMadeUpText(&kMadeUp);

// The conversion as plainly as it can be put.
std::string MadeUpConversion(std::string_view bytes) {
  std::string converted;
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    if (u < 0x80) {
      converted += b;
    } else {
      const std::array<char, 4>& utf8 = kMadeUpTable[u - 0x80];
      converted.append(utf8.data(), static_cast<std::size_t>(utf8[3]));
    }
  }
  return converted;
}

TEST(TextWriterTest, ConvertsTheFilesTextOnlyFromAnEightBitSet) {
  std::string text;
  for (int i = 0; i < 600; ++i)
    text += static_cast<char>(i % 3 == 0 ? 0x80 + i % 128 : 'a' + i % 26);
  text += std::string(40, '\xFF') + std::string(40, 'z');  // runs of each
  for (std::size_t capacity : {1, 3, 4, 7, 64, 256 * 1024}) {
    TempFile file;
    mailbox::Output out(file.fd(), capacity);
    TextWriter as_it_is(out);
    const TextCharset utf8_text(FindCharset("utf-8"));
    TextWriter utf8(out, utf8_text);
    TextWriter converting(out, kMadeUpText);
    as_it_is.WriteText(text);
    utf8.WriteText(text);
    converting.WriteText(text);
    converting.Write(text);  // plovard's own text, never converted
    as_it_is.WriteText(text);
    ASSERT_TRUE(out.Flush());
    std::string want = text + text;
    want += MadeUpConversion(text);
    want += text + text;
    EXPECT_EQ(file.Contents(), want) << capacity;
  }
}

// The block conversion against the plain one, over every length past a few
// blocks and every place of an 8-bit byte and of one more after it, into a
// large buffer and into one that is full again and again mid-text.
TEST(TextWriterTest, ConvertsEveryPlaceOfAnEightBitByte) {
  for (std::size_t size = 0; size <= 200; ++size) {
    for (const std::size_t gap : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
      for (const std::size_t capacity : {std::size_t{300}, mailbox::Output::kDefaultCapacity}) {
        TempFile file;
        mailbox::Output out(file.fd(), capacity);
        TextWriter writer(out, kMadeUpText);
        std::string want;
        for (std::size_t at = 0; at <= size; ++at) {
          std::string text(size, 'q');
          if (at < size) text[at] = static_cast<char>(0x80 + at % 128);
          if (at + gap < size) text[at + gap] = '\xFF';
          out.Write("x");  // each text starts at another place of the buffer
          writer.WriteText(text);
          want += "x" + MadeUpConversion(text);
        }
        ASSERT_TRUE(out.Flush());
        ASSERT_EQ(file.Contents(), want)
            << "size " << size << ", gap " << gap << ", buffer " << capacity;
      }
    }
  }
}

// A block is converted around few 8-bit bytes and byte by byte when it has
// many: both ways agree with the plain twin for every count of them, packed
// at either end or spread, and store nothing past the room they are given.
TEST(TextWriterTest, EveryBlockAsThePlainTwinConvertsIt) {
  constexpr std::size_t kBlock = TextCharset::kBlock;
  const TextCharset& conversion = kMadeUpText;
  std::mt19937 random(32);
  for (std::size_t count = 0; count <= kBlock; ++count) {
    std::vector<std::string> blocks(4, std::string(kBlock, 'a'));
    for (std::size_t i = 0; i < count; ++i) {
      blocks[0][i] = static_cast<char>(0x80 + i);
      blocks[1][kBlock - 1 - i] = static_cast<char>(0xFF - i);
      blocks[2][i * kBlock / count] = static_cast<char>(0x80 + 3 * i);
    }
    for (std::size_t placed = 0; placed < count;) {
      const std::size_t at = random() % kBlock;
      if (static_cast<unsigned char>(blocks[3][at]) >= 0x80) continue;
      blocks[3][at] = static_cast<char>(0x80 + random() % 128);
      ++placed;
    }
    for (std::string& block : blocks) {
      std::string plain;
      for (const char c : block) plain += conversion.Utf8(c);
      ASSERT_EQ(plain, MadeUpConversion(block));
      block += std::string(kBlock, 'b');  // read past the block, never converted
      std::string room(TextCharset::kBlockRoom, '#');
      room += "guard";
      const char* const end = conversion.ConvertBlock(
          block.data(), mailbox::HighBytesMaskPlain(block.data()), room.data());
      ASSERT_EQ(room.substr(0, static_cast<std::size_t>(end - room.data())), plain)
          << count << " bytes 8-bit in " << block;
      ASSERT_EQ(room.substr(TextCharset::kBlockRoom), "guard");
    }
  }
}

// Every seed at every place, padded with 8-bit bytes too: the writer
// converts what the plain twin does, and no more than its text.
TEST(TextWriterTest, EverySeedAtEveryPlaceAsThePlainTwinConvertsIt) {
  std::vector<test_support::Seed> seeds = test_support::Seeds();
  seeds.push_back(
      {"caf\x82 \x9A"
       "ber",
       "8-bit bytes among ASCII ones"});
  seeds.push_back({std::string(70, '\xB0'), "a run of 8-bit bytes longer than a block"});
  const TextCharset& conversion = kMadeUpText;
  for (const test_support::Seed& seed : seeds) {
    for (const char filler : {'x', '\xC9'}) {
      TempFile file;
      mailbox::Output out(file.fd(), mailbox::Output::kFileCapacity);
      TextWriter writer(out, kMadeUpText);
      std::string want;
      std::vector<std::size_t> starts;  // where each placement begins in `want`
      test_support::ForEachPlacement(seed, false, [&](std::string_view text, std::size_t) {
        std::string padded(text);
        if (filler != 'x') std::replace(padded.begin(), padded.end(), 'x', filler);
        starts.push_back(want.size());
        for (const char c : padded) want += conversion.Utf8(c);
        writer.WriteText(padded);
      });
      ASSERT_TRUE(out.Flush());
      const std::string got = file.Contents();
      if (got != want) {
        std::size_t differ = 0;
        while (differ < got.size() && differ < want.size() && got[differ] == want[differ]) ++differ;
        const std::size_t placement = static_cast<std::size_t>(
            std::upper_bound(starts.begin(), starts.end(), differ) - starts.begin() - 1);
        FAIL() << seed.why << ", filler 0x" << std::hex
               << static_cast<int>(static_cast<unsigned char>(filler)) << std::dec << ": placement "
               << placement << " differs from the plain twin at byte "
               << differ - starts[placement];
      }
    }
  }
}

// Each byte may grow to three bytes: a buffer that holds the room of a
// block gets no more text at once than fits it grown so. (Reckoned as two,
// the text would overrun the buffer, and the writes that hand it over
// would be larger than the buffer.)
TEST(TextWriterTest, ThreeByteEncodingsFitTheBufferThatHoldsThem) {
  constexpr std::size_t kCapacity = 300;
  static_assert(kCapacity >= TextCharset::kBlockRoom, "the blocks' way, not byte by byte");
  TempFile file;
  mailbox::Output out(file.fd(), kCapacity);
  const TextCharset cp437(FindCharset("cp437"));
  TextWriter writer(out, cp437);
  mailbox::io::RecordWrites(true);
  writer.WriteText(std::string(1000, '\xB0'));  // a shade, U+2591
  ASSERT_TRUE(out.Flush());
  mailbox::io::RecordWrites(false);
  for (const mailbox::io::WriteAsked& write : mailbox::io::RecordedWrites()) {
    EXPECT_LE(write.size, kCapacity);
  }
  std::string want;
  for (int i = 0; i < 1000; ++i) want += "\xE2\x96\x91";
  EXPECT_EQ(file.Contents(), want);
}

}  // namespace
}  // namespace digest
