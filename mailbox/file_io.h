// SPDX-License-Identifier: MIT
// The one place where both programs touch the file system: the operations of
// mailbox/platform.h, which this adds two things to.
//
// Retries: a read or write interrupted by a signal is made again, and Write
// goes on past short writes until every byte is written, so that no caller
// needs a loop of its own for them. A read may still return fewer bytes than
// asked. An operation that fails returns -1 with errno set, never to 0.
//
// A seam: every operation passes through an Interposer, if one is set. The
// programs set none; the test binaries link a fault layer
// (tests/support/fault_layer.h) that makes chosen operations fail and
// transfers short.
#ifndef MAILBOX_FILE_IO_H_
#define MAILBOX_FILE_IO_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "mailbox/platform.h"

namespace mailbox::io {

using platform::FileInfo;
using platform::FileKind;

int OpenForReading(const char* path);
int OpenSeekable(const char* path);
int OpenForWriting(const char* path);
int CreateNew(const char* path);
// The lock file of platform.h's OpenLocked(); an open of `path`.
int OpenLocked(const char* path);
// Up to n bytes, maybe fewer even before the end of the file; 0 at its end.
std::int64_t Read(int fd, void* buf, std::size_t n);
// The same from an absolute position, in one call of the system where a
// seek and a read would take two; the file's own position is not to be
// relied on afterwards.
std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position);
// All n bytes; returns n, or -1 with errno set.
std::int64_t Write(int fd, const void* buf, std::size_t n);
// Writes as Write does, but does not pass the seam: for console messages,
// whose failures the programs ignore, and the tests' own files.
std::int64_t WriteUncounted(int fd, const void* buf, std::size_t n);
std::int64_t Seek(int fd, std::int64_t position);
int Close(int fd);
int Describe(int fd, FileInfo* info);
int DescribePath(const char* path, FileInfo* info);
int Sync(int fd);
int CopyPermissions(int fd, const FileInfo* like);
int Rename(const char* from, const char* to);
// The guard of a new file, as platform.h has it; the removal is an
// operation on `path`, the file guarded.
using platform::EndGuard;
using platform::GuardNewFile;
using platform::LinkTarget;
int RemoveGuardedFile(const char* path);

// Where the reads of an input stop: at the size that Describe gave right
// after its open. An input is read as the file it was when it was opened,
// so one that never ends, a device or a file that grows as fast as it is
// read, ends there; a device has no size and reads as empty. A directory
// has a size but no bytes, so its reads are left to fail, as they must.
inline constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
inline std::int64_t ReadEnd(const FileInfo& opened) {
  return opened.kind == FileKind::kDirectory ? kNoEnd : opened.size;
}
// What a read of up to `want` bytes at `at` may take before `stop`: 0 at
// or past it.
inline std::size_t ReadSize(std::size_t want, std::int64_t at, std::int64_t stop) {
  if (at >= stop) return 0;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(want, static_cast<std::uint64_t>(stop - at)));
}
// The commit of a replacement, as platform.h has it. The unnamed file's
// creation is an operation on `path`, the name it may be linked as.
int CreateUnnamed(const char* path);
int Link(int fd, const char* path);
// These change no file of the run, or only try (a stray that cannot be
// removed stays), so they are not counted among the operations.
using platform::HoldEndingSignals;
using platform::kPathSeparators;
using platform::RemoveStrays;
using platform::SameEntry;
using platform::TakeOverEndingSignals;

enum class Operation {
  kOpen,
  kRead,
  kSeek,
  kWrite,
  kClose,
  kStat,
  kSync,
  kChmod,
  kRename,
  kRemove,
  kOpenUnnamed,
  kLink
};

// What stands between the operations above and the system.
class Interposer {
 public:
  virtual ~Interposer() = default;
  // Before each operation, on the file open at `fd` or named `path` (the
  // other is -1 or null): true to make it fail, with errno set.
  virtual bool Fails(Operation operation, int fd, const char* path) = 0;
  // How many of n bytes one call of the system is to move.
  virtual std::size_t TransferSize(std::size_t n) = 0;
  // A file was opened at `fd` by `path`, or closed.
  virtual void Opened(int fd, const char* path) = 0;
  virtual void Closed(int fd) = 0;
};
// Sets the interposer, or none (nullptr).
void Interpose(Interposer* interposer);

// Owns a file descriptor; closes it on destruction. Close() reports the
// result for callers that must know (a close can be the first sign of a
// full disk).
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  ~File();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Returns 0, or -1 with errno set.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace mailbox::io

#endif  // MAILBOX_FILE_IO_H_
