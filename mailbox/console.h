// SPDX-License-Identifier: MIT
// Console messages: banners, status lines and error reports.
//
// Each message goes to its stream at once, unbuffered, in one write. A
// console that cannot be written to is no reason to stop, so errors are
// ignored.
#ifndef MAILBOX_CONSOLE_H_
#define MAILBOX_CONSOLE_H_

#include <string>
#include <string_view>

namespace mailbox {

// Writes `text` as it is.
void Say(int fd, std::string_view text);

// Writes a message made from a printf format, of any length.
void Report(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes "<message>: <system description of err>\n", the system's error
// convention.
void ReportError(int fd, int err, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes `text` (a help, a version) to standard output, `out_fd`, where the
// user asked for it; unlike a console message, a failed write matters there
// and is reported on `err_fd` as "error writing output: <system
// description>". Returns whether the text was written.
bool Print(int out_fd, int err_fd, std::string_view text);

// The line that --version writes: "<program> (Corvane mail tools) <version>",
// the version being the project's.
std::string VersionLine(std::string_view program);

// The descriptors of standard output and standard error. One that is closed
// is first taken by the null device, so that no file opened later lands on
// it and receives console text; its descriptor is then given as -1, and
// writes to it fail as they should.
struct StandardStreams {
  int out;
  int err;
};
StandardStreams GuardStandardStreams();
// Standard error's descriptor as the process starts, before it is guarded.
inline constexpr int kStandardError = 2;

}  // namespace mailbox

#endif  // MAILBOX_CONSOLE_H_
