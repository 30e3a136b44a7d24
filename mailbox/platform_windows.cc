// SPDX-License-Identifier: MIT
// Windows, through the C library's descriptors (msvcrt) and the Win32 API.
//
// File names and the command line are UTF-8: the programs carry a manifest
// that makes UTF-8 the process's code page (platform_windows.manifest), so
// the byte-string functions below take the names as given.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mailbox/platform.h"

namespace mailbox::platform {
namespace {

// The system's error of the last failed Win32 call as an errno value.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

void SetErrnoFromSystem() { errno = ErrnoOf(GetLastError()); }

// The system's handle under a C runtime descriptor, INVALID_HANDLE_VALUE for
// none.
HANDLE HandleOf(int fd) {
  // The runtime hands the handle out as an integer.
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

int OpenBinary(const char* path, int flags) {
  return ::_open(path, flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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
    info->kind = FileKind::kOther;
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

}  // namespace

int OpenForReading(const char* path) { return OpenBinary(path, _O_RDONLY); }

int OpenForWriting(const char* path) { return OpenBinary(path, _O_WRONLY); }

int Create(const char* path, bool truncate) {
  return OpenBinary(path, _O_WRONLY | _O_CREAT | (truncate ? _O_TRUNC : 0));
}

std::int64_t Read(int fd, void* buf, std::size_t n) {
  const auto count = static_cast<unsigned>(n < INT_MAX ? n : INT_MAX);
  return ::_read(fd, buf, count);
}

std::int64_t Write(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  std::size_t left = n;
  while (left > 0) {
    const auto count = static_cast<unsigned>(left < INT_MAX ? left : INT_MAX);
    const int put = ::_write(fd, p, count);
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return -1;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return static_cast<std::int64_t>(n);
}

std::int64_t Seek(int fd, std::int64_t position) { return ::_lseeki64(fd, position, SEEK_SET); }

int Close(int fd) { return ::_close(fd); }

int Truncate(int fd, std::int64_t length) {
  const errno_t err = ::_chsize_s(fd, length);
  if (err == 0) return 0;
  errno = err;
  return -1;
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
  HANDLE handle = CreateFileA(path,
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

int Remove(const char* path) { return ::_unlink(path); }

std::string FullPath(const char* path) {
  // Owned at once: the copy below may run out of memory.
  const std::unique_ptr<char, decltype(&std::free)> full(::_fullpath(nullptr, path, 0), &std::free);
  return full != nullptr ? std::string(full.get()) : std::string();
}

std::string ErrorText(int err) { return std::strerror(err); }

bool IsOpen(int fd) {
  HANDLE handle = HandleOf(fd);
  return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

int OpenNullDevice() { return OpenBinary("NUL", _O_RDWR); }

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

}  // namespace mailbox::platform
