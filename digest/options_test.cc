#include "digest/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace digest {
namespace {

TEST(ParseIntArgTest, KeepsTheLow16BitsOfA32BitValue) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"12", 12},
      {"0012", 12},  // leading zeros
      {"  \t7", 7},  // leading white space
      {"+5", 5},
      {"-3", -3},
      {"abc", 0},  // no digits
      {"", 0},
      {"12abc", 12},    // digits up to the first non-digit
      {"+-5", 0},       // one sign only
      {"70000", 4464},  // 70000 - 65536
      {"32768", -32768},
      {"65535", -1},
      {"99999999999", -6145},  // wraps in 32 bits first
      {"4294967297", 1},
      {"-70000", -4464},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIntArg(c.text), c.want) << c.text;
}

TEST(StripExtensionTest, RemovesTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* arg;
    const char* want;
  } cases[] = {
      {"sysop", "sysop"},
      {"sysop.f", "sysop"},
      {"sysop.tar.f", "sysop.tar"},
      {"mail.d/sysop", "mail.d/sysop"},
      {"../mail/sysop", "../mail/sysop"},
      {"./sysop.i", "./sysop"},
      {"..", "."},  // the last '.' counts even here
      {"c:\\bbs.d\\sysop", "c:\\bbs.d\\sysop"},
      {"c:\\bbs\\sysop.f", "c:\\bbs\\sysop"},
      {"mail/.hidden", "mail/"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripExtension(c.arg), c.want) << c.arg;
}

struct ScanCase {
  std::vector<std::string> args;
  ScanResult result;
  Settings want;
  std::string complaints;
};

Settings With(std::string title, std::string admin, int volume, bool summary, int issue,
              std::string mailbox, std::optional<std::string> output) {
  Settings s;
  s.title = std::move(title);
  s.admin_file = std::move(admin);
  s.volume = static_cast<std::int16_t>(volume);
  s.keep_summary = summary;
  s.issue = static_cast<std::int16_t>(issue);
  s.mailbox = std::move(mailbox);
  s.output_file = std::move(output);
  return s;
}

TEST(ScanOptionsTest, FillsTheSettings) {
  const Settings defaults = With("DEFAULT", "admin.txt", 93, false, 0, "", std::nullopt);
  const ScanCase cases[] = {
      {{"1", "sysop"},
       ScanResult::kRun,
       With("DEFAULT", "admin.txt", 93, false, 1, "sysop", {}),
       ""},
      {{"-tSOFTWARE", "-a", "-odd-name", "-v", "7", "-s", "2", "box.f", "out"},
       ScanResult::kRun,
       With("SOFTWARE", "-odd-name", 7, true, 2, "box", "out"),
       ""},
      {{"-t", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1", "m"},
       ScanResult::kRun,
       With("ABCDEFGHIJKLMNOPQRST", "admin.txt", 93, false, 1, "m", {}),
       ""},
      {{"-v-3", "1", "m"},
       ScanResult::kRun,
       With("DEFAULT", "admin.txt", -3, false, 1, "m", {}),
       ""},
      {{"-sxyz", "1", "m", "o", "ignored"},
       ScanResult::kRun,
       With("DEFAULT", "admin.txt", 93, true, 1, "m", "o"),
       ""},
      // '-s' after the positionals names the output file.
      {{"5", "mail/sysop", "-s"},
       ScanResult::kRun,
       With("DEFAULT", "admin.txt", 93, false, 5, "mail/sysop", "-s"),
       ""},
      {{"-x", "-", "1", "m"},
       ScanResult::kRun,
       With("DEFAULT", "admin.txt", 93, false, 1, "m", {}),
       "unknown switch -x\nunknown switch -\n"},
      {{}, ScanResult::kShortUsage, defaults, ""},
      {{"1"}, ScanResult::kShortUsage, defaults, ""},
      {{"-x", "-h", "1", "m"}, ScanResult::kShortUsage, defaults, "unknown switch -x\n"},
      {{"-hello", "1", "m"}, ScanResult::kShortUsage, defaults, ""},
      {{"-H", "1", "m"}, ScanResult::kFullHelp, defaults, ""},
      // A value option with nothing after it takes nothing.
      {{"-s", "-v"}, ScanResult::kShortUsage, defaults, ""},
      {{"-t"}, ScanResult::kShortUsage, defaults, ""},
      {{"1", "-v"}, ScanResult::kRun, With("DEFAULT", "admin.txt", 93, false, 1, "-v", {}), ""},
  };
  for (const ScanCase& c : cases) {
    Settings got = defaults;
    std::string complaints;
    const ScanResult result = ScanOptions(c.args, &got, &complaints);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(result, c.result) << joined;
    EXPECT_EQ(complaints, c.complaints) << joined;
    if (result != ScanResult::kRun) continue;
    EXPECT_EQ(got.title, c.want.title) << joined;
    EXPECT_EQ(got.admin_file, c.want.admin_file) << joined;
    EXPECT_EQ(got.volume, c.want.volume) << joined;
    EXPECT_EQ(got.keep_summary, c.want.keep_summary) << joined;
    EXPECT_EQ(got.issue, c.want.issue) << joined;
    EXPECT_EQ(got.mailbox, c.want.mailbox) << joined;
    EXPECT_EQ(got.output_file, c.want.output_file) << joined;
  }
}

}  // namespace
}  // namespace digest
