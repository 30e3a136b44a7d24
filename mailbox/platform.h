// SPDX-License-Identifier: MIT
// The operating system as the programs need it, and nothing more: files by
// descriptor with 64-bit sizes and positions, file identity, the standard
// streams and local time. Each platform has its own implementation file; no
// other file of the programs includes a system header.
//
// Nothing here retries: a read or write is one call of the system, which may
// move fewer bytes than asked, and any call may fail with EINTR. The retries
// that make whole transfers of them live once, above the seam, in
// mailbox/file_io.h.
//
// Failures return -1 (or false, or an empty string) with errno set. On
// Windows a file name is turned into the system's wide form for each call,
// which may throw std::bad_alloc.
#ifndef MAILBOX_PLATFORM_H_
#define MAILBOX_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace mailbox::platform {

// What makes two names the same file: (device, inode) on POSIX, (volume
// serial number, file index) on Windows.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// kPipe: a pipe or a socket, whose reader takes what fits its buffer;
// kOther: a device and the rest.
enum class FileKind { kRegular, kDirectory, kPipe, kOther };

struct FileInfo {
  std::int64_t size = 0;
  FileKind kind = FileKind::kOther;
  FileId id;
  // The permission bits (POSIX: rwx for owner, group and others, and the
  // set-id and sticky bits); 0 on Windows, which keeps none.
  std::uint32_t permissions = 0;
};

// All files are opened in binary mode and are not inherited by child
// processes.
int OpenForReading(const char* path);
// For reading a file that has positions (the mailbox, the index, the state
// file): a FIFO (on Windows a pipe) is refused with ESPIPE, without waiting
// at the open for a writer that may never come.
int OpenSeekable(const char* path);
// An existing file, not truncated.
int OpenForWriting(const char* path);
// Opens for writing, creating the file (mode 0666 before the umask) if it is
// missing and emptying it if `truncate` is set.
int Create(const char* path, bool truncate);
// Creates a file that must not exist yet (mode 0666 before the umask) and
// opens it for reading and writing; fails with EEXIST when it does.
int CreateNew(const char* path);

// Reads up to n bytes; returns how many, 0 at the end of the file.
std::int64_t Read(int fd, void* buf, std::size_t n);
// Writes up to n bytes; returns how many, at least 1 when n > 0.
std::int64_t Write(int fd, const void* buf, std::size_t n);
// Moves to an absolute position; returns it.
std::int64_t Seek(int fd, std::int64_t position);
// The descriptor is released even when the close fails.
int Close(int fd);
int Truncate(int fd, std::int64_t length);
// Writes what the system holds of the file out to the disk.
int Sync(int fd);
// Gives the open file the permission bits of `like`; does nothing on
// Windows.
int CopyPermissions(int fd, const FileInfo& like);
// Renames `from` over `to`, replacing a file of that name in one step; on
// Windows made durable before it returns.
int Rename(const char* from, const char* to);

int Describe(int fd, FileInfo* info);
// Follows symbolic links. Also the test whether a file exists: it finds
// every file that the opens above find, by the same name.
int DescribePath(const char* path, FileInfo* info);
int Remove(const char* path);
// The absolute name with every link resolved; empty when it cannot be found.
std::string FullPath(const char* path);
// The name that a symbolic link named `path` leads to, through every link of
// a chain, even when the last one leads nowhere; `path` itself when it is no
// link. On Windows always `path`.
std::string LinkTarget(const char* path);

// A lock that one process at a time holds: opens `path`, creating it empty
// when it is missing (mode 0666 before the umask; an existing file is neither
// emptied nor written), and takes an exclusive advisory lock on it without
// waiting (POSIX flock; Windows LockFileEx). The lock belongs to this open of
// the file and lasts until the descriptor is closed or the process ends,
// however it ends. The descriptor; -1 with errno EWOULDBLOCK when another
// open of the file holds the lock, any other errno when the file cannot be
// made, opened or locked.
int OpenLocked(const char* path);

// The new file of a replacement in progress: removed when a signal (SIGINT,
// SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break, the console's closing)
// ends the process before it is renamed, which the signal then does as it
// would have. At most one at a time. Guarding takes the memory it needs up
// front, so that neither the handler nor RemoveGuardedFile() needs any;
// `path` must outlive the guard. May throw std::bad_alloc.
void GuardNewFile(const char* path);
// Removes the guarded file now and ends the guard; 0, or -1 with errno.
int RemoveGuardedFile();
// The file was renamed, or is not there: nothing is left to remove.
void EndGuard();

// The system's description of an errno value.
std::string ErrorText(int err);

#ifdef _WIN32
// The errno value that a failed Win32 call's error code is reported as:
// ENOSPC for a full disk, EIO where no other fits.
int ErrnoOfSystemError(std::uint32_t error);
#endif

// Standard streams.
bool IsOpen(int fd);
// Opens the null device for reading and writing on the lowest free
// descriptor.
int OpenNullDevice();
void SetBinaryMode(int fd);

// Local time, in the zone of the TZ variable or the system's.
struct LocalTime {
  std::tm fields{};
  // Local time minus UTC at that instant.
  std::int32_t utc_offset_seconds = 0;
};
bool BreakDown(std::time_t when, LocalTime* local);

// Reads up to n bytes from an absolute position, leaving the file's own
// position where it was.
std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position);

}  // namespace mailbox::platform

#endif  // MAILBOX_PLATFORM_H_
