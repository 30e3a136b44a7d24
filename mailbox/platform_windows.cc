// SPDX-License-Identifier: MIT
// Windows, through the C library's descriptors (msvcrt) and the Win32 API.
//
// The command line is UTF-8: the programs carry a manifest that makes UTF-8
// the process's code page (platform_windows.manifest). File names are turned
// into the wide, absolute "\\?\" form once, by SystemName(), for every open,
// existence test, identity and removal alike: the byte-string functions stop
// at 260 characters, and a file that one call finds and another does not is
// a file that the program reads but fails to tell from its output. Reads and
// writes go to the system's handle, so that each failure is told by the one
// table below (the C library calls a full disk "Invalid argument" under
// wine).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mailbox/long_path.h"
#include "mailbox/platform.h"

namespace mailbox::platform {

int ErrnoOfSystemError(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    default:
      return EIO;
  }
}

namespace {

void SetErrnoFromSystem() { errno = ErrnoOfSystemError(GetLastError()); }

// A guarded new file's handle is being closed: its name removes it from now
// on. (The guards are below, with the rest of the replacement's steps.)
void ForgetGuardedHandle(HANDLE handle);

// The system's handle under a C runtime descriptor, INVALID_HANDLE_VALUE for
// none.
HANDLE HandleOf(int fd) {
  // The runtime hands the handle out as an integer.
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

// The wide form of a UTF-8 text; false for bytes that are not UTF-8, which
// name no file.
bool Widen(const char* text, std::wstring* wide) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide->data(), n) != n) {
    return false;
  }
  wide->pop_back();  // the terminator, which the string keeps anyway
  return true;
}

// The name by which every call here asks for a file: made full as the
// system makes it for any call (".", "..", "/" and the current directory
// resolved, trailing dots and blanks dropped, device names such as NUL
// found), then in the form of any length (mailbox/long_path.h), so that a
// file that one call finds, every other finds too. False with errno set
// when no file can have the name.
bool SystemName(const char* path, std::wstring* name) {
  std::wstring wide;
  if (!Widen(path, &wide)) {
    errno = ENOENT;
    return false;
  }
  // Made full already; the system would take the prefix for a name.
  if (wide.starts_with(LR"(\\?\)")) {
    *name = std::move(wide);
    return true;
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      SetErrnoFromSystem();
      return false;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // the size asked for, its terminator included
  }
  *name = LongPathForm(full);
  return true;
}

// Every open but that of a new file lets others read and write the file
// meanwhile, as the C library's own opens do, and remove it (a rename over
// it with POSIX semantics, as a renfold replacing an index that a plovard
// reads).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` under a C runtime descriptor, sharing `share`; the handle is
// not inherited. The handle, when one was opened, goes to `opened`.
int OpenFile(const char* path, DWORD access, DWORD disposition, int descriptor_flags,
             DWORD share = kShareAll, HANDLE* opened = nullptr) {
  std::wstring name;
  if (!SystemName(path, &name)) return -1;
  HANDLE handle = CreateFileW(
      name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromSystem();
    return -1;
  }
  // The runtime takes the handle as an integer.
  const int fd =
      ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), descriptor_flags | _O_BINARY);
  if (fd < 0) {
    const int err = errno;
    CloseHandle(handle);
    errno = err;
  } else if (opened != nullptr) {
    *opened = handle;
  }
  return fd;
}

// Size, kind and identity of an open handle. Devices and pipes have no file
// identity: each gets one of its own, the handle, so that it is never the
// same file as another.
int DescribeHandle(HANDLE handle, FileInfo* info) {
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
      SetErrnoFromSystem();
      return -1;
    }
    info->size = 0;
    info->kind = type == FILE_TYPE_PIPE ? FileKind::kPipe : FileKind::kOther;
    info->id = FileId{UINT64_MAX, reinterpret_cast<std::uintptr_t>(handle)};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION file{};
  if (GetFileInformationByHandle(handle, &file) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  info->size = static_cast<std::int64_t>(static_cast<std::uint64_t>(file.nFileSizeHigh) << 32 |
                                         file.nFileSizeLow);
  info->kind = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                       : FileKind::kRegular;
  info->id = FileId{file.dwVolumeSerialNumber,
                    static_cast<std::uint64_t>(file.nFileIndexHigh) << 32 | file.nFileIndexLow};
  return 0;
}

// Seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
constexpr std::int64_t kEpochFrom1601 = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;  // FILETIME counts 100 ns

bool ToFileTime(std::time_t when, FILETIME* file_time) {
  const auto seconds = static_cast<std::int64_t>(when);
  if (seconds < -kEpochFrom1601 || seconds > INT64_MAX / kTicksPerSecond - kEpochFrom1601) {
    return false;
  }
  const auto ticks = static_cast<std::uint64_t>((seconds + kEpochFrom1601) * kTicksPerSecond);
  file_time->dwLowDateTime = static_cast<DWORD>(ticks);
  file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

std::int64_t Ticks(const SYSTEMTIME& time) {
  FILETIME file_time{};
  if (SystemTimeToFileTime(&time, &file_time) == 0) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(file_time.dwHighDateTime) << 32 |
                                   file_time.dwLowDateTime);
}

int DayOfYear(const SYSTEMTIME& time) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = time.wYear;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDaysBefore[time.wMonth - 1] + (leap && time.wMonth > 2 ? 1 : 0) + time.wDay - 1;
}

// What one call may move: a DWORD's worth, kept to what an int holds.
DWORD Count(std::size_t n) { return static_cast<DWORD>(n < INT_MAX ? n : INT_MAX); }

// What Read returns for a ReadFile call just made, which moved `got` bytes.
std::int64_t ReadResult(bool ok, DWORD got) {
  if (ok) return got;
  const DWORD error = GetLastError();
  // A pipe whose writer is gone has come to its end.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  errno = ErrnoOfSystemError(error);
  return -1;
}

}  // namespace

int OpenForReading(const char* path) {
  return OpenFile(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
}

// A pipe does not wait at its open here; it is refused once it is open.
int OpenSeekable(const char* path) {
  const int fd = OpenForReading(path);
  if (fd < 0 || GetFileType(HandleOf(fd)) != FILE_TYPE_PIPE) return fd;
  ::_close(fd);
  errno = ESPIPE;
  return -1;
}

int OpenForWriting(const char* path) {
  return OpenFile(path, GENERIC_WRITE, OPEN_EXISTING, _O_WRONLY);
}

std::int64_t Read(int fd, void* buf, std::size_t n) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  DWORD got = 0;
  const bool ok = ReadFile(handle, buf, Count(n), &got, nullptr) != 0;
  return ReadResult(ok, got);
}

std::int64_t Write(int fd, const void* buf, std::size_t n) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  DWORD put = 0;
  if (WriteFile(handle, buf, Count(n), &put, nullptr) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  // Nothing written and no error: the disk is full.
  if (put == 0 && n > 0) {
    errno = ENOSPC;
    return -1;
  }
  return put;
}

std::int64_t Seek(int fd, std::int64_t position) { return ::_lseeki64(fd, position, SEEK_SET); }

int Close(int fd) {
  ForgetGuardedHandle(HandleOf(fd));
  return ::_close(fd);
}

namespace {

// The handle of a descriptor, for a read at a position; INVALID_HANDLE_VALUE
// with errno set for a bad descriptor or a negative position.
HANDLE HandleAt(int fd, std::int64_t position) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
  } else if (position < 0) {
    errno = EINVAL;
    handle = INVALID_HANDLE_VALUE;
  }
  return handle;
}

}  // namespace

int Describe(int fd, FileInfo* info) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return DescribeHandle(handle, info);
}

// Windows tells a file's identity only through an open handle; this one asks
// for no access, so it opens whatever can be asked about, directories too.
int DescribePath(const char* path, FileInfo* info) {
  std::wstring name;
  if (!SystemName(path, &name)) return -1;
  HANDLE handle = CreateFileW(
      name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrnoFromSystem();
    return -1;
  }
  const int result = DescribeHandle(handle, info);
  const int err = errno;
  CloseHandle(handle);
  errno = err;
  return result;
}

