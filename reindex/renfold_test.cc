#include "reindex/renfold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "mailbox/file_io.h"
#include "mailbox/test_file.h"

namespace reindex {
namespace {

using mailbox::TestFile;

const std::string kSep = "\x01\x01\x01\x01";
const std::string kBanner =
    "RENFOLD -- Reindex a 1.65 Corvane mailbox\n"
    "Written for Corvane sysops and archivists; free to use and to share\n"
    "\n";

// The index bytes for (offset, length) pairs, spelled out: little-endian
// fields, then 28 zero bytes.
std::string Records(const std::vector<std::pair<std::int32_t, std::int32_t>>& records) {
  std::string bytes;
  for (const auto& [offset, length] : records) {
    for (std::int32_t field : {offset, length}) {
      const auto u = static_cast<std::uint32_t>(field);
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xFF);
    }
    bytes.append(28, '\0');
  }
  return bytes;
}

struct Outcome {
  int status;
  std::string index;
  std::string messages;
};

Outcome Rebuild(const std::string& mailbox_bytes, std::size_t block) {
  TestFile mailbox(mailbox_bytes);
  TestFile index;
  TestFile err;
  const int status = RebuildIndex(mailbox.fd(), index.fd(), "box.f", err.fd(), block);
  return {status, index.Contents(), err.Contents()};
}

const std::size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, 20000, 1 << 20};

TEST(RebuildIndexTest, WritesOneRecordPerEnclosedMessageWhateverTheBlockSize) {
  struct Case {
    const char* what;
    std::string mailbox;
    std::string index;
  };
  const std::string filler(50000, 'm');
  const Case cases[] = {
      {"two messages", kSep + "A" + kSep + "BC" + kSep, Records({{4, 1}, {9, 2}})},
      {"no closing separator", kSep + "A" + kSep + "BC", Records({{4, 1}})},
      {"empty file", "", ""},
      {"no separator", "From: a\r\n\r\nhello\r\n", ""},
      {"one separator", "junk" + kSep + "Subject: x\r\n", ""},
      {"text before the first separator", "ab\r\n" + kSep + "X" + kSep, Records({{8, 1}})},
      {"eight marker bytes", kSep + kSep, Records({{4, 0}})},
      {"five marker bytes", kSep + "\001A" + kSep, Records({{4, 2}})},
      {"zero bytes in a message",
       kSep + "a" + '\0' + "b" + kSep + '\0' + kSep,
       Records({{4, 3}, {11, 1}})},
      {"a message over several blocks",
       kSep + filler + kSep + "z" + kSep,
       Records({{4, 50000}, {50008, 1}})},
      {"separators across the 20000-byte edge",
       kSep + std::string(19994, 'm') + kSep + "B" + kSep + std::string(19990, 'n') + kSep,
       Records({{4, 19994}, {20002, 1}, {20007, 19990}})},
  };
  for (const Case& c : cases) {
    for (std::size_t block : kBlockSizes) {
      const Outcome got = Rebuild(c.mailbox, block);
      EXPECT_EQ(got.status, 0) << c.what << ", block " << block;
      EXPECT_EQ(got.index, c.index) << c.what << ", block " << block;
      EXPECT_EQ(got.messages, "") << c.what << ", block " << block;
    }
  }
}

TEST(RebuildIndexTest, TheWorkedExampleIsSeventyTwoBytes) {
  const Outcome got = Rebuild(kSep + "A" + kSep + "BC" + kSep, 20000);
  std::string want(72, '\0');
  want[0] = 4;
  want[4] = 1;
  want[36] = 9;
  want[40] = 2;
  EXPECT_EQ(got.index, want);
  EXPECT_EQ(Records({{4, 1}, {9, 2}}), want);
}

TEST(RebuildIndexTest, ReportsAReadErrorAndKeepsTheRecordsFoundBefore) {
  // Blocks of 5: the second read completes the first message, the third fails.
  TestFile mailbox(kSep + "A" + kSep + "BC" + kSep);
  TestFile index;
  TestFile err;
  mailbox::io::FailNthOperation(3, EIO);
  const int status = RebuildIndex(mailbox.fd(), index.fd(), "box.f", err.fd(), 5);
  mailbox::io::FailNthOperation(0, 0);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(err.Contents(), "error reading mailbox file box.f!\n");
  EXPECT_EQ(index.Contents(), Records({{4, 1}}));
}

