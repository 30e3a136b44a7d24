#include "digest/plovard.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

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

using mailbox::ErrorReport;
using mailbox::Say;
using mailbox::io::File;

constexpr int kFailure = 1;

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
  Run(int out_fd, int err_fd, const Clock& clock) : err_(err_fd), clock_(clock), console_(out_fd) {}

  int Main(const std::vector<std::string>& args);

 private:
  void Printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  std::optional<int> OpenInputs();
  std::optional<int> OpenOutput();
  std::optional<int> OpenOutputFile(const std::string& name);
  std::optional<int> CheckReads(const mailbox::IndexReader& index,
                                const mailbox::LineReader& reader);
  // Keeps what was written so far, then reports the failed read.
  int ReportReadError(const char* what, int err);
  int Finish();

  int err_;
  const Clock& clock_;
  std::time_t now_ = 0;
  Settings settings_;
  Input mailbox_;
  Input index_;
  mailbox::Output console_;  // standard output
  File out_file_;
  std::optional<mailbox::Output> file_out_;
  mailbox::Output* digest_ = &console_;
};

void Run::Printf(const char* format, ...) const {
  char text[4096];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof text) {
    Say(err_, std::string_view(text, static_cast<std::size_t>(n)));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(ap, format);
  std::vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  big.pop_back();
  Say(err_, big);
}

int Run::Main(const std::vector<std::string>& args) {
  // One instant for the whole run, so that the volume, the masthead and every
  // Date: line agree even when the run spans midnight or New Year.
  now_ = clock_();

  // 1. The default volume comes from the clock.
  settings_.volume = static_cast<std::int16_t>(LocalYearsSince1900(now_));

  // 2-3. Options; help and usage end the run before the banner.
  std::string complaints;
  const ScanResult scan = ScanOptions(args, &settings_, &complaints);
  Say(err_, complaints);
  if (scan == ScanResult::kShortUsage) {
    Say(err_, kShortUsage);
    return kFailure;
  }
  if (scan == ScanResult::kFullHelp) {
    Say(err_, kFullHelp);
    return kFailure;
  }

  // 4-7. Banner, volume and issue, masthead.
  Say(err_, kBanner);
  Printf("%s Digest, Volume %d, Issue %d\n",
         settings_.title.c_str(),
         settings_.volume,
         settings_.issue);
  const std::string masthead =
      Masthead(settings_.title, ShortStamp(now_), settings_.volume, settings_.issue);

  // 8-12. Inputs and output.
  if (auto status = OpenInputs()) return *status;
  if (auto status = OpenOutput()) return *status;

  // 13. Masthead and heading.
  digest_->Write(MastheadBlock(masthead));

  // 14. Topics, administrivia, rule.
  mailbox::LineReader reader(mailbox_.file.fd());
  mailbox::IndexReader index(index_.file.fd());
  WriteTopics(index, reader, *digest_);
  if (auto status = CheckReads(index, reader)) return *status;
  if (digest_->ok()) {
    const int err = WriteAdministriviaAndRule(settings_.admin_file, *digest_, console_);
    if (err != 0) return ReportReadError("error reading administrivia file", err);
  }

  // 15. The messages, from the first record again.
  if (digest_->ok()) {
    index.Rewind();
    WriteMessages(index, reader, *digest_, now_, settings_.keep_summary);
  }
  if (auto status = CheckReads(index, reader)) return *status;

  // 16-17. Trailer; the run succeeds only when every byte reached its file.
  digest_->Write(Trailer(settings_.title, settings_.volume, settings_.issue));
  return Finish();
}

std::optional<int> Run::OpenInputs() {
  if (!OpenInput(mailbox::MailboxFileName(settings_.mailbox), &mailbox_)) {
    Say(err_, ErrorReport("can't open mailbox file", errno));
    return kFailure;
  }
  if (!OpenInput(mailbox::IndexFileName(settings_.mailbox), &index_)) {
    Say(err_, ErrorReport("can't open mailbox index file", errno));
    return kFailure;
  }
  Printf("Taking input from mailbox %s\n", settings_.mailbox.c_str());
  return std::nullopt;
}

std::optional<int> Run::OpenOutput() {
  if (settings_.output_file) {
    if (auto status = OpenOutputFile(*settings_.output_file)) return status;
    Printf("Sending output to %s\n", settings_.output_file->c_str());
    file_out_.emplace(out_file_.fd());
    digest_ = &*file_out_;
    return std::nullopt;
  }
  Say(err_, "Sending output to standard output\n");
  console_.Write(
      TransportHeaders(settings_.title, settings_.volume, settings_.issue, LongStamp(now_)));
  return std::nullopt;
}

// Opens the output without truncating it first, so that an output that is
// really one of the inputs can be refused before any harm is done.
std::optional<int> Run::OpenOutputFile(const std::string& name) {
  // What to remove again if the output is refused: the file this run
  // created, which is not `name` itself when `name` is a dangling link.
  std::string created;
  out_file_ = File(mailbox::io::OpenForWriting(name.c_str()));
  if (!out_file_.is_open() && errno == ENOENT) {
    out_file_ = File(mailbox::io::Create(name.c_str(), /*truncate=*/false));
    if (out_file_.is_open()) {
      created = mailbox::io::FullPath(name.c_str());
      if (created.empty()) created = name;
    }
  }
  // A file this run created is closed before it is removed: not every
  // system removes a file that is still open.
  auto remove_created = [&] {
    out_file_.Close();
    if (!created.empty()) mailbox::io::Remove(created.c_str());
  };
  mailbox::io::FileInfo output;
  if (!out_file_.is_open() || mailbox::io::Describe(out_file_.fd(), &output) != 0) {
    const int err = errno;
    remove_created();
    Say(err_, ErrorReport("can't open output file", err));
    return kFailure;
  }
  mailbox::io::FileInfo admin;
  const bool admin_exists = mailbox::io::DescribePath(settings_.admin_file.c_str(), &admin) == 0;
  if (output.id == mailbox_.info.id || output.id == index_.info.id ||
      (admin_exists && output.id == admin.id)) {
    remove_created();
    Printf("output file %s is an input file!\n", name.c_str());
    return kFailure;
  }
  if (output.kind == mailbox::io::FileKind::kRegular && created.empty() &&
      mailbox::io::Truncate(out_file_.fd(), 0) != 0) {
    Say(err_, ErrorReport("can't open output file", errno));
    return kFailure;
  }
  return std::nullopt;
}

// A failed read ends the run; what was written so far stays written.
std::optional<int> Run::CheckReads(const mailbox::IndexReader& index,
                                   const mailbox::LineReader& reader) {
  const char* what = nullptr;
  int err = 0;
  if (index.error() != 0) {
    what = "error reading mailbox index file";
    err = index.error();
  } else if (reader.error() != 0) {
    what = "error reading mailbox file";
    err = reader.error();
  } else {
    return std::nullopt;
  }
  return ReportReadError(what, err);
}

int Run::ReportReadError(const char* what, int err) {
  digest_->Flush();
  console_.Flush();
  Say(err_, ErrorReport(what, err));
  return kFailure;
}

int Run::Finish() {
  bool written = digest_->Flush();
  int err = digest_->error();
  if (file_out_) {
    if (out_file_.Close() != 0 && written) {
      written = false;
      err = errno;
    }
    console_.Flush();  // only ever carries the administrivia complaint here
  }
  if (!written) {
    Say(err_, ErrorReport("error writing output", err));
    return kFailure;
  }
  return 0;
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
