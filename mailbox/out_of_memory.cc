// SPDX-License-Identifier: MIT
#include "mailbox/out_of_memory.h"

#include <cstdlib>

#include "mailbox/console.h"
#include "mailbox/platform.h"

namespace mailbox {
namespace {

int g_err_fd = -1;
int g_status = 1;

// Takes no memory: the message is a literal, the file's name was made
// ready when it was guarded.
void EndTheRun() {
  platform::RemoveGuardedFiles();
  SayOutOfMemory(g_err_fd);
  std::_Exit(g_status);
}

}  // namespace

void SayOutOfMemory(int err_fd) { Say(err_fd, "out of memory\n"); }

OutOfMemoryExit::OutOfMemoryExit(int err_fd, int status)
    : previous_(std::set_new_handler(EndTheRun)),
      previous_err_fd_(g_err_fd),
      previous_status_(g_status) {
  g_err_fd = err_fd;
  g_status = status;
}

OutOfMemoryExit::~OutOfMemoryExit() {
  g_err_fd = previous_err_fd_;
  g_status = previous_status_;
  std::set_new_handler(previous_);
}

}  // namespace mailbox