TEST(RebuildIndexTest, ReportsAnIndexThatCannotBeWritten) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  TestFile mailbox(kSep + "A" + kSep);
  TestFile err;
  const int status = RebuildIndex(mailbox.fd(), full, "box.f", err.fd(), 20000);
  ::close(full);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(err.Contents(), "error writing mailbox index file!\n");
}

// A directory of its own for runs that work on mailbox names.
class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/renfold-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) ::abort();
    path_ = name;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() { std::filesystem::remove_all(path_); }

  std::string Path(const std::string& file) const { return path_ + "/" + file; }
  void Put(const std::string& file, const std::string& bytes) const {
    std::ofstream(Path(file), std::ios::binary) << bytes;
  }
  bool Has(const std::string& file) const { return std::filesystem::exists(Path(file)); }
  std::string Get(const std::string& file) const {
    std::ifstream in(Path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

Outcome RunOn(const ScratchDir& dir, const std::string& name) {
  TestFile err;
  const int status = RunRenfold({dir.Path(name)}, err.fd());
  return {status, dir.Has(name + ".i") ? dir.Get(name + ".i") : "(none)", err.Contents()};
}

// Makes each file operation of a whole run fail in turn. Every failure must
// be reported with one of the run's messages and status 255, except the
// closing of the mailbox file that was only read, after all is written.
TEST(RebuildFromNameTest, EveryFailedFileOperationIsReported) {
  ScratchDir dir;
  const std::string box = dir.Path("box");
  const std::string mailbox = kSep + "A" + kSep + "BC" + kSep;
  const std::string full_index = Records({{4, 1}, {9, 2}});
  const std::string old_index = "an index from an earlier run";

  dir.Put("box.f", mailbox);
  dir.Put("box.i", old_index);
  const std::int64_t before = mailbox::io::OperationCount();
  ASSERT_EQ(RunOn(dir, "box").status, 0);
  const std::int64_t operations = mailbox::io::OperationCount() - before;

  const std::string head = kBanner + "reindexing " + box + "\n";
  const std::string cannot_open = head + "can't open mailbox file " + box + ".f!\n";
  const std::string cannot_create = head + "can't open mailbox index file " + box + ".i!\n";
  const std::string cannot_read = head + "error reading mailbox file " + box + ".f!\n";
  const std::string cannot_write = head + "error writing mailbox index file!\n";
  bool saw_open = false;
  bool saw_create = false;
  bool saw_read = false;
  bool saw_write = false;
  bool saw_late_write = false;  // the records went out, yet the index did not close cleanly
  for (std::int64_t n = 1; n <= operations; ++n) {
    dir.Put("box.i", old_index);
    mailbox::io::FailNthOperation(n, ENOSPC);
    const Outcome got = RunOn(dir, "box");
    mailbox::io::FailNthOperation(0, 0);
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operations));
    if (n == operations) {
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.index, full_index);
      continue;
    }
    EXPECT_EQ(got.status, 255);
    if (got.messages == cannot_open) {
      saw_open = true;
      EXPECT_EQ(got.index, old_index);
    } else if (got.messages == cannot_create) {
      saw_create = true;
    } else if (got.messages == cannot_read) {
      saw_read = true;
    } else if (got.messages == cannot_write) {
      saw_write = true;
      if (got.index == full_index) saw_late_write = true;
    } else {
      ADD_FAILURE() << "unexpected messages:\n" << got.messages;
    }
  }
  EXPECT_TRUE(saw_open && saw_create && saw_read && saw_write && saw_late_write)
      << saw_open << saw_create << saw_read << saw_write << saw_late_write;
}

TEST(RebuildFromNameTest, RefusesAFileTooLargeForTheIndexBeforeTouchingTheIndex) {
  ScratchDir dir;
  for (const char* name : {"big", "bigger"}) {
    const int fd = ::open(dir.Path(std::string(name) + ".f").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, name == std::string("big") ? 2147483648LL : 3LL << 30), 0);
    ::close(fd);
  }
  dir.Put("big.i", "old");
  const Outcome big = RunOn(dir, "big");
  EXPECT_EQ(big.status, 255);
  EXPECT_EQ(big.index, "old");
  EXPECT_EQ(big.messages,
            kBanner + "reindexing " + dir.Path("big") + "\nmailbox file " + dir.Path("big") +
                ".f is too large to index!\n");
  const Outcome bigger = RunOn(dir, "bigger");
  EXPECT_EQ(bigger.status, 255);
  EXPECT_EQ(bigger.index, "(none)");
}

}  // namespace
}  // namespace reindex
