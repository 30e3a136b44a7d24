// SPDX-License-Identifier: MIT
// Whole runs of plovard -m over an arbitrary index file against an
// arbitrary mailbox file and administrivia file. Every run must succeed,
// and its digest must have the MIME digest's structure: its head, the
// topics part, the administrivia part when the file exists, one
// multipart/digest part of one message/rfc822 part per record when there
// are records, the trailer part; and no line of it may begin with the
// boundaries' prefix but the delimiters that plovard writes, each after a
// CR LF.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kPrefix = "--=_Corvane_digest_";
constexpr std::string_view kMixed = "--=_Corvane_digest_mixed\r\n";
constexpr std::string_view kMixedEnd = "--=_Corvane_digest_mixed--\r\n";
constexpr std::string_view kMessages = "--=_Corvane_digest_messages\r\n";
constexpr std::string_view kMessagesEnd = "--=_Corvane_digest_messages--\r\n";

// The delimiters of `body` in order, after checking that every line that
// begins with the prefix is one and stands after a CR LF; and that each
// message's delimiter is followed by the head of a message/rfc822 part.
std::vector<std::string_view> Delimiters(std::string_view body, bool utf8) {
  const std::string message_head = std::string("Content-Type: message/rfc822\r\n") +
                                   (utf8 ? "Content-Transfer-Encoding: 8bit\r\n" : "") + "\r\n";
  std::vector<std::string_view> found;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t lf = body.find('\n', at);
    const std::size_t next = lf == std::string_view::npos ? body.size() : lf + 1;
    const std::string_view line = body.substr(at, next - at);
    if (line.starts_with(kPrefix)) {
      fuzz::Check(line == kMixed || line == kMixedEnd || line == kMessages || line == kMessagesEnd,
                  "a line that begins with the boundaries' prefix is no delimiter");
      fuzz::Check(at == 0 || body.substr(0, at).ends_with("\r\n"), "a delimiter after no CR LF");
      if (line == kMessages) {
        fuzz::Check(body.substr(next).starts_with(message_head), "a message part without its head");
      }
      found.push_back(line);
    }
    at = next;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::DigestFiles files(data, size);
  const std::uint8_t flags = files.flags;
  const auto& dir = fuzz::DigestFiles::dir();
  const bool has_admin = (flags & 2) != 0;
  if (has_admin) {
    // The administrivia: the mailbox's first bytes, which hold what the
    // mailbox holds, but for separators, which it copies as they are.
    std::string notes = files.mailbox.substr(0, (flags & 32) != 0 ? 4096 : 64);
    std::replace(notes.begin(), notes.end(), test_support::kSep[0], '\x02');
    dir.Put("admin.txt", notes);
  } else {
    ::unlink(files.admin.c_str());
  }

  const bool utf8 = (flags & 16) != 0;
  std::vector<std::string> args = {"-m"};
  if ((flags & 4) != 0) args.emplace_back("-s");
  if (utf8) args.insert(args.end(), {"-c", "cp437"});
  args.insert(args.end(), {"-a", files.admin, "-tFUZZ", "-v", "93", "7", files.box});
  const bool to_file = (flags & 8) != 0;
  if (to_file) args.push_back(files.output);

  const std::string standard_output = fuzz::DigestFiles::RunPlovard(args);
  const std::string digest = to_file ? dir.Get("digest.txt") : standard_output;
  fuzz::Check(digest.find(test_support::kSep) == std::string::npos, "separator in the digest");

  // The head: on standard output after the transport's two lines.
  std::string_view rest = digest;
  if (!to_file) {
    const std::string_view subject = "Subject: FUZZ Digest Vol. 93, No. 7\r\nDate: ";
    fuzz::Check(rest.starts_with(subject), "no Subject: and Date: on standard output");
    rest.remove_prefix(rest.find("\r\n", subject.size()) + 2);
  }
  const std::string head =
      std::string(
          "MIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"=_Corvane_digest_mixed\"\r\n") +
      (utf8 ? "Content-Transfer-Encoding: 8bit\r\n" : "") + "\r\n";
  fuzz::Check(rest.starts_with(head), "no MIME head");
  rest.remove_prefix(head.size());

  // The parts, in order, and nothing after the close.
  const std::vector<std::string_view> delimiters = Delimiters(rest, utf8);
  std::vector<std::string_view> want = {kMixed};
  if (has_admin) want.push_back(kMixed);
  const std::size_t records = files.index.size() / 36;
  if (records > 0) {
    want.push_back(kMixed);
    want.insert(want.end(), records, kMessages);
    want.push_back(kMessagesEnd);
  }
  want.insert(want.end(), {kMixed, kMixedEnd});
  fuzz::Check(delimiters == want, "the parts are not the digest's");
  const std::string text_type =
      utf8 ? "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n"
           : "Content-Type: text/plain\r\n";
  fuzz::Check(rest.starts_with(std::string(kMixed) + text_type +
                               "Content-Description: Today's Topics\r\n\r\n"),
              "no topics part first");
  const std::string end_line = "End of FUZZ Digest V93 Issue #7";
  const std::string trailer =
      "\r\n" + std::string(kMixed) + text_type + "Content-Description: End of digest\r\n\r\n" +
      end_line + "\r\n" + std::string(end_line.size(), '*') + "\r\n\r\n" + std::string(kMixedEnd);
  fuzz::Check(rest.ends_with(trailer), "no trailer part last");
  return 0;
}
