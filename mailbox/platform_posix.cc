// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mailbox/platform.h"

namespace mailbox::platform {
namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void Translate(const struct stat& st, FileInfo* info) {
  info->size = static_cast<std::int64_t>(st.st_size);
  info->kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
               : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                     : FileKind::kOther;
  info->id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

int OpenForReading(const char* path) { return OpenRetrying(path, O_RDONLY); }

int OpenForWriting(const char* path) { return OpenRetrying(path, O_WRONLY); }

int Create(const char* path, bool truncate) {
  return OpenRetrying(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0666);
}

std::int64_t Read(int fd, void* buf, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, buf, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

std::int64_t Write(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  std::size_t left = n;
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return -1;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return static_cast<std::int64_t>(n);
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

}  // namespace mailbox::platform
