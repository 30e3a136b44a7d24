// SPDX-License-Identifier: MIT
// The operating-system layer itself, on whichever system it is built for:
// bytes pass unchanged, sizes and positions are 64-bit, a file has one
// identity under all its names, and local time follows the zone of the
// environment (TZ=America/New_York, set by the test's properties) at pinned
// instants, which the whole-program tests cannot pin.
#include "mailbox/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "mailbox/test_platform.h"

namespace mailbox::platform {
namespace {

namespace fs = std::filesystem;

// A directory of this test's own, removed with its files at the end.
class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("corvane-platform-" + std::string(test->name()));
    // What an earlier run left: on Windows the C++ library cannot remove a
    // name longer than 260 characters, so a deep one stays.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(std::string_view name) const { return (dir_ / name).string(); }

  // Creates `name` holding `bytes`, in place of any file of that name.
  void Make(std::string_view name, std::string_view bytes) const {
    Remove(PathOf(name).c_str());
    const int fd = CreateNew(PathOf(name).c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Write(fd, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
    ASSERT_EQ(Close(fd), 0);
  }

  fs::path dir_;
};

TEST_F(PlatformTest, BytesPassUnchanged) {
  // Line ends of both kinds, a lone CR, the DOS end-of-file byte, a zero.
  const std::string bytes(
      "a\r\nb\nc\r\x1a"
      "d\0e",
      11);
  Make("bytes", bytes);
  const int fd = OpenForReading(PathOf("bytes").c_str());
  ASSERT_GE(fd, 0);
  char got[64];
  ASSERT_EQ(Read(fd, got, sizeof got), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(std::string(got, bytes.size()), bytes);
  FileInfo info;
  ASSERT_EQ(Describe(fd, &info), 0);
  EXPECT_EQ(info.size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(info.kind, FileKind::kRegular);
  EXPECT_EQ(Close(fd), 0);
}

// The inputs are opened so that one without positions never holds up a
// run: a FIFO is refused at once, though no writer ever comes; a file opens
// as for any read.
TEST_F(PlatformTest, OpenSeekableRefusesAFifoWithoutWaiting) {
  Make("file", "bytes");
  const int fd = OpenSeekable(PathOf("file").c_str());
  ASSERT_GE(fd, 0);
  char got[8];
  EXPECT_EQ(Read(fd, got, sizeof got), 5);
  EXPECT_EQ(Close(fd), 0);
  errno = 0;
  EXPECT_EQ(OpenSeekable(PathOf("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  if (MakeFifo(PathOf("fifo").c_str()) != 0) GTEST_SKIP() << "no FIFOs here";
  errno = 0;
  EXPECT_EQ(OpenSeekable(PathOf("fifo").c_str()), -1);
  EXPECT_EQ(errno, ESPIPE);
}

TEST_F(PlatformTest, OpenForWritingKeepsTheContent) {
  Make("kept", "0123456789");
  const int fd = OpenForWriting(PathOf("kept").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Write(fd, "ab", 2), 2);
  ASSERT_EQ(Close(fd), 0);
  FileInfo info;
  ASSERT_EQ(DescribePath(PathOf("kept").c_str(), &info), 0);
  EXPECT_EQ(info.size, 10);
  EXPECT_EQ(OpenForWriting(PathOf("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Past 4 GiB, where 32-bit sizes and positions wrap (the file is sparse).
TEST_F(PlatformTest, SizesAndPositionsAre64Bit) {
  constexpr std::int64_t kFiveGiB = std::int64_t{5} << 30;
  const int fd = CreateNew(PathOf("big").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Truncate(fd, kFiveGiB), 0);
  FileInfo info;
  ASSERT_EQ(Describe(fd, &info), 0);
  EXPECT_EQ(info.size, kFiveGiB);
  EXPECT_EQ(Seek(fd, kFiveGiB - 1), kFiveGiB - 1);
  ASSERT_EQ(Write(fd, "z", 1), 1);
  ASSERT_EQ(Describe(fd, &info), 0);
  EXPECT_EQ(info.size, kFiveGiB);
  EXPECT_EQ(Close(fd), 0);
  EXPECT_EQ(Remove(PathOf("big").c_str()), 0);
}

TEST_F(PlatformTest, OneIdentityUnderEveryName) {
  Make("box.f", "mail");
  Make("other.f", "mail");
  FileInfo by_descriptor;
  FileInfo by_path;
  FileInfo by_other_path;
  FileInfo other;
  const int fd = OpenForReading(PathOf("box.f").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Describe(fd, &by_descriptor), 0);
  ASSERT_EQ(DescribePath(PathOf("box.f").c_str(), &by_path), 0);
  const std::string other_name = (dir_ / "." / "box.f").string();
  ASSERT_EQ(DescribePath(other_name.c_str(), &by_other_path), 0);
  ASSERT_EQ(DescribePath(PathOf("other.f").c_str(), &other), 0);
  EXPECT_EQ(by_descriptor.id, by_path.id);
  EXPECT_EQ(by_descriptor.id, by_other_path.id);
  EXPECT_FALSE(by_descriptor.id == other.id);
  EXPECT_EQ(Close(fd), 0);

  FileInfo directory;
  ASSERT_EQ(DescribePath(dir_.string().c_str(), &directory), 0);
  EXPECT_EQ(directory.kind, FileKind::kDirectory);
  EXPECT_EQ(DescribePath(PathOf("missing").c_str(), &other), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Longer than the 260 characters where Windows' byte-string calls stop: the
// file is made, found, opened and removed by the one name, and has one
// identity whether asked through the name or the descriptor.
TEST_F(PlatformTest, ANameOfAnyLengthNamesItsFile) {
  const fs::path deep =
      dir_ / std::string(100, 'd') / std::string(100, 'e') / std::string(100, 'f');
  fs::create_directories(deep);
  const std::string name = (deep / "box.f").string();
  ASSERT_GT(name.size(), 300u);
  const int made = CreateNew(name.c_str());
  ASSERT_GE(made, 0);
  ASSERT_EQ(Write(made, "mail", 4), 4);
  FileInfo by_descriptor;
  ASSERT_EQ(Describe(made, &by_descriptor), 0);
  ASSERT_EQ(Close(made), 0);

  FileInfo by_path;
  ASSERT_EQ(DescribePath(name.c_str(), &by_path), 0);
  EXPECT_EQ(by_path.id, by_descriptor.id);
  EXPECT_EQ(by_path.size, 4);
  const int fd = OpenForReading(name.c_str());
  ASSERT_GE(fd, 0);
  char got[8];
  EXPECT_EQ(Read(fd, got, sizeof got), 4);
  EXPECT_EQ(std::string_view(got, 4), "mail");
  EXPECT_EQ(Close(fd), 0);
  const int again = OpenForWriting(name.c_str());
  ASSERT_GE(again, 0);
  EXPECT_EQ(Close(again), 0);

  EXPECT_EQ(Remove(name.c_str()), 0);
  EXPECT_EQ(DescribePath(name.c_str(), &by_path), -1);
  EXPECT_EQ(errno, ENOENT);
}

#ifdef _WIN32
// The other ways to write a name on Windows lead to the same file.
TEST_F(PlatformTest, EveryWindowsFormOfANameIsTheFile) {
  Make("box.f", "mail");
  FileInfo want;
  ASSERT_EQ(DescribePath(PathOf("box.f").c_str(), &want), 0);
  std::string slashes = PathOf("box.f");
  for (char& c : slashes) {
    if (c == '\\') c = '/';
  }
  const std::string names[] = {
      "\\\\?\\" + fs::absolute(PathOf("box.f")).string(),
      slashes,
      PathOf("BOX.F"),
      PathOf("box.f."),
  };
  for (const std::string& name : names) {
    FileInfo got;
    ASSERT_EQ(DescribePath(name.c_str(), &got), 0) << name;
    EXPECT_EQ(got.id, want.id) << name;
  }
}

// Failed Win32 calls are told by one table; the C library's own calls a
// full disk "Invalid argument" under wine.
TEST(PlatformErrors, AFullDiskIsNoSpaceLeftOnDevice) {
  struct Case {
    std::uint32_t error;
    int want;
    const char* name;
  };
  const Case cases[] = {
      {112, ENOSPC, "ERROR_DISK_FULL"},
      {39, ENOSPC, "ERROR_HANDLE_DISK_FULL"},
      {2, ENOENT, "ERROR_FILE_NOT_FOUND"},
      {3, ENOENT, "ERROR_PATH_NOT_FOUND"},
      {206, ENOENT, "ERROR_FILENAME_EXCED_RANGE"},
      {5, EACCES, "ERROR_ACCESS_DENIED"},
      {32, EACCES, "ERROR_SHARING_VIOLATION"},
      {87, EINVAL, "ERROR_INVALID_PARAMETER"},
      {1117, EIO, "ERROR_IO_DEVICE, and whatever else has no better match"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrnoOfSystemError(c.error), c.want) << c.name;
  EXPECT_EQ(ErrorText(ENOSPC), "No space left on device");
}
#endif

TEST_F(PlatformTest, ACreatedFileIsRemovedOnceClosed) {
  const int fd = CreateNew(PathOf("made").c_str());
  ASSERT_GE(fd, 0);
  FileInfo info;
  EXPECT_EQ(DescribePath(PathOf("made").c_str(), &info), 0);
  ASSERT_EQ(Close(fd), 0);
  EXPECT_EQ(Remove(PathOf("made").c_str()), 0);
  EXPECT_FALSE(fs::exists(PathOf("made")));
}

// The lock of one run at a time: a second open of the file, as another
// process would make it, is refused until the first is closed; the file is
// made empty once and never emptied; where it cannot be made, the failure
// is not the lock's.
TEST_F(PlatformTest, ALockFileIsLockedByOneOpenAtATime) {
  const std::string name = PathOf("st.lock");
  const int first = OpenLocked(name.c_str());
  ASSERT_GE(first, 0);
  FileInfo made;
  ASSERT_EQ(Describe(first, &made), 0);
  EXPECT_EQ(made.kind, FileKind::kRegular);
  EXPECT_EQ(made.size, 0);
  errno = 0;
  EXPECT_EQ(OpenLocked(name.c_str()), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ASSERT_EQ(Close(first), 0);

  // Bytes that someone put into the file stay; the lock is taken all the
  // same.
  const int writer = OpenForWriting(name.c_str());
  ASSERT_GE(writer, 0);
  ASSERT_EQ(Write(writer, "kept", 4), 4);
  ASSERT_EQ(Close(writer), 0);
  const int second = OpenLocked(name.c_str());
  ASSERT_GE(second, 0);
  FileInfo kept;
  ASSERT_EQ(DescribePath(name.c_str(), &kept), 0);
  EXPECT_EQ(kept.size, 4);
  EXPECT_EQ(kept.id, made.id);
  ASSERT_EQ(Close(second), 0);

  errno = 0;
  EXPECT_EQ(OpenLocked(PathOf("missing/st.lock").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformNullDevice, TakesWhatIsWritten) {
  const int fd = OpenNullDevice();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsOpen(fd));
  EXPECT_EQ(Write(fd, "gone", 4), 4);
  EXPECT_EQ(Close(fd), 0);
  EXPECT_FALSE(IsOpen(fd));
}

constexpr std::int32_t kWinter = -5 * 3600;
constexpr std::int32_t kSummer = -4 * 3600;

struct LocalCase {
  const char* why;
  std::time_t when;
  const char* wall;  // %Y-%m-%d %H:%M:%S %a, day of the year
  int yday;
  std::int32_t utc_offset_seconds;
};

// Names the row in the test's listing instead of its bytes.
void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.why; }

class LocalTimeTest : public testing::TestWithParam<LocalCase> {};

TEST_P(LocalTimeTest, InTheZoneOfTheEnvironment) {
  const LocalCase& c = GetParam();
  LocalTime local;
  ASSERT_TRUE(BreakDown(c.when, &local));
  char wall[64];
  ASSERT_GT(std::strftime(wall, sizeof wall, "%Y-%m-%d %H:%M:%S %a", &local.fields), 0u);
  EXPECT_EQ(std::string(wall), c.wall);
  EXPECT_EQ(local.fields.tm_yday, c.yday);
  EXPECT_EQ(local.utc_offset_seconds, c.utc_offset_seconds);
}

INSTANTIATE_TEST_SUITE_P(
    NewYork, LocalTimeTest,
    testing::Values(
        LocalCase{"winter", 1768478400, "2026-01-15 07:00:00 Thu", 14, kWinter},
        LocalCase{"summer", 1782907200, "2026-07-01 08:00:00 Wed", 181, kSummer},
        LocalCase{"the last second before daylight saving",
                  1772953199,
                  "2026-03-08 01:59:59 Sun",
                  66,
                  kWinter},
        LocalCase{"the first second of daylight saving",
                  1772953200,
                  "2026-03-08 03:00:00 Sun",
                  66,
                  kSummer},
        LocalCase{"a leap day", 1709208000, "2024-02-29 07:00:00 Thu", 59, kWinter},
        LocalCase{
            "the year before in local time", 1798779599, "2026-12-31 23:59:59 Thu", 364, kWinter}),
    [](const testing::TestParamInfo<LocalCase>& info) {
      std::string name;
      for (const char* p = info.param.why; *p != '\0'; ++p) {
        name += (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ? *p : '_';
      }
      return name;
    });

}  // namespace
}  // namespace mailbox::platform
