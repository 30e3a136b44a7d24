// Test helper: a temporary file with given bytes, removed at the end.
#ifndef MAILBOX_TEST_FILE_H_
#define MAILBOX_TEST_FILE_H_

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace mailbox {

// Everything in the file open at `fd`, whatever its position.
inline std::string ReadWhole(int fd) {
  std::string all;
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, block, sizeof block, at);
    if (got <= 0) return all;
    all.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

class TestFile {
 public:
  explicit TestFile(std::string_view bytes = {}) {
    char name[] = "/tmp/mailbox-test-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    Write(bytes);
  }
  TestFile(const TestFile&) = delete;
  TestFile& operator=(const TestFile&) = delete;
  ~TestFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  void Write(std::string_view bytes) const {
    ::lseek(fd_, 0, SEEK_END);
    if (!bytes.empty() &&
        ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ::abort();
    }
    ::lseek(fd_, 0, SEEK_SET);
  }

  // The whole content of the file.
  std::string Contents() const { return ReadWhole(fd_); }

 private:
  int fd_;
  std::string path_;
};

}  // namespace mailbox

#endif  // MAILBOX_TEST_FILE_H_
