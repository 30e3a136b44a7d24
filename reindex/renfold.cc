// SPDX-License-Identifier: MIT
#include "reindex/renfold.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "mailbox/aligned_buffer.h"
#include "mailbox/console.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/mailbox_name.h"
#include "mailbox/out_of_memory.h"
#include "mailbox/replaced_file.h"
#include "mailbox/separator.h"

namespace reindex {
namespace {

constexpr int kUsageStatus = 1;
// The help or the version that could not be written, as for plovard.
constexpr int kOutputFailure = 1;
constexpr int kFileFailure = kOutOfMemoryStatus;

using mailbox::Report;
using mailbox::Say;
using mailbox::io::File;

constexpr char kBanner[] =
    "RENFOLD -- Reindex a 1.65 Corvane mailbox\n"
    "Written for Corvane sysops and archivists; free to use and to share\n"
    "\n";
// The line both the usage and the help start with.
#define RENFOLD_USAGE_LINE "usage: renfold [-q] <mailbox name>\n"
constexpr char kUsage[] = RENFOLD_USAGE_LINE;
constexpr char kHelp[] = RENFOLD_USAGE_LINE
    "\n"
    "Writes <mailbox name>.i anew from the messages in <mailbox name>.f.\n"
    "\n"
    "    -q              Quiet: only errors on standard error.\n"
    "    --help          This help, on standard output.\n"
    "    --version       The version, on standard output.\n";
constexpr std::size_t kBlock = 1024 * 1024;
// The index goes out in writes of about a megabyte, whole records and pages.
constexpr std::size_t kIndexWrites = 16 * mailbox::kIndexBufferSize;
// Positions are stored as signed 32-bit numbers.
constexpr std::int64_t kLargestPosition = std::numeric_limits<std::int32_t>::max();

bool IsHelpRequest(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '?') return true;
  const bool help_letter = arg.size() > 1 && (arg[1] == 'h' || arg[1] == 'H' || arg[1] == '?');
  if (arg[0] == '-') return help_letter;
  // Only the whole argument: "/home/..." is a path, not a request for help.
  if (arg[0] == '/') return help_letter && arg.size() == 2;
  return false;
}

void ReportTooLarge(int err_fd, const std::string& mailbox_file) {
  Report(err_fd, "mailbox file %s is too large to index!\n", mailbox_file.c_str());
}

// An index that is really the mailbox file (a hard or symbolic link) is
// refused before anything is written.
bool FindIndex(const std::string& index_file, const mailbox::io::FileInfo& mailbox, int err_fd,
               mailbox::ReplacedFile* index) {
  if (index->Find(index_file) != 0) {
    Report(err_fd, "can't open mailbox index file %s!\n", index_file.c_str());
    return false;
  }
  if (index->existing() && index->existing()->id == mailbox.id) {
    Report(err_fd, "mailbox index file %s is the mailbox file!\n", index_file.c_str());
    return false;
  }
  return true;
}

// Turns separators into records: each one closes the message that the one
// before it opened, and opens the next.
class RecordMaker {
 public:
  enum class Result { kTaken, kTooLarge, kWriteError };

  explicit RecordMaker(mailbox::Output& index) : writer_(index) {}

  Result Separator(std::int64_t at) {
    const std::int64_t message = at + static_cast<std::int64_t>(mailbox::kSeparator.size());
    if (message > kLargestPosition) return Result::kTooLarge;
    if (seen_) {
      pending_.length = static_cast<std::int32_t>(at - pending_.offset);
      if (!writer_.Append(pending_)) return Result::kWriteError;
    }
    seen_ = true;
    pending_.offset = static_cast<std::int32_t>(message);
    return Result::kTaken;
  }
  bool Flush() { return writer_.Flush(); }

 private:
  mailbox::IndexWriter writer_;
  mailbox::IndexRecord pending_;
  bool seen_ = false;  // whether a separator has opened a message
};

enum class ScanEnd { kFileEnd, kReadError, kTooLarge, kWriteError };

// Reads the mailbox file in blocks, up to `stop`, and hands every separator
// to `records`.
ScanEnd ScanMailbox(int mailbox_fd, std::int64_t stop, std::span<char> buffer,
                    RecordMaker* records) {
  mailbox::SeparatorScan scan;
  RecordMaker::Result result = RecordMaker::Result::kTaken;
  const auto on_separator = [&](std::int64_t at) {
    if (result == RecordMaker::Result::kTaken) result = records->Separator(at);
  };
  for (;;) {
    const std::size_t n = mailbox::io::ReadSize(buffer.size(), scan.position(), stop);
    if (n == 0) return ScanEnd::kFileEnd;
    const std::int64_t got = mailbox::io::Read(mailbox_fd, buffer.data(), n);
    if (got < 0) return ScanEnd::kReadError;
    if (got == 0) return ScanEnd::kFileEnd;
    scan.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), on_separator);
    if (result == RecordMaker::Result::kWriteError) return ScanEnd::kWriteError;
    // A file that grew past what the index can address while we read it.
    if (result == RecordMaker::Result::kTooLarge || scan.position() > kLargestPosition) {
      return ScanEnd::kTooLarge;
    }
  }
}

