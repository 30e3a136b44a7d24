// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "mailbox/long_path.h"
#include "mailbox/test_platform.h"

namespace mailbox::platform {

// Fixed refusals: both openers return -1 with errno set, and the zone setter changes nothing.
int CreateInMemory(std::string* /*name*/) {
  errno = ENOSYS;
  return -1;
}

int OpenFullDevice() {
  errno = ENOENT;
  return -1;
}

int MakeFifo(const char* /*path*/) {
  errno = ENOSYS;
  return -1;
}
int MakePipe(int fds[2]) { return ::_pipe(fds, 64 * 1024, _O_BINARY); }

int Truncate(int fd, std::int64_t length) {
  const std::intptr_t os_handle = ::_get_osfhandle(fd);
  // The runtime hands the handle out as an integer.
  auto* const handle = reinterpret_cast<HANDLE>(os_handle);  // NOLINT(performance-no-int-to-ptr)
  if (handle == INVALID_HANDLE_VALUE || length < 0) {
    errno = handle == INVALID_HANDLE_VALUE ? EBADF : EINVAL;
    return -1;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) == 0) {
    errno = ErrnoOfSystemError(GetLastError());
    return -1;
  }
  return 0;
}

// By the full "\\?\" form, as the programs' opens name a file: the
// byte-string calls stop at 260 characters.
int Remove(const char* path) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  std::wstring name(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  if (n <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, name.data(), n) != n) {
    errno = ENOENT;
    return -1;
  }
  name.pop_back();  // the terminator, which the string keeps anyway
  if (!name.starts_with(LR"(\\?\)")) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    if (error) {
      errno = ENOENT;
      return -1;
    }
    name = LongPathForm(full.wstring());
  }
  if (DeleteFileW(name.c_str()) == 0) {
    errno = ErrnoOfSystemError(GetLastError());
    return -1;
  }
  return 0;
}

bool SetLocalZone(const char* /*zone*/) { return false; }

void ReleaseEndingSignals() {}

// Wine's own ntdll says who it is; Windows' has no such function.
bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace mailbox::platform
