// A mailbox in a scratch directory, and whole in-process runs of both
// programs over it, for the tests that make the runs fail part way.
#ifndef TESTS_FAULT_FAULT_FIXTURE_H_
#define TESTS_FAULT_FAULT_FIXTURE_H_

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/test_file.h"

namespace fault {

inline constexpr std::time_t kNow = 754000000;  // a fixed clock for the stamps
inline const std::string kSep = "\x01\x01\x01\x01";

// Runs `run` with the nth file operation from now on failing with EIO; sets
// `reached` to whether the run got as far as that operation.
template <typename Run>
auto RunWithNthOperationFailing(std::int64_t n, Run&& run, bool* reached) {
  const std::int64_t before = mailbox::io::OperationCount();
  mailbox::io::FailNthOperation(n, EIO);
  auto result = run();
  mailbox::io::FailNthOperation(0, 0);
  *reached = mailbox::io::OperationCount() - before >= n;
  return result;
}

// A scratch file in memory, for a run's standard output or standard error.
class Capture {
 public:
  Capture() : fd_(::memfd_create("capture", 0)) {}
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string Text() const { return mailbox::ReadWhole(fd_); }

 private:
  int fd_;
};

// A directory that is removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/corvane-fault-XXXXXX";
    path_ = ::mkdtemp(name) != nullptr ? name : "";
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    for (const auto& [name, bytes] : Files()) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Put(std::string_view name, std::string_view bytes) const {
    const int fd = ::open((*this / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ::abort();
    }
    ::close(fd);
  }

  // Every file in the directory with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const int fd = ::open((*this / name).c_str(), O_RDONLY);
      files[name] = fd >= 0 ? mailbox::ReadWhole(fd) : "<unreadable>";
      if (fd >= 0) ::close(fd);
    }
    ::closedir(dir);
    return files;
  }

 private:
  std::string path_;
};

// A small mailbox that still makes every part of a run work: folded and
// repeated header fields, a header cut by the separator, blank lines to hold
// back, a 30-hyphen line, and one line far longer than any read buffer.
inline std::string SampleMailbox() {
  std::string box = "leading bytes before the first separator\r\n" + kSep;
  box +=
      "Received: from hub\r\n\tby bbs\r\nDate: Mon, 14 Dec 2026 08:12:31 +0000\r\n"
      "From: Ada <ada@corvane.invalid>\r\nSubject: Nightly backups\r\n moved\r\n"
      "Summary: short\r\nKeywords: k\r\n\r\n\r\nHello all,\r\n\r\n\r\n"
      "------------------------------\r\nbody\r\n\r\n\r\n" +
      kSep;
  box += "To: a\r\nSubject: " + std::string(100, 's') + "\r\n\r\n" + std::string(600 * 1024, 'x') +
         "\r\n" + kSep;
  box += "SUBJECT: no blank line after the header" + kSep;
  box += "Subject: last\r\n\r\ntail" + kSep + "after the last separator\r\n";
  return box;
}

// The index of a mailbox, found the simple way.
inline std::string IndexOf(std::string_view box) {
  std::vector<std::size_t> found;
  for (std::size_t at = box.find(kSep); at != std::string_view::npos; at = box.find(kSep, at + 4)) {
    found.push_back(at);
  }
  std::string index;
  for (std::size_t k = 1; k < found.size(); ++k) {
    const mailbox::IndexRecord record{static_cast<std::int32_t>(found[k - 1] + 4),
                                      static_cast<std::int32_t>(found[k] - found[k - 1] - 4)};
    const auto bytes = mailbox::EncodeRecord(record);
    index.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return index;
}

// Many small messages, enough for several blocks of index records, and one
// message larger than the rebuilder's read block.
inline std::string LargeMailbox() {
  std::string box;
  for (int i = 0; i < 2500; ++i) box += kSep + "Subject: m" + std::to_string(i) + "\r\n\r\nb\r\n";
  box += kSep + std::string(1536 * 1024, 'y') + kSep;
  return box;
}

}  // namespace fault

#endif  // TESTS_FAULT_FAULT_FIXTURE_H_
