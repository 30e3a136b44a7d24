// SPDX-License-Identifier: MIT
// The new-handler itself, in a process of its own (a death test): the
// allocation loops of tests/fault/out_of_memory_test.cc replace operator new
// by one that throws, so they never reach it.
#include "mailbox/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "mailbox/console.h"
#include "mailbox/replaced_file.h"
#include "tests/support/test_support.h"

namespace mailbox {
namespace {

using test_support::AllocateWhatCannotBeHad;
using test_support::kAllocationThrew;
using test_support::ScratchDir;

#ifndef _WIN32
TEST(OutOfMemoryExit, RemovesTheNewFileSaysSoAndEndsTheProcess) {
  if (!test_support::kAllocatorCallsNewHandler) GTEST_SKIP() << "no new-handler is called here";
  ScratchDir dir;
  dir.Put("target", "the old file\n");
  const std::map<std::string, std::string> before = dir.Files();
  EXPECT_EXIT(
      {
        const OutOfMemoryExit out_of_memory(kStandardError, 7);
        // A named new file, which is what the handler has to remove: an
        // unnamed one goes with the process anyway.
        const test_support::NamedNewFiles named;
        ReplacedFile file;
        if (file.Find(dir / "target") != 0 || file.Open() != 0) std::_Exit(2);
        file.output().Write("half of the new file");
        if (!file.output().Flush()) std::_Exit(3);
        AllocateWhatCannotBeHad();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(7),
      "^out of memory\n$");
  EXPECT_EQ(dir.Files(), before) << "the new file is left, or the target changed";
}

// main()'s handler around the run's: once the run's has ended, main's
// counts again, with its own status.
TEST(OutOfMemoryExit, AnInnerOneEndsAndTheOuterOneCountsAgain) {
  if (!test_support::kAllocatorCallsNewHandler) GTEST_SKIP() << "no new-handler is called here";
  EXPECT_EXIT(
      {
        const OutOfMemoryExit outer(kStandardError, 5);
        { const OutOfMemoryExit inner(-1, 7); }
        AllocateWhatCannotBeHad();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(5),
      "^out of memory\n$");
  EXPECT_EXIT(
      {
        { const OutOfMemoryExit only(kStandardError, 7); }
        AllocateWhatCannotBeHad();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(kAllocationThrew),
      "");
}
#endif

}  // namespace
}  // namespace mailbox
