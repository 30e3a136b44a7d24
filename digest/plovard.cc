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
#include "digest/options.h"
#include "digest/stamps.h"
#include "digest/state_file.h"
#include "digest/text_writer.h"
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
// The state file's one line.
constexpr std::size_t kStateBlock = 256;

constexpr char kBanner[] =
    "PLOVARD  Mail-to-Digest utility\n"
    "A Corvane BBS utility\n"
    "Written for Corvane sysops and archivists; free to use and to share\n"
    "\n";

// An input file, opened for binary reading and read up to where it ended
// at the open. Like any file that opens but cannot be read (a directory,
// say), it fails at its first read, which is reported as a read error.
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
      : mailbox(inputs.mailbox.file.fd(), mailbox::LineReader::kDefaultBlock,
                mailbox::io::ReadEnd(inputs.mailbox.info)),
        index(inputs.index.file.fd(), mailbox::io::ReadEnd(inputs.index.info)),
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

// Whether `id` is one of the files the run reads or writes, as their names
// find them now: the state file must be none of them.
bool IsRunFile(const mailbox::platform::FileId& id, const Settings& settings, int out_fd) {
  const auto names = [&](const std::string& name) {
    FileInfo info;
    return mailbox::io::DescribePath(name.c_str(), &info) == 0 && info.id == id;
  };
  if (names(mailbox::MailboxFileName(settings.mailbox)) ||
      names(mailbox::IndexFileName(settings.mailbox)) || names(settings.admin_file)) {
    return true;
  }
  if (settings.output_file) return names(*settings.output_file);
  FileInfo output;
  return mailbox::io::Describe(out_fd, &output) == 0 && output.id == id;
}

// One run at a time on a state file: two that overlap would make the same
// issue. The lock is on a file of its own, which is never replaced (a lock
// on the state file would go with the old file at its rename) and stays
// locked until the run ends. Where no lock file can be made, the run goes on
// without. False, once reported, when another run holds the lock.
bool LockState(const Settings& settings, int err_fd, File* lock) {
  const std::string& name = *settings.state_file;
  const int fd = mailbox::io::OpenLocked((name + ".lock").c_str());
  if (fd < 0 && errno == EWOULDBLOCK) {
    Report(err_fd, "state file %s is in use by another run\n", name.c_str());
    return false;
  }
  *lock = File(fd);
  return true;
}

