// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>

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

}  // namespace mailbox::platform
