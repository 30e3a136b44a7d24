// SPDX-License-Identifier: MIT
#include "mailbox/file_io.h"

#include <cerrno>
#include <map>
#include <new>
#include <string_view>
#include <utility>

namespace mailbox::io {
namespace {

bool g_short_transfers = false;
std::int64_t g_operations = 0;
std::int64_t g_fail_at = 0;
int g_fail_errno = EIO;
std::optional<Fault> g_struck;
std::int64_t g_act_at = 0;
std::function<void()> g_action;
// The path each open descriptor was opened by, for the fault report.
std::map<int, std::string> g_paths;

std::string_view PathOf(int fd) {
  const auto it = g_paths.find(fd);
  return it != g_paths.end() ? std::string_view(it->second) : std::string_view();
}

// Counts one operation; true when this one is to fail.
bool Inject(Operation operation, std::string_view path) {
  ++g_operations;
  if (g_act_at > 0 && g_operations == g_act_at) g_action();
  if (g_fail_at <= 0 || g_operations != g_fail_at) return false;
  try {
    g_struck = Fault{operation, std::string(path)};
  } catch (const std::bad_alloc&) {
    g_struck = Fault{operation, std::string()};
  }
  errno = g_fail_errno;
  return true;
}

bool Inject(Operation operation, int fd) { return Inject(operation, PathOf(fd)); }

// Remembers the path of a descriptor just opened; on running out of memory
// the descriptor is closed again so that it does not leak.
int Opened(int fd, const char* path) {
  if (fd < 0) return fd;
  try {
    g_paths.insert_or_assign(fd, std::string(path));
  } catch (...) {
    platform::Close(fd);
    throw;
  }
  return fd;
}

// How many of n bytes one platform call is asked to move.
std::size_t TransferSize(std::size_t n) { return g_short_transfers && n > 1 ? n / 2 : n; }

// Makes a platform call again for as long as a signal interrupts it.
template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

template <typename Call>
int Open(const char* path, Call open) {
  if (Inject(Operation::kOpen, path)) return -1;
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

void SetShortTransfers(bool on) { g_short_transfers = on; }

void FailNthOperation(std::int64_t n, int error) {
  g_fail_at = n > 0 ? g_operations + n : 0;
  g_fail_errno = error;
  g_struck.reset();
}

void BeforeNthOperation(std::int64_t n, std::function<void()> action) {
  g_act_at = n > 0 ? g_operations + n : 0;
  g_action = std::move(action);
}

std::optional<Fault> StruckFault() { return g_struck; }

int OpenForReading(const char* path) {
  return Open(path, [&] { return platform::OpenForReading(path); });
}

int OpenForWriting(const char* path) {
  return Open(path, [&] { return platform::OpenForWriting(path); });
}

int Create(const char* path, bool truncate) {
  return Open(path, [&] { return platform::Create(path, truncate); });
}

int CreateNew(const char* path) {
  return Open(path, [&] { return platform::CreateNew(path); });
}

std::int64_t Read(int fd, void* buf, std::size_t n) {
  if (Inject(Operation::kRead, fd)) return -1;
  return Retrying([&] { return platform::Read(fd, buf, TransferSize(n)); });
}

std::int64_t Seek(int fd, std::int64_t position) {
  if (Inject(Operation::kSeek, fd)) return -1;
  return platform::Seek(fd, position);
}

std::int64_t Write(int fd, const void* buf, std::size_t n) {
  if (Inject(Operation::kWrite, fd)) return -1;
  return WriteAll(fd, buf, n);
}

std::int64_t WriteUncounted(int fd, const void* buf, std::size_t n) { return WriteAll(fd, buf, n); }

int Close(int fd) {
  const bool fail = Inject(Operation::kClose, fd);
  g_paths.erase(fd);
  if (fail) {
    // The descriptor is released all the same, as a failed close does.
    const int saved = errno;
    platform::Close(fd);
    errno = saved;
    return -1;
  }
  return platform::Close(fd);
}

int Describe(int fd, FileInfo* info) {
  if (Inject(Operation::kStat, fd)) return -1;
  return platform::Describe(fd, info);
}

int DescribePath(const char* path, FileInfo* info) {
  if (Inject(Operation::kStat, path)) return -1;
  return platform::DescribePath(path, info);
}

int Sync(int fd) {
  if (Inject(Operation::kSync, fd)) return -1;
  return Retrying([&] { return platform::Sync(fd); });
}

int CopyPermissions(int fd, const FileInfo& like) {
  if (Inject(Operation::kChmod, fd)) return -1;
  return Retrying([&] { return platform::CopyPermissions(fd, like); });
}

int Rename(const char* from, const char* to) {
  if (Inject(Operation::kRename, from)) return -1;
  return platform::Rename(from, to);
}

int RemoveGuardedFile(const char* path) {
  if (Inject(Operation::kRemove, path)) return -1;
  return platform::RemoveGuardedFile();
}

int Remove(const char* path) {
  if (Inject(Operation::kRemove, path)) return -1;
  return platform::Remove(path);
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
