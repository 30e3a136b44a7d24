// SPDX-License-Identifier: MIT
// The one place where both programs touch the file system: the operations of
// mailbox/platform.h, which this adds two things to.
//
// Retries: a read or write interrupted by a signal is made again, and Write
// goes on past short writes until every byte is written, so that no caller
// needs a loop of its own for them. A read may still return fewer bytes than
// asked.
//
// Fault injection, for tests: every operation can be made to fail, so that a
// test can make the Nth fail and check that the run reports it and leaves the
// mailbox alone, and every read and write can be made short, so that each
// loop over them is run on short transfers.
#ifndef MAILBOX_FILE_IO_H_
#define MAILBOX_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mailbox/platform.h"

namespace mailbox::io {

using platform::FileInfo;
using platform::FileKind;
// Asks no more of the file system than the open before it did, so it is not
// counted among the operations that can be made to fail.
using platform::FullPath;

int OpenForReading(const char* path);
int OpenForWriting(const char* path);
int Create(const char* path, bool truncate);
int CreateNew(const char* path);
// Up to n bytes, maybe fewer even before the end of the file; 0 at its end.
std::int64_t Read(int fd, void* buf, std::size_t n);
// All n bytes; returns n, or -1 with errno set.
std::int64_t Write(int fd, const void* buf, std::size_t n);
// Writes as Write does, but is not an operation that can be made to fail:
// for console messages, whose failures the programs ignore, and the tests'
// own files.
std::int64_t WriteUncounted(int fd, const void* buf, std::size_t n);
std::int64_t Seek(int fd, std::int64_t position);
int Close(int fd);
int Describe(int fd, FileInfo* info);
int DescribePath(const char* path, FileInfo* info);
int Sync(int fd);
int CopyPermissions(int fd, const FileInfo& like);
int Rename(const char* from, const char* to);
int Remove(const char* path);
// The guard of a new file, as platform.h has it; the removal is an
// operation on `path`, the file guarded.
using platform::EndGuard;
using platform::GuardNewFile;
using platform::LinkTarget;
int RemoveGuardedFile(const char* path);

// Fault injection for tests: the nth operation from now on (1 = the next one)
// fails with `error`; n <= 0 switches injection off. Operations are counted
// whether or not injection is on, each call above as one, however many calls
// of the platform it makes.
void FailNthOperation(std::int64_t n, int error);
// Calls `action` right before the nth operation from now on is made: a
// signal from outside, or another program changing a file, at a chosen
// point of a run. n <= 0 switches this off.
void BeforeNthOperation(std::int64_t n, std::function<void()> action);

// While on, each read and write handed to the platform asks for half of the
// bytes (at least one), as a pipe or a signal may leave a transfer short:
// Read returns half of what it is asked for, Write gets there in more calls.
void SetShortTransfers(bool on);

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
  kRemove
};
// What an injected failure struck: the operation and the file it was on (the
// path given to the open that made the descriptor; empty for descriptors not
// opened here, such as standard output).
struct Fault {
  Operation operation;
  std::string path;
};
// The failure injected by the last FailNthOperation, once it has struck.
std::optional<Fault> StruckFault();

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
