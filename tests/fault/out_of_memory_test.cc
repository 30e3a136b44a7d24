// SPDX-License-Identifier: MIT
// Whole runs of both programs in which the Nth allocation fails, for every N
// until a run gets through without reaching it: each ends with "out of
// memory" and the program's failing status, or succeeds with the output it
// writes anyway, and leaves the mailbox as it was.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <malloc.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "digest/plovard.h"
#include "reindex/renfold.h"
#include "tests/fault/fault_fixture.h"

namespace {

// Allocations are counted only while a run is armed, so that the test
// framework's own allocations do not shift the count.
bool g_armed = false;
std::int64_t g_count = 0;
std::int64_t g_fail_at = 0;

void* Allocate(std::size_t size, std::size_t alignment = 0) {
  if (g_armed && ++g_count == g_fail_at) return nullptr;
  if (size == 0) size = 1;
  if (alignment == 0) return std::malloc(size);
#ifdef _WIN32
  // The Windows C runtime has no aligned_alloc; its own is freed by its own.
  return ::_aligned_malloc(size, alignment);
#else
  // aligned_alloc wants a whole number of alignments.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

void FreeAligned(void* p) {
#ifdef _WIN32
  ::_aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

// Out of line, so that the compiler does not pair a new it sees inlined with
// the free() below.
__attribute__((noinline)) void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
// The aligned forms, which the I/O buffers use.
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = Allocate(size, static_cast<std::size_t>(alignment));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }

namespace fault {
namespace {

constexpr std::int64_t kGiveUp = 1000000;

// Counts (and fails) the allocations of `body` alone.
template <typename Body>
auto Armed(Body&& body) {
  g_armed = true;
  auto result = body();
  g_armed = false;
  return result;
}

// Makes the Nth armed allocation from now fail; true afterwards when a run
// reached it.
void FailNthAllocation(std::int64_t n) {
  g_count = 0;
  g_fail_at = n;
}
bool Reached() { return g_count >= g_fail_at; }

struct RunResult {
  int status = 0;
  std::string err;
  std::string output;  // the digest, or the index
};

// Fails each allocation of `run_once` in turn until a run no longer reaches
// the failing one. A run that meets the failure ends with "out of memory"
// and `failure_status`, having said on standard error only what the clean
// run says first; one that does not succeeds with the clean run's output.
template <typename RunOnce>
void FailEachAllocationInTurn(ScratchDir& dir, const std::string& box, int failure_status,
                              RunOnce run_once) {
  FailNthAllocation(0);
  const RunResult clean = run_once();
  ASSERT_EQ(clean.status, 0) << clean.err;

  std::int64_t failures = 0;
  for (std::int64_t n = 1;; ++n) {
    ASSERT_LT(n, kGiveUp);
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    FailNthAllocation(n);
    const RunResult r = run_once();
    const bool reached = Reached();
    FailNthAllocation(0);
    EXPECT_EQ(dir.Get("box.f"), box) << "the mailbox file changed";
    if (!reached || r.status == 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.output, clean.output);
      EXPECT_EQ(r.err, clean.err);
      if (!reached) break;
      continue;
    }
    ++failures;
    EXPECT_EQ(r.status, failure_status);
    EXPECT_TRUE(r.err.ends_with("out of memory\n")) << r.err;
    EXPECT_TRUE(clean.err.starts_with(r.err.substr(0, r.err.size() - 14))) << r.err;
  }
  EXPECT_GT(failures, 0);
  ::testing::Test::RecordProperty("failed_allocations", std::to_string(failures));
}

class DigestOutOfMemory : public ::testing::TestWithParam<bool> {};

TEST_P(DigestOutOfMemory, EveryFailingAllocationEndsTheRunCleanly) {
  test_support::PinZoneToUtc();
  const bool to_file = GetParam();
  ScratchDir dir;
  const std::string box = SampleMailbox();
  dir.Put("box.f", box);
  dir.Put("box.i", IndexOf(box));
  dir.Put("admin.txt", "Notes from the sysop\r\n");
  const std::string output = dir / "digest.txt";
  std::vector<std::string> args = {"-a", dir / "admin.txt", "7", dir / "box"};
  if (to_file) args.push_back(output);
  auto run_once = [&] {
    std::filesystem::remove(output);
    TempFile out;
    TempFile err;
    RunResult r;
    r.status = Armed([&] { return digest::RunPlovard(args, out.fd(), err.fd(), kNow); });
    r.err = err.Contents();
    r.output = to_file ? dir.Get("digest.txt") : out.Contents();
    return r;
  };
  FailEachAllocationInTurn(dir, box, 1, run_once);
}

INSTANTIATE_TEST_SUITE_P(Outputs, DigestOutOfMemory, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OutputFile" : "StandardOutput");
                         });

// With a state file: it is replaced only by a run that succeeds, after the
// digest.
TEST(NextIssueOutOfMemory, EveryFailingAllocationEndsTheRunCleanly) {
  test_support::PinZoneToUtc();
  ScratchDir dir;
  const std::string box = SampleMailbox();
  dir.Put("box.f", box);
  dir.Put("box.i", IndexOf(box));
  const std::string output = dir / "digest.txt";
  const std::vector<std::string> args = {
      "-a", dir / "none", "-v", "93", "-n", dir / "st", dir / "box", output};
  auto run_once = [&] {
    std::filesystem::remove(output);
    dir.Put("st", SampleState());
    TempFile out;
    TempFile err;
    RunResult r;
    r.status = Armed([&] { return digest::RunPlovard(args, out.fd(), err.fd(), kNow); });
    r.err = err.Contents();
    r.output = dir.Get("digest.txt") + "\nand the state: " + dir.Get("st");
    if (r.status != 0) {
      EXPECT_EQ(dir.Get("st"), SampleState()) << "the state file was touched";
    }
    return r;
  };
  FailEachAllocationInTurn(dir, box, 1, run_once);
}

TEST(IndexRebuildOutOfMemory, EveryFailingAllocationEndsTheRunCleanly) {
  ScratchDir dir;
  const std::string box = LargeMailbox();
  dir.Put("box.f", box);
  const std::string name = dir / "box";
  const std::vector<std::string> args = {name};
  auto run_once = [&] {
    dir.Put("box.i", "stale");
    TempFile out;
    TempFile err;
    RunResult r;
    r.status = Armed([&] { return reindex::RunRenfold(args, out.fd(), err.fd()); });
    r.err = err.Contents();
    r.output = dir.Get("box.i");
    return r;
  };
  FailEachAllocationInTurn(dir, box, 255, run_once);
}

}  // namespace
}  // namespace fault
