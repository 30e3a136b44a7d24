// SPDX-License-Identifier: MIT
#include "digest/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace digest {

// For the test's failure messages.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{title \"" << s.title << "\", admin \"" << s.admin_file << "\", volume "
      << (s.volume ? std::to_string(*s.volume) : "from the clock")
      << (s.keep_summary ? ", summary" : "") << (s.quiet ? ", quiet" : "")
      << (s.mime ? ", mime" : "") << (s.charset ? ", charset " + std::string(s.charset->name) : "")
      << ", issue " << s.issue << ", mailbox \"" << s.mailbox << "\", output "
      << (s.output_file ? "\"" + *s.output_file + "\"" : "stdout")
      << (s.state_file ? ", state \"" + *s.state_file + "\"" : "")
      << (s.size_kib ? ", at most " + std::to_string(*s.size_kib) + " KiB" : "") << "}";
}

namespace {

// An over-long number must wrap and not be clamped. 99999999999 leaves 1215752191 modulo 2^32,
// whose low 16 bits are 59391, read with the sign bit as 59391 - 65536 = -6145. Clamping to the
// largest 32-bit value would give -1 there, and also for 4294967297, where 1 is wanted. Text
// without digits gives 0, so a caller cannot tell it from a typed 0.
TEST(ParseIntArgTest, KeepsTheLow16BitsOfA32BitValue) {
  struct Case {
    // Becomes a string_view at the call, its length taken up to the terminating NUL, so a row must
    // not be null and cannot test a NUL inside the text.
    const char* text;
    // Wider than the std::int16_t that comes back; the result is promoted with its sign before the
    // comparison, so the text 65535 has to match -1 and not 65535.
    int want;
    const char* why;
  } cases[] = {
      {"12", 12, "a plain number"},
      {"0012", 12, "leading zeros"},
      {"  \t7", 7, "leading white space"},
      {"+5", 5, "a plus sign"},
      {"-3", -3, "a minus sign"},
      {"abc", 0, "no digits"},
      {"", 0, "nothing at all"},
      {"12abc", 12, "digits up to the first non-digit"},
      {"+-5", 0, "one sign only"},
      {"70000", 4464, "past 16 bits: 70000 - 65536"},
      {"32768", -32768, "the 16th bit is the sign"},
      {"65535", -1, "all 16 bits set"},
      {"99999999999", -6145, "wraps in 32 bits first"},
      {"4294967297", 1, "2^32 + 1 wraps to 1"},
      {"-70000", -4464, "negative past 16 bits"},
  };
  // EXPECT_EQ lets the loop go on after a failing row, so one run shows all the rows that a change
  // breaks.
  for (const Case& c : cases) EXPECT_EQ(ParseIntArg(c.text), c.want) << c.text << ": " << c.why;
}

// The digit count and the value are separate limits, and rows on both sides keep them apart:
// 00000512 is worth 512 but has eight digits, while 9999999 has seven digits but is past 2097152.
// Unlike ParseIntArg, the whole text must be digits, so signs, spaces and units refuse the value
// where the other parser would skip them or stop at them. The largest size is 2^31 bytes, one more
// than a signed 32-bit integer holds, so a conversion to bytes needs a wider type.
TEST(ParseSizeKibTest, TakesOneToSevenDigitsFrom1To2097152) {
  struct Case {
    const char* text = nullptr;
    // Plain numbers in the rows become a filled optional, and nullopt equals only an empty one: a
    // parser that answered 0 for a refused text would fail those rows.
    std::optional<std::int32_t> want;
    const char* why = nullptr;
  } cases[] = {
      {"512", 512, "a plain size"},
      {"1", 1, "the smallest"},
      {"2097152", 2097152, "the largest: 2 GiB"},
      {"0000001", 1, "leading zeros count as digits"},
      {"0", std::nullopt, "nothing at all"},
      {"0000000", std::nullopt, "zero in seven digits"},
      {"2097153", std::nullopt, "one past 2 GiB"},
      {"9999999", std::nullopt, "seven digits past the largest"},
      {"00000512", std::nullopt, "eight digits"},
      {"12k", std::nullopt, "a unit"},
      {"", std::nullopt, "no digits"},
      {"-5", std::nullopt, "a sign"},
      {"+5", std::nullopt, "a plus sign"},
      {" 5", std::nullopt, "white space before"},
      {"5 ", std::nullopt, "white space after"},
      {"\xd9\xa5", std::nullopt, "a digit that is not ASCII"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSizeKib(c.text), c.want) << c.text << ": " << c.why;
}

TEST(StripExtensionTest, RemovesTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* arg;
    const char* want;
    const char* why;
  } cases[] = {
      {"sysop", "sysop", "no extension"},
      {"sysop.f", "sysop", "the mailbox file's extension"},
      {"sysop.tar.f", "sysop.tar", "only the last extension"},
      {"mail.d/sysop", "mail.d/sysop", "a dot in a directory name is not an extension"},
      {"../mail/sysop", "../mail/sysop", "nor are the dots of '..'"},
      {"./sysop.i", "./sysop", "the index file's extension, after './'"},
      {"..", ".", "the last '.' counts even here"},
      {"c:\\bbs.d\\sysop", "c:\\bbs.d\\sysop", "a backslash divides components too"},
      {"c:\\bbs\\sysop.f", "c:\\bbs\\sysop", "after a backslash"},
      {"mail/.hidden", "mail/", "a leading dot starts an extension"},
  };
  // The result is a std::string, so this compares the characters with the literal and not two
  // addresses.
  for (const Case& c : cases) EXPECT_EQ(StripExtension(c.arg), c.want) << c.arg << ": " << c.why;
}

// The rows pin an order of decisions. Help, usage and version switches end the scan where they are
// met, so a bad -c or -l value before them is never told. Those two values are judged once the
// options are read, the character set before the size, and so a later valid one replaces a bad
// one. Missing positionals are noticed last: -x -l 0 is refused for its size although no mailbox
// is given.
TEST(ScanOptionsTest, FillsTheSettings) {
  const Settings defaults;
  struct Case {
    // Without the program name, as ScanOptions expects; an empty list is therefore a run with no
    // arguments at all.
    std::vector<std::string> args;
    ScanResult result;
    // Fields that a row leaves out take the defaults of Settings, so the comparison also proves
    // that the scan left them alone. The designators must follow the order of declaration in
    // Settings, or the table does not compile. The character set is compared by address: the scan
    // has to store the same pointer that FindCharset returns here.
    Settings want;  // compared only for kRun
    // Compared for every result, kRun or not, as exact text with its newlines. The order is that
    // of telling, not of the arguments: with -c EBCDIC -x, the switch comes first because the name
    // is judged after the scan.
    std::string complaints;
    const char* why;
  };
  // Without -n the positionals are issue, mailbox and output file; with -n the issue drops out and
  // the rest move up. So -n st 5 box makes 5 the mailbox and box the output file, and leaves the
  // issue at its default of 0.
  const Case cases[] = {
      {{"1", "sysop"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "sysop", .output_file = std::nullopt},
       "",
       "the positionals alone keep every default"},
      {{"-tSOFTWARE", "-a", "-odd-name", "-v", "7", "-s", "2", "box.f", "out"},
       ScanResult::kRun,
       {.title = "SOFTWARE",
        .admin_file = "-odd-name",
        .volume = 7,
        .keep_summary = true,
        .issue = 2,
        .mailbox = "box",
        .output_file = "out"},
       "",
       "every option, values joined and apart"},
      {{"-t", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1", "m"},
       ScanResult::kRun,
       {.title = "ABCDEFGHIJKLMNOPQRST", .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "the title is cut to 20 bytes"},
      {{"-v-3", "1", "m"},
       ScanResult::kRun,
       {.volume = -3, .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "a negative volume in the same argument"},
      {{"-sxyz", "1", "m", "o", "ignored"},
       ScanResult::kRun,
       {.keep_summary = true, .issue = 1, .mailbox = "m", .output_file = "o"},
       "",
       "letters after -s are ignored, and so are further positionals"},
      {{"5", "mail/sysop", "-s"},
       ScanResult::kRun,
       {.issue = 5, .mailbox = "mail/sysop", .output_file = "-s"},
       "",
       "'-s' after the positionals names the output file"},
      {{"-x", "-", "1", "m"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "unknown switch -x\nunknown switch -\n",
       "unknown switches are told and passed over"},
      {{"-q", "-tT", "-qx", "1", "m"},
       ScanResult::kRun,
       {.title = "T", .quiet = true, .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "-q makes the run quiet, with letters after it too"},
      {{"1", "m", "-q"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = "-q"},
       "",
       "'-q' after the positionals names the output file"},
      {{"-m", "1", "m"},
       ScanResult::kRun,
       {.mime = true, .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "-m makes the digest a MIME one"},
      {{"-ms", "-mime", "1", "m"},
       ScanResult::kRun,
       {.mime = true, .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "only the letter after '-' counts: -ms and -mime are -m alone"},
      {{"-sm", "1", "m"},
       ScanResult::kRun,
       {.keep_summary = true, .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "-sm is -s alone"},
      {{"1", "m", "-m"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = "-m"},
       "",
       "'-m' after the positionals names the output file"},
      {{"-cCP437", "1", "m"},
       ScanResult::kRun,
       {.charset = FindCharset("cp437"), .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "-c with its value joined, in any case"},
      {{"-c", "latin1", "-c", "Windows-1252", "1", "m"},
       ScanResult::kRun,
       {.charset = FindCharset("cp1252"), .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "the last -c counts"},
      {{"-c", "ebcdic", "-c", "utf8", "1", "m"},
       ScanResult::kRun,
       {.charset = FindCharset("utf-8"), .issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "",
       "an unknown name that a later -c replaces is no fault"},
      {{"-c", "EBCDIC", "-x", "1", "m"},
       ScanResult::kRefused,
       {},
       "unknown switch -x\nunknown character set EBCDIC\n",
       "an unknown name, as given, once the options are read"},
      {{"-c", "cp437", "-c", "cp-437"},
       ScanResult::kRefused,
       {},
       "unknown character set cp-437\n",
       "an unknown name is told before the positionals are missed"},
      {{"-c", "", "1", "m"}, ScanResult::kRefused, {}, "unknown character set \n", "an empty name"},
      {{"-c", "ebcdic", "-h", "1", "m"}, ScanResult::kShortUsage, {}, "", "-h ends the scan first"},
      {{"-v", "1", "-c"}, ScanResult::kShortUsage, {}, "", "-c at the end takes nothing"},
      {{"--help"}, ScanResult::kHelp, {}, "", "--help needs no positionals"},
      {{"--version", "1", "m"}, ScanResult::kVersion, {}, "", "--version with positionals"},
      {{"-x", "-q", "--help", "-h"},
       ScanResult::kHelp,
       {},
       "unknown switch -x\n",
       "--help acts where the scan meets it, after earlier complaints"},
      {{"-t", "--help", "--version", "1", "m"},
       ScanResult::kVersion,
       {},
       "",
       "a value option takes '--help' as its value"},
      {{"--helpx", "--", "--Version", "1", "m"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = std::nullopt},
       "unknown switch --helpx\nunknown switch --\nunknown switch --Version\n",
       "other arguments with two hyphens are unknown switches"},
      {{}, ScanResult::kShortUsage, {}, "", "no arguments"},
      {{"1"}, ScanResult::kShortUsage, {}, "", "no mailbox"},
      {{"-x", "-h", "1", "m"},
       ScanResult::kShortUsage,
       {},
       "unknown switch -x\n",
       "switches before -h are still told"},
      {{"-hello", "1", "m"}, ScanResult::kShortUsage, {}, "", "-h with letters after it"},
      {{"-H", "1", "m"}, ScanResult::kFullHelp, {}, "", "-H asks for the full help"},
      {{"-s", "-v"}, ScanResult::kShortUsage, {}, "", "a value option at the end takes nothing"},
      {{"-t"}, ScanResult::kShortUsage, {}, "", "-t alone takes nothing"},
      {{"-n", "box.state", "box", "out"},
       ScanResult::kRun,
       {.mailbox = "box", .output_file = "out", .state_file = "box.state"},
       "",
       "-n takes no issue: the first positional is the mailbox"},
      {{"-nst", "-q", "-n", "last.state", "box.f", "out", "ignored"},
       ScanResult::kRun,
       {.quiet = true, .mailbox = "box", .output_file = "out", .state_file = "last.state"},
       "",
       "-n in the same argument or the next; the last one counts"},
      {{"-n", "st", "5", "box"},
       ScanResult::kRun,
       {.mailbox = "5", .output_file = "box", .state_file = "st"},
       "",
       "with -n a number is the mailbox"},
      {{"-n", "st"}, ScanResult::kShortUsage, {}, "", "-n without a mailbox"},
      {{"-s", "-n"}, ScanResult::kShortUsage, {}, "", "-n at the end takes nothing"},
      {{"-l512", "1", "m"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = std::nullopt, .size_kib = 512},
       "",
       "-l with its value joined"},
      {{"-l", "0", "-l", "0000001", "1", "m"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = std::nullopt, .size_kib = 1},
       "",
       "the last -l counts, and an invalid earlier one is no fault; leading zeros count"},
      {{"-n", "st", "-l", "2097152", "box"},
       ScanResult::kRun,
       {.mailbox = "box", .output_file = std::nullopt, .state_file = "st", .size_kib = 2097152},
       "",
       "the largest size, with -n"},
      {{"1", "m", "-l5"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "m", .output_file = "-l5"},
       "",
       "'-l5' after the positionals names the output file"},
      {{"-l", "x", "-h", "1", "m"}, ScanResult::kShortUsage, {}, "", "-h ends the scan first"},
      {{"-l", "x", "-H", "1", "m"}, ScanResult::kFullHelp, {}, "", "so does -H"},
      {{"-v", "1", "-l"}, ScanResult::kShortUsage, {}, "", "-l at the end takes nothing"},
      {{"-l", "-h", "1", "m"},
       ScanResult::kRefused,
       {},
       "size -h is not valid!\n",
       "-l takes '-h' as its value"},
      {{"-c", "ebcdic", "-l", "0", "1", "m"},
       ScanResult::kRefused,
       {},
       "unknown character set ebcdic\n",
       "the character set is judged first"},
      {{"-x", "-l", "0"},
       ScanResult::kRefused,
       {},
       "unknown switch -x\nsize 0 is not valid!\n",
       "the size is told after the switches, before the positionals are missed"},
      {{"1", "-v"},
       ScanResult::kRun,
       {.issue = 1, .mailbox = "-v", .output_file = std::nullopt},
       "",
       "options stop at the first positional"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, because ScanOptions needs the defaults on entry and sets only
    // what the arguments name; a shared record would carry the title SOFTWARE from one row into
    // the next.
    Settings got = defaults;
    // Must start empty for each row, since the scan appends to it and does not clear it.
    std::string complaints;
    const ScanResult result = ScanOptions(c.args, &got, &complaints);
    std::string joined;
    // An empty argument shows up only as a doubled space, as in the row with the empty character
    // set name.
    for (const std::string& a : c.args) joined += a + " ";
    // Attached to any failure until the end of this iteration, so the expectations below need no
    // message of their own.
    SCOPED_TRACE(joined + "(" + c.why + ")");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(complaints, c.complaints);
    // Other results can come after some options were already stored, as when -n st lacks a
    // mailbox, so what the record then holds is not tested. A row that should run but does not has
    // already failed on its result above.
    if (result == ScanResult::kRun) {
      // Uses the defaulted operator==, which takes in new fields of Settings by itself. PrintTo
      // does not: a field missing there would make two records differ that are printed alike.
      EXPECT_EQ(got, c.want);
    }
  }
}

}  // namespace
}  // namespace digest
