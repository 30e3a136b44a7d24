// SPDX-License-Identifier: MIT
// The list of subjects at the head of a digest.
#ifndef DIGEST_TOPICS_H_
#define DIGEST_TOPICS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "digest/charsets.h"
#include "digest/text_writer.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"

namespace digest {

// The subject text of a topics line, when `line` is a subject line: exact
// "Subject:", white space skipped, then the text up to CR, LF, a zero byte or
// a separator (at most 79 bytes). None when no text is left.
std::optional<std::string_view> SubjectText(std::string_view line);

// The text centred on the page by its width in the writer's character set,
// then CR LF; with `mask_boundaries` (a MIME digest), with the MIME digest's
// boundaries masked in it (boundary_mask.h).
void WriteCentred(std::string_view text, TextWriter& out, bool mask_boundaries = false);

// One centred subject line per indexed message, then an empty line. Reads the
// index from where it stands to its end; returns how many records it read.
// Stops early when the output fails; read errors are left in the readers for
// the caller to report. Subject texts are of the writer's character set;
// they are written as WriteCentred() writes them.
std::int64_t WriteTopics(mailbox::IndexReader& index, mailbox::LineReader& mailbox, TextWriter& out,
                         bool mask_boundaries = false);

}  // namespace digest

#endif  // DIGEST_TOPICS_H_
