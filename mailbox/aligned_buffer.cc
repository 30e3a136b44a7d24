// SPDX-License-Identifier: MIT
#include "mailbox/aligned_buffer.h"

#include <new>

namespace mailbox {

// Takes page-aligned memory, at least one byte even for size zero.
AlignedBuffer::AlignedBuffer(std::size_t size)
    : data_(static_cast<char*>(::operator new (size == 0 ? 1 : size, std::align_val_t{kPageSize}))),
      size_(size) {}

// The alignment must match the one given to operator new.
void AlignedBuffer::Release::operator()(char* p) const noexcept {
  ::operator delete (p, std::align_val_t{kPageSize});
}

}  // namespace mailbox
