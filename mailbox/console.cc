#include "mailbox/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mailbox {

void Say(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    p += put;
    left -= static_cast<std::size_t>(put);
  }
}

std::string ErrorReport(std::string_view text, int err) {
  std::string report(text);
  report += ": ";
  report += std::strerror(err);
  report += '\n';
  return report;
}

StandardStreams GuardStandardStreams() {
  bool open[3];
  for (int fd = 0; fd < 3; ++fd) open[fd] = ::fcntl(fd, F_GETFD) >= 0;
  // Lowest first: each open takes the lowest free descriptor, the closed one.
  for (const bool was_open : open) {
    if (!was_open) ::open("/dev/null", O_RDWR);
  }
  return StandardStreams{open[1] ? 1 : -1, open[2] ? 2 : -1};
}

}  // namespace mailbox
