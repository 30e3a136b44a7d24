// SPDX-License-Identifier: MIT
#include "mailbox/replaced_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "mailbox/test_platform.h"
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

// Each case where it matters, once with the new files that the system makes
// (unnamed on Linux) and once with named ones, as every other system makes
// them.
class ReplacedFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // Whether the new files of this case are unnamed.
  bool Unnamed() const {
    if (GetParam()) return false;
    const io::File probe(io::CreateUnnamed((dir_ / "probe").c_str()));
    return probe.is_open();
  }

  test_support::NamedNewFiles named_{GetParam()};
  ScratchDir dir_;
};

INSTANTIATE_TEST_SUITE_P(NewFiles, ReplacedFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Named" : "AsTheSystemMakesThem");
                         });

TEST_P(ReplacedFileTest, ANewFileAppearsOnlyWhenCommitted) {
  ScratchDir dir;
  ReplacedFile file(16);
  ASSERT_EQ(file.Find(dir / "out"), 0);
  EXPECT_FALSE(file.existing().has_value());
  ASSERT_EQ(file.Open(), 0);
  file.output().Write("the whole digest, in more than one write\r\n");
  ASSERT_TRUE(file.output().Flush());
  EXPECT_EQ(dir.Get("out"), "(none)") << "the target appeared before the commit";
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(dir.Files(), Only("out", "the whole digest, in more than one write\r\n"));
}

TEST_P(ReplacedFileTest, TheOldFileStaysUntilTheCommit) {
  ScratchDir dir;
  dir.Put("out", "old");
  const bool unnamed = Unnamed();
  {
    ReplacedFile file(16);
    ASSERT_EQ(file.Find(dir / "out"), 0);
    ASSERT_TRUE(file.existing().has_value());
    ASSERT_EQ(file.Open(), 0);
    file.output().Write("new content, longer than the buffer");
    ASSERT_TRUE(file.output().Flush());
    EXPECT_EQ(dir.Get("out"), "old");
    // Unnamed, it is nowhere to be seen; named, it stands beside the old.
    EXPECT_EQ(dir.Files().size(), unnamed ? 1u : 2u);
    ASSERT_EQ(file.Finish(), 0);
    EXPECT_EQ(dir.Get("out"), "old") << "finished, not yet renamed";
  }
  EXPECT_EQ(dir.Files(), Only("out", "old")) << "abandoned: the new file is gone";
  ASSERT_EQ(Replace(dir / "out", "new"), 0);
  EXPECT_EQ(dir.Files(), Only("out", "new"));
}

TEST_P(ReplacedFileTest, AFailedStepLeavesTheTargetAsItWas) {
  // The file operations of a replacement, each failing in turn: the
  // creation, the writes, the copy of the permission bits, the flush to the
  // disk, the link of an unnamed file, the close and the rename.
  for (const bool existing : {false, true}) {
    ScratchDir dir;
    if (existing) dir.Put("out", "old");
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
    EXPECT_EQ(*last, 0);
    EXPECT_EQ(dir.Files(), Only("out", content));
    EXPECT_GE(failures, existing ? 7 : 6);
  }
}

// A plovard that reads the index while a renfold replaces it.
TEST_P(ReplacedFileTest, AReaderOfTheOldFileReadsItWhole) {
  ScratchDir dir;
  dir.Put("index", "the old records");
  // Opened as the programs open their inputs.
  const io::File reader(io::OpenForReading((dir / "index").c_str()));
  ASSERT_TRUE(reader.is_open());
  const int status = Replace(dir / "index", "new");
  if (platform::RunsUnderWine()) {
    // Wine renames nothing over a file that another has open, with POSIX
    // semantics or without.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(dir.Files(), Only("index", "the old records"));
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.Files(), Only("index", "new"));
  }
  EXPECT_EQ(test_support::ReadWhole(reader.fd()), "the old records");
}

