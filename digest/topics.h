// The front matter of a digest: the list of subjects, the administrivia
// section and the rule that ends it.
#ifndef DIGEST_TOPICS_H_
#define DIGEST_TOPICS_H_

#include <optional>
#include <string>
#include <string_view>

#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"

namespace digest {

inline constexpr std::size_t kMaxSubjectText = 79;

// The subject text of a topics line, when `line` is a subject line: exact
// "Subject:", white space skipped, then the text up to CR, LF, a zero byte or
// a separator (at most kMaxSubjectText bytes). None when no text is left.
std::optional<std::string_view> SubjectText(std::string_view line);

// The text centred on the page, then CR LF.
void WriteCentred(std::string_view text, mailbox::Output& out);

// One centred subject line per indexed message, then an empty line. Reads the
// index from where it stands to its end. Stops early when the output fails;
// read errors are left in the readers for the caller to report.
void WriteTopics(mailbox::IndexReader& index, mailbox::LineReader& mailbox, mailbox::Output& out);

// The administrivia section when `admin_file` exists, then the rule that
// ends the front matter and the empty line after it. `console` is standard
// output, where a failure to open the file is told (it is `out` itself when
// the digest goes to standard output). Returns the errno of a failed read of
// the file, which ends the front matter where the copy stopped, or 0.
int WriteAdministriviaAndRule(const std::string& admin_file, mailbox::Output& out,
                              mailbox::Output& console);

// Copies the file named `source` to `out` as it is; -1 (after telling
// `console`) when it cannot be opened, else 0. A failed read ends the copy
// and leaves its errno in `*read_error`.
int AppendFile(mailbox::Output& out, const std::string& source, mailbox::Output& console,
               int* read_error);

}  // namespace digest

#endif  // DIGEST_TOPICS_H_
