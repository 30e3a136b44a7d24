// SPDX-License-Identifier: MIT
// digest_floor does the input and output of a digest and nothing else: it
// reads the mailbox file twice, as the two passes do (the topics, then the
// messages), in reads of a megabyte, finds every line end of it each time,
// and writes every byte of the second pass once. No program that makes a
// digest in two passes over the file can be faster; its time is the floor
// against which plovard is measured.
//
// With --reads it only reads the file twice, by reads at positions as
// plovard reads it, and touches none of it: the floor that the system's
// copies alone set, below which no work on the bytes can go. With --jumps
// and an index it reads, twice, each record's message and the separators
// around it in one read at its place, in index order, and touches none of
// it: the floor of an index out of order, one read per message and pass.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mailbox/aligned_buffer.h"
#include "mailbox/index_file.h"
#include "mailbox/scan.h"

namespace {

constexpr std::size_t kBlock = 1024 * 1024;

// Reads the file from its start; with `out` >= 0 writes what it read there.
// Returns the number of line ends, or -1 on an error.
std::int64_t Pass(int fd, int out, char* buffer) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return -1;
  std::int64_t lines = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) return lines;
    // The line ends found the fastest way this machine has, 64 bytes to a
    // mask, as the programs find them.
    const auto size = static_cast<std::size_t>(got);
    std::size_t at = 0;
    for (; size - at >= mailbox::kLineEndBlock; at += mailbox::kLineEndBlock) {
      lines += std::popcount(mailbox::LineEndMask(buffer + at));
    }
    for (; at < size; ++at) lines += buffer[at] == '\n' ? 1 : 0;
    for (ssize_t put = 0; out >= 0 && put < got;) {
      const ssize_t n = ::write(out, buffer + put, static_cast<std::size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      put += n;
    }
  }
}

// Reads the file twice from its start at positions, and nothing else.
// Returns the bytes read, or -1 on an error.
std::int64_t ReadTwice(int fd, char* buffer) {
  std::int64_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd, buffer, kBlock, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      at += got;
      total += got;
    }
  }
  return total;
}

// Reads, twice, each record of the index at `index` (read in blocks of
// records, as plovard reads it) from its message's file in one read of the
// message and its separators. Returns the bytes read, or -1 on an error.
std::int64_t ReadEachRecordTwice(int fd, int index, char* buffer, unsigned char* records) {
  std::int64_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(index, records, mailbox::kIndexBufferSize, at);
      if (got < 0) return -1;
      const auto whole = static_cast<std::size_t>(got) / mailbox::kIndexRecordSize;
      if (whole == 0) break;
      at += static_cast<off_t>(whole * mailbox::kIndexRecordSize);
      for (std::size_t i = 0; i < whole; ++i) {
        const mailbox::IndexRecord message =
            mailbox::DecodeRecord(records + i * mailbox::kIndexRecordSize);
        const std::int64_t size = std::int64_t{message.length} + 8;
        const ssize_t read = ::pread(
            fd,
            buffer,
            size > 0 && size < std::int64_t{kBlock} ? static_cast<std::size_t>(size) : kBlock,
            std::max<off_t>(0, off_t{message.offset} - 4));
        if (read < 0) return -1;
        total += read;
      }
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--jumps") == 0) {
    const int fd = ::open(argv[2], O_RDONLY);
    const int index = ::open(argv[3], O_RDONLY);
    const mailbox::AlignedBuffer buffer(kBlock);
    const mailbox::AlignedBuffer records(mailbox::kIndexBufferSize);
    const std::int64_t read =
        fd < 0 || index < 0
            ? -1
            : ReadEachRecordTwice(
                  fd, index, buffer.data(), reinterpret_cast<unsigned char*>(records.data()));
    if (read < 0) {
      std::perror("digest_floor --jumps");
      return 1;
    }
    std::printf("%" PRId64 "\n", read);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--reads") == 0) {
    const int fd = ::open(argv[2], O_RDONLY);
    const mailbox::AlignedBuffer buffer(kBlock);
    const std::int64_t read = fd < 0 ? -1 : ReadTwice(fd, buffer.data());
    if (read < 0) {
      std::perror(argv[2]);
      return 1;
    }
    ::close(fd);
    std::printf("%" PRId64 "\n", read);
    return 0;
  }
  if (argc != 3) {
    std::fputs(
        "usage: digest_floor <mailbox file> <output>\n"
        "       digest_floor --reads <mailbox file>\n"
        "       digest_floor --jumps <mailbox file> <index file>\n",
        stderr);
    return 1;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || out < 0) {
    std::perror(fd < 0 ? argv[1] : argv[2]);
    return 1;
  }
  const mailbox::AlignedBuffer buffer(kBlock);
  const std::int64_t topics = Pass(fd, -1, buffer.data());
  const std::int64_t messages = Pass(fd, out, buffer.data());
  if (topics < 0 || messages < 0 || ::close(out) != 0) {
    std::perror("digest_floor");
    return 1;
  }
  ::close(fd);
  std::printf("%" PRId64 "\n", messages);
  return 0;
}
