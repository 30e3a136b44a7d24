// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <string>

#include "mailbox/test_platform.h"

namespace mailbox::platform {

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

bool SetLocalZone(const char* /*zone*/) { return false; }

void ReleaseEndingSignals() {}

// Wine's own ntdll says who it is; Windows' has no such function.
bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace mailbox::platform
