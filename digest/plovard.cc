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
#include "digest/stamps.h"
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
using mailbox::io::FileInfo;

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
  FileInfo info;
};

// What the digest is made from.
struct Inputs {
  Input mailbox;
  Input index;
  // The administrivia file, when there is one.
  std::optional<FileInfo> admin;

  // Whether `output` is one of them, which it must not be.
  bool Include(const FileInfo& output) const {
    return output.id == mailbox.info.id || output.id == index.info.id ||
           (admin && output.id == admin->id);
  }
};

// Where the digest goes: the output file, or standard output.
struct Outputs {
  explicit Outputs(int out_fd) : standard(out_fd) {}
  mailbox::Output& digest() { return file_writer ? *file_writer : standard; }

  mailbox::Output standard;
  File file;
  std::optional<mailbox::Output> file_writer;
};

// Help, version and usage end the run before the banner, with this exit
// status; nothing when the run goes on.
std::optional<int> ScanCommandLine(const std::vector<std::string>& args, int out_fd, int err_fd,
                                   Settings* settings) {
  std::string complaints;
  const ScanResult scan = ScanOptions(args, settings, &complaints);
  Say(err_fd, complaints);
  switch (scan) {
    case ScanResult::kRun:
      return std::nullopt;
    case ScanResult::kRefused:
      return kFailure;
    case ScanResult::kShortUsage:
      Say(err_fd, kShortUsage);
      return kFailure;
    case ScanResult::kFullHelp:
      Say(err_fd, kFullHelp);
      return kFailure;
    case ScanResult::kHelp:
      return mailbox::Print(out_fd, err_fd, kFullHelp) ? 0 : kFailure;
    case ScanResult::kVersion:
      return mailbox::Print(out_fd, err_fd, mailbox::VersionLine("plovard")) ? 0 : kFailure;
  }
  return kFailure;
}

bool OpenInput(const std::string& name, Input* input) {
  input->file = File(mailbox::io::OpenForReading(name.c_str()));
  if (!input->file.is_open()) return false;
  return mailbox::io::Describe(input->file.fd(), &input->info) == 0;
}

// Each of the steps below reports its own failure and then returns false.
bool OpenInputs(const Settings& settings, int err_fd, Inputs* inputs) {
  if (!OpenInput(mailbox::MailboxFileName(settings.mailbox), &inputs->mailbox)) {
    ReportError(err_fd, errno, "can't open mailbox file");
    return false;
  }
  if (!OpenInput(mailbox::IndexFileName(settings.mailbox), &inputs->index)) {
    ReportError(err_fd, errno, "can't open mailbox index file");
    return false;
  }
  if (!settings.quiet) Report(err_fd, "Taking input from mailbox %s\n", settings.mailbox.c_str());
  return true;
}

// The output file, opened without emptying it, so that an output that is
// really one of the inputs can be refused before any harm is done. Sets
// `*created` to the file's full name when this run created it.
bool OpenOutputFile(const std::string& name, int err_fd, File* file, FileInfo* info,
                    std::string* created) {
  *file = File(mailbox::io::OpenForWriting(name.c_str()));
  if (!file->is_open() && errno == ENOENT) {
    *file = File(mailbox::io::Create(name.c_str(), /*truncate=*/false));
    // Not `name` itself when that is a dangling link.
    if (file->is_open()) *created = mailbox::io::FullPath(name.c_str());
    if (file->is_open() && created->empty()) *created = name;
  }
  if (file->is_open() && mailbox::io::Describe(file->fd(), info) == 0) return true;
  const int err = errno;
  file->Close();
  if (!created->empty()) mailbox::io::Remove(created->c_str());
  ReportError(err_fd, err, "can't open output file");
  return false;
}

bool RefuseInputAsOutputFile(const std::string& name, const FileInfo& output, const Inputs& inputs,
                             int err_fd, File* file, const std::string& created) {
  if (!inputs.Include(output)) return true;
  // Closed before it is removed: not every system removes an open file.
  file->Close();
  if (!created.empty()) mailbox::io::Remove(created.c_str());
  Report(err_fd, "output file %s is an input file!\n", name.c_str());
  return false;
}

// Empties an output file that was there before, once it is known to be no
// input.
bool EmptyOutputFile(const FileInfo& output, bool created, int err_fd, const File& file) {
  if (created || mailbox::io::EmptyRegularFile(file.fd(), output) == 0) return true;
  ReportError(err_fd, errno, "can't open output file");
  return false;
}

// The administrivia file is looked at once, after the output is opened: an
// output file this run creates may be it.
void FindAdministrivia(const Settings& settings, Inputs* inputs) {
  FileInfo admin;
  if (mailbox::io::DescribePath(settings.admin_file.c_str(), &admin) == 0) inputs->admin = admin;
}

bool OpenOutput(const Settings& settings, int err_fd, Inputs* inputs, Outputs* outputs) {
  if (settings.output_file) {
    const std::string& name = *settings.output_file;
    FileInfo output;
    std::string created;
    if (!OpenOutputFile(name, err_fd, &outputs->file, &output, &created)) return false;
    FindAdministrivia(settings, inputs);
    if (!RefuseInputAsOutputFile(name, output, *inputs, err_fd, &outputs->file, created) ||
        !EmptyOutputFile(output, !created.empty(), err_fd, outputs->file)) {
      return false;
    }
    if (!settings.quiet) Report(err_fd, "Sending output to %s\n", name.c_str());
    outputs->file_writer.emplace(outputs->file.fd());
    return true;
  }
  if (!settings.quiet) Say(err_fd, "Sending output to standard output\n");
  FindAdministrivia(settings, inputs);
  // Opened by the shell with '>>' or '<>' on an input, standard output would
  // take the digest into it. (With '>' the shell has emptied the file before
  // the run began.) Where its identity cannot be read, as under wine, there
  // is nothing to compare.
  FileInfo output;
  if (mailbox::io::Describe(outputs->standard.fd(), &output) == 0 && inputs->Include(output)) {
    Say(err_fd, "standard output is an input file!\n");
    return false;
  }
  return true;
}