int Rebuild(const std::string& mailbox_name, int err_fd) {
  // The mailbox file, which must fit the index's 32-bit positions.
  const std::string mailbox_file = mailbox::MailboxFileName(mailbox_name);
  File mailbox(mailbox::io::OpenSeekable(mailbox_file.c_str()));
  // A directory opens for reading here; it fails at the first read, which is
  // reported as such.
  mailbox::io::FileInfo info;
  if (mailbox.is_open() && mailbox::io::Describe(mailbox.fd(), &info) != 0) mailbox.Close();
  if (!mailbox.is_open()) {
    Report(err_fd, "can't open mailbox file %s!\n", mailbox_file.c_str());
    return kFileFailure;
  }
  if (info.size > kLargestPosition) {
    ReportTooLarge(err_fd, mailbox_file);
    return kFileFailure;
  }

  const std::string index_file = mailbox::IndexFileName(mailbox_name);
  mailbox::ReplacedFile index(kIndexWrites);
  if (!FindIndex(index_file, info, err_fd, &index)) return kFileFailure;
  const mailbox::AlignedBuffer block(kBlock);
  if (index.Open() != 0) {
    Report(err_fd, "can't open mailbox index file %s!\n", index_file.c_str());
    return kFileFailure;
  }
  // Until the commit, the old index stays as it was: a failure leaves it.
  const int status = RebuildIndex(mailbox.fd(),
                                  index.output(),
                                  std::span(block.data(), kBlock),
                                  mailbox_file,
                                  err_fd,
                                  mailbox::io::ReadEnd(info));
  if (status != 0) return status;
  if (index.Commit() != 0) {
    Say(err_fd, "error writing mailbox index file!\n");
    return kFileFailure;
  }
  return 0;
}

}  // namespace

int RebuildIndex(int mailbox_fd, mailbox::Output& index, std::span<char> block,
                 const std::string& mailbox_file, int err_fd, std::int64_t stop) {
  RecordMaker records(index);
  const ScanEnd end = ScanMailbox(mailbox_fd, stop, block, &records);
  const bool flushed = end != ScanEnd::kWriteError && records.Flush();
  switch (end) {
    case ScanEnd::kReadError:
      Report(err_fd, "error reading mailbox file %s!\n", mailbox_file.c_str());
      return kFileFailure;
    case ScanEnd::kTooLarge:
      ReportTooLarge(err_fd, mailbox_file);
      return kFileFailure;
    case ScanEnd::kFileEnd:
    case ScanEnd::kWriteError:
      break;
  }
  if (!flushed) {
    Say(err_fd, "error writing mailbox index file!\n");
    return kFileFailure;
  }
  return 0;
}

int RunRenfold(const std::vector<std::string>& args, int out_fd, int err_fd) {
  const mailbox::OutOfMemoryExit out_of_memory(err_fd, kOutOfMemoryStatus);
  try {
    mailbox::io::TakeOverEndingSignals();
    // A first argument -q only makes the run quiet; the rest are taken as
    // they would be without it.
    const bool quiet = !args.empty() && args[0] == "-q";
    const std::span<const std::string> rest = std::span(args).subspan(quiet ? 1 : 0);
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "--version")) {
      const std::string text = rest[0] == "--help" ? kHelp : mailbox::VersionLine("renfold");
      return mailbox::Print(out_fd, err_fd, text) ? 0 : kOutputFailure;
    }
    // The banner comes before the mailbox name is looked at.
    if (!quiet) Say(err_fd, kBanner);
    // Exactly one argument, and no help request.
    if (rest.size() != 1 || IsHelpRequest(rest[0])) {
      Say(err_fd, kUsage);
      return kUsageStatus;
    }
    if (!quiet) Report(err_fd, "reindexing %s\n", rest[0].c_str());
    return Rebuild(rest[0], err_fd);
  } catch (const std::bad_alloc&) {
    mailbox::SayOutOfMemory(err_fd);
    return kOutOfMemoryStatus;
  }
}

}  // namespace reindex
