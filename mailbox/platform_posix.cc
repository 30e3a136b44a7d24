// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mailbox/platform.h"

namespace mailbox::platform {
namespace {

int Open(const char* path, int flags, mode_t mode = 0) {
  return ::open(path, flags | O_CLOEXEC, mode);
}

void Translate(const struct stat& st, FileInfo* info) {
  info->size = static_cast<std::int64_t>(st.st_size);
  info->kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
               : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                     : FileKind::kOther;
  info->id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

int OpenForReading(const char* path) { return Open(path, O_RDONLY); }

int OpenForWriting(const char* path) { return Open(path, O_WRONLY); }

int Create(const char* path, bool truncate) {
  return Open(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0666);
}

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

int CreateInMemory(std::string* name) {
#ifdef __linux__
  const int fd = ::memfd_create("corvane-test", MFD_CLOEXEC);
  if (fd >= 0) *name = "/proc/self/fd/" + std::to_string(fd);
  return fd;
#else
  (void)name;
  errno = ENOSYS;
  return -1;
#endif
}

int CreateNew(const char* path) { return Open(path, O_RDWR | O_CREAT | O_EXCL, 0666); }

int OpenFullDevice() { return OpenForWriting("/dev/full"); }

bool SetLocalZone(const char* zone) {
  if (::setenv("TZ", zone, 1) != 0) return false;
  tzset();
  return true;
}

}  // namespace mailbox::platform
