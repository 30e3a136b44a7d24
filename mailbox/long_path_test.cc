// SPDX-License-Identifier: MIT
#include "mailbox/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace mailbox {
namespace {

// Runs a table of full paths through LongPathForm and compares each result with the exact text
// wanted. The rows are only strings, so no file has to exist. Together they pin the choice of
// prefix, the turning of slashes and the trimming of the last component.
TEST(LongPathFormTest, EveryFullPathGetsTheFormOfAnyLength) {
  // Makes that row's path 309 characters (3 + 300 + 6) and its wanted form 313.
  const std::wstring long_name(300, L'x');
  struct Case {
    // Owning strings, since the long row is joined at run time.
    std::wstring full;
    std::wstring want;
    const char* why;
  } cases[] = {
      {LR"(C:\bbs\mail\sysop.f)", LR"(\\?\C:\bbs\mail\sysop.f)", "a drive path"},
      {LR"(C:\)", LR"(\\?\C:\)", "a drive's root"},
      {LR"(C:\)" + long_name + LR"(\box.f)",
       LR"(\\?\C:\)" + long_name + LR"(\box.f)",
       "longer than 260 characters"},
      {LR"(\\server\share\box.f)", LR"(\\?\UNC\server\share\box.f)", "a UNC path"},
      {LR"(\\?\C:\box.f)", LR"(\\?\C:\box.f)", "already in the form"},
      {LR"(\\?\UNC\server\share\box.f)", LR"(\\?\UNC\server\share\box.f)", "a UNC path in it"},
      {LR"(\\.\NUL)", LR"(\\.\NUL)", "a device, as the null device's full name is"},
      {LR"(\\.\COM1)", LR"(\\.\COM1)", "another device"},
      {LR"(C:/bbs/mail/box.f)", LR"(\\?\C:\bbs\mail\box.f)", "forward slashes"},
      {LR"(//server/share/box.f)", LR"(\\?\UNC\server\share\box.f)", "a UNC path in them"},
      {LR"(//?/C:/box.f)", LR"(\\?\C:\box.f)", "in the form once the slashes are turned"},
      {LR"(//./COM1)", LR"(\\.\COM1)", "a device once the slashes are turned"},
      {LR"(C:\bbs\box.f.)", LR"(\\?\C:\bbs\box.f)", "a trailing dot"},
      {LR"(C:\bbs\box.f . .)", LR"(\\?\C:\bbs\box.f)", "trailing dots and blanks"},
      {LR"(C:\bbs\..)", LR"(\\?\C:\bbs\..)", "a name of dots alone is left"},
      {LR"(\\?\C:\box.f.)", LR"(\\?\C:\box.f.)", "in the form, nothing is dropped"},
  };
  for (const Case& c : cases) {
    // A mismatch does not end the loop, so one run reports every failing row, told apart by its
    // reason.
    EXPECT_EQ(LongPathForm(c.full), c.want) << c.why;
  }
}

}  // namespace
}  // namespace mailbox
