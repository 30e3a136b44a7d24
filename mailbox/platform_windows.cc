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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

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

std::string Narrow(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr) != n) {
    return std::string();
  }
  text.pop_back();
  return text;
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

// Opens `path` under a C runtime descriptor. Others may read and write the
// file meanwhile, as the C library's own opens let them, and remove it; the
// handle is not inherited.
int OpenFile(const char* path, DWORD access, DWORD disposition, int descriptor_flags) {
  std::wstring name;
  if (!SystemName(path, &name)) return -1;
  HANDLE handle = CreateFileW(name.c_str(),
                              access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr,
                              disposition,
                              FILE_ATTRIBUTE_NORMAL,
                              nullptr);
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

int Create(const char* path, bool truncate) {
  return OpenFile(path, GENERIC_WRITE, truncate ? CREATE_ALWAYS : OPEN_ALWAYS, _O_WRONLY);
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

int Close(int fd) { return ::_close(fd); }

namespace {

// The handle of a descriptor, for an operation at a position or length in
// the file; INVALID_HANDLE_VALUE with errno set for a bad descriptor or a
// negative position.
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

// Sets the end of the file without moving its position.
int Truncate(int fd, std::int64_t length) {
  HANDLE handle = HandleAt(fd, length);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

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
  HANDLE handle = CreateFileW(name.c_str(),
                              0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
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
int CopyPermissions(int /*fd*/, const FileInfo& /*like*/) { return 0; }

int Rename(const char* from, const char* to) {
  std::wstring from_name;
  std::wstring to_name;
  if (!SystemName(from, &from_name) || !SystemName(to, &to_name)) return -1;
  if (MoveFileExW(from_name.c_str(),
                  to_name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

namespace {

// The system's name of the new file that a console event must not leave
// behind, and a view of it for the handler; null for none.
std::wstring g_guarded_name;
std::atomic<const wchar_t*> g_guarded{nullptr};

// Runs on a thread of its own while the program goes on. The file is open
// for deletion by others, so it goes once the process ends; the default
// handler, called next, ends it.
BOOL WINAPI RemoveGuardedOnConsoleEvent(DWORD /*event*/) {
  const wchar_t* name = g_guarded.exchange(nullptr);
  if (name != nullptr) DeleteFileW(name);
  return FALSE;
}

}  // namespace

void GuardNewFile(const char* path) {
  static const bool caught = SetConsoleCtrlHandler(RemoveGuardedOnConsoleEvent, TRUE) != 0;
  (void)caught;
  g_guarded.store(nullptr);
  std::wstring name;
  if (!SystemName(path, &name)) return;  // no file can have it
  g_guarded_name = std::move(name);
  g_guarded.store(g_guarded_name.c_str());
}

int RemoveGuardedFile() {
  const wchar_t* name = g_guarded.exchange(nullptr);
  if (name == nullptr) return 0;
  if (DeleteFileW(name) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

void EndGuard() { g_guarded.store(nullptr); }

int Remove(const char* path) {
  std::wstring name;
  if (!SystemName(path, &name)) return -1;
  if (DeleteFileW(name.c_str()) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  return 0;
}

// The name that every call here would use; Windows resolves no links in it.
std::string FullPath(const char* path) {
  std::wstring name;
  return SystemName(path, &name) ? Narrow(name) : std::string();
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

// A read at a position moves the handle's own position too: it is put back.
std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position) {
  HANDLE handle = HandleAt(fd, position);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER here{};
  if (SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) == 0) {
    SetErrnoFromSystem();
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  DWORD got = 0;
  const bool ok = ReadFile(handle, buf, Count(n), &got, &at) != 0;
  const std::int64_t result = ReadResult(ok, got);
  const int err = errno;
  SetFilePointerEx(handle, here, nullptr, FILE_BEGIN);
  errno = err;
  return result;
}

int CreateNew(const char* path) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, _O_RDWR);
}

}  // namespace mailbox::platform
