// SPDX-License-Identifier: MIT
// memchr_floor counts the message separators of a mailbox file the plainest
// fast way: 1 MiB reads into a buffer of the programs' own kind and memchr
// for the 0x01 byte. Its time is the floor against which the index rebuilder
// is measured; it writes nothing but the count.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mailbox/aligned_buffer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: memchr_floor <file>\n", stderr);
    return 1;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  constexpr std::size_t kBlock = 1024 * 1024;
  const mailbox::AlignedBuffer buffer(kBlock);
  std::uint64_t separators = 0;
  int run = 0;  // 0x01 bytes in a row, carried across reads
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), kBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    const char* p = buffer.data();
    const char* const end = p + got;
    while (p < end) {
      if (*p != '\x01') {
        run = 0;
        p = static_cast<const char*>(std::memchr(p, '\x01', static_cast<std::size_t>(end - p)));
        if (p == nullptr) break;
      }
      if (++run == 4) {
        run = 0;
        ++separators;
      }
      ++p;
    }
  }
  ::close(fd);
  std::printf("%" PRIu64 "\n", separators);
  return 0;
}
