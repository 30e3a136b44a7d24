// SPDX-License-Identifier: MIT
// The MIME digest's boundaries kept out of the text it copies. Every
// boundary of the digest starts with kBoundaryPrefix, so a copied line that
// held "--" and a boundary would end a part early for a mail reader; some
// readers take a lone CR for a line end too, so the prefix is masked
// wherever it stands: its first hyphen becomes a blank. The search for it
// stands beside a plain twin (boundary_mask_test.cc holds the two together
// over every seed of tests/support/seeds.h).
#ifndef DIGEST_BOUNDARY_MASK_H_
#define DIGEST_BOUNDARY_MASK_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "digest/text_writer.h"

namespace digest {

// What every delimiter of the digest starts with: "--" and the part that
// both boundaries share. It overlaps itself nowhere, so occurrences never
// share a byte.
inline constexpr std::string_view kBoundaryPrefix = "--=_Corvane_digest_";
// What a masked occurrence starts with in place of its first hyphen.
inline constexpr std::string_view kBoundaryMask = " ";

// The first occurrence of kBoundaryPrefix in `text` at or after `from`, or
// npos.
inline std::size_t FindBoundaryPrefixPlain(std::string_view text, std::size_t from) {
  return text.find(kBoundaryPrefix, from);
}
// The same through memchr for its '=', its one byte that board text seldom
// holds.
std::size_t FindBoundaryPrefix(std::string_view text, std::size_t from);

// Writes text from the mailbox file or the administrivia file with every
// occurrence of kBoundaryPrefix masked, also one split between two writes:
// a text may come in pieces (a line longer than the line reader's buffer,
// the blocks of a file), and the bytes at the end of a piece that could
// start an occurrence wait for the next piece or for End().
class MaskedText {
 public:
  // With `convert`, the text is the board's, which the writer converts to
  // UTF-8 when a character set is given; without, it goes as it is.
  MaskedText(TextWriter& out, bool convert) : out_(out), convert_(convert) {}
  MaskedText(const MaskedText&) = delete;
  MaskedText& operator=(const MaskedText&) = delete;
  ~MaskedText() = default;

  // The next piece of the text.
  void Write(std::string_view text);
  // The text ends here: what waits is written as it is. Before any byte of
  // plovard's own is written after the text.
  void End();
  // The last piece of the text, and End().
  void WriteEnded(std::string_view text);
  // A piece that holds no occurrence and after which none can start that
  // the next piece completes, as the caller knows: written as it is.
  void WriteClean(std::string_view text) { Put(text); }

 private:
  void Put(std::string_view bytes) {
    if (convert_) {
      out_.WriteText(bytes);
    } else {
      out_.Write(bytes);
    }
  }
  // Writes `text` with its occurrences masked, but, when it `may_go_on`
  // in the next piece, for the bytes at its end that could start one,
  // which wait.
  void WriteWhole(std::string_view text, bool may_go_on);

  TextWriter& out_;
  bool convert_;
  std::array<char, kBoundaryPrefix.size() - 1> waiting_{};
  std::size_t waiting_size_ = 0;
};

// A text that is written whole (a subject of the topics) with its
// occurrences of kBoundaryPrefix masked.
inline void WriteMasked(std::string_view text, TextWriter& out) {
  MaskedText(out, /*convert=*/true).WriteEnded(text);
}

}  // namespace digest

#endif  // DIGEST_BOUNDARY_MASK_H_
