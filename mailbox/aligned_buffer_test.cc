// SPDX-License-Identifier: MIT
#include "mailbox/aligned_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace mailbox {
namespace {

std::uintptr_t Address(const AlignedBuffer& buffer) {
  return reinterpret_cast<std::uintptr_t>(buffer.data());
}

TEST(AlignedBufferTest, StartsOnAPageBoundaryWhateverTheSize) {
  // Sizes on both sides of where the allocator switches to mapped chunks,
  // whose header would otherwise shift the start by 16 bytes.
  std::vector<AlignedBuffer> held;  // all alive at once: none reuses another's place
  for (std::size_t size : {0,
                           1,
                           36,
                           4095,
                           4096,
                           4097,
                           64 * 1024,
                           128 * 1024,
                           256 * 1024 + 1,
                           1024 * 1024,
                           3 * 1024 * 1024}) {
    AlignedBuffer buffer(size);
    EXPECT_EQ(buffer.size(), size);
    ASSERT_NE(buffer.data(), nullptr) << size;
    EXPECT_EQ(Address(buffer) % kPageSize, 0U) << size;
    std::memset(buffer.data(), 'x', size);  // every byte is there to write
    held.push_back(std::move(buffer));
  }
}

TEST(AlignedBufferTest, MovesKeepTheMemory) {
  AlignedBuffer a(kPageSize);
  a.data()[0] = 'a';
  char* const memory = a.data();
  AlignedBuffer b(std::move(a));
  EXPECT_EQ(b.data(), memory);
  EXPECT_EQ(b.size(), kPageSize);
  AlignedBuffer c(1);
  c = std::move(b);
  EXPECT_EQ(c.data(), memory);
  EXPECT_EQ(c.data()[0], 'a');
}

}  // namespace
}  // namespace mailbox
