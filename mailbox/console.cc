#include "mailbox/console.h"

#include "mailbox/platform.h"

namespace mailbox {

void Say(int fd, std::string_view text) {
  if (!text.empty()) platform::Write(fd, text.data(), text.size());
}

std::string ErrorReport(std::string_view text, int err) {
  std::string report(text);
  report += ": ";
  report += platform::ErrorText(err);
  report += '\n';
  return report;
}

StandardStreams GuardStandardStreams() {
  bool open[3];
  for (int fd = 0; fd < 3; ++fd) open[fd] = platform::IsOpen(fd);
  // Lowest first: each open takes the lowest free descriptor, the closed one.
  for (const bool was_open : open) {
    if (!was_open) platform::OpenNullDevice();
  }
  // The digest and the index are bytes, whatever the platform's text mode.
  for (int fd = 0; fd < 3; ++fd) {
    if (open[fd]) platform::SetBinaryMode(fd);
  }
  return StandardStreams{open[1] ? 1 : -1, open[2] ? 2 : -1};
}

}  // namespace mailbox