// A failed read ends the run; what was written so far stays written. True
// when one was reported.
bool ReportedReadError(const char* what, int err, Outputs* outputs, int err_fd) {
  if (err == 0) return false;
  outputs->digest().Flush();
  outputs->standard.Flush();
  ReportError(err_fd, err, "%s", what);
  return true;
}

bool ReportedReadError(const mailbox::IndexReader& index, const mailbox::LineReader& reader,
                       Outputs* outputs, int err_fd) {
  if (index.error() != 0) {
    return ReportedReadError("error reading mailbox index file", index.error(), outputs, err_fd);
  }
  return ReportedReadError("error reading mailbox file", reader.error(), outputs, err_fd);
}

// Everything from the masthead to the trailer; how the index matched the
// mailbox file, or nothing after a failed read. A failed write is not told
// here: the writer remembers it for FinishOutput().
std::optional<IndexMatch> WriteDigest(const Settings& settings, const IssueName& issue,
                                      const Stamps& stamps, const Inputs& inputs, Outputs* outputs,
                                      int err_fd) {
  mailbox::Output& digest = outputs->digest();
  if (settings.charset != nullptr) digest.ConvertText(settings.charset->to_utf8);
  digest.Write(MastheadBlock(Masthead(issue, stamps.short_stamp)));
  mailbox::LineReader reader(inputs.mailbox.file.fd(), kTopicsBlock);
  mailbox::IndexReader index(inputs.index.file.fd());
  WriteTopics(index, reader, digest, settings.charset);
  if (ReportedReadError(index, reader, outputs, err_fd)) return std::nullopt;
  if (digest.ok()) {
    const int err = WriteAdministriviaAndRule(
        settings.admin_file, inputs.admin.has_value(), digest, outputs->standard);
    if (ReportedReadError("error reading administrivia file", err, outputs, err_fd)) {
      return std::nullopt;
    }
  }
  // The messages, from the first record again, in larger reads.
  IndexMatch match;
  if (digest.ok()) {
    index.Rewind();
    reader.EnlargeBlock(mailbox::LineReader::kDefaultBlock);
    match = WriteMessages(index, reader, digest, stamps.long_stamp, settings.keep_summary);
  }
  if (ReportedReadError(index, reader, outputs, err_fd)) return std::nullopt;
  digest.Write(Trailer(issue));
  return match;
}

// The run succeeds only when every byte reached its file.
bool FinishOutput(Outputs* outputs, int err_fd) {
  bool written = outputs->digest().Flush();
  int err = outputs->digest().error();
  if (outputs->file_writer) {
    if (outputs->file.Close() != 0 && written) {
      written = false;
      err = errno;
    }
    outputs->standard.Flush();  // only ever carries the administrivia complaint here
  }
  if (!written) ReportError(err_fd, err, "error writing output");
  return written;
}

// Told only once the digest is safe: the digest still goes out, but its
// placeholders and cut messages need explaining.
void WarnOfStaleIndex(const IndexMatch& match, const Settings& settings, int err_fd) {
  if (match.mismatched == 0) return;
  Report(err_fd,
         "warning: %s of %s index records do not match mailbox file %s; "
         "rebuild the index with renfold\n",
         std::to_string(match.mismatched).c_str(),
         std::to_string(match.records).c_str(),
         mailbox::MailboxFileName(settings.mailbox).c_str());
}

int Digest(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now) {
  Settings settings;
  if (const std::optional<int> status = ScanCommandLine(args, out_fd, err_fd, &settings)) {
    return *status;
  }
  // One instant for the whole run, so that the volume, the masthead and every
  // Date: line agree even when the run spans midnight or New Year.
  const Stamps stamps = StampsAt(now);
  const IssueName issue{
      .title = settings.title,
      .volume = settings.volume.value_or(static_cast<std::int16_t>(stamps.years_since_1900)),
      .number = settings.issue,
  };
  if (!settings.quiet) {
    Say(err_fd, kBanner);
    Report(err_fd,
           "%s Digest, Volume %d, Issue %d\n",
           settings.title.c_str(),
           issue.volume,
           issue.number);
  }
  Inputs inputs;
  Outputs outputs(out_fd);
  if (!OpenInputs(settings, err_fd, &inputs) || !OpenOutput(settings, err_fd, &inputs, &outputs)) {
    return kFailure;
  }
  if (!outputs.file_writer) {
    outputs.standard.Write(
        TransportHeaders(issue, stamps.long_stamp, /*utf8=*/settings.charset != nullptr));
  }
  const std::optional<IndexMatch> match =
      WriteDigest(settings, issue, stamps, inputs, &outputs, err_fd);
  if (!match || !FinishOutput(&outputs, err_fd)) return kFailure;
  WarnOfStaleIndex(*match, settings, err_fd);
  return 0;
}

}  // namespace

int RunPlovard(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now) {
  try {
    return Digest(args, out_fd, err_fd, now);
  } catch (const std::bad_alloc&) {
    Say(err_fd, "out of memory\n");
    return kFailure;
  }
}

}  // namespace digest
