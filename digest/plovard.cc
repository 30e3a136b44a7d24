// SPDX-License-Identifier: MIT
#include "digest/plovard.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "digest/administrivia.h"
#include "digest/frame.h"
#include "digest/message.h"
#include "digest/options.h"
#include "digest/topics.h"
#include "mailbox/console.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/mailbox_name.h"
#include "mailbox/output.h"

namespace digest {
namespace {

using mailbox::Report;
using mailbox::ReportError;
using mailbox::Say;
using mailbox::io::File;

constexpr int kFailure = 1;

// The topics need only the start of each message: with reads this small,
// the rest of a long message is skipped rather than copied, and a read
// costs little more than copying the same bytes.
constexpr std::size_t kTopicsBlock = 16 * 1024;

constexpr char kBanner[] =
    "PLOVARD  Mail-to-Digest utility\n"
    "A Corvane BBS utility\n"
    "Written for Corvane sysops and archivists; free to use and to share\n"
    "\n";

// An input file, opened for binary reading. Like any file that opens but
// cannot be read (a directory, say), it fails at its first read, which is
// reported as a read error.
struct Input {
  File file;
  mailbox::io::FileInfo info;
};

bool OpenInput(const std::string& name, Input* input) {
  input->file = File(mailbox::io::OpenForReading(name.c_str()));
  if (!input->file.is_open()) return false;
  return mailbox::io::Describe(input->file.fd(), &input->info) == 0;
}

class Run {
 public:
  Run(int out_fd, int err_fd, const Clock& clock)
      : out_(out_fd), err_(err_fd), clock_(clock), standard_output_(out_fd) {}

  int Main(const std::vector<std::string>& args);

 private:
  std::optional<int> ScanCommandLine(const std::vector<std::string>& args);
  // Each of these reports its own failure and then returns false.
  bool OpenInputs();
  bool OpenOutput();
  bool OpenOutputFile(const std::string& name);
  bool IsAnInput(const mailbox::io::FileInfo& output) const;
  bool WriteDigest(const std::string& masthead);
  bool ReadsSucceeded(const mailbox::IndexReader& index, const mailbox::LineReader& reader);
  // Keeps what was written so far, then reports the failed read.
  void ReportReadError(const char* what, int err);
  int Finish();
  // Told only once the digest is safe: the digest still goes out, but its
  // placeholders and cut messages need explaining.
  void WarnOfStaleIndex() const;

