// SPDX-License-Identifier: MIT
#include "mailbox/long_path.h"

namespace mailbox {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring LongPathForm(std::wstring_view full) {
  // Taken as they are: the system reads nothing into these.
  if (StartsWith(full, LR"(\\?\)") || StartsWith(full, LR"(\\.\)")) return std::wstring(full);
  std::wstring name(full);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  // In "box.f . ." the last other character is the f, so four characters go; in "C:\bbs\.." it is
  // a backslash, so the dots stay.
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ') &&
         name.find_last_not_of(L". ") != std::wstring::npos &&
         name[name.find_last_not_of(L". ")] != L'\\') {
    name.pop_back();
  }
  // Tested again now that the slashes are turned: "//./NUL" has only just become a device name,
  // and must not reach the UNC case below.
  if (StartsWith(name, LR"(\\?\)") || StartsWith(name, LR"(\\.\)")) return name;
  if (StartsWith(name, LR"(\\)")) return LR"(\\?\UNC\)" + name.substr(2);
  return LR"(\\?\)" + name;
}

}  // namespace mailbox