int Sync(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (FlushFileBuffers(handle) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

// Windows keeps no permission bits: a new file gets the directory's access
// rules, as the one it replaces had.
int CopyPermissions(int /*fd*/, const FileInfo* /*like*/) { return 0; }

namespace {

// FILE_RENAME_INFO as Windows 10 1607 and later take it for FileRenameInfoEx,
// with flags in place of ReplaceIfExists; the headers show it so only to
// programs built for those versions alone.
struct RenameInfoEx {
  DWORD flags;
  HANDLE root_directory;
  DWORD name_length;  // in bytes, without a terminator
  WCHAR name[1];
};
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// The rename that replaces a file while others have it open (sharing its
// deletion), as rename(2) does: they go on reading the old file. False with
// the system's error set where it is refused (before Windows 10 1709, some
// file systems, wine).
bool RenameWithPosixSemantics(const std::wstring& from, const std::wstring& to) {
  // Taken before the handle is opened, which running out of memory would
  // leave open.
  const std::size_t name_bytes = to.size() * sizeof(WCHAR);
  const std::size_t size = offsetof(RenameInfoEx, name) + name_bytes + sizeof(WCHAR);
  std::vector<RenameInfoEx> buffer(size / sizeof(RenameInfoEx) + 1);
  RenameInfoEx& info = buffer.front();
  info.flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info.root_directory = nullptr;
  info.name_length = static_cast<DWORD>(name_bytes);
  std::memcpy(static_cast<WCHAR*>(info.name), to.c_str(), name_bytes + sizeof(WCHAR));
  // No one else may remove the file while it is renamed.
  HANDLE handle = CreateFileW(from.c_str(),
                              DELETE | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool renamed =
      SetFileInformationByHandle(handle, kFileRenameInfoEx, &info, static_cast<DWORD>(size)) != 0;
  const DWORD error = GetLastError();
  // What the rename changed in the directory is written through.
  if (renamed) FlushFileBuffers(handle);
  CloseHandle(handle);
  SetLastError(error);
  return renamed;
}

}  // namespace

int Rename(const char* from, const char* to) {
  std::wstring from_name;
  std::wstring to_name;
  if (!SystemName(from, &from_name) || !SystemName(to, &to_name)) return -1;
  if (RenameWithPosixSemantics(from_name, to_name)) return 0;
  if (MoveFileExW(from_name.c_str(),
                  to_name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

namespace {

// The new files that a console event must not leave behind. A slot holds
// the name as given (which tells the guards apart), the system's name,
// made when it is guarded, and the handle while the file is open here: a
// new file shares no deletion, so the handler removes it through the
// handle. The lock keeps the handler, which runs on a thread of its own
// while the program goes on, from using a handle that is being closed, or
// removing files once the commit has begun.
struct Guarded {
  const char* path = nullptr;
  std::wstring name;
  HANDLE handle = INVALID_HANDLE_VALUE;
};
Guarded g_guarded[kGuardedFiles];
SRWLOCK g_guard_lock = SRWLOCK_INIT;
bool g_held = false;  // the commit has begun: nothing ends the process now

class GuardLock {
 public:
  GuardLock() { AcquireSRWLockExclusive(&g_guard_lock); }
  GuardLock(const GuardLock&) = delete;
  GuardLock& operator=(const GuardLock&) = delete;
  ~GuardLock() { ReleaseSRWLockExclusive(&g_guard_lock); }
};

// Removes the slot's file, open or closed; under the lock.
bool RemoveGuarded(Guarded& slot) {
  bool removed = true;
  if (slot.handle != INVALID_HANDLE_VALUE) {
    // Gone once its last handle is closed, which the process's end does.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle(
                  slot.handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  } else if (!slot.name.empty()) {
    removed = DeleteFileW(slot.name.c_str()) != 0;
  }
  slot.path = nullptr;
  slot.handle = INVALID_HANDLE_VALUE;
  return removed;
}

// Runs on a thread of its own while the program goes on. Once the commit
// has begun, the event waits for the process to end by itself (a closed
// console still ends it after a while); before, the new files are removed
// and the process ends as the system's own handler ends it, with
// STATUS_CONTROL_C_EXIT, which is never success.
BOOL WINAPI EndOnConsoleEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&g_guard_lock);
  if (g_held) {
    ReleaseSRWLockExclusive(&g_guard_lock);
    Sleep(INFINITE);
  }
  for (Guarded& slot : g_guarded) {
    if (slot.path != nullptr) RemoveGuarded(slot);
  }
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// A new file was opened under a guarded name: its handle is the way to
// remove it from now on.
void TakeGuardedHandle(const char* path, HANDLE handle) {
  const GuardLock lock;
  for (Guarded& slot : g_guarded) {
    if (slot.path == path) slot.handle = handle;
  }
}

void ForgetGuardedHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return;
  const GuardLock lock;
  for (Guarded& slot : g_guarded) {
    if (slot.path != nullptr && slot.handle == handle) slot.handle = INVALID_HANDLE_VALUE;
  }
}

}  // namespace

void GuardNewFile(const char* path) {
  TakeOverEndingSignals();
  std::wstring name;
  if (!SystemName(path, &name)) return;  // no file can have it
  const GuardLock lock;
  for (Guarded& slot : g_guarded) {
    if (slot.path == nullptr) {
      slot.path = path;
      slot.name = std::move(name);
      slot.handle = INVALID_HANDLE_VALUE;
      return;
    }
  }
}

int RemoveGuardedFile(const char* path) {
  const GuardLock lock;
  for (Guarded& slot : g_guarded) {
    if (slot.path == path) {
      if (RemoveGuarded(slot)) return 0;
      SetErrnoFromSystem();
      return -1;
    }
  }
  return 0;
}

void RemoveGuardedFiles() {
  const GuardLock lock;
  for (Guarded& slot : g_guarded) {
    if (slot.path != nullptr) RemoveGuarded(slot);
  }
}

void EndGuard(const char* path) {
  const GuardLock lock;
  for (Guarded& slot : g_guarded) {
    if (slot.path == path) {
      slot.path = nullptr;
      slot.handle = INVALID_HANDLE_VALUE;
    }
  }
}

// Links are left to the system, which follows them in every call.
std::string LinkTarget(const char* path) { return path; }

// The lock covers the file's first byte, which the file never has: it
// keeps no reader or writer from the file, only other locks.
int OpenLocked(const char* path) {
  int fd = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, _O_RDWR);
  if (fd < 0) fd = OpenFile(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
  if (fd < 0) return -1;
  OVERLAPPED from_start{};
  if (LockFileEx(HandleOf(fd),
                 LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                 0,
                 1,
                 0,
                 &from_start) == 0) {
    const DWORD error = GetLastError();
    ::_close(fd);
    errno = error == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : ErrnoOfSystemError(error);
    return -1;
  }
  return fd;
}

std::string ErrorText(int err) { return std::strerror(err); }

bool IsOpen(int fd) {
  HANDLE handle = HandleOf(fd);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

int OpenNullDevice() {
  return ::_open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

void SetBinaryMode(int fd) { ::_setmode(fd, _O_BINARY); }

// Local time by the zone and daylight-saving rules that Windows is set to,
// for the year of `when`; the C library's TZ parsing knows none of them.
// Windows names zones ("W. Europe Standard Time") but has no abbreviations,
// so the zone is given as the offset from UTC at that instant.
bool BreakDown(std::time_t when, LocalTime* local) {
  FILETIME file_time{};
  SYSTEMTIME utc{};
  if (!ToFileTime(when, &file_time) || FileTimeToSystemTime(&file_time, &utc) == 0) return false;
  // The rules of that year where Windows keeps them per year; the current
  // rules otherwise.
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  TIME_ZONE_INFORMATION zone{};
  if (GetDynamicTimeZoneInformation(&dynamic) == TIME_ZONE_ID_INVALID ||
      GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone) == 0) {
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
  }
  SYSTEMTIME time{};
  if (SystemTimeToTzSpecificLocalTime(&zone, &utc, &time) == 0) return false;
  const std::int64_t offset_minutes = (Ticks(time) - Ticks(utc)) / (60 * kTicksPerSecond);
  std::tm& fields = local->fields;
  fields = std::tm{};
  fields.tm_year = time.wYear - 1900;
  fields.tm_mon = time.wMonth - 1;
  fields.tm_mday = time.wDay;
  fields.tm_hour = time.wHour;
  fields.tm_min = time.wMinute;
  fields.tm_sec = time.wSecond;
  fields.tm_wday = time.wDayOfWeek;
  fields.tm_yday = DayOfYear(time);
  fields.tm_isdst = offset_minutes != -(zone.Bias + zone.StandardBias) ? 1 : 0;
  local->utc_offset_seconds = static_cast<std::int32_t>(offset_minutes * 60);
  return true;
}

// A read at a position moves the handle's own position too; every read of
// the programs is at a position, so none minds.
std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position) {
  HANDLE handle = HandleAt(fd, position);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  DWORD got = 0;
  const bool ok = ReadFile(handle, buf, Count(n), &got, &at) != 0;
  return ReadResult(ok, got);
}

// Shares no deletion, so that the runs that remove strays pass over it; the
// handle may delete it, for the console handler.
int CreateNew(const char* path) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const int fd = OpenFile(path,
                          GENERIC_READ | GENERIC_WRITE | DELETE,
                          CREATE_NEW,
                          _O_RDWR,
                          FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &handle);
  if (fd >= 0) TakeGuardedHandle(path, handle);
  return fd;
}

void TakeOverEndingSignals() {
  static const bool taken = SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE) != 0;
  (void)taken;
}

void HoldEndingSignals() {
  const GuardLock lock;
  g_held = true;
}

int CreateUnnamed(const char* /*path*/) {
  errno = EOPNOTSUPP;
  return -1;
}

int Link(int /*fd*/, const char* /*path*/) {
  errno = EOPNOTSUPP;
  return -1;
}

namespace {

// A directory search, ended however the loop over it ends.
class Search {
 public:
  explicit Search(const std::wstring& pattern)
      : handle_(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found_, FindExSearchNameMatch,
                                 nullptr, 0)) {}
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  // The name found, or null once there is none left.
  const wchar_t* Name() const {
    return handle_ != INVALID_HANDLE_VALUE ? static_cast<const wchar_t*>(found_.cFileName)
                                           : nullptr;
  }
  void Next() {
    if (FindNextFileW(handle_, &found_) == 0) {
      FindClose(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  WIN32_FIND_DATAW found_{};
  HANDLE handle_;
};

}  // namespace

void RemoveStrays(const std::string& prefix, std::string_view suffix) {
  std::wstring pattern;
  std::wstring wide_suffix;
  if (!SystemName((prefix + "*" + std::string(suffix)).c_str(), &pattern) ||
      !Widen(std::string(suffix).c_str(), &wide_suffix)) {
    return;
  }
  const std::size_t star = pattern.rfind(L'*');
  const std::size_t base = pattern.rfind(L'\\', star) + 1;
  const std::wstring name_prefix = pattern.substr(base, star - base);
  constexpr std::size_t kDigits = 8;
  std::wstring path = pattern.substr(0, base);
  for (Search search(pattern); search.Name() != nullptr; search.Next()) {
    const std::wstring_view name = search.Name();
    if (name.size() != name_prefix.size() + kDigits + wide_suffix.size() ||
        !name.starts_with(name_prefix) || !name.ends_with(wide_suffix)) {
      continue;
    }
    bool hex = true;
    for (const wchar_t c : name.substr(name_prefix.size(), kDigits)) {
      hex = hex && ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'));
    }
    if (!hex) continue;
    path.resize(base);
    path += name;
    // A living writer's file refuses the open for deletion.
    DeleteFileW(path.c_str());
  }
}

bool SameEntry(const char* a, const char* b) {
  std::wstring name_a;
  std::wstring name_b;
  return SystemName(a, &name_a) && SystemName(b, &name_b) &&
         CompareStringOrdinal(name_a.c_str(),
                              static_cast<int>(name_a.size()),
                              name_b.c_str(),
                              static_cast<int>(name_b.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace mailbox::platform
