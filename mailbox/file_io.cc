// SPDX-License-Identifier: MIT
#include "mailbox/file_io.h"

#include <cerrno>
#include <type_traits>

namespace mailbox::io {
namespace {

Interposer* g_interposer = nullptr;

// Whether the operation is to fail, as the interposer says; with an errno
// that tells a failure, as every failure here has.
bool Fails(Operation operation, int fd, const char* path) {
  if (g_interposer == nullptr || !g_interposer->Fails(operation, fd, path)) return false;
  if (errno == 0) errno = EIO;
  return true;
}
bool Fails(Operation operation, int fd) { return Fails(operation, fd, nullptr); }
bool Fails(Operation operation, const char* path) { return Fails(operation, -1, path); }

// Tells the interposer of a descriptor just opened; should that run out of
// memory, the descriptor is closed again so that it does not leak.
int Opened(int fd, const char* path) {
  if (fd < 0 || g_interposer == nullptr) return fd;
  try {
    g_interposer->Opened(fd, path);
  } catch (...) {
    platform::Close(fd);
    throw;
  }
  return fd;
}

// How many of n bytes one platform call is asked to move.
std::size_t TransferSize(std::size_t n) {
  return g_interposer != nullptr ? g_interposer->TransferSize(n) : n;
}

// The result of a failed call, with an errno that tells a failure.
template <typename Result>
Result Failed() {
  if (errno == 0) errno = EIO;
  return -1;
}

// Makes a platform call again for as long as a signal interrupts it; a
// failure always carries an errno.
template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) return Failed<std::remove_const_t<decltype(result)>>();
  }
}

template <typename Call>
int Open(const char* path, Call open) {
  if (Fails(Operation::kOpen, path)) return -1;
  return Opened(Retrying(open), path);
}

std::int64_t WriteAll(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  for (std::size_t left = n; left > 0;) {
    const std::int64_t put = Retrying([&] { return platform::Write(fd, p, TransferSize(left)); });
    if (put < 0) return -1;
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return static_cast<std::int64_t>(n);
}

}  // namespace

void Interpose(Interposer* interposer) { g_interposer = interposer; }

int OpenForReading(const char* path) {
  return Open(path, [&] { return platform::OpenForReading(path); });
}

int OpenSeekable(const char* path) {
  return Open(path, [&] { return platform::OpenSeekable(path); });
}

int OpenForWriting(const char* path) {
  return Open(path, [&] { return platform::OpenForWriting(path); });
}

int CreateNew(const char* path) {
  return Open(path, [&] { return platform::CreateNew(path); });
}

int OpenLocked(const char* path) {
  return Open(path, [&] { return platform::OpenLocked(path); });
}

std::int64_t Read(int fd, void* buf, std::size_t n) {
  if (Fails(Operation::kRead, fd)) return -1;
  return Retrying([&] { return platform::Read(fd, buf, TransferSize(n)); });
}

std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position) {
  if (Fails(Operation::kRead, fd)) return -1;
  return Retrying([&] { return platform::ReadAt(fd, buf, TransferSize(n), position); });
}

std::int64_t Seek(int fd, std::int64_t position) {
  if (Fails(Operation::kSeek, fd)) return -1;
  return Retrying([&] { return platform::Seek(fd, position); });
}

std::int64_t Write(int fd, const void* buf, std::size_t n) {
  if (Fails(Operation::kWrite, fd)) return -1;
  return WriteAll(fd, buf, n);
}

std::int64_t WriteUncounted(int fd, const void* buf, std::size_t n) { return WriteAll(fd, buf, n); }

int Close(int fd) {
  const bool fail = Fails(Operation::kClose, fd);
  if (g_interposer != nullptr) g_interposer->Closed(fd);
  if (fail) {
    // The descriptor is released all the same, as a failed close does.
    const int saved = errno;
    platform::Close(fd);
    errno = saved;
    return -1;
  }
  // Not made again after EINTR: the descriptor may be gone already.
  if (platform::Close(fd) == 0) return 0;
  return Failed<int>();
}

int Describe(int fd, FileInfo* info) {
  if (Fails(Operation::kStat, fd)) return -1;
  return Retrying([&] { return platform::Describe(fd, info); });
}

int DescribePath(const char* path, FileInfo* info) {
  if (Fails(Operation::kStat, path)) return -1;
  return Retrying([&] { return platform::DescribePath(path, info); });
}

int Sync(int fd) {
  if (Fails(Operation::kSync, fd)) return -1;
  return Retrying([&] { return platform::Sync(fd); });
}

int CopyPermissions(int fd, const FileInfo* like) {
  if (Fails(Operation::kChmod, fd)) return -1;
  return Retrying([&] { return platform::CopyPermissions(fd, like); });
}

int Rename(const char* from, const char* to) {
  if (Fails(Operation::kRename, from)) return -1;
  return Retrying([&] { return platform::Rename(from, to); });
}

int RemoveGuardedFile(const char* path) {
  if (Fails(Operation::kRemove, path)) return -1;
  return Retrying([&] { return platform::RemoveGuardedFile(path); });
}

int CreateUnnamed(const char* path) {
  if (Fails(Operation::kOpenUnnamed, path)) return -1;
  return Opened(Retrying([&] { return platform::CreateUnnamed(path); }), path);
}

int Link(int fd, const char* path) {
  if (Fails(Operation::kLink, path)) return -1;
  return Retrying([&] { return platform::Link(fd, path); });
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
  const int fd = fd_;
  fd_ = -1;
  return fd >= 0 ? io::Close(fd) : 0;
}

}  // namespace mailbox::io
