// SPDX-License-Identifier: MIT
// What the unit, fault and fuzz tests share: files in memory, scratch
// directories, index files spelled out byte by byte, and the loop that makes
// each file operation of a run fail in turn. Free of the test framework, so
// that the fuzz targets can use it too.
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H_
#define TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/output.h"
#include "mailbox/platform.h"
#include "mailbox/separator.h"
#include "mailbox/test_platform.h"
#include "tests/support/fault_layer.h"

namespace test_support {

// A fixed clock for the runs whose stamps the tests compare.
inline constexpr std::time_t kNow = 754000000;

// How the long stamp shows the zone UTC.
inline constexpr std::string_view kUtcZone = "+0000";

// Local time in UTC for the stamps. Windows takes the zone from its settings
// when the process starts (under wine, from TZ in the environment, which the
// tests' properties set); POSIX systems from TZ, which is set here.
inline void PinZoneToUtc() { mailbox::platform::SetLocalZone("UTC"); }

// The status of a process that asked for memory that cannot be had and
// found no new-handler in place: the allocation threw instead.
inline constexpr int kAllocationThrew = 99;
// Where the allocation below would be kept, so that it is made.
inline void* volatile g_kept = nullptr;
// Asks for more memory than any system has: the new-handler in place ends
// the process; without one it ends with kAllocationThrew.
inline void AllocateWhatCannotBeHad() {
  try {
    g_kept = ::operator new(std::numeric_limits<std::size_t>::max() / 2);
  } catch (const std::bad_alloc&) {
    std::_Exit(kAllocationThrew);
  }
}
// AddressSanitizer's allocator ends the process itself when memory cannot
// be had: no new-handler is called there.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kAllocatorCallsNewHandler = false;
#else
inline constexpr bool kAllocatorCallsNewHandler = true;
#endif

// A name for a new file or directory in the temporary directory.
inline std::string FreshTempName() {
  static std::mt19937_64 random{std::random_device{}()};
  return (std::filesystem::temp_directory_path() /
          ("corvane-test-" + std::to_string(random() % 1000000000000U)))
      .string();
}

// The message separator, for building mailboxes. The fixture files and the
// whole-program tests spell its bytes out on their own.
inline const std::string kSep(mailbox::kSeparator);

// Everything in the file open at `fd`, whatever its position.
inline std::string ReadWhole(int fd) {
  std::string all;
  char block[65536];
  for (std::int64_t at = 0;;) {
    const std::int64_t got = mailbox::platform::ReadAt(fd, block, sizeof block, at);
    if (got <= 0) return all;
    all.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

// A device that is always full, for writes that must fail; -1 where the
// system has none (Windows).
inline int OpenFullDevice() { return mailbox::platform::OpenFullDevice(); }

// A file in memory holding `bytes`, positioned at its start, gone at the
// end: a mailbox or index to read, or an output or console stream to
// capture. Kept off the disk, so that the fuzz targets can make thousands;
// Windows has no files in memory, and gets a temporary file.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes = {}) {
    fd_ = mailbox::platform::CreateInMemory(&path_);
    if (fd_ < 0) {
      path_ = FreshTempName();
      fd_ = mailbox::platform::CreateNew(path_.c_str());
      on_disk_ = true;
    }
    if (fd_ < 0) std::abort();
    // Not counted as an operation: the fault tests make files inside the
    // runs whose operations they fail in turn.
    if (mailbox::io::WriteUncounted(fd_, bytes.data(), bytes.size()) < 0) std::abort();
    if (mailbox::platform::Seek(fd_, 0) != 0) std::abort();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    mailbox::platform::Close(fd_);
    if (on_disk_) mailbox::platform::Remove(path_.c_str());
  }

  int fd() const { return fd_; }
  // A name that opens the file again, for code that takes a file name.
  const std::string& path() const { return path_; }
  // The whole content of the file.
  std::string Contents() const { return ReadWhole(fd_); }
  // Adds `bytes` at the end, as the board appends mail while a run reads;
  // the file is positioned at its start again.
  void Append(std::string_view bytes) const {
    mailbox::platform::FileInfo info;
    if (mailbox::platform::Describe(fd_, &info) != 0 ||
        mailbox::platform::Seek(fd_, info.size) != info.size ||
        mailbox::io::WriteUncounted(fd_, bytes.data(), bytes.size()) < 0 ||
        mailbox::platform::Seek(fd_, 0) != 0) {
      std::abort();
    }
  }

 private:
  int fd_ = -1;
  std::string path_;
  bool on_disk_ = false;
};

// A directory that is removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    for (;;) {
      path_ = FreshTempName();
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) break;
      if (error) std::abort();
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  // The path of `name` in the directory.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Put(std::string_view name, std::string_view bytes) const {
    std::ofstream file(*this / name, std::ios::binary | std::ios::trunc);
    if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) std::abort();
  }
  // The bytes of `name`, or "(none)" when there is no such file.
  std::string Get(std::string_view name) const {
    std::ifstream file(*this / name, std::ios::binary);
    if (!file) return "(none)";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Every file in the directory with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
      const std::string name = entry.path().filename().string();
      files[name] = Get(name);
    }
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
  for (std::size_t at = mailbox::FindSeparatorPlain(box); at != std::string_view::npos;
       at = mailbox::FindSeparatorPlain(box, at + kSep.size())) {
    if (start != std::string_view::npos) {
      records.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(at - start)});
    }
    start = at + kSep.size();
  }
  return IndexBytes(records);
}

