// SPDX-License-Identifier: MIT
#include "digest/plovard.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "digest/administrivia.h"
#include "digest/frame.h"
#include "digest/index_match.h"
#include "digest/issue_size.h"
#include "digest/last_issue.h"
#include "digest/message.h"
#include "digest/mime_frame.h"
#include "digest/next_issue.h"
#include "digest/options.h"
#include "digest/run_files.h"
#include "digest/stamps.h"
#include "digest/text_writer.h"
#include "digest/topics.h"
#include "mailbox/aligned_buffer.h"
#include "mailbox/console.h"
#include "mailbox/file_io.h"
#include "mailbox/index_file.h"
#include "mailbox/line_reader.h"
#include "mailbox/out_of_memory.h"
#include "mailbox/output.h"
#include "mailbox/replaced_file.h"
#include "mailbox/separator.h"

namespace digest {
namespace {

using mailbox::Report;
using mailbox::ReportError;
using mailbox::Say;
using mailbox::io::File;
using mailbox::io::FileInfo;

constexpr int kFailure = 1;
// With -n: no message came after the last issue's, and no issue was made.
constexpr int kNothingNew = 2;

// The mail after the last message is normally a few bytes, if any.
constexpr std::size_t kUnindexedBlock = 64 * 1024;

constexpr char kBanner[] =
    "PLOVARD  Mail-to-Digest utility\n"
    "A Corvane BBS utility\n"
    "Written for Corvane sysops and archivists; free to use and to share\n"
    "\n";

// What every step of a run goes by: the settings as scanned, the names of
// the run's files, its one instant and its issue.
struct Run {
  const Settings& settings;
  const RunNames& names;
  const Stamps& stamps;
  IssueName issue;
  int out_fd = 1;
  int err_fd = 2;
};

// An input file, opened for binary reading and read up to where it ended
// at the open. Like any file that opens but cannot be read (a directory,
// say), it fails at its first read, which is reported as a read error.
struct Input {
  File file;
  FileInfo info;
  std::int64_t end = 0;  // where the reads stop
};

// What the digest is made from.
struct Inputs {
  Input mailbox;
  Input index;
  // The administrivia file, when there is one.
  std::optional<FileInfo> admin;
  // The identities of all three, which the output must be none of.
  RunFiles files;
};

// What standard output is, when the digest goes there and its identity can
// be read (under wine it cannot).
std::optional<FileInfo> DescribeStandardOutput(int out_fd, bool to_file) {
  FileInfo info;
  if (to_file || mailbox::io::Describe(out_fd, &info) != 0) return std::nullopt;
  return info;
}

// Writes of the size that standard output takes best: a pipe's buffer into
// a pipe, larger ones into a file or a device.
std::size_t StandardCapacity(const std::optional<FileInfo>& info) {
  if (!info || info->kind == mailbox::io::FileKind::kPipe) return mailbox::Output::kDefaultCapacity;
  return mailbox::Output::kFileCapacity;
}

// Where the digest goes: the output file, replaced whole once the digest is
// complete, or standard output.
struct Outputs {
  Outputs(int out_fd, bool to_file)
      : standard_info(DescribeStandardOutput(out_fd, to_file)),
        standard(out_fd, StandardCapacity(standard_info)) {
    if (to_file) file.emplace(mailbox::Output::kFileCapacity);
  }
  mailbox::Output& digest() { return file ? file->output() : standard; }
  const mailbox::ReplacedFile* replaced() const { return file ? &*file : nullptr; }

