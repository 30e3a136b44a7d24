// SPDX-License-Identifier: MIT
#include "mailbox/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "mailbox/file_io.h"
#include "mailbox/output.h"
#include "mailbox/platform.h"

namespace mailbox {
namespace {

// The text of a printf format; a second pass when the first buffer is too
// small.
std::string Format(const char* format, va_list ap) {
  char text[512];
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  std::string message;
  if (n < 0) {
    va_end(again);
    return message;
  }
  if (static_cast<std::size_t>(n) < sizeof text) {
    message.assign(text, static_cast<std::size_t>(n));
  } else {
    message.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    message.pop_back();
  }
  va_end(again);
  return message;
}

}  // namespace

void Say(int fd, std::string_view text) {
  if (!text.empty()) io::WriteUncounted(fd, text.data(), text.size());
}

void Report(int fd, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string message = Format(format, ap);
  va_end(ap);
  Say(fd, message);
}

void ReportError(int fd, int err, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string message = Format(format, ap);
  va_end(ap);
  message += ": ";
  message += platform::ErrorText(err);
  message += '\n';
  Say(fd, message);
}

bool Print(int out_fd, int err_fd, std::string_view text) {
  Output out(out_fd, text.size());
  out.Write(text);
  if (out.Flush()) return true;
  ReportError(err_fd, out.error(), "error writing output");
  return false;
}

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += " (Corvane mail tools) " CORVANE_VERSION "\n";
  return line;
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
