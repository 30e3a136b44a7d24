// SPDX-License-Identifier: MIT
#include "mailbox/replaced_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace mailbox {
namespace {

// Names tried before the creation gives up: another process would have to
// hold every one of them.
constexpr int kNameAttempts = 100;

// A new file's name is the target's and a mark of its own: a dot, eight
// hex digits and this. The name as a whole must fit what file systems take
// of one name, 255 bytes.
constexpr std::string_view kMarkEnd = ".new";
constexpr std::size_t kMarkSize = 1 + 8 + kMarkEnd.size();
constexpr std::size_t kLongestName = 255;

// What the names of the target's new files begin with: the target's name,
// its last part cut where the mark would not fit after it (never within a
// UTF-8 character, which Windows could not take for a name), and the dot.
std::string NamePrefix(const std::string& target) {
  const std::size_t separator = target.find_last_of(io::kPathSeparators);
  const std::size_t base = separator == std::string::npos ? 0 : separator + 1;
  std::size_t end = target.size();
  if (end - base > kLongestName - kMarkSize) {
    end = base + kLongestName - kMarkSize;
    while (end > base && (static_cast<unsigned char>(target[end]) & 0xC0U) == 0x80U) --end;
  }
  return target.substr(0, end) + '.';
}

// A name beside the target that is unlikely to be taken: the creation is
// exclusive, so a name that is taken is only tried again.
std::string NewName(const std::string& prefix, int attempt) {
  static std::uint64_t counter = 0;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Mixed so that two processes started at once part at the first try.
  std::uint64_t mixed = now ^ (reinterpret_cast<std::uintptr_t>(&prefix) << 16) ^
                        (++counter * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(attempt);
  mixed ^= mixed >> 31;
  mixed *= 0xBF58476D1CE4E5B9ULL;
  mixed ^= mixed >> 29;
  char digits[16];
  std::snprintf(
      digits, sizeof digits, "%08llx", static_cast<unsigned long long>(mixed & 0xFFFFFFFFULL));
  return prefix + digits + std::string(kMarkEnd);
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
  if (replaces()) {
    CreateBeside();
  } else {
    file_ = io::File(io::OpenForWriting(target_.c_str()));
  }
  if (!file_.is_open()) return -1;
  output_.Attach(file_.fd());
  return 0;
}

int ReplacedFile::CreateBeside() {
  prefix_ = NamePrefix(target_);
  // What killed runs left where a killed run leaves its new file (Windows).
  io::RemoveStrays(prefix_, kMarkEnd);
  // Its name is chosen when it gets one.
  new_name_ = NewName(prefix_, 0);
  file_ = io::File(io::CreateUnnamed(new_name_.c_str()));
  if (file_.is_open()) {
    unnamed_ = true;
    return 0;
  }
  if (errno != EOPNOTSUPP) return -1;
  return TakeName(NewFile::kCreate);
}

int ReplacedFile::TakeName(NewFile how) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    new_name_ = NewName(prefix_, attempt);
    // Guarded before it exists: a signal between the creation and the
    // guard would leave it behind.
    io::GuardNewFile(new_name_.c_str());
    named_ = true;
    if (how == NewFile::kCreate) {
      file_ = io::File(io::CreateNew(new_name_.c_str()));
      if (file_.is_open()) return 0;
    } else if (io::Link(file_.fd(), new_name_.c_str()) == 0) {
      return 0;
    }
    const int err = errno;
    io::EndGuard(new_name_.c_str());
    named_ = false;
    errno = err;
    if (err != EEXIST) return -1;
  }
  return -1;
}

int ReplacedFile::Finish() {
  int err = 0;
  if (!output_.Flush()) {
    err = output_.error();
  } else if (replaces()) {
    // Readable by others only now that it is complete, and only as the
    // file it replaces was; on the disk before it replaces that.
    if (io::CopyPermissions(file_.fd(), existing_ ? &*existing_ : nullptr) != 0 ||
        io::Sync(file_.fd()) != 0) {
      err = errno;
    }
  }
  // A full disk may show only at the close. An unnamed file stays open
  // until it is named: it would be gone.
  if (!unnamed_ && file_.Close() != 0 && err == 0) err = errno;
  if (err != 0) {
    Abandon();
    errno = err;
    return -1;
  }
  return 0;
}

int ReplacedFile::Rename() {
  if (!replaces()) return 0;
  // The commit has begun: it is finished whatever signal comes now.
  io::HoldEndingSignals();
  int err = 0;
  if (unnamed_) {
    // A link cannot replace the target, so the file gets a name of its own
    // first, the instant before the rename.
    if (TakeName(NewFile::kLink) != 0) {
      err = errno;
    } else {
      unnamed_ = false;
      if (file_.Close() != 0) err = errno;
    }
  }
  if (err == 0 && io::Rename(new_name_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    Abandon();
    errno = err;
    return -1;
  }
  io::EndGuard(new_name_.c_str());
  named_ = false;
  return 0;
}

void ReplacedFile::Abandon() {
  // Closed before it is removed: not every system removes an open file. An
  // unnamed file goes with the close.
  file_.Close();
  unnamed_ = false;
  if (named_) {
    io::RemoveGuardedFile(new_name_.c_str());
    // Ended even where the removal failed: the name may not outlive it.
    io::EndGuard(new_name_.c_str());
    named_ = false;
  }
}

}  // namespace mailbox
