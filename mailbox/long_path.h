// SPDX-License-Identifier: MIT
// The form in which Windows' wide API is asked for a file by a name of any
// length: "\\?\" before a full path, which the system then passes on
// unchanged, past the 260 characters of the other forms. Plain text work,
// the same on every system, so that it is tested everywhere; only the call
// that makes a name full (GetFullPathNameW) stays behind the platform seam.
#ifndef MAILBOX_LONG_PATH_H_
#define MAILBOX_LONG_PATH_H_

#include <string>
#include <string_view>

namespace mailbox {

// The "\\?\" form of `full`, a full path as GetFullPathNameW makes it
// ("C:\dir\name", "\\server\share\name", "\\.\NUL"): a drive path gets
// "\\?\", a UNC path "\\?\UNC\" in place of its leading "\\"; a name
// already in the "\\?\" form, or a device's "\\.\" name, is taken as it is.
// Forward slashes become backslashes, and the last component loses its
// trailing dots and blanks, as the system's own making of a full name does:
// the "\\?\" form would keep them.
std::wstring LongPathForm(std::wstring_view full);

}  // namespace mailbox

#endif  // MAILBOX_LONG_PATH_H_
