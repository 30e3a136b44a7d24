#include "mailbox/mailbox_name.h"

#include <cstring>

namespace mailbox {

std::string MailboxFileName(std::string_view mailbox_name) {
  std::string name(mailbox_name);
  name += ".f";
  return name;
}

std::string IndexFileName(std::string_view mailbox_name) {
  std::string name(mailbox_name);
  name += ".i";
  return name;
}

std::size_t FindSeparator(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (end - p >= 4) {
    const void* hit = std::memchr(p, '\x01', static_cast<std::size_t>(end - p - 3));
    if (hit == nullptr) return std::string_view::npos;
    p = static_cast<const char*>(hit);
    if (p[1] != '\x01') {
      p += 2;
    } else if (p[2] != '\x01') {
      p += 3;
    } else if (p[3] != '\x01') {
      p += 4;
    } else {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

}  // namespace mailbox
