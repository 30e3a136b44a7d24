// SPDX-License-Identifier: MIT
#include "digest/options.h"

#include <cstdint>
#include <optional>

#include "mailbox/lines.h"

// The lines both the short usage and the full help start with.
#define PLOVARD_USAGE_LINE                                     \
  "usage: plovard [-tacvlsqmhH] <issue> <mailbox> [outfile]\n" \
  "       plovard -n statefile [-tacvlsqmhH] <mailbox> [outfile]\n"

namespace digest {
namespace {

// In bytes; a longer -t value is cut to this without a complaint.
constexpr std::size_t kMaxTitle = 20;
// -l: 2 GiB in KiB, and the digits that can spell it.
constexpr std::int32_t kMaxSizeKib = 2097152;
// 2097152 has seven digits itself. Leading zeros count too, so "00000001" is refused for its
// length.
constexpr std::size_t kMaxSizeDigits = 7;

}  // namespace

const char kShortUsage[] = PLOVARD_USAGE_LINE "plovard -H for help\n";

const char kFullHelp[] = PLOVARD_USAGE_LINE
    "Options:\n"
    "\n"
    "    -t title        Title of the digest. This is one word, and \"Digest\"\n"
    "                    is appended automatically\n"
    "\n"
    "    -a filename     Administrivia file.  Defaults to \"admin.txt\" in the\n"
    "                    current dir.\n"
    "    -c charset      Character set of the mailbox: cp437, cp850, latin1,\n"
    "                    cp1252 or utf-8.  The digest is then UTF-8.\n"
    "\n"
    "    -v nn           Volume number.  Defaults to the year minus 1900.\n"
    "\n"
    "    -n statefile    Next issue: number it and fill it with the messages\n"
    "                    after the last issue's, which statefile records.\n"
    "\n"
    "    -l kib          At most kib KiB of messages in this issue (at least\n"
    "                    one); with -n the rest come in the next issues.\n"
    "\n"
    "    -s              Retain Summary: lines.  Defaults to dropping them.\n"
    "\n"
    "    -q              Quiet: only warnings and errors on standard error.\n"
    "\n"
    "    -m              MIME digest: each message a part of its own, which\n"
    "                    mail programs open, answer and save one by one.\n"
    "\n"
    "    --help          This help, on standard output.\n"
    "    --version       The version, on standard output.\n"
    "\n"
    "Required:\n"
    "\n"
    "    <issue>     Issue number\n"
    "\n"
    "    <mailbox>   Mailbox name.  Use a complete path, but don't append .f\n"
    "                or .i\n"
    "\n"
    "If you don't specify an output filename, the digest will be sent to\n"
    "stdout, and may be piped into rnews or rmail directly.  In this case, a\n"
    "Subject and Date header will be added.\n";

// Never fails: it skips white space, takes one sign, and reads digits up to the first other
// character. "12abc" gives 12, and text without digits gives 0. A number too large wraps to 16
// bits: "70000" gives 70000 - 65536 = 4464, and "40000" gives -25536.
std::int16_t ParseIntArg(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && mailbox::IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  // The increment steps past a sign of either kind, while only '-' sets the flag.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;  // unsigned, so that wrap-around is defined
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  // Negation modulo 2^32: "-1" becomes 4294967295, whose low 16 bits are 65535, which is -1 again
  // as the signed result.
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Strict where ParseIntArg is lenient: a sign, a space or any other character that is no digit
// gives nullopt, and so does a value outside 1 to 2097152.
std::optional<std::int32_t> ParseSizeKib(std::string_view text) {
  // The length check comes before the sum so that `value` stays at or below 9999999 and cannot
  // overflow.
  if (text.empty() || text.size() > kMaxSizeDigits) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxSizeKib) return std::nullopt;
  return value;
}

// Drops whatever follows the last dot of the file name, not just .f or .i: "/bbs/box.f" gives
// "/bbs/box", and "a.b.f" gives "a.b".
std::string StripExtension(std::string_view mailbox_arg) {
  const std::size_t dir = mailbox_arg.find_last_of("/\\");
  const std::size_t dot = mailbox_arg.rfind('.');
  // A dot before the last separator belongs to a directory, so "/bbs.d/box" stays whole.
  if (dot == std::string_view::npos || (dir != std::string_view::npos && dot < dir)) {
    return std::string(mailbox_arg);
  }
  return std::string(mailbox_arg.substr(0, dot));
}

// Fills `settings` as it goes, so they may be half set when the result is not kRun. An unknown
// switch adds a line to `complaints` and the scan goes on, so kRun can come with complaints too.
ScanResult ScanOptions(const std::vector<std::string>& args, Settings* settings,
                       std::string* complaints) {
  std::size_t i = 0;
  std::optional<std::string> charset;  // the last one given counts
  std::optional<std::string> size;     // so does the last -l
  // The first argument that is empty or has no hyphen in front ends the options; switches after it
  // are taken as positional arguments.
  for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
    const std::string& arg = args[i];
    // The long options that every program is expected to know; any other
    // argument with two hyphens stays an unknown switch.
    if (arg == "--help") return ScanResult::kHelp;
    if (arg == "--version") return ScanResult::kVersion;
    // A lone "-" has no letter; the null character matches no option and makes it an unknown
    // switch.
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    if (letter == 't' || letter == 'a' || letter == 'v' || letter == 'c' || letter == 'n' ||
        letter == 'l') {
      std::string value;
      // The value may be joined or separate: "-v126" and "-v 126" are the same. A separate one is
      // taken even if it starts with a hyphen, so "-t -s" sets the title "-s".
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        // Steps onto the value; the loop's own increment then steps past it.
        value = args[++i];
      } else {
        // A value option with nothing after it takes nothing; the
        // positional arguments are then missing.
        return ScanResult::kShortUsage;
      }
      if (letter == 't') {
        settings->title = value.substr(0, kMaxTitle);
      } else if (letter == 'a') {
        settings->admin_file = value;
      } else if (letter == 'c') {
        // Only kept here and looked up after the loop, so a later -c replaces an unknown one
        // without a complaint, and a later --help still gives the help.
        charset = value;
      } else if (letter == 'n') {
        settings->state_file = value;
      } else if (letter == 'l') {
        size = value;
      } else {
        settings->volume = ParseIntArg(value);
      }
    } else if (letter == 's') {
      settings->keep_summary = true;
    } else if (letter == 'q') {
      settings->quiet = true;
    } else if (letter == 'm') {
      settings->mime = true;
    } else if (letter == 'h') {
      return ScanResult::kShortUsage;
    } else if (letter == 'H') {
      return ScanResult::kFullHelp;
    } else {
      *complaints += "unknown switch ";
      *complaints += arg;
      *complaints += '\n';
    }
  }
  if (charset) {
    settings->charset = FindCharset(*charset);
    if (settings->charset == nullptr) {
      *complaints += "unknown character set ";
      *complaints += *charset;
      *complaints += '\n';
      return ScanResult::kRefused;
    }
  }
  // Reached only when the character set was good, so a run with both values wrong hears of the
  // character set alone.
  if (size) {
    settings->size_kib = ParseSizeKib(*size);
    if (!settings->size_kib) {
      *complaints += "size ";
      *complaints += *size;
      *complaints += " is not valid!\n";
      return ScanResult::kRefused;
    }
  }
  // With a state file the issue is the one after the state's, and no
  // argument gives it.
  if (!settings->state_file) {
    // Without -n, "7 box out" gives the issue, the mailbox and the output file; with it, "box out"
    // starts at the mailbox.
    if (i == args.size()) return ScanResult::kShortUsage;
    settings->issue = ParseIntArg(args[i++]);
  }
  // Checked again, since the issue may have been the last argument.
  if (i == args.size()) return ScanResult::kShortUsage;
  settings->mailbox = StripExtension(args[i]);
  // Anything after the output file is ignored.
  if (args.size() - i > 1) settings->output_file = args[i + 1];
  return ScanResult::kRun;
}

}  // namespace digest
