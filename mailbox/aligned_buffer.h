// SPDX-License-Identifier: MIT
// Heap memory for the buffers that reads and writes go through, starting at a
// page boundary.
//
// The kernel copies file data with a string move that, on some processors,
// runs several times slower when the destination lies a few bytes past the
// source within a page (each load then waits on the store just made to the
// same place of the page). A large `new char[]` returns an address 16 bytes
// past a page boundary, which puts every read of a page-aligned file position
// in exactly that case; a buffer that starts on a page boundary does not.
#ifndef MAILBOX_ALIGNED_BUFFER_H_
#define MAILBOX_ALIGNED_BUFFER_H_

#include <cstddef>
#include <memory>

namespace mailbox {

// The page size of the machines this runs on, and a multiple of every cache
// line size.
inline constexpr std::size_t kPageSize = 4096;

class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit AlignedBuffer(std::size_t size);

  char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Release {
    void operator()(char* p) const noexcept;
  };

  std::unique_ptr<char, Release> data_;
  std::size_t size_ = 0;
};

}  // namespace mailbox

#endif  // MAILBOX_ALIGNED_BUFFER_H_
