#include "digest/stamps.h"

namespace digest {
namespace {

std::string Format(std::time_t when, const char* format) {
  static const bool zone_read = (tzset(), true);
  (void)zone_read;
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::string();
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

std::time_t SystemTime() { return std::time(nullptr); }

std::string LongStamp(std::time_t when) { return Format(when, "%a, %d %b %Y %H:%M:%S %Z"); }

std::string ShortStamp(std::time_t when) { return Format(when, "%a, %d %b %Y"); }

int LocalYearsSince1900(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  return local.tm_year;
}

}  // namespace digest
