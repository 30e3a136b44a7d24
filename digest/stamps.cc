// SPDX-License-Identifier: MIT
#include "digest/stamps.h"

#include "mailbox/platform.h"

namespace digest {
namespace {

std::string Format(const std::tm& fields, const char* format) {
  char text[128];
  // strftime returns the length without the final zero byte, or 0 when the text does not fit; the
  // string is then empty, and the buffer's contents are not used.
  const std::size_t n = std::strftime(text, sizeof text, format, &fields);
  return std::string(text, n);
}

}  // namespace

std::string UtcOffset(std::int32_t seconds) {
  // Widened first: the magnitude of the most negative offset does not fit.
  const std::int64_t magnitude = seconds < 0 ? -std::int64_t{seconds} : std::int64_t{seconds};
  // For -34200 the magnitude gives 9 hours, and its 570 minutes leave 30: "-0930". The remainder
  // by 100 keeps the hours to two digits, which the digit arithmetic below needs.
  const std::int64_t hours = magnitude / 3600 % 100;
  const std::int64_t minutes = magnitude / 60 % 60;
  std::string text(1, seconds < 0 ? '-' : '+');
  for (const std::int64_t part : {hours, minutes}) {
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

Stamps StampsAt(std::time_t when) {
  mailbox::platform::LocalTime local;
  if (!mailbox::platform::BreakDown(when, &local)) return {};
  return Stamps{
      .long_stamp =
          Format(local.fields, "%a, %d %b %Y %H:%M:%S ") + UtcOffset(local.utc_offset_seconds),
      .short_stamp = Format(local.fields, "%a, %d %b %Y"),
      .years_since_1900 = local.fields.tm_year,
  };
}

}  // namespace digest
