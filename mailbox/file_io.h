// The one place where both programs touch the file system.
//
// Every open, read, seek, write, close and stat goes through these wrappers so
// that a test can make the Nth operation fail and check that the run reports
// it and leaves the mailbox alone.
#ifndef MAILBOX_FILE_IO_H_
#define MAILBOX_FILE_IO_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace mailbox::io {

int Open(const char* path, int flags, mode_t mode = 0);
// Reads up to n bytes; retries on EINTR.
ssize_t Read(int fd, void* buf, std::size_t n);
off_t Seek(int fd, off_t offset, int whence);
// Writes all n bytes (looping over short writes); returns n, or -1 with errno.
ssize_t Write(int fd, const void* buf, std::size_t n);
int Close(int fd);
int Fstat(int fd, struct stat* st);
int Stat(const char* path, struct stat* st);
int Ftruncate(int fd, off_t length);
int Unlink(const char* path);

// Fault injection for tests: the nth operation from now on (1 = the next one)
// fails with `error`; n <= 0 switches injection off. Operations are counted
// whether or not injection is on.
void FailNthOperation(std::int64_t n, int error);
std::int64_t OperationCount();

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
