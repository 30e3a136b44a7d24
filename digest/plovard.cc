// SPDX-License-Identifier: MIT
#include "digest/plovard.h"

#include <cerrno>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "digest/administrivia.h"
#include "digest/frame.h"
#include "digest/index_match.h"
#include "digest/message.h"
#include "digest/options.h"
#include "digest/stamps.h"
#include "digest/topics.h"
#include "mailbox/aligned_buffer.h"
#include "mailbox/console.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/mailbox_name.h"
#include "mailbox/out_of_memory.h"
#include "mailbox/output.h"
#include "mailbox/replaced_file.h"

namespace digest {
namespace {

using mailbox::Report;
using mailbox::ReportError;
using mailbox::Say;
using mailbox::io::File;
using mailbox::io::FileInfo;

constexpr int kFailure = 1;

// The mail after the last message is normally a few bytes, if any.
constexpr std::size_t kUnindexedBlock = 64 * 1024;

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

// Writes of the size that standard output takes best: a pipe's buffer into
// a pipe, larger ones into a file or a device.
std::size_t StandardCapacity(int out_fd) {
  FileInfo info;
  if (mailbox::io::Describe(out_fd, &info) != 0 || info.kind == mailbox::io::FileKind::kPipe) {
    return mailbox::Output::kDefaultCapacity;
  }
  return mailbox::Output::kFileCapacity;
}

// Where the digest goes: the output file, replaced whole once the digest is
// complete, or standard output.
struct Outputs {
  Outputs(int out_fd, bool to_file)
      : standard(out_fd, to_file ? mailbox::Output::kDefaultCapacity : StandardCapacity(out_fd)) {
    if (to_file) file.emplace(mailbox::Output::kFileCapacity);
  }
  mailbox::Output& digest() { return file ? file->output() : standard; }

  mailbox::Output standard;
  std::optional<mailbox::ReplacedFile> file;
};

// The buffers of both passes over the files, taken before any file is
// written, so that running out of memory leaves every file as it was.
struct Readers {
  explicit Readers(const Inputs& inputs)
      // The topics need only the start of each message, but reads at
      // positions cost a call each: reads of the messages' size hold many
      // board messages, and jump over what they do not need (measured: 256
      // KiB beats 16, 64 and 128 on both profiles).
      : mailbox(inputs.mailbox.file.fd(), mailbox::LineReader::kDefaultBlock),
        index(inputs.index.file.fd()),
        unindexed(kUnindexedBlock) {}

