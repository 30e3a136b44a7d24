// SPDX-License-Identifier: MIT
// What the unit, fault and fuzz tests share: files in memory, scratch
// directories, index files spelled out byte by byte, and the loop that makes
// each file operation of a run fail in turn. Free of the test framework, so
// that the fuzz targets can use it too.
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H_
#define TESTS_SUPPORT_TEST_SUPPORT_H_

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/separator.h"

namespace test_support {

// The message separator, for building mailboxes. The fixture files and the
// whole-program tests spell its bytes out on their own.
inline const std::string kSep(mailbox::kSeparator);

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

// A file in memory holding `bytes`, positioned at its start, gone at the
// end: a mailbox or index to read, or an output or console stream to
// capture. Kept off the disk, so that the fuzz targets can make thousands.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes = {}) : fd_(::memfd_create("corvane-test", 0)) {
    if (fd_ < 0) ::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (put <= 0) ::abort();
      done += static_cast<std::size_t>(put);
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) ::abort();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { ::close(fd_); }

  int fd() const { return fd_; }
  // A name that opens the file again, for code that takes a file name.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  // The whole content of the file.
  std::string Contents() const { return ReadWhole(fd_); }

 private:
  int fd_;
};

// A directory that is removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = ::getenv("TMPDIR");
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-test-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) ::abort();
    path_ = name;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  // The path of `name` in the directory.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Put(std::string_view name, std::string_view bytes) const {
    const int fd = ::open((*this / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put <= 0) ::abort();
      done += static_cast<std::size_t>(put);
    }
    ::close(fd);
  }
  bool Has(std::string_view name) const { return ::access((*this / name).c_str(), F_OK) == 0; }
  // The bytes of `name`, or "(none)" when there is no such file.
  std::string Get(std::string_view name) const {
    const int fd = ::open((*this / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(none)";
    std::string bytes = ReadWhole(fd);
    ::close(fd);
    return bytes;
  }

  // Every file in the directory with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") files[name] = Get(name);
    }
    ::closedir(dir);
    return files;
  }

 private:
  std::string path_;
};

// One record of an index file: where a message starts and how long it is.
struct Extent {
  std::int32_t offset;
  std::int32_t length;
};

// The index file of these records, spelled out rather than encoded by the
// code under test: each field little-endian, then 28 zero bytes.
inline std::string IndexBytes(const std::vector<Extent>& records) {
  std::string bytes;
  for (const auto& [offset, length] : records) {
    for (const std::int32_t field : {offset, length}) {
      const auto u = static_cast<std::uint32_t>(field);
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xFFU);
    }
    bytes.append(28, '\0');
  }
  return bytes;
}

// The index of a mailbox, found the simple way: a record between each two
// separators, looking for the next one behind the last.
inline std::string IndexOf(std::string_view box) {
  std::vector<Extent> records;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = box.find(kSep); at != std::string_view::npos;
       at = box.find(kSep, at + kSep.size())) {
    if (start != std::string_view::npos) {
      records.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(at - start)});
    }
    start = at + kSep.size();
  }
  return IndexBytes(records);
}

// Makes the first file operation of `run` fail with `error`, then the
// second, and so on, handing each run that met its failure to
// `check(n, result, fault)`, until a run gets through without meeting it:
// that run's result is returned. Gives up with nothing after `give_up` runs.
template <typename Run, typename Check>
auto FailEachOperationInTurn(int error, Run run, Check check, std::int64_t give_up = 100000)
    -> std::optional<decltype(run())> {
  for (std::int64_t n = 1; n <= give_up; ++n) {
    mailbox::io::FailNthOperation(n, error);
    auto result = run();
    const std::optional<mailbox::io::Fault> fault = mailbox::io::StruckFault();
    mailbox::io::FailNthOperation(0, 0);
    if (!fault) return result;
    check(n, result, *fault);
  }
  return std::nullopt;
}

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_SUPPORT_H_
