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
// Failures return -1 (or false) with errno set. On
// Windows a file name is turned into the system's wide form for each call,
// which may throw std::bad_alloc.
#ifndef MAILBOX_PLATFORM_H_
#define MAILBOX_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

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
  // The owner and group (POSIX user and group ids); 0 on Windows.
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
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
// Creates a file that must not exist yet, with permission bits 0600, and
// opens it for reading and writing; fails with EEXIST when it does. On
// Windows no other open may remove it while it is open here (it shares no
// deletion), which tells a living writer's new file from a stray.
int CreateNew(const char* path);

// Reads up to n bytes; returns how many, 0 at the end of the file.
std::int64_t Read(int fd, void* buf, std::size_t n);
// Writes up to n bytes; returns how many, at least 1 when n > 0.
std::int64_t Write(int fd, const void* buf, std::size_t n);
// Moves to an absolute position; returns it.
std::int64_t Seek(int fd, std::int64_t position);
// The descriptor is released even when the close fails.
int Close(int fd);
// Writes what the system holds of the file out to the disk.
int Sync(int fd);
// Gives the open file the owner and group of `like` where the process may
// set them (as root; elsewhere they stay the process's own), then its
// permission bits; with no `like`, the bits a new file gets (0666 less the
// umask). Does nothing on Windows.
int CopyPermissions(int fd, const FileInfo* like);
// Renames `from` over `to`, replacing a file of that name in one step, and
// makes the rename durable before it returns: the directory is flushed
// (whose failure is not told: the rename has been made and stands). On
// Windows with POSIX semantics, so that a reader that has the old file open
// (sharing its deletion) keeps reading it; where the system refuses those,
// as MoveFileExW does it.
int Rename(const char* from, const char* to);

int Describe(int fd, FileInfo* info);
// Follows symbolic links. Also the test whether a file exists: it finds
// every file that the opens above find, by the same name.
int DescribePath(const char* path, FileInfo* info);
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

// The new files of replacements in progress: removed when a signal (SIGINT,
// SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break, the console's closing)
// ends the process before they are renamed, which the signal then does as
// it would have (Windows: with status STATUS_CONTROL_C_EXIT). At most
// kGuardedFiles at a time, told apart by `path`, which must outlive the
// guard. Guarding takes the memory it needs up front, so that neither the
// handler nor the removals need any. May throw std::bad_alloc.
inline constexpr int kGuardedFiles = 4;
void GuardNewFile(const char* path);
// Removes the file guarded under `path` now and ends its guard; 0, or -1
// with errno.
int RemoveGuardedFile(const char* path);
// Removes every guarded file, for a process that is ending (out of memory).
void RemoveGuardedFiles();
// The file was renamed, or is not there: nothing is left to remove.
void EndGuard(const char* path);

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

// Reads up to n bytes from an absolute position; the file's own position is
// not to be relied on afterwards (Windows moves it, POSIX does not).
std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t position);

// --- Committing replaced files: what makes a killed or interrupted run
// leave nothing behind and a committing run finish.

// The characters that part a name's directories.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// Takes over the signals that end a run from outside for the guards and
// the hold below (SIGINT, SIGTERM, SIGHUP, unless the process was started
// ignoring them; Windows: the console's events), and ignores SIGXFSZ, so
// that a write past the file size limit fails with EFBIG instead of ending
// the process. Done once; every later call does nothing.
void TakeOverEndingSignals();
// From now until the process exits, the signals above end nothing: a
// commit that has begun is finished and the run ends with its own status.
// (A signal that strikes meanwhile stays pending and dies with the
// process.) Takes no memory.
void HoldEndingSignals();

// Creates an unnamed new file, with permission bits 0600, in the directory
// that `path` would be in, open for reading and writing; it goes with its
// last descriptor unless Link() names it, so that nothing, not even a
// SIGKILL, leaves it behind. Fails with EOPNOTSUPP where the system or the
// file system has no such files (everywhere but Linux).
int CreateUnnamed(const char* path);
// Gives the unnamed file open at `fd` the name `path`; EEXIST when a file
// has that name.
int Link(int fd, const char* path);

// Removes the files beside a target that earlier runs left behind: those
// named `prefix`, eight lower-case hex digits and `suffix`, that can be
// opened for deletion, which a living writer's new file refuses (CreateNew
// shares no deletion). Windows only, where a killed run leaves its new file
// and the next run finds it; elsewhere nothing (Linux leaves none, and
// other systems cannot tell a stray from a living writer's file). Failures
// are passed over: each file is only tried. May throw std::bad_alloc.
void RemoveStrays(const std::string& prefix, std::string_view suffix);

// Whether `a` and `b`, as they are (no links followed), name the same
// entry of the same directory, whether or not a file has that name yet.
// False when a directory cannot be looked at.
bool SameEntry(const char* a, const char* b);

}  // namespace mailbox::platform

#endif  // MAILBOX_PLATFORM_H_