// What the state file records of the last issue, in `state`: nothing when
// there is no state file. False, once reported, when it cannot be read,
// is one of the run's other files or holds no state.
bool ReadState(const Settings& settings, int out_fd, int err_fd, std::optional<IssueState>* state) {
  const std::string& name = *settings.state_file;
  const File file(mailbox::io::OpenSeekable(name.c_str()));
  if (!file.is_open() && errno == ENOENT) return true;
  FileInfo info;
  if (!file.is_open() || mailbox::io::Describe(file.fd(), &info) != 0) {
    ReportError(err_fd, errno, "can't open state file");
    return false;
  }
  if (IsRunFile(info.id, settings, out_fd)) {
    Report(err_fd, "state file %s is an input file!\n", name.c_str());
    return false;
  }
  // One byte more than a state line has, so that a longer file shows.
  char text[kMaxStateLine + 1];
  std::size_t size = 0;
  while (size < sizeof text) {
    const std::int64_t got = mailbox::io::Read(file.fd(), text + size, sizeof text - size);
    if (got < 0) {
      ReportError(err_fd, errno, "can't open state file");
      return false;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  *state = ParseState(std::string_view(text, size));
  if (!*state) {
    Report(err_fd, "state file %s is not valid!\n", name.c_str());
    return false;
  }
  return true;
}

// The issue after the state's, in the same volume; the first of a new one.
std::int16_t NextIssue(const std::optional<IssueState>& state, std::int16_t volume) {
  if (!state || state->volume != volume) return 1;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(state->issue + 1));
}

bool OpenInput(const std::string& name, Input* input) {
  input->file = File(mailbox::io::OpenSeekable(name.c_str()));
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
  if (outputs->standard_info && inputs.Include(*outputs->standard_info)) {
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
  // With a state file: the issue's last message, which it is to record.
  mailbox::IndexRecord last_message;
  std::uint64_t last_hash = kFnvOffsetBasis;
};

// Where mail that no record covers would start: after the matching record
// of the issue that ends last, or else after the last issue's last
// message; -1 for the file's first separator.
std::int64_t CoveredTo(const IndexMatch& match, const LastIssue& since) {
  if (match.covered_to >= 0 || !since.found) return match.covered_to;
  return since.last.end() + std::int64_t{mailbox::kSeparator.size()};
}

// The messages that no record covers; -1 after a read error, which is told.
std::int64_t CountUnindexed(const Inputs& inputs, Readers& readers, std::int64_t covered_to,
                            Outputs* outputs, int err_fd) {
  const std::int64_t unindexed =
      CountUnindexedMessages(inputs.mailbox.file.fd(),
                             mailbox::io::ReadEnd(inputs.mailbox.info),
                             covered_to,
                             std::span(readers.unindexed.data(), kUnindexedBlock));
  if (unindexed < 0) {
    ReportedReadError("error reading mailbox file", errno, outputs, err_fd);
  }
  return unindexed;
}

// Everything from the masthead to the trailer, of the records from
// since.first() on (with -l, those the index reader is bounded to); how the
// index covered the mailbox file, or nothing after a failed read. A failed
// write is not told here: the writer remembers it for FinishOutput().
std::optional<Coverage> WriteDigest(const Settings& settings, const IssueName& issue,
                                    const Stamps& stamps, const Inputs& inputs,
                                    const LastIssue& since, const std::optional<IssueSize>& size,
                                    Readers& readers, Outputs* outputs, int err_fd) {
  const bool utf8 = settings.charset != nullptr;
  const TextCharset charset(settings.charset);
  TextWriter digest(outputs->digest(), charset);
  if (settings.mime) digest.Write(TopicsPartHead(utf8));
  digest.Write(MastheadBlock(Masthead(issue, stamps.short_stamp)));
  const std::int64_t listed = WriteTopics(readers.index, readers.mailbox, digest, settings.mime);
  if (ReportedReadError(readers, outputs, err_fd)) return std::nullopt;
  if (digest.ok()) {
    const bool exists = inputs.admin.has_value();
    const int err =
        settings.mime
            ? WriteAdministriviaPart(settings.admin_file, exists, utf8, digest, outputs->standard)
            : WriteAdministriviaAndRule(settings.admin_file, exists, digest, outputs->standard);
    if (ReportedReadError("error reading administrivia file", err, outputs, err_fd)) {
      return std::nullopt;
    }
  }
  // The messages, from the same first record again.
  Coverage coverage;
  if (digest.ok()) {
    readers.index.SeekRecord(since.first());
    const MessageRules rules{
        .keep_summary = settings.keep_summary, .mime = settings.mime, .utf8 = utf8};
    coverage.match =
        WriteMessages(readers.index, readers.mailbox, digest, stamps.long_stamp, rules, listed);
  }
  if (ReportedReadError(readers, outputs, err_fd)) return std::nullopt;
  if (digest.ok() && settings.state_file) {
    // Read now, while the digest can still fail: a state that the next run
    // cannot find again would give it every message.
    coverage.last_message = coverage.match.last.value_or(since.last);
    coverage.last_hash = MessageHash(readers.mailbox, coverage.last_message);
    if (ReportedReadError(readers, outputs, err_fd)) return std::nullopt;
  }
  // The records that a bounded issue leaves out are indexed mail all the
  // same, for the next issues.
  if (size) {
    coverage.match.covered_to = std::max(coverage.match.covered_to, size->left_covered_to);
  }
  if (digest.ok()) {
    coverage.unindexed =
        CountUnindexed(inputs, readers, CoveredTo(coverage.match, since), outputs, err_fd);
    if (coverage.unindexed < 0) return std::nullopt;
  }
  digest.Write(settings.mime ? TrailerPart(issue, utf8) : Trailer(issue));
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

// The digest holds every message when the last issue's last one is gone:
// the board removed it, or the index is of another mailbox.
void WarnOfLostIssue(const std::optional<IssueState>& state, const LastIssue& since,
                     const Settings& settings, int err_fd) {
  if (!state || since.found) return;
  Report(err_fd,
         "warning: the last message of issue %d was not found in mailbox file %s; "
         "the digest holds every message\n",
         state->issue,
         mailbox::MailboxFileName(settings.mailbox).c_str());
}

// How many records of the digest no longer match the mailbox file, after
// `lead`: a warning, or the error that ends a run with -n.
void TellStaleIndex(const char* lead, const IndexMatch& match, const Settings& settings,
                    int err_fd) {
  Report(err_fd,
         "%s%s of %s index records do not match mailbox file %s; "
         "rebuild the index with renfold\n",
         lead,
         std::to_string(match.mismatched).c_str(),
         std::to_string(match.records).c_str(),
         mailbox::MailboxFileName(settings.mailbox).c_str());
}

// Told only once the digest is safe: the digest still goes out, but its
// placeholders and cut messages need explaining.
void WarnOfStaleIndex(const IndexMatch& match, const Settings& settings, int err_fd) {
  if (match.mismatched != 0) TellStaleIndex("warning: ", match, settings, err_fd);
}

// With -n the issue is never made from a stale index, checked once the
// digest is rendered and before any of it is committed: its placeholders
// would go out as the issue and the state would move on past messages that
// the board has moved (compacted between renfold and plovard), so the next
// issue would send them again. The output file stays as it was; of standard
// output, what has been sent stays sent and the rest is dropped. A write
// that failed while the digest was rendered stopped the message pass short:
// that failure is the one told, at the commit. True when it was reported.
bool ReportedStaleIssue(const IndexMatch& match, const Settings& settings, Outputs* outputs,
                        int err_fd) {
  if (!settings.state_file || match.mismatched == 0 || !outputs->digest().ok()) return false;
  // Standard output carries only the administrivia complaint here.
  if (outputs->file) outputs->standard.Flush();
  TellStaleIndex("", match, settings, err_fd);
  return true;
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

// Written last, once the issue is committed and warned of: the rest of the
// messages wait for the next issues.
void TellBoundedIssue(const std::optional<IssueSize>& size, const Settings& settings, int err_fd) {
  if (!size || !size->bounded() || settings.quiet) return;
  Report(err_fd,
         "%s of %s messages are in this issue\n",
         std::to_string(size->held).c_str(),
         std::to_string(size->records).c_str());
}

// No record follows the last issue's last message: no issue is made, and
// the state stays. Mail that no record covers is still told.
int NothingNew(const Settings& settings, const Inputs& inputs, const LastIssue& since,
               Readers& readers, Outputs* outputs, int err_fd) {
  const std::int64_t unindexed =
      CountUnindexed(inputs, readers, CoveredTo({}, since), outputs, err_fd);
  if (unindexed < 0) return kFailure;
  WarnOfUnindexedMail(unindexed, settings, err_fd);
  if (!settings.quiet) {
    Report(err_fd,
           "no new messages in mailbox file %s\n",
           mailbox::MailboxFileName(settings.mailbox).c_str());
  }
  return kNothingNew;
}

// Whether the state file's new file would be renamed to where the output's
// goes: the same name, as both replacements follow their links, whether a
// file has it yet or not.
bool RenamedOntoOutput(const mailbox::ReplacedFile& state, const Outputs& outputs) {
  return outputs.file && outputs.file->replaces() && state.replaces() &&
         mailbox::io::SameEntry(state.target().c_str(), outputs.file->target().c_str());
}

// The state file's new file, holding `state`, written out and closed; then
// the state file is looked at again, and must not have become one of the
// run's other files (an output file of its name, say, that this run would
// make). Told and false when either fails.
bool FinishState(const Settings& settings, const IssueState& state, const Outputs& outputs,
                 int out_fd, int err_fd, mailbox::ReplacedFile* file) {
  const std::string& name = *settings.state_file;
  if (file->Find(name) != 0 || file->Open() != 0) {
    ReportError(err_fd, errno, "error writing state file");
    return false;
  }
  file->output().Write(FormatState(state));
  if (file->Finish() != 0) {
    ReportError(err_fd, errno, "error writing state file");
    return false;
  }
  if ((file->existing() && IsRunFile(file->existing()->id, settings, out_fd)) ||
      RenamedOntoOutput(*file, outputs)) {
    Report(err_fd, "state file %s is an input file!\n", name.c_str());
    return false;
  }
  return true;
}

// With a state file: the records of the index after the last issue's last
// message, and the file the next state goes into. Without, every record.
struct NextIssueFiles {
  std::optional<IssueState> state;
  LastIssue since;
  std::optional<mailbox::ReplacedFile> state_file;
};

// The digest of the issue, from the opening of its output on; the exit
// status.
int MakeIssue(const Settings& settings, const IssueName& issue, const Stamps& stamps,
              const Inputs& inputs, NextIssueFiles& next, const std::optional<IssueSize>& size,
              Readers& readers, Outputs* outputs, int out_fd, int err_fd) {
  if (!OpenOutput(settings, err_fd, inputs, outputs)) return kFailure;
  const bool utf8 = settings.charset != nullptr;
  // A MIME digest declares itself in a file too; the transport's lines are
  // for standard output alone.
  if (settings.mime) {
    outputs->digest().Write(MimeHead(issue, stamps.long_stamp, !outputs->file, utf8));
  } else if (!outputs->file) {
    outputs->standard.Write(TransportHeaders(issue, stamps.long_stamp, utf8));
  }
  const std::optional<Coverage> coverage =
      WriteDigest(settings, issue, stamps, inputs, next.since, size, readers, outputs, err_fd);
  // Every new file is finished before the first rename, so that the renames
  // are all that is left to fail.
  if (!coverage || ReportedStaleIssue(coverage->match, settings, outputs, err_fd) ||
      !FinishOutput(outputs, err_fd)) {
    return kFailure;
  }
  if (next.state_file) {
    const IssueState state{.volume = issue.volume,
                           .issue = issue.number,
                           .last = coverage->last_message,
                           .hash = coverage->last_hash};
    if (!FinishState(settings, state, *outputs, out_fd, err_fd, &*next.state_file)) {
      return kFailure;
    }
  }
  // The digest before the state: a run that fails between the two leaves
  // the old state, and the next run makes this issue again rather than
  // none. (A failed output rename takes the state's new file with it.)
  if (!RenameOutput(outputs, err_fd)) return kFailure;
  if (next.state_file && next.state_file->Rename() != 0) {
    ReportError(err_fd, errno, "error writing state file");
    return kFailure;
  }
  WarnOfLostIssue(next.state, next.since, settings, err_fd);
  WarnOfStaleIndex(coverage->match, settings, err_fd);
  WarnOfUnindexedMail(coverage->unindexed, settings, err_fd);
  TellBoundedIssue(size, settings, err_fd);
  return 0;
}

int Digest(const std::vector<std::string>& args, int out_fd, int err_fd, std::time_t now) {
  mailbox::io::TakeOverEndingSignals();
  Settings settings;
  if (const std::optional<int> status = ScanCommandLine(args, out_fd, err_fd, &settings)) {
    return *status;
  }
  // One instant for the whole run, so that the volume, the masthead and every
  // Date: line agree even when the run spans midnight or New Year.
  const Stamps stamps = StampsAt(now);
  const auto volume = settings.volume.value_or(static_cast<std::int16_t>(stamps.years_since_1900));
  // Released last, once every new file of the run is renamed or removed.
  File lock;
  NextIssueFiles next;
  if (settings.state_file) {
    if (!LockState(settings, err_fd, &lock)) return kFailure;
    if (!ReadState(settings, out_fd, err_fd, &next.state)) return kFailure;
    settings.issue = NextIssue(next.state, volume);
  }
  const IssueName issue{.title = settings.title, .volume = volume, .number = settings.issue};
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
  if (settings.state_file) {
    next.state_file.emplace(kStateBlock);
    next.since = FindLastIssue(readers.index, readers.mailbox, next.state);
    if (ReportedReadError(readers, &outputs, err_fd)) return kFailure;
    if (next.since.first() >= next.since.records) {
      return NothingNew(settings, inputs, next.since, readers, &outputs, err_fd);
    }
    // The topics from the first record of the issue.
    readers.index.SeekRecord(next.since.first());
    if (ReportedReadError(readers, &outputs, err_fd)) return kFailure;
  }
  // With -l, the first records that fit; the index reader reads no more.
  std::optional<IssueSize> size;
  if (settings.size_kib) {
    size = BoundIssue(readers.index, readers.mailbox, next.since.first(), *settings.size_kib);
    if (ReportedReadError(readers, &outputs, err_fd)) return kFailure;
  }
  return MakeIssue(settings, issue, stamps, inputs, next, size, readers, &outputs, out_fd, err_fd);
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
