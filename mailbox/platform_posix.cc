// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "mailbox/platform.h"

namespace mailbox::platform {
namespace {

int Open(const char* path, int flags, mode_t mode = 0) {
  return ::open(path, flags | O_CLOEXEC, mode);
}

void Translate(const struct stat& st, FileInfo* info) {
  info->size = static_cast<std::int64_t>(st.st_size);
  info->kind = S_ISREG(st.st_mode)                            ? FileKind::kRegular
               : S_ISDIR(st.st_mode)                          ? FileKind::kDirectory
               : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? FileKind::kPipe
                                                              : FileKind::kOther;
  info->id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info->permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
}

// The new file that a signal must not leave behind; null for none.
std::atomic<const char*> g_guarded{nullptr};

extern "C" void RemoveGuardedAndDie(int signal_number) {
  const char* path = g_guarded.exchange(nullptr);
  if (path != nullptr) ::unlink(path);
  // The signal's own end, now that nothing is left behind: blocked while
  // this handler runs, it strikes once the handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Catches the signals that end a run from outside, once; a signal that the
// process was started ignoring (nohup) stays ignored.
void CatchEndingSignals() {
  static const bool caught = [] {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveGuardedAndDie;
      sigemptyset(&action.sa_mask);
      // Every ending signal waits while one is handled, so that the file is
      // removed once.
      sigaddset(&action.sa_mask, SIGINT);
      sigaddset(&action.sa_mask, SIGTERM);
      sigaddset(&action.sa_mask, SIGHUP);
      ::sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  (void)caught;
}

}  // namespace

int OpenForReading(const char* path) { return Open(path, O_RDONLY); }

int OpenSeekable(const char* path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer.
  const int fd = Open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISFIFO(st.st_mode)) {
    err = ESPIPE;
  } else {
    // Reads of a device wait for their bytes as any read does.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err == 0) return fd;
  ::close(fd);
  errno = err;
  return -1;
}

int OpenForWriting(const char* path) { return Open(path, O_WRONLY); }

int Create(const char* path, bool truncate) {
  return Open(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0666);
}

int CreateNew(const char* path) { return Open(path, O_RDWR | O_CREAT | O_EXCL, 0666); }

std::int64_t Read(int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); }

std::int64_t Write(int fd, const void* buf, std::size_t n) {
  const ssize_t put = ::write(fd, buf, n);
  // Nothing written and no error: no caller could get further by asking
  // again.
  if (put == 0 && n > 0) {
    errno = EIO;
    return -1;
  }
  return put;
}

std::int64_t Seek(int fd, std::int64_t position) {
  return ::lseek(fd, static_cast<off_t>(position), SEEK_SET);
}

int Close(int fd) { return ::close(fd); }

int Truncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }

int Sync(int fd) { return ::fsync(fd); }

int CopyPermissions(int fd, const FileInfo& like) {
  return ::fchmod(fd, static_cast<mode_t>(like.permissions));
}

int Rename(const char* from, const char* to) { return ::rename(from, to); }

int Describe(int fd, FileInfo* info) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  Translate(st, info);
  return 0;
}

int DescribePath(const char* path, FileInfo* info) {
  struct stat st {};
  if (::stat(path, &st) != 0) return -1;
  Translate(st, info);
  return 0;
}

int Remove(const char* path) { return ::unlink(path); }

std::string FullPath(const char* path) {
  // Owned at once: the copy below may run out of memory.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
  return real != nullptr ? std::string(real.get()) : std::string();
}

std::string LinkTarget(const char* path) {
  std::string name = path;
  // As many links as the system itself follows in one name.
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    // A relative link is read from the directory that holds it.
    const std::size_t slash = name.rfind('/');
    if (!target.starts_with('/') && slash != std::string::npos) {
      target.insert(0, name, 0, slash + 1);
    }
    name = std::move(target);
  }
  return name;
}

int OpenLocked(const char* path) {
  // Never blocking at the open either: a FIFO of that name waits for no
  // writer. Read access alone locks a lock file that another user made, on
  // a local disk; NFS locks only what may be written.
  constexpr int kFlags = O_NONBLOCK | O_NOCTTY;
  int fd = Open(path, O_RDWR | O_CREAT | kFlags, 0666);
  if (fd < 0) fd = Open(path, O_RDONLY | kFlags);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

void GuardNewFile(const char* path) {
  CatchEndingSignals();
  g_guarded.store(path);
}

int RemoveGuardedFile() {
  const char* path = g_guarded.exchange(nullptr);
  return path != nullptr ? ::unlink(path) : 0;
}

void EndGuard() { g_guarded.store(nullptr); }

std::string ErrorText(int err) { return std::strerror(err); }

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

int OpenNullDevice() { return ::open("/dev/null", O_RDWR); }

void SetBinaryMode(int /*fd*/) {}

bool BreakDown(std::time_t when, LocalTime* local) {
  static const bool zone_read = (tzset(), true);
  (void)zone_read;
  if (localtime_r(&when, &local->fields) == nullptr) return false;
  local->utc_offset_seconds = static_cast<std::int32_t>(local->fields.tm_gmtoff);
  return true;
}

std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position) {
  return ::pread(fd, buf, n, static_cast<off_t>(position));
}

}  // namespace mailbox::platform
