// SPDX-License-Identifier: MIT
// The state file of a run with -n: one line that records the last issue
// made, so that the next run numbers its issue and finds where the last
// issue's messages ended.
//
//   "%d %d %d %d %016llx" and LF or CR LF
//
// volume, issue, the offset and length of the issue's last message, and the
// FNV-1a hash (64 bits) of that message's bytes, in lower-case hex.
#ifndef DIGEST_STATE_FILE_H_
#define DIGEST_STATE_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mailbox/index_file.h"

namespace digest {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a over `bytes`, going on from `hash`: a message read in parts
// hashes as a whole.
constexpr std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash = kFnvOffsetBasis) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

struct IssueState {
  std::int16_t volume = 0;
  std::int16_t issue = 0;
  mailbox::IndexRecord last;  // the issue's last message
  std::uint64_t hash = kFnvOffsetBasis;

  friend bool operator==(const IssueState&, const IssueState&) = default;
};

// The longest line FormatState() writes, with CR LF.
inline constexpr std::size_t kMaxStateLine = 56;

// The state that `text`, a whole state file, holds; none unless it is
// exactly one line as FormatState() writes it, ended by LF or CR LF.
std::optional<IssueState> ParseState(std::string_view text);

// The line that records `state`, ended by LF.
std::string FormatState(const IssueState& state);

}  // namespace digest

#endif  // DIGEST_STATE_FILE_H_
