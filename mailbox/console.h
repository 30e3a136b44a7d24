// Console messages: banners, status lines and error reports.
#ifndef MAILBOX_CONSOLE_H_
#define MAILBOX_CONSOLE_H_

#include <string>
#include <string_view>

namespace mailbox {

// Writes a message to a console stream at once, unbuffered. A console that
// cannot be written to is no reason to stop, so errors are ignored.
void Say(int fd, std::string_view text);

// "text: <system description of err>\n", the system's error convention.
std::string ErrorReport(std::string_view text, int err);

// The descriptors of standard output and standard error. One that is closed
// is first taken by the null device, so that no file opened later lands on it and
// receives console text; its descriptor is then given as -1, and writes to
// it fail as they should.
struct StandardStreams {
  int out;
  int err;
};
StandardStreams GuardStandardStreams();

}  // namespace mailbox

#endif  // MAILBOX_CONSOLE_H_
