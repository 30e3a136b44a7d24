// SPDX-License-Identifier: MIT
// Prints the version resource of a Windows program as Explorer reads it,
// through GetFileVersionInfoW and VerQueryValueW: the binary file and
// product versions, the first translation, then the strings of that
// translation, one "Name: value" line each, in UTF-8. The Windows zip's test
// compares what it prints for each program with what the build put there.
//   version_info PROGRAM.exe
// Exit status 1 when the program has no version resource or the resource
// cannot be read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminator
  return out;
}

std::wstring Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), size);
  out.pop_back();
  return out;
}

// "1.65.0.0" from the two halves of a binary version.
std::string Numbers(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: version_info PROGRAM.exe\n", stderr);
    return 2;
  }
  const std::wstring path = Wide(argv[1]);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) {
    std::fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::vector<char> info(size);
  if (GetFileVersionInfoW(path.c_str(), 0, size, info.data()) == 0) {
    std::fprintf(stderr, "%s: version resource unreadable (error %lu)\n", argv[1], GetLastError());
    return 1;
  }

  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), L"\\", &value, &length) == 0 ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    std::fprintf(stderr, "%s: no fixed version information\n", argv[1]);
    return 1;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  std::printf("file version: %s\n",
              Numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
  std::printf("product version: %s\n",
              Numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());

  // The language and code page whose strings Explorer shows.
  struct Translation {
    WORD language;
    WORD code_page;
  };
  if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) == 0 ||
      length < sizeof(Translation)) {
    std::fprintf(stderr, "%s: no translation\n", argv[1]);
    return 1;
  }
  const auto* translation = static_cast<const Translation*>(value);
  char language[16];
  std::snprintf(
      language, sizeof language, "%04x%04x", translation->language, translation->code_page);
  std::printf("translation: %s\n", language);

  const std::wstring block = L"\\StringFileInfo\\" + Wide(language) + L"\\";
  for (const wchar_t* name : {L"ProductName",
                              L"ProductVersion",
                              L"FileDescription",
                              L"FileVersion",
                              L"InternalName",
                              L"OriginalFilename",
                              L"LegalCopyright",
                              L"CompanyName"}) {
    const std::wstring key = block + name;
    if (VerQueryValueW(info.data(), key.c_str(), &value, &length) != 0 && length > 0) {
      std::printf("%s: %s\n", Utf8(name).c_str(), Utf8(static_cast<const wchar_t*>(value)).c_str());
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
