// SPDX-License-Identifier: MIT
#include "digest/boundary_mask.h"

#include <algorithm>
#include <cstring>

namespace digest {
namespace {

constexpr std::size_t kPrefixSize = kBoundaryPrefix.size();
// Where the prefix's one '=' stands in it.
constexpr std::size_t kEqualsAt = 2;
static_assert(kBoundaryPrefix.find('=') == kEqualsAt && kBoundaryPrefix.rfind('=') == kEqualsAt);

// How many bytes at the end of `text` could start an occurrence that the
// next piece completes: the longest end of it that begins kBoundaryPrefix.
std::size_t WaitingAtEnd(std::string_view text) {
  // Whole lines end in an LF, which the prefix holds nowhere.
  if (text.empty() || text.back() == '\n') return 0;
  for (std::size_t n = std::min(text.size(), kPrefixSize - 1); n > 0; --n) {
    const std::size_t at = text.size() - n;
    if (text[at] == kBoundaryPrefix[0] && text.substr(at) == kBoundaryPrefix.substr(0, n)) {
      return n;
    }
  }
  return 0;
}

}  // namespace

std::size_t FindBoundaryPrefix(std::string_view text, std::size_t from) {
  if (from > text.size() || text.size() - from < kPrefixSize) return std::string_view::npos;
  const char* const begin = text.data();
  const char* p = begin + from + kEqualsAt;
  // One past the last place where the '=' of a whole occurrence can stand.
  const char* const end = begin + text.size() - (kPrefixSize - kEqualsAt - 1);
  while (p < end) {
    const void* hit = std::memchr(p, '=', static_cast<std::size_t>(end - p));
    if (hit == nullptr) return std::string_view::npos;
    const char* const start = static_cast<const char*>(hit) - kEqualsAt;
    if (std::memcmp(start, kBoundaryPrefix.data(), kPrefixSize) == 0) {
      return static_cast<std::size_t>(start - begin);
    }
    p = static_cast<const char*>(hit) + 1;
  }
  return std::string_view::npos;
}

void MaskedText::WriteWhole(std::string_view text, bool may_go_on) {
  std::size_t written = 0;
  for (std::size_t at = FindBoundaryPrefix(text, 0); at != std::string_view::npos;
       at = FindBoundaryPrefix(text, at + kPrefixSize)) {
    Put(text.substr(written, at - written));
    out_.Write(kBoundaryMask);
    written = at + 1;
  }
  const std::string_view rest = text.substr(written);
  const std::size_t waiting = may_go_on ? WaitingAtEnd(rest) : 0;
  Put(rest.substr(0, rest.size() - waiting));
  std::memcpy(waiting_.data(), rest.data() + rest.size() - waiting, waiting);
  waiting_size_ = waiting;
}

void MaskedText::Write(std::string_view text) {
  if (text.empty()) return;
  if (waiting_size_ == 0) {
    WriteWhole(text, /*may_go_on=*/true);
    return;
  }
  // An occurrence that starts in the bytes that wait ends within the
  // text's first kPrefixSize - 1 bytes: the two are joined that far.
  const std::size_t waited = waiting_size_;
  const std::size_t head = std::min(text.size(), kPrefixSize - 1);
  std::array<char, 2 * (kPrefixSize - 1)> joined{};
  std::memcpy(joined.data(), waiting_.data(), waited);
  std::memcpy(joined.data() + waited, text.data(), head);
  const std::string_view both(joined.data(), waited + head);
  waiting_size_ = 0;
  if (head == text.size()) {
    // All of the text is in the joined bytes; their end may wait again.
    WriteWhole(both, /*may_go_on=*/true);
    return;
  }
  // The bytes that waited are decided now: each that starts an occurrence
  // is masked. The rest of such an occurrence, in the text, starts none.
  std::size_t written = 0;
  for (std::size_t at = FindBoundaryPrefixPlain(both, 0); at < waited;
       at = FindBoundaryPrefixPlain(both, at + kPrefixSize)) {
    Put(both.substr(written, at - written));
    out_.Write(kBoundaryMask);
    written = at + 1;
  }
  Put(both.substr(written, waited - written));
  WriteWhole(text, /*may_go_on=*/true);
}

void MaskedText::WriteEnded(std::string_view text) {
  if (waiting_size_ == 0) {
    WriteWhole(text, /*may_go_on=*/false);
  } else {
    Write(text);
    End();
  }
}

void MaskedText::End() {
  Put(std::string_view(waiting_.data(), waiting_size_));
  waiting_size_ = 0;
}

}  // namespace digest
