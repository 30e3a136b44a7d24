// SPDX-License-Identifier: MIT
// For tests: the topics rule read as plainly as it can be put, on a mailbox
// held in memory. Per record, lines are read while the position is inside
// the extent; the first subject line gives the topic, a blank line gives
// "<none>", the end of the file gives "<none>", an exhausted extent gives
// nothing. The topics pass takes the lines in bulk; this is what it must
// agree with.
#ifndef TESTS_SUPPORT_TOPICS_REFERENCE_H_
#define TESTS_SUPPORT_TOPICS_REFERENCE_H_

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/message_reference.h"

namespace digest::reference {

// The topic that a subject line gives, if any.
inline std::optional<std::string> Subject(std::string_view line) {
  const std::string_view name = "subject:";
  if (line.size() < name.size()) return std::nullopt;
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(line[k])) != name[k]) return std::nullopt;
  }
  std::size_t i = name.size();
  while (i < line.size() && IsWhite(line[i])) ++i;
  std::string text;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\r' || c == '\n' || c == '\0') break;
    text += c;
  }
  text = text.substr(0, mailbox::FindSeparatorPlain(text));
  if (text.empty()) return std::nullopt;
  if (text.size() > 79) text.resize(79);
  return text;
}

// The topic of the record (offset, length).
inline std::optional<std::string> Topic(std::string_view file, std::int32_t offset,
                                        std::int32_t length) {
  const std::int64_t end = std::int64_t{offset} + length;
  if (offset >= end) return std::nullopt;
  if (offset < 0) return "<none>";
  std::int64_t at = offset;
  while (at < end) {
    if (at >= static_cast<std::int64_t>(file.size())) return "<none>";
    const auto from = static_cast<std::size_t>(at);
    const std::size_t lf = file.find('\n', from);
    const std::size_t stop = lf == std::string_view::npos ? file.size() : lf + 1;
    const std::string_view line = file.substr(from, stop - from);
    at = static_cast<std::int64_t>(stop);
    if (auto subject = Subject(line)) return subject;
    if (line.size() >= 2 && line[0] == '\r' && line[1] == '\n') return "<none>";
  }
  return std::nullopt;
}

}  // namespace digest::reference

#endif  // TESTS_SUPPORT_TOPICS_REFERENCE_H_
