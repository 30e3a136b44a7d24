// SPDX-License-Identifier: MIT
#include "digest/stamps.h"

#include "mailbox/platform.h"

namespace digest {
namespace {

std::string Format(const mailbox::platform::LocalTime& local, const char* format) {
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, format, &local.fields);
  return std::string(text, n);
}

}  // namespace

std::time_t SystemTime() { return std::time(nullptr); }

std::string LongStamp(std::time_t when) {
  mailbox::platform::LocalTime local;
  if (!mailbox::platform::BreakDown(when, &local)) return std::string();
  return Format(local, "%a, %d %b %Y %H:%M:%S") + " " + local.zone;
}

std::string ShortStamp(std::time_t when) {
  mailbox::platform::LocalTime local;
  if (!mailbox::platform::BreakDown(when, &local)) return std::string();
  return Format(local, "%a, %d %b %Y");
}

int LocalYearsSince1900(std::time_t when) {
  mailbox::platform::LocalTime local;
  if (!mailbox::platform::BreakDown(when, &local)) return 0;
  return local.fields.tm_year;
}

}  // namespace digest
