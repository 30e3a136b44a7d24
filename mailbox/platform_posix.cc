// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  info->owner = static_cast<std::uint32_t>(st.st_uid);
  info->group = static_cast<std::uint32_t>(st.st_gid);
}

// The new files that a signal must not leave behind; null for none.
std::atomic<const char*> g_guarded[kGuardedFiles];

// Async-signal-safe: the handler calls it.
void UnlinkGuarded() {
  for (std::atomic<const char*>& slot : g_guarded) {
    const char* path = slot.exchange(nullptr);
    if (path != nullptr) ::unlink(path);
  }
}

extern "C" void RemoveGuardedAndDie(int signal_number) {
  UnlinkGuarded();
  // The signal's own end, now that nothing is left behind: blocked while
  // this handler runs, it strikes once the handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The signals that end a run from outside.
void AddEndingSignals(sigset_t* set) {
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  sigaddset(set, SIGHUP);
}

// The directory that holds `path`, in `dir` (PATH_MAX bytes); false for a
// name too long to have one. Takes no memory: it serves the commit, which
// must not run out of it.
bool DirectoryOf(const char* path, char* dir) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    dir[0] = '.';
    dir[1] = '\0';
    return true;
  }
  // The root holds the names right under it.
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  if (length >= PATH_MAX) return false;
  std::memcpy(dir, path, length);
  dir[length] = '\0';
  return true;
}

// Flushes the directory that holds `path`, so that a rename in it survives
// a crash.
void SyncDirectoryOf(const char* path) {
  char dir[PATH_MAX];
  if (!DirectoryOf(path, dir)) return;
  const int fd = Open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The bits that a file made now gets from a mode of 0666.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

int CreateNew(const char* path) { return Open(path, O_RDWR | O_CREAT | O_EXCL, 0600); }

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

int Sync(int fd) { return ::fsync(fd); }

int CopyPermissions(int fd, const FileInfo* like) {
  if (like == nullptr) return ::fchmod(fd, NewFileMode());
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  const auto owner = static_cast<uid_t>(like->owner);
  const auto group = static_cast<gid_t>(like->group);
  // Only root may give a file away; any owner may give it to a group of
  // its own. Before the bits: a change of owner clears the set-id bits.
  if ((st.st_uid != owner || st.st_gid != group) && ::fchown(fd, owner, group) != 0) {
    if (errno != EPERM) return -1;
    if (st.st_gid != group && ::fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) {
      return -1;
    }
  }
  return ::fchmod(fd, static_cast<mode_t>(like->permissions));
}

int Rename(const char* from, const char* to) {
  if (::rename(from, to) != 0) return -1;
  SyncDirectoryOf(to);
  return 0;
}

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
  TakeOverEndingSignals();
  for (std::atomic<const char*>& slot : g_guarded) {
    const char* none = nullptr;
    if (slot.compare_exchange_strong(none, path)) return;
  }
}

namespace {

// Ends the guard of `path`; false when it had none.
bool Unguard(const char* path) {
  for (std::atomic<const char*>& slot : g_guarded) {
    const char* guarded = path;
    if (slot.compare_exchange_strong(guarded, nullptr)) return true;
  }
  return false;
}

}  // namespace

int RemoveGuardedFile(const char* path) { return Unguard(path) ? ::unlink(path) : 0; }

void RemoveGuardedFiles() { UnlinkGuarded(); }

void EndGuard(const char* path) { Unguard(path); }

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

void TakeOverEndingSignals() {
  static const bool taken = [] {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      // A signal that the process was started ignoring (nohup) stays
      // ignored.
      if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveGuardedAndDie;
      // Every ending signal waits while one is handled, so that the files
      // are removed once.
      sigemptyset(&action.sa_mask);
      AddEndingSignals(&action.sa_mask);
      ::sigaction(signal_number, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)taken;
}

void HoldEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(&ending);
  ::sigprocmask(SIG_BLOCK, &ending, nullptr);
}

int CreateUnnamed(const char* path) {
#ifdef O_TMPFILE
  char dir[PATH_MAX];
  if (!DirectoryOf(path, dir)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = Open(dir, O_TMPFILE | O_RDWR, 0600);
  // A file system without unnamed files says so; a kernel that does not
  // know the flag opens the directory, which cannot be written.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
#else
  (void)path;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int Link(int fd, const char* path) {
#ifdef __linux__
  // The descriptor's own name in /proc links it for any process; linking
  // the descriptor itself asks for a capability.
  char own[32];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, own, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  if (errno != EEXIST) errno = ENOENT;
  return -1;
#else
  (void)fd;
  (void)path;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

void RemoveStrays(const std::string& /*prefix*/, std::string_view /*suffix*/) {}

bool SameEntry(const char* a, const char* b) {
  const char* base_a = std::strrchr(a, '/');
  const char* base_b = std::strrchr(b, '/');
  base_a = base_a != nullptr ? base_a + 1 : a;
  base_b = base_b != nullptr ? base_b + 1 : b;
  if (std::strcmp(base_a, base_b) != 0) return false;
  char dir_a[PATH_MAX];
  char dir_b[PATH_MAX];
  struct stat st_a {};
  struct stat st_b {};
  return DirectoryOf(a, dir_a) && DirectoryOf(b, dir_b) && ::stat(dir_a, &st_a) == 0 &&
         ::stat(dir_b, &st_b) == 0 && st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
}

}  // namespace mailbox::platform
