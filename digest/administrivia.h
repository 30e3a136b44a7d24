// SPDX-License-Identifier: MIT
// The administrivia section of a digest: the sysop's notes, copied from a
// file, and the rule that ends the front matter.
#ifndef DIGEST_ADMINISTRIVIA_H_
#define DIGEST_ADMINISTRIVIA_H_

#include <string>

#include "digest/text_writer.h"
#include "mailbox/output.h"

namespace digest {

// The administrivia section when `admin_file` exists (as the run found when
// it began), then the rule that ends the front matter and the empty line
// after it. `console` is standard
// output, where a failure to open the file is told (it is `out` itself when
// the digest goes to standard output). Returns the errno of a failed read of
// the file, which ends the front matter where the copy stopped, or 0.
int WriteAdministriviaAndRule(const std::string& admin_file, bool exists, TextWriter& out,
                              mailbox::Output& console);

// For a MIME digest: the administrivia part when `admin_file` exists, the
// file copied as above with the digest's boundaries masked in it
// (boundary_mask.h); `utf8` for -c. Nothing when it does not exist. The
// same errno or 0.
int WriteAdministriviaPart(const std::string& admin_file, bool exists, bool utf8, TextWriter& out,
                           mailbox::Output& console);

}  // namespace digest

#endif  // DIGEST_ADMINISTRIVIA_H_
