// SPDX-License-Identifier: MIT
// The separator that divides the messages of a mailbox file, and the two
// ways of finding it: in a piece of text held whole, and in a file as it
// streams past in blocks.
#ifndef MAILBOX_SEPARATOR_H_
#define MAILBOX_SEPARATOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mailbox {

// Four 0x01 bytes. Separators are found left to right and without overlap:
// a run of k 0x01 bytes holds k / 4 separators, and the k % 4 bytes after
// them are data.
inline constexpr std::string_view kSeparator = "\x01\x01\x01\x01";
inline constexpr char kSeparatorByte = kSeparator[0];

// Position of the first separator in `text`, or npos.
inline std::size_t FindSeparatorPlain(std::string_view text, std::size_t from = 0) {
  return text.find(kSeparator, from);
}
// The same through memchr, passing over the bytes that cannot start one;
// separator_test.cc holds it to the plain search.
std::size_t FindSeparator(std::string_view text);

// Where a piece of a longer text may end so that no separator is split
// between it and the piece after it, which starts where `piece` ends: before
// the 0x01 bytes at its end that do not make whole separators. The searches
// that take a text piece by piece, with no look across a piece's end, rely
// on it (the closing separator of a message, the end of a subject).
inline std::size_t SeparatorSafeEnd(std::string_view piece) {
  std::size_t run = 0;
  while (run < piece.size() && piece[piece.size() - 1 - run] == kSeparatorByte) ++run;
  return piece.size() - run % kSeparator.size();
}

// Feed the file's bytes in order, in blocks of any size; every separator is
// reported once, by the file position of its first byte.
class SeparatorScan {
 public:
  // The first block fed starts at file position `from`.
  explicit SeparatorScan(std::int64_t from = 0) : base_(from) {}

  template <typename OnSeparator>
  void Feed(std::string_view block, OnSeparator&& on_separator) {
    const char* const begin = block.data();
    const char* const end = begin + block.size();
    const char* p = begin;
    while (p < end) {
      if (*p != kSeparatorByte) {
        run_ = 0;
        const void* next = std::memchr(p, kSeparatorByte, static_cast<std::size_t>(end - p));
        if (next == nullptr) break;
        p = static_cast<const char*>(next);
      }
      // *p is a separator byte, at file position base_ + (p - begin).
      if (++run_ == kSeparator.size()) {
        run_ = 0;
        on_separator(base_ + (p - begin) - static_cast<std::int64_t>(kSeparator.size() - 1));
      }
      ++p;
    }
    base_ += static_cast<std::int64_t>(block.size());
  }

  // Bytes fed so far.
  std::int64_t position() const { return base_; }

 private:
  std::int64_t base_ = 0;
  std::size_t run_ = 0;  // separator bytes seen since the last separator or other byte
};

}  // namespace mailbox

#endif  // MAILBOX_SEPARATOR_H_
