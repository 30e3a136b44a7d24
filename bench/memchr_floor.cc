// SPDX-License-Identifier: MIT
// memchr_floor counts the message separators of a mailbox file the plainest
// fast way: 1 MiB reads into a buffer of the programs' own kind and memchr
// for the 0x01 byte. It writes nothing but the count; given an index file,
// it writes one record per message there too, and writes it out to the
// disk, as the index rebuilder does. Its times are the floors against which
// the rebuilder is measured.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mailbox/aligned_buffer.h"
#include "mailbox/index_file.h"
#include "mailbox/output.h"
#include "mailbox/platform.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: memchr_floor <file> [index file]\n", stderr);
    return 1;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  const int index_fd = argc == 3 ? ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666) : -2;
  if (fd < 0 || index_fd == -1) {
    std::perror(fd < 0 ? argv[1] : argv[2]);
    return 1;
  }
  mailbox::Output index(index_fd, 16 * mailbox::kIndexBufferSize);
  std::int64_t opened = -1;  // where the message that the last separator opened starts
  constexpr std::size_t kBlock = 1024 * 1024;
  const mailbox::AlignedBuffer buffer(kBlock);
  std::uint64_t separators = 0;
  int run = 0;            // 0x01 bytes in a row, carried across reads
  std::int64_t base = 0;  // file position of the buffer's first byte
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
        if (index_fd >= 0) {
          const std::int64_t at = base + (p - buffer.data()) - 3;
          if (opened >= 0) {
            const mailbox::EncodedRecord record = mailbox::EncodeRecord(
                {static_cast<std::int32_t>(opened), static_cast<std::int32_t>(at - opened)});
            index.Write(std::string_view(reinterpret_cast<const char*>(record.data()), 36));
          }
          opened = at + 4;
        }
      }
      ++p;
    }
    base += got;
  }
  if (index_fd >= 0 &&
      (!index.Flush() || mailbox::platform::Sync(index_fd) != 0 || ::close(index_fd) != 0)) {
    std::perror(argv[2]);
    return 1;
  }
  ::close(fd);
  std::printf("%" PRIu64 "\n", separators);
  return 0;
}
