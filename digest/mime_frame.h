// SPDX-License-Identifier: MIT
// The frame of a MIME digest (RFC 2046): a multipart/mixed of plovard's own
// text parts (the topics, the administrivia, the end) around one
// multipart/digest part that holds every message as a message/rfc822 part.
// Each delimiter is written with the part after it: the CR LF in front of
// a delimiter is the delimiter's, so that a part holds just what was
// written for it. No multipart has a preamble or an epilogue.
#ifndef DIGEST_MIME_FRAME_H_
#define DIGEST_MIME_FRAME_H_

#include <string>
#include <string_view>

#include "digest/frame.h"

namespace digest {

// The two boundaries, each "--" + kBoundaryPrefix's part after the hyphens
// and a word of its own, which copied text can never hold (boundary_mask.h).
inline constexpr std::string_view kMixedBoundary = "=_Corvane_digest_mixed";
inline constexpr std::string_view kMessagesBoundary = "=_Corvane_digest_messages";

// What a message without a Content-Type: of its own gets after its kept
// fields with -c: its bytes are then UTF-8.
inline constexpr std::string_view kBoardTextMime =
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n";

// The digest's header: on standard output (`transport`) the Subject: and
// Date: lines first, then the MIME lines and the empty line that ends it.
// `utf8` is for -c: the text parts are UTF-8, every part 8bit.
std::string MimeHead(const IssueName& issue, std::string_view long_stamp, bool transport,
                     bool utf8);

// The start of the digest's body and the head of the topics part, whose
// text follows: the masthead block and the topics list.
std::string TopicsPartHead(bool utf8);

// The head of the administrivia part, whose text is the file's.
std::string AdministriviaPartHead(bool utf8);

// The head of the multipart/digest part, written before its first message.
std::string MessagesPartHead(bool utf8);
// The delimiter and head of a message's part, the message/rfc822 that
// follows; the first message's delimiter has no CR LF before it.
std::string_view MessagePartHead(bool first, bool utf8);
// After the last message: the close of the multipart/digest part.
inline constexpr std::string_view kMessagesPartEnd = "\r\n--=_Corvane_digest_messages--\r\n";

// The last part, of the end line and its asterisks, and the close of the
// digest.
std::string TrailerPart(const IssueName& issue, bool utf8);

}  // namespace digest

#endif  // DIGEST_MIME_FRAME_H_
