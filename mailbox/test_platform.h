// SPDX-License-Identifier: MIT
// What the tests need of the operating system beyond what the programs do:
// files in memory, a device that is always full, a FIFO, files cut or grown
// and removed, the local zone set from within. Linked into the test binaries only (the library
// mailbox_test_platform); like mailbox/platform.h, each platform has its own
// implementation file.
#ifndef MAILBOX_TEST_PLATFORM_H_
#define MAILBOX_TEST_PLATFORM_H_

#include <cstdint>
#include <string>

#include "mailbox/platform.h"

namespace mailbox::platform {

// A new, empty file open for reading and writing, kept in memory and gone
// once closed; `name` is set to a name that opens it again. Fails with
// ENOSYS where the system has no such files (Windows).
int CreateInMemory(std::string* name);
// A device on which every write fails with ENOSPC, opened for writing;
// fails with ENOENT where the system has none (Windows).
int OpenFullDevice();
// Makes a FIFO named `path`; fails with ENOSYS where the system has none
// (Windows).
int MakeFifo(const char* path);
// A pipe: fds[0] reads what is written to fds[1]. 0, or -1 with errno set.
int MakePipe(int fds[2]);
// Sets the file's size, cutting it or growing it (sparse where the file
// system can), without moving its position.
int Truncate(int fd, std::int64_t length);
// Removes the file named `path`, by a name of any length as the programs'
// opens take it.
int Remove(const char* path);
// Makes BreakDown use `zone`, given as TZ gives it. False where the zone is
// the system's setting alone (Windows: under wine, TZ when the process
// starts).
bool SetLocalZone(const char* zone);
// Lets the ending signals through again that a committing run held
// (HoldEndingSignals), so that a test's process can go on to be ended by
// them; POSIX only, nothing on Windows.
void ReleaseEndingSignals();
// Whether the process runs under wine, which lacks some of what Windows
// has; false everywhere else.
bool RunsUnderWine();

}  // namespace mailbox::platform

#endif  // MAILBOX_TEST_PLATFORM_H_
