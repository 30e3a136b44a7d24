// SPDX-License-Identifier: MIT
#include "mailbox/replaced_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace mailbox {
namespace {

// Names tried before the creation gives up: another process would have to
// hold every one of them.
constexpr int kNameAttempts = 100;

// A name beside `target` that is unlikely to be taken: the creation is
// exclusive, so a name that is taken is only tried again.
std::string NewName(const std::string& target, int attempt) {
  static std::uint64_t counter = 0;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Mixed so that two processes started at once part at the first try.
  std::uint64_t mixed = now ^ (reinterpret_cast<std::uintptr_t>(&target) << 16) ^
                        (++counter * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(attempt);
  mixed ^= mixed >> 31;
  mixed *= 0xBF58476D1CE4E5B9ULL;
  mixed ^= mixed >> 29;
  char token[32];
  std::snprintf(
      token, sizeof token, ".%08llx.new", static_cast<unsigned long long>(mixed & 0xFFFFFFFFULL));
  return target + token;
}

}  // namespace

ReplacedFile::ReplacedFile(std::size_t capacity) : output_(-1, capacity) {}

int ReplacedFile::Find(const std::string& target) {
  existing_.reset();
  io::FileInfo info;
  if (io::DescribePath(target.c_str(), &info) == 0) {
    existing_ = info;
    // A device or a pipe is written through the name as given (/dev/stdout
    // leads to a pipe that has no name); a file is replaced where the links
    // lead.
    target_ = info.kind == io::FileKind::kRegular ? io::LinkTarget(target.c_str()) : target;
    return 0;
  }
  if (errno != ENOENT) return -1;
  // A link that leads nowhere yet makes the file it names.
  target_ = io::LinkTarget(target.c_str());
  return 0;
}

int ReplacedFile::Open() {
  if (existing_ && existing_->kind != io::FileKind::kRegular) {
    file_ = io::File(io::OpenForWriting(target_.c_str()));
  } else if (CreateBeside() == 0 && existing_ && io::CopyPermissions(file_.fd(), *existing_) != 0) {
    const int err = errno;
    Abandon();
    errno = err;
  }
  if (!file_.is_open()) return -1;
  output_.Attach(file_.fd());
  return 0;
}

int ReplacedFile::CreateBeside() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    new_name_ = NewName(target_, attempt);
    // Guarded before it exists: a signal between the creation and the
    // guard would leave it behind.
    io::GuardNewFile(new_name_.c_str());
    guarded_ = true;
    file_ = io::File(io::CreateNew(new_name_.c_str()));
    if (file_.is_open()) return 0;
    const int err = errno;
    io::EndGuard();
    guarded_ = false;
    errno = err;
    if (err != EEXIST) return -1;
  }
  return -1;
}

int ReplacedFile::Commit() {
  const bool replacing = guarded_;
  int err = 0;
  if (!output_.Flush()) {
    err = output_.error();
  } else if (replacing && io::Sync(file_.fd()) != 0) {
    err = errno;
  }
  // A full disk may show only at the close.
  if (file_.Close() != 0 && err == 0) err = errno;
  if (err == 0 && replacing && io::Rename(new_name_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    Abandon();
    errno = err;
    return -1;
  }
  io::EndGuard();
  guarded_ = false;
  return 0;
}

void ReplacedFile::Abandon() {
  // Closed before it is removed: not every system removes an open file.
  file_.Close();
  if (guarded_) {
    io::RemoveGuardedFile(new_name_.c_str());
    guarded_ = false;
  }
}

}  // namespace mailbox
