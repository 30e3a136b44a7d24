// SPDX-License-Identifier: MIT
// The command line of plovard: one settings record filled by one scanner.
#ifndef DIGEST_OPTIONS_H_
#define DIGEST_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/charsets.h"

namespace digest {

struct Settings {
  std::string title = "DEFAULT";
  std::string admin_file = "admin.txt";
  std::optional<std::int16_t> volume = std::nullopt;  // none: the year of the run's instant
  bool keep_summary = false;
  bool quiet = false;                // no banner, no status lines
  bool mime = false;                 // a MIME digest, each message a part of its own
  const Charset* charset = nullptr;  // none: the mailbox's bytes are copied as they are
  std::int16_t issue = 0;
  std::string mailbox;                     // extension already removed
  std::optional<std::string> output_file;  // none: standard output
  // The file that records the last issue: with it, the issue is the next
  // one and holds only the messages after that issue's last.
  std::optional<std::string> state_file = std::nullopt;
  // With -l: the issue holds no more messages than fit in this many KiB
  // (at least one); the rest wait for the next issues.
  std::optional<std::int32_t> size_kib = std::nullopt;

  friend bool operator==(const Settings&, const Settings&) = default;
};

enum class ScanResult {
  kRun,         // settings are complete
  kShortUsage,  // -h, or too few arguments
  kFullHelp,    // -H
  kHelp,        // --help: the full help, on standard output
  kVersion,     // --version
  kRefused,     // a value that cannot be used, told in the complaints
};

// Scans the arguments that follow the program name into `settings`, which
// holds the defaults on entry. Complaints about unknown switches, about a
// character set that is not known and about a size that is not valid are
// appended to `complaints`, in order, as lines for standard error.
ScanResult ScanOptions(const std::vector<std::string>& args, Settings* settings,
                       std::string* complaints);

// An integer argument: leading white space, an optional sign, decimal digits;
// computed in 32 bits with wrap-around, and the low 16 bits kept.
std::int16_t ParseIntArg(std::string_view text);

// The value of -l: one to seven ASCII digits, from 1 to 2097152 (2 GiB in
// KiB); none for any other text.
std::optional<std::int32_t> ParseSizeKib(std::string_view text);

// Removes the extension of the last path component: the last '.' after the
// last '/' or '\', with everything after it.
std::string StripExtension(std::string_view mailbox_arg);

extern const char kShortUsage[];  // the usage line and the pointer to -H
extern const char kFullHelp[];    // the usage line and the help text

}  // namespace digest

#endif  // DIGEST_OPTIONS_H_
