// SPDX-License-Identifier: MIT
// The page a digest is laid out on: its width, its rules, and how a line
// that would read as a rule is kept from doing so.
#ifndef DIGEST_LAYOUT_H_
#define DIGEST_LAYOUT_H_

#include <cstddef>
#include <string_view>

namespace digest {

// The width that the masthead and the topics are centred in.
inline constexpr std::size_t kPageWidth = 78;

// The hyphens of the rule that ends the front matter.
inline constexpr std::size_t kFrontMatterRuleWidth = 70;

// The line between messages. A body line that is exactly this would end its
// message early for a reader of the digest, so it is written with
// kRuleEscape in place of its first hyphen.
inline constexpr std::string_view kMessageRule = "------------------------------";
inline constexpr std::string_view kRuleEscape = " ";

// The blanks that centre `width` columns of text on the page (the text is
// not cut when it is wider).
constexpr std::size_t CentringPad(std::size_t width) {
  return width < kPageWidth ? (kPageWidth - width) / 2 : 0;
}

}  // namespace digest

#endif  // DIGEST_LAYOUT_H_
