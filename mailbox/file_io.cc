#include "mailbox/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mailbox::io {
namespace {

std::int64_t g_operations = 0;
std::int64_t g_fail_at = 0;
int g_fail_errno = EIO;

// Counts one operation; true when this one is to fail.
bool Inject() {
  ++g_operations;
  if (g_fail_at > 0 && g_operations == g_fail_at) {
    errno = g_fail_errno;
    return true;
  }
  return false;
}

}  // namespace

void FailNthOperation(std::int64_t n, int error) {
  g_fail_at = n > 0 ? g_operations + n : 0;
  g_fail_errno = error;
}

std::int64_t OperationCount() { return g_operations; }

int Open(const char* path, int flags, mode_t mode) {
  if (Inject()) return -1;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t Read(int fd, void* buf, std::size_t n) {
  if (Inject()) return -1;
  ssize_t got;
  do {
    got = ::read(fd, buf, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

off_t Seek(int fd, off_t offset, int whence) {
  if (Inject()) return -1;
  return ::lseek(fd, offset, whence);
}

ssize_t Write(int fd, const void* buf, std::size_t n) {
  if (Inject()) return -1;
  const char* p = static_cast<const char*>(buf);
  std::size_t left = n;
  while (left > 0) {
    ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return static_cast<ssize_t>(n);
}

int Close(int fd) {
  if (Inject()) {
    // The descriptor is released all the same, as close(2) does on error.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return ::close(fd);
}

int Fstat(int fd, struct stat* st) {
  if (Inject()) return -1;
  return ::fstat(fd, st);
}

int Stat(const char* path, struct stat* st) {
  if (Inject()) return -1;
  return ::stat(path, st);
}

int Ftruncate(int fd, off_t length) {
  if (Inject()) return -1;
  return ::ftruncate(fd, length);
}

int Unlink(const char* path) {
  if (Inject()) return -1;
  return ::unlink(path);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) io::Close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) io::Close(fd_);
}

int File::Close() {
  int fd = fd_;
  fd_ = -1;
  return fd >= 0 ? io::Close(fd) : 0;
}

}  // namespace mailbox::io
