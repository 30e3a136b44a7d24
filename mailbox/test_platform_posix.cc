// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "mailbox/test_platform.h"

namespace mailbox::platform {

// Gives the tests their operating system helpers on POSIX systems, mostly as one system call each,
// whose result and errno go straight back to the caller. The file in memory exists on Linux alone;
// elsewhere its function fails with ENOSYS.
int CreateInMemory(std::string* name) {
#ifdef __linux__
  const int fd = ::memfd_create("corvane-test", MFD_CLOEXEC);
  // The name leads through this process's own descriptor table, so it opens the file only while fd
  // stays open.
  if (fd >= 0) *name = "/proc/self/fd/" + std::to_string(fd);
  return fd;
#else
  (void)name;
  errno = ENOSYS;
  return -1;
#endif
}

int OpenFullDevice() { return OpenForWriting("/dev/full"); }

int MakeFifo(const char* path) { return ::mkfifo(path, 0600); }
int MakePipe(int fds[2]) { return ::pipe(fds); }

int Truncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }

int Remove(const char* path) { return ::unlink(path); }

bool SetLocalZone(const char* zone) {
  if (::setenv("TZ", zone, 1) != 0) return false;
  // Makes the C library read TZ again.
  tzset();
  return true;
}

void ReleaseEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

bool RunsUnderWine() { return false; }

}  // namespace mailbox::platform