  std::optional<FileInfo> standard_info;  // when the digest goes there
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
      : mailbox(inputs.mailbox.file.fd(), mailbox::LineReader::kDefaultBlock, inputs.mailbox.end),
        index(inputs.index.file.fd(), inputs.index.end),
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

// With -n: the state file, locked and read. Without, nothing.
bool OpenState(const RunNames& names, int out_fd, int err_fd, std::optional<NextIssue>* next) {
  if (!names.state) return true;
  next->emplace(*names.state);
  return (*next)->Open(FindRunFiles(names, out_fd), err_fd);
}

void SayBanner(const Run& run) {
  if (run.settings.quiet) return;
  Say(run.err_fd, kBanner);
  Report(run.err_fd,
         "%s Digest, Volume %d, Issue %d\n",
         run.settings.title.c_str(),
         run.issue.volume,
         run.issue.number);
}

bool OpenInput(const std::string& name, Input* input) {
  input->file = File(mailbox::io::OpenSeekable(name.c_str()));
  if (!input->file.is_open() || mailbox::io::Describe(input->file.fd(), &input->info) != 0) {
    return false;
  }
  input->end = mailbox::io::ReadEnd(input->info);
  return true;
}

// Each of the steps below reports its own failure and then returns false.
// The administrivia file is looked at once, before the digest is begun.
bool OpenInputs(const Run& run, Inputs* inputs) {
  if (!OpenInput(run.names.mailbox, &inputs->mailbox)) {
    ReportError(run.err_fd, errno, "can't open mailbox file");
    return false;
  }
  if (!OpenInput(run.names.index, &inputs->index)) {
    ReportError(run.err_fd, errno, "can't open mailbox index file");
    return false;
  }
  if (!run.settings.quiet) {
    Report(run.err_fd, "Taking input from mailbox %s\n", run.settings.mailbox.c_str());
  }
  inputs->files.Add(inputs->mailbox.info);
  inputs->files.Add(inputs->index.info);
  if (FileInfo admin; mailbox::io::DescribePath(run.names.admin.c_str(), &admin) == 0) {
    inputs->admin = admin;
    inputs->files.Add(admin);
  }
  return true;
}

// An existing output file that is one of the inputs is refused before
// anything is written.
bool OpenOutputFile(const std::string& name, const Inputs& inputs, int err_fd,
                    mailbox::ReplacedFile* file) {
  if (file->Find(name) != 0) {
    ReportError(err_fd, errno, "can't open output file");
    return false;
  }
  if (file->existing() && inputs.files.Has(file->existing()->id)) {
    Report(err_fd, "output file %s is an input file!\n", name.c_str());
    return false;
  }
  if (file->Open() != 0) {
    ReportError(err_fd, errno, "can't open output file");
    return false;
  }
  return true;
}

bool OpenOutput(const Run& run, const Inputs& inputs, Outputs* outputs) {
  if (outputs->file) {
    const std::string& name = *run.names.output;
    if (!OpenOutputFile(name, inputs, run.err_fd, &*outputs->file)) return false;
    if (!run.settings.quiet) Report(run.err_fd, "Sending output to %s\n", name.c_str());
    return true;
  }
  if (!run.settings.quiet) Say(run.err_fd, "Sending output to standard output\n");
  // Opened by the shell with '>>' or '<>' on an input, standard output would
  // take the digest into it. (With '>' the shell has emptied the file before
  // the run began.) Where its identity cannot be read, as under wine, there
  // is nothing to compare.
  if (outputs->standard_info && inputs.files.Has(outputs->standard_info->id)) {
    Say(run.err_fd, "standard output is an input file!\n");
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

// Where the last issue ended, with -n; none of the records otherwise.
const LastIssue& SinceLastIssue(const std::optional<NextIssue>& next) {
  static const LastIssue kEveryRecord;
  return next ? next->since() : kEveryRecord;
}

// With -n: finds the last issue's last message and sets the index on the
// record after it. False, once reported, after a read error.
bool FindIssueStart(std::optional<NextIssue>& next, Readers& readers, Outputs* outputs,
                    int err_fd) {
  if (!next) return true;
  next->FindLastIssue(readers.index, readers.mailbox);
  if (ReportedReadError(readers, outputs, err_fd)) return false;
  if (next->NothingNew()) return true;
  readers.index.SeekRecord(next->since().first());
  return !ReportedReadError(readers, outputs, err_fd);
}

// The messages that no record covers, from `covered_to` on; -1 after a
// read error, which is told.
std::int64_t CountUnindexed(const Inputs& inputs, Readers& readers, std::int64_t covered_to,
                            Outputs* outputs, int err_fd) {
  const std::int64_t unindexed =
      CountUnindexedMessages(inputs.mailbox.file.fd(),
                             inputs.mailbox.end,
                             covered_to,
                             std::span(readers.unindexed.data(), kUnindexedBlock));
  if (unindexed < 0) {
    ReportedReadError("error reading mailbox file", errno, outputs, err_fd);
  }
  return unindexed;
}

// Everything from the masthead to the messages, of the records from
// `first` on (with -l, those the index reader is bounded to); how the records matched the mailbox
// file, or nothing after a failed read. A failed write is not told here: the writer remembers it
// for FinishOutput().
std::optional<IndexMatch> WriteDigestBody(const Run& run, const Inputs& inputs, std::int64_t first,
                                          const TextCharset& charset, Readers& readers,
                                          Outputs* outputs) {
  const Settings& settings = run.settings;
  const bool utf8 = settings.charset != nullptr;
  TextWriter digest(outputs->digest(), charset);
  if (settings.mime) digest.Write(TopicsPartHead(utf8));
  digest.Write(MastheadBlock(Masthead(run.issue, run.stamps.short_stamp)));
  const std::int64_t listed = WriteTopics(readers.index, readers.mailbox, digest, settings.mime);
  if (ReportedReadError(readers, outputs, run.err_fd)) return std::nullopt;
  if (digest.ok()) {
    const bool exists = inputs.admin.has_value();
    const int err =
        settings.mime
            ? WriteAdministriviaPart(run.names.admin, exists, utf8, digest, outputs->standard)
            : WriteAdministriviaAndRule(run.names.admin, exists, digest, outputs->standard);
    if (ReportedReadError("error reading administrivia file", err, outputs, run.err_fd)) {
      return std::nullopt;
    }
  }
  // The messages, from the same first record again.
  IndexMatch match;
  if (digest.ok()) {
    readers.index.SeekRecord(first);
    const MessageRules rules{
        .keep_summary = settings.keep_summary, .mime = settings.mime, .utf8 = utf8};
    match =
        WriteMessages(readers.index, readers.mailbox, digest, run.stamps.long_stamp, rules, listed);
  }
  if (ReportedReadError(readers, outputs, run.err_fd)) return std::nullopt;
  return match;
}

// How well the index covered the mailbox file.
struct Coverage {
  IndexMatch match;
  std::int64_t unindexed = 0;  // messages that no record covers
};

// The whole digest: the header for its place, its body, and the trailer
// once the run has read all it needs; nothing after a failed read.
std::optional<Coverage> WriteDigest(const Run& run, const Inputs& inputs,
                                    std::optional<NextIssue>& next,
                                    const std::optional<IssueSize>& size, Readers& readers,
                                    Outputs* outputs) {
  const bool utf8 = run.settings.charset != nullptr;
  // A MIME digest declares itself in a file too; the transport's lines are
  // for standard output alone.
  if (run.settings.mime) {
    outputs->digest().Write(MimeHead(run.issue, run.stamps.long_stamp, !outputs->file, utf8));
  } else if (!outputs->file) {
    outputs->standard.Write(TransportHeaders(run.issue, run.stamps.long_stamp, utf8));
  }
  const TextCharset charset(run.settings.charset);
  const LastIssue& since = SinceLastIssue(next);
  Coverage coverage;
  const std::optional<IndexMatch> match =
      WriteDigestBody(run, inputs, since.first(), charset, readers, outputs);
  if (!match) return std::nullopt;
  coverage.match = *match;
  const bool written = outputs->digest().ok();
  if (written && next) {
    next->NoteLastMessage(match->last, readers.mailbox);
    if (ReportedReadError(readers, outputs, run.err_fd)) return std::nullopt;
  }
  // The records that a bounded issue leaves out are indexed mail all the
  // same, for the next issues.
  const std::int64_t covered_to =
      size ? std::max(match->covered_to, size->left_covered_to) : match->covered_to;
  if (written) {
    coverage.unindexed =
        CountUnindexed(inputs, readers, since.CoveredTo(covered_to), outputs, run.err_fd);
    if (coverage.unindexed < 0) return std::nullopt;
  }
  outputs->digest().Write(run.settings.mime ? TrailerPart(run.issue, utf8) : Trailer(run.issue));
  return coverage;
}

// The first step of the commit: the digest complete in the output's new file,
// on the disk and closed, or flushed to standard output. The run succeeds
// only when every byte reached its file.
bool FinishOutput(Outputs* outputs, int err_fd) {
  int err = 0;
  if (outputs->file) {
    if (outputs->file->Finish() != 0) err = errno;
    outputs->standard.Flush();  // only ever carries the administrivia complaint here
  } else if (!outputs->standard.Flush()) {
    err = outputs->standard.error();
  }
  if (err != 0) ReportError(err_fd, err, "error writing output");
  return err == 0;
}

// The output file renamed over the old one, once every new file is
// finished; standard output has nothing left to do.
bool RenameOutput(Outputs* outputs, int err_fd) {
  if (!outputs->file || outputs->file->Rename() == 0) return true;
  ReportError(err_fd, errno, "error writing output");
  return false;
}

// How many records of the digest no longer match the mailbox file, after
// `lead`: a warning, or the error that ends a run with -n.
void TellStaleIndex(const char* lead, const IndexMatch& match, const Run& run) {
  Report(run.err_fd,
         "%s%s of %s index records do not match mailbox file %s; "
         "rebuild the index with renfold\n",
         lead,
         std::to_string(match.mismatched).c_str(),
         std::to_string(match.records).c_str(),
         run.names.mailbox.c_str());
}

// Told only once the digest is safe: the digest still goes out, but its
// placeholders and cut messages need explaining.
void WarnOfStaleIndex(const IndexMatch& match, const Run& run) {
  if (match.mismatched != 0) TellStaleIndex("warning: ", match, run);
}

// With -n the issue is never made from a stale index, checked once the
// digest is rendered and before any of it is committed: its placeholders
// would go out as the issue and the state would move on past messages that
// the board has moved (compacted between renfold and plovard), so the next
// issue would send them again. The output file stays as it was; of standard
// output, what has been sent stays sent and the rest is dropped. A write
// that failed while the digest was rendered stopped the message pass short:
// that failure is the one told, at the commit. True when it was reported.
bool ReportedStaleIssue(const IndexMatch& match, const Run& run, Outputs* outputs) {
  if (!run.names.state || match.mismatched == 0 || !outputs->digest().ok()) return false;
  // Standard output carries only the administrivia complaint here.
  if (outputs->file) outputs->standard.Flush();
  TellStaleIndex("", match, run);
  return true;
}

// After the digest and its warning about the records: what no record covers
// is missing from the digest altogether.
void WarnOfUnindexedMail(std::int64_t unindexed, const Run& run) {
  if (unindexed == 0) return;
  Report(run.err_fd,
         "warning: %s messages in mailbox file %s are not in the index; "
         "rebuild the index with renfold\n",
         std::to_string(unindexed).c_str(),
         run.names.mailbox.c_str());
}

// Written last, once the issue is committed and warned of: the rest of the
// messages wait for the next issues.
void TellBoundedIssue(const std::optional<IssueSize>& size, const Run& run) {
  if (!size || !size->bounded() || run.settings.quiet) return;
  Report(run.err_fd,
         "%s of %s messages are in this issue\n",
         std::to_string(size->held).c_str(),
         std::to_string(size->records).c_str());
}

// No record follows the last issue's last message: no issue is made, and
// the state stays. Mail that no record covers is still told.
int NothingNew(const Run& run, const Inputs& inputs, const NextIssue& next, Readers& readers,
               Outputs* outputs) {
  const std::int64_t unindexed =
      CountUnindexed(inputs, readers, next.since().CoveredTo(-1), outputs, run.err_fd);
  if (unindexed < 0) return kFailure;
  WarnOfUnindexedMail(unindexed, run);
  if (!run.settings.quiet) {
    Report(run.err_fd, "no new messages in mailbox file %s\n", run.names.mailbox.c_str());
  }
  return kNothingNew;
}

// Every new file finished before the first rename, so that the renames are
// all that is left to fail; then the digest before the state: a run that
// fails between the two leaves the old state, and the next run makes this
// issue again rather than none. (A failed output rename takes the state's
// new file with it.)
bool Commit(const Run& run, std::optional<NextIssue>& next, Outputs* outputs) {
  if (!FinishOutput(outputs, run.err_fd)) return false;
  if (next && !next->Finish(run.issue.volume,
                            run.issue.number,
                            FindRunFiles(run.names, run.out_fd),
                            outputs->replaced(),
                            run.err_fd)) {
    return false;
  }
  return RenameOutput(outputs, run.err_fd) && (!next || next->Replace(run.err_fd));
}

// The digest of the issue, from the opening of its output on; the exit
// status.
int MakeIssue(const Run& run, const Inputs& inputs, std::optional<NextIssue>& next,
              const std::optional<IssueSize>& size, Readers& readers, Outputs* outputs) {
  if (!OpenOutput(run, inputs, outputs)) return kFailure;
  const std::optional<Coverage> coverage = WriteDigest(run, inputs, next, size, readers, outputs);
  if (!coverage || ReportedStaleIssue(coverage->match, run, outputs) ||
      !Commit(run, next, outputs)) {
    return kFailure;
  }
  if (next) next->WarnIfLost(run.names.mailbox, run.err_fd);
  WarnOfStaleIndex(coverage->match, run);
  WarnOfUnindexedMail(coverage->unindexed, run);
  TellBoundedIssue(size, run);
  return 0;
}

int Digest(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now) {
  mailbox::io::TakeOverEndingSignals();
  Settings settings;
  if (const std::optional<int> status = ScanCommandLine(args, out_fd, err_fd, &settings)) {
    return *status;
  }
  const RunNames names = NamesOf(settings);
  // One instant for the whole run, so that the volume, the masthead and every
  // Date: line agree even when the run spans midnight or New Year.
  const Stamps stamps = StampsAt(now);
  const auto volume = settings.volume.value_or(static_cast<std::int16_t>(stamps.years_since_1900));
  // Released last, once every new file of the run is renamed or removed.
  std::optional<NextIssue> next;
  if (!OpenState(names, out_fd, err_fd, &next)) return kFailure;
  const Run run{.settings = settings,
                .names = names,
                .stamps = stamps,
                .issue = {.title = settings.title,
                          .volume = volume,
                          .number = next ? next->Number(volume) : settings.issue},
                .out_fd = out_fd,
                .err_fd = err_fd};
  SayBanner(run);
  Inputs inputs;
  if (!OpenInputs(run, &inputs)) return kFailure;
  Outputs outputs(out_fd, names.output.has_value());
  Readers readers(inputs);
  if (!FindIssueStart(next, readers, &outputs, err_fd)) return kFailure;
  if (next && next->NothingNew()) return NothingNew(run, inputs, *next, readers, &outputs);
  // With -l, the first records that fit; the index reader reads no more.
  std::optional<IssueSize> size;
  if (settings.size_kib) {
    size = BoundIssue(
        readers.index, readers.mailbox, SinceLastIssue(next).first(), *settings.size_kib);
    if (ReportedReadError(readers, &outputs, err_fd)) return kFailure;
  }
  return MakeIssue(run, inputs, next, size, readers, &outputs);
}

}  // namespace

int RunPlovard(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now) {
  const mailbox::OutOfMemoryExit out_of_memory(err_fd, kOutOfMemoryStatus);
  try {
    return Digest(args, out_fd, err_fd, now);
  } catch (const std::bad_alloc&) {
    mailbox::SayOutOfMemory(err_fd);
    return kOutOfMemoryStatus;
  }
}

}  // namespace digest
