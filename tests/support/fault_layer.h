// SPDX-License-Identifier: MIT
// The fault layer: what the test binaries put into the seam of
// mailbox/file_io.h. Every operation can be made to fail, so that a test can
// make the Nth fail and check that the run reports it and leaves the files
// alone; something can be made to happen right before the Nth (a signal,
// another program changing a file); and every read and write can be made
// short, so that each loop over them is run on short transfers. Linking it
// sets it in the seam; the programs never link it.
#ifndef TESTS_SUPPORT_FAULT_LAYER_H_
#define TESTS_SUPPORT_FAULT_LAYER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailbox/file_io.h"

namespace mailbox::io {

// The nth operation from now on (1 = the next one) fails with `error`; n <= 0
// switches injection off. Operations are counted whether or not injection is
// on, each operation of file_io.h as one, however many calls of the
// platform it makes.
void FailNthOperation(std::int64_t n, int error);

// Calls `action` right before the nth operation from now on is made: a
// signal from outside, or another program changing a file, at a chosen
// point of a run. n <= 0 switches this off.
void BeforeNthOperation(std::int64_t n, std::function<void()> action);

// While on, each read and write handed to the platform asks for half of the
// bytes (at least one), as a pipe or a signal may leave a transfer short:
// Read returns half of what it is asked for, Write gets there in more calls.
void SetShortTransfers(bool on);

// How many operations have been made since the test binary started: the
// difference over a run is how many that run makes.
std::int64_t OperationCount();
// While on, every creation of an unnamed new file fails with EOPNOTSUPP, as
// where the system or the file system has none, so that the replacements
// make named new files, as on every system but Linux. Counted as
// operations all the same, and never a struck fault.
void RefuseUnnamedFiles(bool on);

// What an injected failure struck: the operation and the file it was on (the
// path given to the open that made the descriptor; empty for descriptors not
// opened through file_io.h, such as standard output).
struct Fault {
  Operation operation;
  std::string path;
};
// The failure injected by the last FailNthOperation, once it has struck.
std::optional<Fault> StruckFault();

// A write asked of a file: its descriptor and how many bytes, once for the
// whole of them, however many calls of the system they take.
struct WriteAsked {
  int fd;
  std::size_t size;
};
// While on, every write that passes the seam as an operation is recorded
// (console messages do not); switching it on forgets the writes recorded
// before.
void RecordWrites(bool on);
std::vector<WriteAsked> RecordedWrites();

}  // namespace mailbox::io

#endif  // TESTS_SUPPORT_FAULT_LAYER_H_