// While it lives, every read and write of a file moves half of what it is
// asked (at least a byte), so that each loop over them meets short
// transfers; `on` false leaves them whole.
class ShortTransfers {
 public:
  explicit ShortTransfers(bool on = true) { mailbox::io::SetShortTransfers(on); }
  ShortTransfers(const ShortTransfers&) = delete;
  ShortTransfers& operator=(const ShortTransfers&) = delete;
  ~ShortTransfers() { mailbox::io::SetShortTransfers(false); }
};

// While it lives with `on`, replacements make named new files, as on every
// system but Linux, where they would make unnamed ones.
class NamedNewFiles {
 public:
  explicit NamedNewFiles(bool on = true) { mailbox::io::RefuseUnnamedFiles(on); }
  NamedNewFiles(const NamedNewFiles&) = delete;
  NamedNewFiles& operator=(const NamedNewFiles&) = delete;
  ~NamedNewFiles() { mailbox::io::RefuseUnnamedFiles(false); }
};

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

// A pass over an index and its mailbox, both in memory: the readers a pass
// takes and the output it writes, read back by Written().
// The line reader's runs taken line by line, for the tests that hold them
// to the plain definition of a line: the next line, or of one longer than
// the buffer the next piece. The programs take the runs whole.
class LineByLine {
 public:
  explicit LineByLine(mailbox::LineReader& reader) : reader_(reader) {}

  // False at the end of the file or on an error.
  bool Next() {
    if (rest_.text.empty() && !reader_.NextRun(&rest_)) return false;
    const std::size_t n = rest_.LineEndAfter(0);
    line_ = rest_.text.substr(0, n);
    rest_.text.remove_prefix(n);
    return true;
  }
  std::string_view Line() const { return line_; }
  // The file position of the next byte to be handed out.
  std::int64_t Position() const {
    return reader_.Position() - static_cast<std::int64_t>(rest_.text.size());
  }
  bool Seek(std::int64_t position) {
    rest_ = {};
    line_ = {};
    return reader_.Seek(position);
  }

 private:
  mailbox::LineReader& reader_;
  mailbox::LineRun rest_;  // what is yet to be split of the last run
  std::string_view line_;
};

struct Pass {
  Pass(std::string_view box, const std::vector<Extent>& records, std::size_t block)
      : mailbox_file(box),
        index_file(IndexBytes(records)),
        reader(mailbox_file.fd(), block),
        index(index_file.fd()),
        out(out_file.fd()) {}

  std::string Written() {
    out.Flush();
    return out_file.Contents();
  }

  TempFile mailbox_file;
  TempFile index_file;
  TempFile out_file;
  mailbox::LineReader reader;
  mailbox::IndexReader index;
  mailbox::Output out;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_TEST_SUPPORT_H_