  int out_;
  int err_;
  const Clock& clock_;
  std::time_t now_ = 0;
  Settings settings_;
  IndexMatch index_match_;
  Input mailbox_;
  Input index_;
  mailbox::Output standard_output_;
  // The output file named on the command line, and the writer over it.
  File output_file_;
  std::optional<mailbox::Output> output_file_writer_;
  // Where the digest goes: the output file's writer, or standard output.
  mailbox::Output* digest_writer_ = &standard_output_;
};

int Run::Main(const std::vector<std::string>& args) {
  // One instant for the whole run, so that the volume, the masthead and every
  // Date: line agree even when the run spans midnight or New Year.
  now_ = clock_();

  // The default volume comes from the clock.
  settings_.volume = static_cast<std::int16_t>(LocalYearsSince1900(now_));

  if (const std::optional<int> status = ScanCommandLine(args)) return *status;

  if (!settings_.quiet) {
    Say(err_, kBanner);
    Report(err_,
           "%s Digest, Volume %d, Issue %d\n",
           settings_.title.c_str(),
           settings_.volume,
           settings_.issue);
  }
  const std::string masthead =
      Masthead(settings_.title, ShortStamp(now_), settings_.volume, settings_.issue);

  if (!OpenInputs() || !OpenOutput() || !WriteDigest(masthead)) return kFailure;
  // The run succeeds only when every byte reached its file.
  const int status = Finish();
  if (status == 0) WarnOfStaleIndex();
  return status;
}

// Help, version and usage end the run before the banner, with this exit
// status; nothing when the run goes on.
std::optional<int> Run::ScanCommandLine(const std::vector<std::string>& args) {
  std::string complaints;
  const ScanResult scan = ScanOptions(args, &settings_, &complaints);
  Say(err_, complaints);
  switch (scan) {
    case ScanResult::kRun:
      return std::nullopt;
    case ScanResult::kShortUsage:
      Say(err_, kShortUsage);
      return kFailure;
    case ScanResult::kFullHelp:
      Say(err_, kFullHelp);
      return kFailure;
    case ScanResult::kHelp:
      return mailbox::Print(out_, err_, kFullHelp) ? 0 : kFailure;
    case ScanResult::kVersion:
      return mailbox::Print(out_, err_, mailbox::VersionLine("plovard")) ? 0 : kFailure;
  }
  return kFailure;
}

// Everything after the transport headers. A failed write is not told here:
// the writer remembers it for Finish().
bool Run::WriteDigest(const std::string& masthead) {
  digest_writer_->Write(MastheadBlock(masthead));
  mailbox::LineReader reader(mailbox_.file.fd(), kTopicsBlock);
  mailbox::IndexReader index(index_.file.fd());
  WriteTopics(index, reader, *digest_writer_);
  reader.EnlargeBlock(mailbox::LineReader::kDefaultBlock);
  if (!ReadsSucceeded(index, reader)) return false;
  if (digest_writer_->ok()) {
    const int err =
        WriteAdministriviaAndRule(settings_.admin_file, *digest_writer_, standard_output_);
    if (err != 0) {
      ReportReadError("error reading administrivia file", err);
      return false;
    }
  }

  // The messages, from the first record again.
  if (digest_writer_->ok()) {
    index.Rewind();
    index_match_ = WriteMessages(index, reader, *digest_writer_, now_, settings_.keep_summary);
  }
  if (!ReadsSucceeded(index, reader)) return false;

  digest_writer_->Write(Trailer(settings_.title, settings_.volume, settings_.issue));
  return true;
}

bool Run::OpenInputs() {
  if (!OpenInput(mailbox::MailboxFileName(settings_.mailbox), &mailbox_)) {
    ReportError(err_, errno, "can't open mailbox file");
    return false;
  }
  if (!OpenInput(mailbox::IndexFileName(settings_.mailbox), &index_)) {
    ReportError(err_, errno, "can't open mailbox index file");
    return false;
  }
  if (!settings_.quiet) Report(err_, "Taking input from mailbox %s\n", settings_.mailbox.c_str());
  return true;
}

bool Run::OpenOutput() {
  if (settings_.output_file) {
    if (!OpenOutputFile(*settings_.output_file)) return false;
    if (!settings_.quiet) Report(err_, "Sending output to %s\n", settings_.output_file->c_str());
    output_file_writer_.emplace(output_file_.fd());
    digest_writer_ = &*output_file_writer_;
    return true;
  }
  if (!settings_.quiet) Say(err_, "Sending output to standard output\n");
  // Opened by the shell with '>>' or '<>' on an input, standard output would
  // take the digest into it. (With '>' the shell has emptied the file before
  // the run began.) Where its identity cannot be read, as under wine, there
  // is nothing to compare.
  mailbox::io::FileInfo output;
  if (mailbox::io::Describe(standard_output_.fd(), &output) == 0 && IsAnInput(output)) {
    Say(err_, "standard output is an input file!\n");
    return false;
  }
  standard_output_.Write(
      TransportHeaders(settings_.title, settings_.volume, settings_.issue, LongStamp(now_)));
  return true;
}

// Opens the output without truncating it first, so that an output that is
// really one of the inputs can be refused before any harm is done.
bool Run::OpenOutputFile(const std::string& name) {
  // What to remove again if the output is refused: the file this run
  // created, which is not `name` itself when `name` is a dangling link.
  std::string created;
  output_file_ = File(mailbox::io::OpenForWriting(name.c_str()));
  if (!output_file_.is_open() && errno == ENOENT) {
    output_file_ = File(mailbox::io::Create(name.c_str(), /*truncate=*/false));
    if (output_file_.is_open()) {
      created = mailbox::io::FullPath(name.c_str());
      if (created.empty()) created = name;
    }
  }
  // A file this run created is closed before it is removed: not every
  // system removes a file that is still open.
  auto remove_created = [&] {
    output_file_.Close();
    if (!created.empty()) mailbox::io::Remove(created.c_str());
  };
  mailbox::io::FileInfo output;
  if (!output_file_.is_open() || mailbox::io::Describe(output_file_.fd(), &output) != 0) {
    const int err = errno;
    remove_created();
    ReportError(err_, err, "can't open output file");
    return false;
  }
  if (IsAnInput(output)) {
    remove_created();
    Report(err_, "output file %s is an input file!\n", name.c_str());
    return false;
  }
  if (output.kind == mailbox::io::FileKind::kRegular && created.empty() &&
      mailbox::io::Truncate(output_file_.fd(), 0) != 0) {
    ReportError(err_, errno, "can't open output file");
    return false;
  }
  return true;
}

// The mailbox file, the index file, or the administrivia file when there is
// one.
bool Run::IsAnInput(const mailbox::io::FileInfo& output) const {
  if (output.id == mailbox_.info.id || output.id == index_.info.id) return true;
  mailbox::io::FileInfo admin;
  return mailbox::io::DescribePath(settings_.admin_file.c_str(), &admin) == 0 &&
         output.id == admin.id;
}

// A failed read ends the run; what was written so far stays written.
bool Run::ReadsSucceeded(const mailbox::IndexReader& index, const mailbox::LineReader& reader) {
  const char* what = nullptr;
  int err = 0;
  if (index.error() != 0) {
    what = "error reading mailbox index file";
    err = index.error();
  } else if (reader.error() != 0) {
    what = "error reading mailbox file";
    err = reader.error();
  } else {
    return true;
  }
  ReportReadError(what, err);
  return false;
}

void Run::ReportReadError(const char* what, int err) {
  digest_writer_->Flush();
  standard_output_.Flush();
  ReportError(err_, err, "%s", what);
}

int Run::Finish() {
  bool written = digest_writer_->Flush();
  int err = digest_writer_->error();
  if (output_file_writer_) {
    if (output_file_.Close() != 0 && written) {
      written = false;
      err = errno;
    }
    standard_output_.Flush();  // only ever carries the administrivia complaint here
  }
  if (!written) {
    ReportError(err_, err, "error writing output");
    return kFailure;
  }
  return 0;
}

void Run::WarnOfStaleIndex() const {
  if (index_match_.mismatched == 0) return;
  Report(err_,
         "warning: %s of %s index records do not match mailbox file %s; "
         "rebuild the index with renfold\n",
         std::to_string(index_match_.mismatched).c_str(),
         std::to_string(index_match_.records).c_str(),
         mailbox::MailboxFileName(settings_.mailbox).c_str());
}

}  // namespace

int RunPlovard(const std::vector<std::string>& args, int out_fd, int err_fd, const Clock& clock) {
  try {
    Run run(out_fd, err_fd, clock);
    return run.Main(args);
  } catch (const std::bad_alloc&) {
    Say(err_fd, "out of memory\n");
    return kFailure;
  }
}

}  // namespace digest
