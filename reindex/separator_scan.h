// Finds the message separators of a mailbox file as it streams past.
#ifndef REINDEX_SEPARATOR_SCAN_H_
#define REINDEX_SEPARATOR_SCAN_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace reindex {

// Feed the file's bytes in order, in blocks of any size; every separator is
// reported once, by the file position of its first byte, left to right and
// without overlap: a run of k 0x01 bytes holds k / 4 separators, and the
// k % 4 bytes after them are data.
class SeparatorScan {
 public:
  template <typename OnSeparator>
  void Feed(std::string_view block, OnSeparator&& on_separator) {
    const char* const begin = block.data();
    const char* const end = begin + block.size();
    const char* p = begin;
    while (p < end) {
      if (*p != '\x01') {
        run_ = 0;
        const void* next = std::memchr(p, '\x01', static_cast<std::size_t>(end - p));
        if (next == nullptr) break;
        p = static_cast<const char*>(next);
      }
      // *p is 0x01, at file position base_ + (p - begin).
      if (++run_ == 4) {
        run_ = 0;
        on_separator(base_ + (p - begin) - 3);
      }
      ++p;
    }
    base_ += static_cast<std::int64_t>(block.size());
  }

  // Bytes fed so far.
  std::int64_t position() const { return base_; }

 private:
  std::int64_t base_ = 0;
  int run_ = 0;  // 0x01 bytes seen since the last separator or other byte
};

}  // namespace reindex

#endif  // REINDEX_SEPARATOR_SCAN_H_