// The name of every new file fits in 255 bytes, however long the target's
// is, and is cut only between characters: each target is replaced and
// nothing is left beside it.
TEST_P(ReplacedFileTest, ANameOfAnyLengthIsReplaced) {
  const std::string e_acute = "\xc3\xa9";
  std::string cut_within = "x";
  for (int i = 0; i < 127; ++i) cut_within += e_acute;
  const struct {
    std::string name;
    const char* why;
  } cases[] = {
      {std::string(255, 'n'), "the longest name a file system takes"},
      {std::string(243, 'n'), "the shortest whose new file's name must be cut"},
      {std::string(242, 'n'), "the longest whose new file's name is whole"},
      {"n", "a short one"},
      {cut_within, "255 bytes, the cut falling within a two-byte character"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Put(c.name, "old");
    EXPECT_EQ(Replace(dir / c.name, "new"), 0) << c.why;
    EXPECT_EQ(dir.Files(), Only(c.name, "new")) << c.why;
  }
}

// What earlier runs left beside a target: on Windows, where a killed run
// leaves its new file, the next run removes the new files of the target's
// name scheme that can be opened for deletion; one that a living writer
// holds open (as another process would) stays. Elsewhere nothing is removed:
// Linux leaves none, and other systems cannot tell the two apart.
TEST(ReplacedFileStrays, TheNextRunRemovesWhatAKilledRunLeft) {
  ScratchDir dir;
  dir.Put("out", "old");
  const std::string killed = "out.0123abcd.new";
  dir.Put(killed, "the half-written file of a killed run");
  io::File living(platform::CreateNew((dir / "out.89abcdef.new").c_str()));
  ASSERT_TRUE(living.is_open());
  const std::string others[] = {"out.0123abcd.new.txt",
                                "out.0123abcg.new",
                                "out.123.new",
                                "out.0123abcd.old",
                                "xout.0123abcd.new"};
  for (const std::string& name : others) dir.Put(name, "not a new file of out");
  ASSERT_EQ(Replace(dir / "out", "new"), 0);
  // Closed only now, so that the listing can read it.
  living.Close();
  std::map<std::string, std::string> want = {{"out", "new"}, {"out.89abcdef.new", ""}};
  for (const std::string& name : others) want[name] = "not a new file of out";
#ifndef _WIN32
  want[killed] = "the half-written file of a killed run";
#endif
  EXPECT_EQ(dir.Files(), want);
}

#ifndef _WIN32
// While it is written, the new file is its writer's alone (0600), whatever
// the target's bits and the umask; it gets the target's bits, or those of a
// new file (0666 less the umask), only at the commit.
TEST_P(ReplacedFileTest, TheNewFileIsPrivateUntilTheCommit) {
  const struct {
    bool existing;
    mode_t bits;  // the target's, or none
    mode_t umask;
    mode_t want;
  } cases[] = {
      {true, 0644, 022, 0644},
      {true, 0600, 022, 0600},
      {true, 02775, 077, 02775},
      {false, 0, 022, 0644},
      {false, 0, 027, 0640},
      {false, 0, 0, 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "target " << c.bits << ", umask " << c.umask);
    ScratchDir dir;
    if (c.existing) {
      dir.Put("out", "old");
      ASSERT_EQ(::chmod((dir / "out").c_str(), c.bits), 0);
    }
    const mode_t saved = ::umask(c.umask);
    ReplacedFile file(16);
    ASSERT_EQ(file.Find(dir / "out"), 0);
    ASSERT_EQ(file.Open(), 0);
    file.output().Write("a digest that others must not see while it is made");
    ASSERT_TRUE(file.output().Flush());
    struct stat st {};
    ASSERT_EQ(::fstat(file.output().fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "while written";
    EXPECT_EQ(file.Commit(), 0);
    ::umask(saved);
    ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << "after the commit";
  }
}

// A run as root keeps the board's files the board's: the new file gets the
// owner and group of the file it replaces (and its set-id bits, which a
// change of owner would clear).
TEST_P(ReplacedFileTest, KeepsTheOwnerAndGroupAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  ScratchDir dir;
  dir.Put("box.i", "old");
  ASSERT_EQ(::chown((dir / "box.i").c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod((dir / "box.i").c_str(), 02640), 0);
  ASSERT_EQ(Replace(dir / "box.i", "new"), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "box.i").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(dir.Files(), Only("box.i", "new"));
}

TEST(ReplacedFilePosix, KeepsThePermissionBits) {
  ScratchDir dir;
  dir.Put("private", "old");
  fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
  dir.Put("shared", "old");
  fs::permissions(dir / "shared",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                      fs::perms::others_exec);
  for (const char* name : {"private", "shared"}) {
    const fs::perms want = fs::status(dir / name).permissions();
    ASSERT_EQ(Replace(dir / name, "new"), 0);
    EXPECT_EQ(fs::status(dir / name).permissions(), want) << name;
    EXPECT_EQ(dir.Get(name), "new");
  }
}

TEST(ReplacedFilePosix, ASymbolicLinkStaysAndWhatItLeadsToIsReplaced) {
  ScratchDir dir;
  fs::create_directory(dir / "real");
  dir.Put("real/box.i", "old");
  fs::create_symlink("real/box.i", dir / "link.i");
  fs::create_symlink("link.i", dir / "chain.i");
  fs::create_symlink("real/absent.i", dir / "dangling.i");
  ASSERT_EQ(Replace(dir / "chain.i", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "chain.i"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.i"));
  EXPECT_EQ(dir.Get("real/box.i"), "new");
  ASSERT_EQ(Replace(dir / "dangling.i", "made"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.i"));
  EXPECT_EQ(dir.Get("real/absent.i"), "made");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "")) ++entries;
  EXPECT_EQ(entries, 4u) << "nothing left beside the links and the directory";
}

TEST(ReplacedFilePosix, ADeviceIsWrittenInPlace) {
  ReplacedFile file;
  ASSERT_EQ(file.Find("/dev/null"), 0);
  ASSERT_TRUE(file.existing().has_value());
  ASSERT_EQ(file.Open(), 0);
  file.output().Write("gone");
  EXPECT_EQ(file.Commit(), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ReplacedFile full;
  ASSERT_EQ(full.Find("/dev/full"), 0);
  ASSERT_EQ(full.Open(), 0);
  full.output().Write("lost");
  EXPECT_EQ(full.Commit(), -1);
  EXPECT_EQ(errno, ENOSPC);
}
#endif

TEST_P(ReplacedFileTest, WhatCannotBeCreatedIsTold) {
  ScratchDir dir;
  ReplacedFile file;
  ASSERT_EQ(file.Find(dir / "missing/out"), 0);
  EXPECT_EQ(file.Open(), -1);
  EXPECT_EQ(errno, ENOENT);
  dir.Put("plain", "a file, not a directory");
  // POSIX systems tell that a file is no directory at once; Windows finds
  // no such file, and cannot make it.
  ReplacedFile under_a_file;
  EXPECT_TRUE(under_a_file.Find(dir / "plain/out") == -1 || under_a_file.Open() == -1);
  EXPECT_TRUE(errno == ENOTDIR || errno == ENOENT) << errno;
  EXPECT_EQ(dir.Files(), Only("plain", "a file, not a directory"));
}

}  // namespace
}  // namespace mailbox
