// SPDX-License-Identifier: MIT
#include "digest/mime_frame.h"

#include "digest/boundary_mask.h"

namespace digest {
namespace {

// Copied text never holds a delimiter: each starts with the prefix that
// the mask keeps out of it.
static_assert(kMixedBoundary.starts_with(kBoundaryPrefix.substr(2)));
static_assert(kMessagesBoundary.starts_with(kBoundaryPrefix.substr(2)));

constexpr std::string_view kEightBit = "Content-Transfer-Encoding: 8bit\r\n";

// A delimiter of the whole digest before a part of it.
constexpr std::string_view kNextMixedPart = "\r\n--=_Corvane_digest_mixed\r\n";
static_assert(kNextMixedPart.substr(4, kMixedBoundary.size()) == kMixedBoundary);

// "Content-Type: <type>", and with -c the transfer encoding after it.
std::string TypeLines(std::string_view type, bool utf8) {
  std::string lines = "Content-Type: ";
  lines += type;
  lines += "\r\n";
  if (utf8) lines += kEightBit;
  return lines;
}

// The head of one of plovard's text parts, up to the empty line that ends it.
std::string TextPartHead(std::string_view description, bool utf8) {
  std::string head = TypeLines(utf8 ? "text/plain; charset=UTF-8" : "text/plain", utf8);
  head += "Content-Description: ";
  head += description;
  head += "\r\n\r\n";
  return head;
}

// The delimiter and head of a message's part, with CR LF in front.
constexpr std::string_view kMessagePart =
    "\r\n--=_Corvane_digest_messages\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n";
constexpr std::string_view kEightBitMessagePart =
    "\r\n--=_Corvane_digest_messages\r\n"
    "Content-Type: message/rfc822\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "\r\n";
static_assert(kMessagePart.substr(4, kMessagesBoundary.size()) == kMessagesBoundary);
static_assert(kEightBitMessagePart.starts_with(kMessagePart.substr(0, kMessagePart.size() - 2)));
static_assert(kMessagesPartEnd.substr(4, kMessagesBoundary.size()) == kMessagesBoundary);

}  // namespace

std::string MimeHead(const IssueName& issue, std::string_view long_stamp, bool transport,
                     bool utf8) {
  std::string head = transport ? SubjectAndDate(issue, long_stamp) : std::string();
  head += "MIME-Version: 1.0\r\n";
  head += TypeLines("multipart/mixed; boundary=\"=_Corvane_digest_mixed\"", utf8);
  head += "\r\n";
  return head;
}

std::string TopicsPartHead(bool utf8) {
  return std::string(kNextMixedPart.substr(2)) + TextPartHead("Today's Topics", utf8);
}

std::string AdministriviaPartHead(bool utf8) {
  return std::string(kNextMixedPart) + TextPartHead("Administrivia", utf8);
}

std::string MessagesPartHead(bool utf8) {
  std::string head(kNextMixedPart);
  head += TypeLines("multipart/digest; boundary=\"=_Corvane_digest_messages\"", utf8);
  head += "Content-Description: Messages\r\n\r\n";
  return head;
}

std::string_view MessagePartHead(bool first, bool utf8) {
  const std::string_view head = utf8 ? kEightBitMessagePart : kMessagePart;
  return first ? head.substr(2) : head;
}

std::string TrailerPart(const IssueName& issue, bool utf8) {
  std::string part(kNextMixedPart);
  part += TextPartHead("End of digest", utf8);
  part += EndLines(issue);
  part += "\r\n--=_Corvane_digest_mixed--\r\n";
  return part;
}

}  // namespace digest
