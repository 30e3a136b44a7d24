// SPDX-License-Identifier: MIT
// Running out of memory ends a run the same way wherever it strikes: the
// new file of a replacement removed, "out of memory" on standard error and
// the program's failing status.
//
// Most of the time std::bad_alloc carries it to the run function, which
// says so. But the runtime allocates the exception itself, and under a
// tight memory limit it may find no room for it and abort the process; so
// while a run lasts, the allocator's new-handler ends the process at once,
// the same way, instead of letting it throw.
#ifndef MAILBOX_OUT_OF_MEMORY_H_
#define MAILBOX_OUT_OF_MEMORY_H_

#include <new>

namespace mailbox {

// Writes "out of memory" to `err_fd`.
void SayOutOfMemory(int err_fd);

// While it lives, an allocation that finds no memory ends the process with
// `status`, having removed the guarded new file and said so on `err_fd`.
// One may live inside another (main's around the run's): the inner one
// counts while it lives, and the outer one again after it.
class OutOfMemoryExit {
 public:
  OutOfMemoryExit(int err_fd, int status);
  OutOfMemoryExit(const OutOfMemoryExit&) = delete;
  OutOfMemoryExit& operator=(const OutOfMemoryExit&) = delete;
  ~OutOfMemoryExit();

 private:
  std::new_handler previous_;
  int previous_err_fd_;
  int previous_status_;
};

}  // namespace mailbox

#endif  // MAILBOX_OUT_OF_MEMORY_H_
