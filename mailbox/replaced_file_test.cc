// SPDX-License-Identifier: MIT
#include "mailbox/replaced_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/test_support.h"

namespace mailbox {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

// Replaces `target` with `bytes`, committing or abandoning at the end.
int Replace(const std::string& target, const std::string& bytes, bool commit = true) {
  ReplacedFile file(16);  // small, so that the content goes out in several writes
  if (file.Find(target) != 0 || file.Open() != 0) return -1;
  // The result of the write is not looked at here: Commit() flushes the output and returns -1 with
  // its error.
  file.output().Write(bytes);
  // Without the commit, the destructor's Abandon() removes the new file on return.
  return commit ? file.Commit() : 0;
}

// Compared with the whole directory's files, so a new file left behind under its own name fails
// the test as surely as wrong content does.
std::map<std::string, std::string> Only(const std::string& name, const std::string& bytes) {
  return {{name, bytes}};
}

TEST(ReplacedFileTest, ANewFileAppearsOnlyWhenCommitted) {
  ScratchDir dir;
  ReplacedFile file(16);
  ASSERT_EQ(file.Find(dir / "out"), 0);
  EXPECT_FALSE(file.existing().has_value());
  ASSERT_EQ(file.Open(), 0);
  file.output().Write("the whole digest, in more than one write\r\n");
  // Flushed by hand so that the content has left the buffer before the target is looked for;
  // otherwise its absence would prove little.
  ASSERT_TRUE(file.output().Flush());
  EXPECT_EQ(dir.Get("out"), "(none)") << "the target appeared before the commit";
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(dir.Files(), Only("out", "the whole digest, in more than one write\r\n"));
}

TEST(ReplacedFileTest, TheOldFileStaysUntilTheCommit) {
  ScratchDir dir;
  dir.Put("out", "old");
  {
    // Goes out of scope without a Commit(), which leaves the cleaning up to the destructor.
    ReplacedFile file(16);
    ASSERT_EQ(file.Find(dir / "out"), 0);
    ASSERT_TRUE(file.existing().has_value());
    ASSERT_EQ(file.Open(), 0);
    file.output().Write("new content, longer than the buffer");
    ASSERT_TRUE(file.output().Flush());
    EXPECT_EQ(dir.Get("out"), "old");
    EXPECT_EQ(dir.Files().size(), 2u) << "the new file stands beside the old";
  }
  EXPECT_EQ(dir.Files(), Only("out", "old")) << "abandoned: the new file is gone";
  ASSERT_EQ(Replace(dir / "out", "new"), 0);
  EXPECT_EQ(dir.Files(), Only("out", "new"));
}

TEST(ReplacedFileTest, AFailedStepLeavesTheTargetAsItWas) {
  // The file operations of a replacement, each failing in turn: the
  // creation, the copy of the permission bits, the writes, the flush to the
  // disk, the close and the rename.
  for (const bool existing : {false, true}) {
    ScratchDir dir;
    if (existing) dir.Put("out", "old");
    // Empty, or just the old file: a failed run must bring back exactly this, with neither a
    // changed target nor a stray new file.
    const auto before = dir.Files();
    const std::string content(100, 'x');
    int failures = 0;
    const auto last = test_support::FailEachOperationInTurn(
        ENOSPC,
        [&] { return Replace(dir / "out", content); },
        [&](std::int64_t n, int status, const io::Fault&) {
          ++failures;
          EXPECT_EQ(status, -1) << "operation " << n;
          EXPECT_EQ(dir.Files(), before) << "operation " << n;
        });
    ASSERT_TRUE(last.has_value());
    // The status of the run that met no failure.
    EXPECT_EQ(*last, 0);
    EXPECT_EQ(dir.Files(), Only("out", content));
    // Creation, flush to the disk, close and rename make four; 100 bytes through a 16-byte buffer
    // must take at least two writes, which makes six. An existing target adds the copy of its
    // permission bits, the seventh.
    EXPECT_GE(failures, existing ? 7 : 6);
  }
}

TEST(ReplacedFileTest, AReaderOfTheOldFileReadsItWhole) {
  ScratchDir dir;
  dir.Put("index", "the old records");
  // Opened before the replacement but read only at the end, so it shows which file the open stream
  // still leads to.
  std::ifstream reader(dir / "index", std::ios::binary);
  ASSERT_TRUE(reader);
  const int status = Replace(dir / "index", "new");
#ifdef _WIN32
  // Windows renames nothing over a file that another has open without
  // allowing its deletion, as the C library's opens do.
  EXPECT_EQ(status, -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(dir.Files(), Only("index", "the old records"));
#else
  // A POSIX rename changes what the name leads to; a file already open keeps its old content until
  // it is closed.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.Files(), Only("index", "new"));
#endif
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "the old records");
}

#ifndef _WIN32
TEST(ReplacedFileTest, KeepsThePermissionBits) {
  ScratchDir dir;
  dir.Put("private", "old");
  fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
  dir.Put("shared", "old");
  // Mode 0745 here and 0600 above: no single creation mode gives both, so only bits copied from
  // the old file pass.
  fs::permissions(dir / "shared",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                      fs::perms::others_exec);
  for (const char* name : {"private", "shared"}) {
    // Taken before the replacement, since afterwards the name leads to another file.
    const fs::perms want = fs::status(dir / name).permissions();
    ASSERT_EQ(Replace(dir / name, "new"), 0);
    EXPECT_EQ(fs::status(dir / name).permissions(), want) << name;
    EXPECT_EQ(dir.Get(name), "new");
  }
}

TEST(ReplacedFileTest, ASymbolicLinkStaysAndWhatItLeadsToIsReplaced) {
  ScratchDir dir;
  fs::create_directory(dir / "real");
  dir.Put("real/box.i", "old");
  fs::create_symlink("real/box.i", dir / "link.i");
  // Two links deep: chain.i leads to link.i, and that to real/box.i. The new file must be made in
  // real/ and renamed there, or a link would be overwritten.
  fs::create_symlink("link.i", dir / "chain.i");
  fs::create_symlink("real/absent.i", dir / "dangling.i");
  ASSERT_EQ(Replace(dir / "chain.i", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "chain.i"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.i"));
  EXPECT_EQ(dir.Get("real/box.i"), "new");
  // Find() gets ENOENT for the link's missing end, takes the name it leads to as the target and
  // leaves existing() empty.
  ASSERT_EQ(Replace(dir / "dangling.i", "made"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.i"));
  EXPECT_EQ(dir.Get("real/absent.i"), "made");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "")) ++entries;
  // The four are real, link.i, chain.i and dangling.i; the iterator does not go down into real.
  EXPECT_EQ(entries, 4u) << "nothing left beside the links and the directory";
}

TEST(ReplacedFileTest, ADeviceIsWrittenInPlace) {
  ReplacedFile file;
  ASSERT_EQ(file.Find("/dev/null"), 0);
  ASSERT_TRUE(file.existing().has_value());
  ASSERT_EQ(file.Open(), 0);
  file.output().Write("gone");
  // No new file is guarded for a device, so Commit() skips the flush to the disk and the rename,
  // and only writes out and closes.
  EXPECT_EQ(file.Commit(), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ReplacedFile full;
  ASSERT_EQ(full.Find("/dev/full"), 0);
  ASSERT_EQ(full.Open(), 0);
  full.output().Write("lost");
  // /dev/full refuses writes with ENOSPC, and the few buffered bytes meet that only when Commit()
  // flushes them.
  EXPECT_EQ(full.Commit(), -1);
  EXPECT_EQ(errno, ENOSPC);
}
#endif

TEST(ReplacedFileTest, WhatCannotBeCreatedIsTold) {
  ScratchDir dir;
  ReplacedFile file;
  // A missing directory gives ENOENT just as a missing file does, so Find() succeeds and the
  // failure waits for Open(). That gives up at the first name, as only EEXIST is worth another
  // try.
  ASSERT_EQ(file.Find(dir / "missing/out"), 0);
  EXPECT_EQ(file.Open(), -1);
  EXPECT_EQ(errno, ENOENT);
  dir.Put("plain", "a file, not a directory");
  // POSIX systems tell that a file is no directory at once; Windows finds
  // no such file, and cannot make it.
  ReplacedFile under_a_file;
  // The || stops at the first failure, so errno below is from the call that failed.
  EXPECT_TRUE(under_a_file.Find(dir / "plain/out") == -1 || under_a_file.Open() == -1);
  EXPECT_TRUE(errno == ENOTDIR || errno == ENOENT) << errno;
  EXPECT_EQ(dir.Files(), Only("plain", "a file, not a directory"));
}

}  // namespace
}  // namespace mailbox