  mailbox::LineReader mailbox;
  mailbox::IndexReader index;
  mailbox::AlignedBuffer unindexed;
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

// The administrivia file is looked at once, before the digest is begun.
void FindAdministrivia(const Settings& settings, Inputs* inputs) {
  FileInfo admin;
  if (mailbox::io::DescribePath(settings.admin_file.c_str(), &admin) == 0) inputs->admin = admin;
}

// An existing output file that is one of the inputs is refused before
// anything is written.
bool OpenOutputFile(const std::string& name, const Inputs& inputs, int err_fd,
                    mailbox::ReplacedFile* file) {
  if (file->Find(name) != 0) {
    ReportError(err_fd, errno, "can't open output file");
    return false;
  }
  if (file->existing() && inputs.Include(*file->existing())) {
    Report(err_fd, "output file %s is an input file!\n", name.c_str());
    return false;
  }
  if (file->Open() != 0) {
    ReportError(err_fd, errno, "can't open output file");
    return false;
  }
  return true;
}

bool OpenOutput(const Settings& settings, int err_fd, const Inputs& inputs, Outputs* outputs) {
  if (outputs->file) {
    const std::string& name = *settings.output_file;
    if (!OpenOutputFile(name, inputs, err_fd, &*outputs->file)) return false;
    if (!settings.quiet) Report(err_fd, "Sending output to %s\n", name.c_str());
    return true;
  }
  if (!settings.quiet) Say(err_fd, "Sending output to standard output\n");
  // Opened by the shell with '>>' or '<>' on an input, standard output would
  // take the digest into it. (With '>' the shell has emptied the file before
  // the run began.) Where its identity cannot be read, as under wine, there
  // is nothing to compare.
  FileInfo output;
  if (mailbox::io::Describe(outputs->standard.fd(), &output) == 0 && inputs.Include(output)) {
    Say(err_fd, "standard output is an input file!\n");
    return false;
  }
  return true;
}

// A failed read ends the run. What went to standard output so far is sent;
// an output file is left as it was. True when one was reported.
bool ReportedReadError(const char* what, int err, Outputs* outputs, int err_fd) {
  if (err == 0) return false;
  outputs->standard.Flush();
  ReportError(err_fd, err, "%s", what);
  return true;
}

bool ReportedReadError(const Readers& readers, Outputs* outputs, int err_fd) {
  if (readers.index.error() != 0) {
    return ReportedReadError(
        "error reading mailbox index file", readers.index.error(), outputs, err_fd);
  }
  return ReportedReadError("error reading mailbox file", readers.mailbox.error(), outputs, err_fd);
}

// How well the index covered the mailbox file.
struct Coverage {
  IndexMatch match;
  std::int64_t unindexed = 0;  // messages that no record covers
};

// Everything from the masthead to the trailer; how the index covered the
// mailbox file, or nothing after a failed read. A failed write is not told
// here: the writer remembers it for FinishOutput().
std::optional<Coverage> WriteDigest(const Settings& settings, const IssueName& issue,
                                    const Stamps& stamps, const Inputs& inputs, Readers& readers,
                                    Outputs* outputs, int err_fd) {
  mailbox::Output& digest = outputs->digest();
  if (settings.charset != nullptr) digest.ConvertText(settings.charset->to_utf8);
  digest.Write(MastheadBlock(Masthead(issue, stamps.short_stamp)));
  const std::int64_t listed = WriteTopics(readers.index, readers.mailbox, digest, settings.charset);
  if (ReportedReadError(readers, outputs, err_fd)) return std::nullopt;
  if (digest.ok()) {
    const int err = WriteAdministriviaAndRule(
        settings.admin_file, inputs.admin.has_value(), digest, outputs->standard);
    if (ReportedReadError("error reading administrivia file", err, outputs, err_fd)) {
      return std::nullopt;
    }
  }
  // The messages, from the first record again.
  Coverage coverage;
  if (digest.ok()) {
    readers.index.Rewind();
    coverage.match = WriteMessages(
        readers.index, readers.mailbox, digest, stamps.long_stamp, settings.keep_summary, listed);
  }
  if (ReportedReadError(readers, outputs, err_fd)) return std::nullopt;
  if (digest.ok()) {
    coverage.unindexed =
        CountUnindexedMessages(inputs.mailbox.file.fd(),
                               coverage.match.covered_to,
                               std::span(readers.unindexed.data(), kUnindexedBlock));
    if (coverage.unindexed < 0) {
      ReportedReadError("error reading mailbox file", errno, outputs, err_fd);
      return std::nullopt;
    }
  }
  digest.Write(Trailer(issue));
  return coverage;
}

// The run succeeds only when every byte reached its file, and the output
// file is replaced only then.
bool FinishOutput(Outputs* outputs, int err_fd) {
  int err = 0;
  if (outputs->file) {
    if (outputs->file->Commit() != 0) err = errno;
    outputs->standard.Flush();  // only ever carries the administrivia complaint here
  } else if (!outputs->standard.Flush()) {
    err = outputs->standard.error();
  }
  if (err != 0) ReportError(err_fd, err, "error writing output");
  return err == 0;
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

// After the digest and its warning about the records: what no record covers
// is missing from the digest altogether.
void WarnOfUnindexedMail(std::int64_t unindexed, const Settings& settings, int err_fd) {
  if (unindexed == 0) return;
  Report(err_fd,
         "warning: %s messages in mailbox file %s are not in the index; "
         "rebuild the index with renfold\n",
         std::to_string(unindexed).c_str(),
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
  if (!OpenInputs(settings, err_fd, &inputs)) return kFailure;
  FindAdministrivia(settings, &inputs);
  Outputs outputs(out_fd, settings.output_file.has_value());
  Readers readers(inputs);
  if (!OpenOutput(settings, err_fd, inputs, &outputs)) return kFailure;
  if (!outputs.file) {
    outputs.standard.Write(
        TransportHeaders(issue, stamps.long_stamp, /*utf8=*/settings.charset != nullptr));
  }
  const std::optional<Coverage> coverage =
      WriteDigest(settings, issue, stamps, inputs, readers, &outputs, err_fd);
  if (!coverage || !FinishOutput(&outputs, err_fd)) return kFailure;
  WarnOfStaleIndex(coverage->match, settings, err_fd);
  WarnOfUnindexedMail(coverage->unindexed, settings, err_fd);
  return 0;
}

}  // namespace

int RunPlovard(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now) {
  const mailbox::OutOfMemoryExit out_of_memory(err_fd, kFailure);
  try {
    return Digest(args, out_fd, err_fd, now);
  } catch (const std::bad_alloc&) {
    mailbox::SayOutOfMemory(err_fd);
    return kFailure;
  }
}

}  // namespace digest
