// SPDX-License-Identifier: MIT
// The frame of a digest: transport headers, masthead and trailer.
#ifndef DIGEST_FRAME_H_
#define DIGEST_FRAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace digest {

// What names one issue of a digest, in its masthead, its transport headers
// and its trailer.
struct IssueName {
  std::string_view title;
  std::int16_t volume = 0;
  std::int16_t number = 0;
};

// The digest name, the date and "Volume v : Issue iiii" spread over the
// page width, ended by CR LF.
std::string Masthead(const IssueName& issue, std::string_view short_date);

// The Subject: and Date: lines of a digest sent to standard output.
std::string SubjectAndDate(const IssueName& issue, std::string_view long_stamp);

// The Subject: and Date: lines and the empty line that ends them, for a
// digest sent to standard output; with `utf8`, the MIME lines that declare
// its text UTF-8 after them.
std::string TransportHeaders(const IssueName& issue, std::string_view long_stamp,
                             bool utf8 = false);

// The masthead, an empty line and the topics heading.
std::string MastheadBlock(std::string_view masthead);

// "End of <title> Digest V<v> Issue #<i>", CR LF, as many '*', CR LF CR LF.
std::string Trailer(const IssueName& issue);
// The same without the last empty line.
std::string EndLines(const IssueName& issue);

}  // namespace digest

#endif  // DIGEST_FRAME_H_
