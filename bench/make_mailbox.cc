// SPDX-License-Identifier: MIT
// make_mailbox writes a made-up mailbox of a given size for timing runs: the
// mailbox file NAME.f and the index file NAME.i that belongs to it.
//
//   make_mailbox [--profile long|board [--cp437 PERCENT]] <name> <size>[K|M|G] [seed]
//
// The same seed gives the same bytes on every machine: the random numbers come
// from our own generator, not from <random>'s distributions, whose results
// the standard leaves to each library.
//
// The messages look like those a bulletin board collects from mail and news:
// a few Received: lines, Date:, From:, To:, sometimes Cc:, a Subject: that is
// now and then folded, Message-ID:, fields the digest drops (some with
// continuation lines), and a body of wrapped paragraphs, quoted text, lists
// and signatures, with a line of 30 hyphens here and there, all with CR LF
// line ends. The two profiles differ in their sizes:
//
// long   (the default) from a few hundred bytes to 48 KiB: one message in
//        eight is over 8 KiB, and those hold half the bytes, so the time goes
//        to long bodies;
// board  board mail: most messages 0.5 to 4 KiB with 8 to 20 header lines of
//        short text, one in about thirty between 16 and 64 KiB, so the time
//        goes to headers and to the start of each message.
//
// With --cp437 PERCENT, board mail is written as a PC's board writes it, in
// code page 437: so many words in a hundred, in headers and bodies, are
// words with accented letters, and so many paragraphs in a hundred start
// with a line of box drawing. Without it (or with 0) the bytes are those of
// the plain board profile, exactly.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/size_arg.h"
#include "mailbox/index_file.h"
#include "mailbox/separator.h"

namespace {

constexpr char kUsage[] =
    "usage: make_mailbox [--profile long|board [--cp437 PERCENT]] <name> <size>[K|M|G] [seed]\n";
using mailbox::kSeparator;
constexpr std::string_view kCrLf = "\r\n";

// splitmix64: small, fast, and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < n.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  // lo <= result <= hi.
  int Between(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  // True with a chance of percent in a hundred.
  bool Percent(int percent) { return Below(100) < static_cast<std::uint32_t>(percent); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_;
};

constexpr std::string_view kWords[] = {
    "the",       "of",      "and",      "to",     "a",         "in",        "is",
    "it",        "that",    "for",      "you",    "was",       "with",      "on",
    "as",        "have",    "but",      "be",     "they",      "at",        "this",
    "from",      "or",      "not",      "by",     "we",        "an",        "can",
    "all",       "there",   "which",    "one",    "if",        "when",      "would",
    "their",     "what",    "out",      "about",  "so",        "up",        "some",
    "more",      "time",    "into",     "only",   "other",     "then",      "board",
    "modem",     "baud",    "callers",  "sysop",  "message",   "area",      "echo",
    "file",      "upload",  "download", "node",   "network",   "mailbox",   "digest",
    "reply",     "archive", "protocol", "zmodem", "kermit",    "xmodem",    "ansi",
    "terminal",  "screen",  "door",     "game",   "ratio",     "access",    "level",
    "password",  "account", "line",     "phone",  "bill",      "long",      "distance",
    "local",     "call",    "night",    "week",   "software",  "version",   "release",
    "patch",     "bug",     "crash",    "disk",   "drive",     "megabyte",  "floppy",
    "hard",      "memory",  "config",   "batch",  "driver",    "port",      "serial",
    "interrupt", "buffer",  "speed",    "fast",   "slow",      "problem",   "question",
    "answer",    "thanks",  "please",   "anyone", "know",      "think",     "really",
    "still",     "because", "should",   "could",  "never",     "always",    "maybe",
    "probably",  "again",   "new",      "old",    "first",     "last",      "next",
    "good",      "bad",     "better",   "people", "user",      "users",     "list",
    "post",      "posts",   "thread",   "topic",  "meeting",   "club",      "weekend",
    "Saturday",  "library", "manual",   "source", "code",      "compile",   "compiler",
    "assembler", "Pascal",  "BASIC",    "C",      "DOS",       "Unix",      "UUCP",
    "FidoNet",   "Usenet",  "gateway",  "feed",   "newsgroup", "moderator", "rules",
};

// Words of western Europe in code page 437: its accented letters (0x80 to
// 0xA5) and its sharp s (0xE1).
constexpr std::string_view kCp437Words[] = {
    "caf\202",
    "na\213ve",
    "r\202sum\202",
    "\232ber",
    "M\201nchen",
    "Z\201rich",
    "Stra\341e",
    "ni\244o",
    "fa\207ade",
    "\216rger",
    "Gr\201\341e",
    "d\202j\205",
    "co\224perate",
    "se\244or",
    "\220cole",
    "m\204rchen",
    "gar\207on",
    "pi\212ta",
};
// The pieces of a line of box drawing: corners, edges, shaded fills.
constexpr std::string_view kCp437Box[] = {"\311", "\315", "\273", "\272", "\260", "\261", "\333"};

constexpr std::string_view kFirstNames[] = {
    "Alice", "Bruno",  "Carla",  "Dmitri", "Edith",   "Farid", "Greta", "Hiro",    "Ines",
    "Jonas", "Kwame",  "Lena",   "Marco",  "Nadia",   "Oskar", "Priya", "Quentin", "Rosa",
    "Sven",  "Tamsin", "Ulrich", "Vera",   "Wendell", "Xenia", "Yusuf", "Zora",
};
constexpr std::string_view kLastNames[] = {
    "Abbott",  "Brandt",   "Castillo",  "Dunmore", "Eriksen",  "Fairweather",
    "Gallo",   "Hartley",  "Ivanova",   "Jansen",  "Kowalski", "Lindqvist",
    "Moreau",  "Nakamura", "Okafor",    "Pereira", "Quist",    "Rasmussen",
    "Santoro", "Tanaka",   "Underhill", "Vasquez", "Whitlock", "Yilmaz",
};
constexpr std::string_view kHosts[] = {
    "lighthouse",
    "basement",
    "attic",
    "nightowl",
    "pinecone",
    "riverside",
    "ironworks",
    "harbour",
    "mapleleaf",
    "stonebridge",
    "bluemoon",
    "kettle",
};
constexpr std::string_view kDomains[] = {
    "example.org",
    "example.com",
    "example.net",
    "bbs.example.org",
    "uucp.example.net",
};
constexpr std::string_view kLists[] = {
    "sysops",
    "modems",
    "programmers",
    "archivists",
    "newusers",
    "hamradio",
    "retro",
};
constexpr std::string_view kUnknownFields[] = {
    "Organization: ",
    "X-Mailer: ",
    "Path: ",
    "Newsgroups: ",
    "Lines: ",
    "X-Corvane-Area: ",
    "Mime-Version: ",
    "Content-Type: ",
    "References: ",
    "In-Reply-To: ",
    "Status: ",
};
// The fields of board mail that the digest drops: those of mail and news
// and of the board's own gateway, and one ending in a kept name.
constexpr std::string_view kBoardFields[] = {
    "Path: ",
    "Newsgroups: ",
    "Organization: ",
    "Lines: ",
    "X-Mailer: ",
    "References: ",
    "In-Reply-To: ",
    "Return-Path: ",
    "Sender: ",
    "Reply-To: ",
    "Distribution: ",
    "Xref: ",
    "Apparently-To: ",
    "X-Corvane-Area: ",
    "X-Corvane-Node: ",
    "Status: ",
    "Mime-Version: ",
    "Content-Type: ",
};
constexpr std::string_view kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr std::string_view kMonths[] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

class Generator {
 public:
  // `cp437_percent`: the share of words (and of paragraphs that start with
  // box drawing) in code page 437, in a hundred.
  explicit Generator(std::uint64_t seed, int cp437_percent = 0)
      : random_(seed), cp437_percent_(cp437_percent) {}

  // Appends one message of the long-message profile (without separators) to
  // `out`.
  void LongMessage(std::string* out) {
    out_ = out;
    seconds_ += random_.Between(30, 4000);
    const std::string from = Person();
    for (int i = random_.Between(1, 3); i > 0; --i) Received();
    // Real mail does not keep to one order or one spelling of field names.
    if (random_.Percent(90)) {
      Put("Date: ");
      Date();
      Put(kCrLf);
    }
    Put(random_.Percent(3) ? "FROM: " : "From: ");
    Put(from);
    Put(kCrLf);
    Put("To: ");
    Put(random_.Pick(kLists));
    Put("@");
    Put(random_.Pick(kDomains));
    Put(kCrLf);
    if (random_.Percent(30)) {
      Put("Cc: ");
      Put(Person());
      if (random_.Percent(40)) {
        Put(",\r\n    ");
        Put(Person());
      }
      Put(kCrLf);
    }
    if (random_.Percent(50)) Unknown();
    if (random_.Percent(95)) Subject();
    MessageId();
    for (int i = random_.Between(0, 3); i > 0; --i) Unknown();
    if (random_.Percent(5)) Line("Keywords: ", 3, 6);
    if (random_.Percent(5)) Line("Summary: ", 4, 10);
    Put(kCrLf);
    Body(from);
  }

  // Appends one message of board mail (without separators) to `out`: 8 to 20
  // header lines; most messages 0.5 to 4 KiB in all, one in about thirty
  // between 16 and 64 KiB.
  void BoardMessage(std::string* out) {
    out_ = out;
    start_ = out->size();
    seconds_ += random_.Between(20, 1800);
    const std::string from = Person();
    BoardHeader(from);
    const int shape = static_cast<int>(random_.Below(100));
    int target;
    if (shape < 50) {
      target = random_.Between(560, 1536);
    } else if (shape < 82) {
      target = random_.Between(1536, 2560);
    } else if (shape < 97) {
      target = random_.Between(2560, 3840);
    } else if (shape < 99) {
      target = random_.Between(16 * 1024, 32 * 1024);
    } else {
      target = random_.Between(32 * 1024, 63 * 1024);
    }
    target_ = static_cast<std::size_t>(target);
    BoardBody();
  }

 private:
  void Put(std::string_view text) { out_->append(text); }
  // Whether the board message begun at start_ holds target_ bytes.
  bool Full() const { return out_->size() - start_ >= target_; }
  void Number(std::uint64_t n) { out_->append(std::to_string(n)); }
  void Two(int n) {
    out_->push_back(static_cast<char>('0' + n / 10));
    out_->push_back(static_cast<char>('0' + n % 10));
  }
  void Hex(int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < digits; ++i) out_->push_back(kHex[random_.Below(16)]);
  }
  // "First Last <first.last@host.domain>".
  std::string Person() {
    const std::string first(random_.Pick(kFirstNames));
    const std::string last(random_.Pick(kLastNames));
    std::string address = first + "." + last;
    for (char& c : address) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    address += "@";
    address += random_.Pick(kHosts);
    address += ".";
    address += random_.Pick(kDomains);
    return first + " " + last + " <" + address + ">";
  }
  // The message's own time, as an RFC 822 date.
  void Date() {
    const std::int64_t days = seconds_ / 86400;
    const int of_day = static_cast<int>(seconds_ % 86400);
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    Put(kDays[days % 7]);
    Put(", ");
    Two(day);
    Put(" ");
    Put(kMonths[month - 1]);
    Put(" ");
    Number(static_cast<std::uint64_t>(year));
    Put(" ");
    Two(of_day / 3600);
    Put(":");
    Two(of_day / 60 % 60);
    Put(":");
    Two(of_day % 60);
    Put(random_.Percent(50) ? " -0500" : " +0100");
  }
  void Received() {
    Put("Received: from ");
    Put(random_.Pick(kHosts));
    Put(".");
    Put(random_.Pick(kDomains));
    Put(" by ");
    Put(random_.Pick(kHosts));
    Put(".");
    Put(random_.Pick(kDomains));
    Put("\r\n\twith UUCP id AA");
    Hex(5);
    Put("; ");
    Date();
    Put(kCrLf);
  }
  void MessageId() {
    Put("Message-ID: <");
    Hex(8);
    Put(".");
    Number(random_.Below(100000));
    Put("@");
    Put(random_.Pick(kHosts));
    Put(".");
    Put(random_.Pick(kDomains));
    Put(">\r\n");
  }
  // A field the digest does not keep; some have continuation lines.
  void Unknown() {
    Put(random_.Pick(kUnknownFields));
    Words(2, 6);
    Put(kCrLf);
    for (int i = random_.Percent(40) ? random_.Between(1, 3) : 0; i > 0; --i) {
      Put(random_.Percent(50) ? "\t" : "        ");
      Words(2, 8);
      Put(kCrLf);
    }
  }
  void Subject() {
    Put(random_.Percent(3) ? "subject: " : "Subject: ");
    if (random_.Percent(40)) Put("Re: ");
    Words(2, 9);
    Put(kCrLf);
    if (random_.Percent(15)) {
      Put(" ");
      Words(3, 8);
      Put(kCrLf);
    }
  }
  void Line(std::string_view name, int lo, int hi) {
    Put(name);
    Words(lo, hi);
    Put(kCrLf);
  }
  // One word; without code page 437 it takes one draw, as it always did.
  std::string_view Word() {
    if (cp437_percent_ > 0 && random_.Percent(cp437_percent_)) return random_.Pick(kCp437Words);
    return random_.Pick(kWords);
  }
  void Words(int lo, int hi) {
    for (int i = random_.Between(lo, hi); i > 0; --i) {
      Put(Word());
      if (i > 1) Put(" ");
    }
  }
  // `items` lines of a list, each of `lo` to `hi` words.
  void List(int items, int lo, int hi) {
    for (int i = items; i > 0; --i) {
      Put(random_.Percent(50) ? "  * " : "  - ");
      Words(lo, hi);
      Put(kCrLf);
    }
  }
  // A rule of hyphens of another length than the digest's, which the digest
  // leaves alone.
  void OtherRule() {
    Put(std::string(static_cast<std::size_t>(random_.Pick({20, 29, 31, 40, 72})), '-'));
    Put(kCrLf);
  }
  // `prefix` and words up to a width between `narrowest` and `widest`
  // columns, without the line end.
  void Wrapped(std::string_view prefix, int narrowest, int widest) {
    Put(prefix);
    std::size_t column = prefix.size();
    const auto width = static_cast<std::size_t>(random_.Between(narrowest, widest));
    bool first = true;
    for (;;) {
      const std::string_view word = Word();
      if (!first && column + 1 + word.size() > width) break;
      if (!first) Put(" ");
      Put(word);
      column += word.size() + (first ? 0 : 1);
      first = false;
    }
  }
  // A paragraph of `lines` lines wrapped at about 72 columns, each line
  // starting with `prefix`.
  void Paragraph(std::string_view prefix, int lines) {
    for (int line = 0; line < lines; ++line) {
      Wrapped(prefix, 55, 76);
      if (line + 1 == lines) Put(".");
      Put(kCrLf);
    }
  }
  // 8 to 20 header lines and the blank line after them: Received: lines
  // first, then the fields the digest keeps among fields it drops, some of
  // them folded.
  void BoardHeader(const std::string& from) {
    const bool date = random_.Percent(92);
    const bool subject = random_.Percent(96);
    // The lines left beside From:, To:, Message-ID:, Date: and Subject: are
    // at least three: one Received: field of two lines, and one more.
    int left = random_.Between(8, 20) - 3 - (date ? 1 : 0) - (subject ? 1 : 0);
    const int hops = std::min(random_.Between(1, 3), left / 2);
    left -= 2 * hops;
    int cc = 0;  // lines of the Cc: field
    if (left > 0 && random_.Percent(30)) cc = left > 1 && random_.Percent(40) ? 2 : 1;
    left -= cc;
    const bool folded = subject && left > 0 && random_.Percent(15);
    left -= folded ? 1 : 0;
    const bool keywords = left > 0 && random_.Percent(5);
    left -= keywords ? 1 : 0;
    const bool summary = left > 0 && random_.Percent(5);
    left -= summary ? 1 : 0;
    // Dropped fields fill the rest: some before Date:, some before Subject:,
    // the others after Message-ID:.
    const int before = random_.Between(0, left / 3);
    const int middle = random_.Between(0, (left - before) / 2);

    for (int i = 0; i < hops; ++i) Received();
    Dropped(before);
    if (date) {
      Put(random_.Percent(2) ? "DATE: " : "Date: ");
      Date();
      Put(kCrLf);
    }
    Put(random_.Percent(3) ? "FROM: " : "From: ");
    Put(from);
    Put(kCrLf);
    Put("To: ");
    if (random_.Percent(70)) {
      Put(random_.Pick(kLists));
      Put("@");
      Put(random_.Pick(kDomains));
    } else {
      Put(Person());
    }
    Put(kCrLf);
    if (cc > 0) {
      Put("Cc: ");
      Put(Person());
      if (cc == 2) {
        Put(",\r\n    ");
        Put(Person());
      }
      Put(kCrLf);
    }
    Dropped(middle);
    if (subject) {
      Put(random_.Percent(3) ? "subject: " : "Subject: ");
      if (random_.Percent(45)) Put("Re: ");
      Words(2, 8);
      Put(kCrLf);
      if (folded) {
        Put(" ");
        Words(3, 7);
        Put(kCrLf);
      }
    }
    MessageId();
    if (keywords) Line("Keywords: ", 2, 5);
    if (summary) Line("Summary: ", 4, 10);
    Dropped(left - before - middle);
    Put(kCrLf);
  }
  // `lines` lines of fields the digest drops; some fields have continuation
  // lines, as many as fit.
  void Dropped(int lines) {
    while (lines > 0) {
      Put(random_.Pick(kBoardFields));
      Words(1, 6);
      Put(kCrLf);
      int more = random_.Percent(30) ? std::min(random_.Between(1, 3), lines - 1) : 0;
      lines -= 1 + more;
      for (; more > 0; --more) {
        Put(random_.Percent(50) ? "\t" : "        ");
        Words(2, 8);
        Put(kCrLf);
      }
    }
  }
  // Up to `lines` lines wrapped short, each starting with `prefix`; fewer
  // when the message is full first.
  void ShortLines(std::string_view prefix, int lines) {
    for (; lines > 0 && !Full(); --lines) {
      Wrapped(prefix, 40, 72);
      Put(lines == 1 ? ".\r\n" : "\r\n");
    }
  }
  // Paragraphs until the message is full: the text, with quotes of the
  // message it answers, short lists and rules (now and then one of exactly
  // 30 hyphens), then a signature or a gateway's tear and origin lines.
  void BoardBody() {
    if (random_.Percent(4)) Put(kCrLf);  // a blank line before the text
    if (random_.Percent(45)) {
      Put(Person());
      Put(" wrote:\r\n");
      ShortLines("> ", random_.Between(1, 5));
      Put(kCrLf);
    }
    while (!Full()) {
      if (cp437_percent_ > 0 && random_.Percent(cp437_percent_)) BoxLine();
      const int kind = static_cast<int>(random_.Below(100));
      if (kind < 64) {
        ShortLines("", random_.Between(1, 6));
      } else if (kind < 80) {
        ShortLines(random_.Percent(25) ? "> > " : "> ", random_.Between(1, 4));
      } else if (kind < 87) {
        List(random_.Between(2, 5), 2, 7);
      } else if (kind < 89) {
        Put("------------------------------\r\n");
      } else if (kind < 91) {
        OtherRule();
      } else {
        Words(1, 4);  // a line of its own: "thanks again"
        Put(kCrLf);
      }
      Put(kCrLf);
    }
    const int close = static_cast<int>(random_.Below(100));
    if (close < 40) {
      Put("-- \r\n");
      Put(random_.Pick(kFirstNames));
      Put(kCrLf);
    } else if (close < 70) {
      Put("--- Corvane\r\n * Origin: ");
      Put(random_.Pick(kHosts));
      Put(" BBS (1:");
      Number(random_.Between(100, 399));
      Put("/");
      Number(random_.Between(1, 99));
      Put(")\r\n");
    }
    const int ending = static_cast<int>(random_.Below(100));
    if (ending < 8) {
      Put("\r\n\r\n");  // trailing blank lines, which the digest drops
    } else if (ending < 12) {
      Words(2, 4);  // the last line runs straight into the separator
    }
  }
  // A frame's top edge, or a bar of shading, of code page 437.
  void BoxLine() {
    const int width = random_.Between(20, 72);
    if (random_.Percent(50)) {
      Put(kCp437Box[0]);
      for (int i = 2; i < width; ++i) Put(kCp437Box[1]);
      Put(kCp437Box[2]);
    } else {
      for (int i = 0; i < width; ++i) Put(random_.Pick(kCp437Box));
    }
    Put(kCrLf);
  }
  // Most bodies are short; a few are long, so sizes run over two orders of
  // magnitude, as they do on a board.
  void Body(const std::string& from) {
    const int shape = static_cast<int>(random_.Below(100));
    std::size_t target;
    if (shape < 55) {
      target = static_cast<std::size_t>(random_.Between(150, 1500));
    } else if (shape < 90) {
      target = static_cast<std::size_t>(random_.Between(1500, 8000));
    } else {
      target = static_cast<std::size_t>(random_.Between(8000, 48000));
    }
    const std::size_t start = out_->size();
    if (random_.Percent(5)) Put(kCrLf);  // a blank line before the text
    if (random_.Percent(40)) {
      Put("In article <");
      Hex(6);
      Put("@");
      Put(random_.Pick(kHosts));
      Put(">, ");
      Put(from);
      Put(" writes:\r\n");
      Paragraph("> ", random_.Between(1, 6));
      if (random_.Percent(30)) Paragraph("> > ", random_.Between(1, 3));
      Put(kCrLf);
    }
    while (out_->size() - start < target) {
      const int kind = static_cast<int>(random_.Below(100));
      if (kind < 70) {
        Paragraph("", random_.Between(1, 8));
      } else if (kind < 82) {
        Paragraph("> ", random_.Between(1, 5));
      } else if (kind < 90) {
        List(random_.Between(2, 6), 3, 9);
      } else if (kind < 95) {
        // A rule of exactly 30 hyphens; the digest must change it.
        Put("------------------------------\r\n");
      } else {
        OtherRule();
      }
      Put(kCrLf);
      if (random_.Percent(3)) Put(kCrLf);  // a double blank line
    }
    if (random_.Percent(60)) {
      Put("-- \r\n");
      Put(from);
      Put(kCrLf);
    }
    const int ending = static_cast<int>(random_.Below(100));
    if (ending < 10) {
      // Trailing blank lines, which the digest drops.
      Put("\r\n\r\n");
    } else if (ending < 15) {
      // The last line runs straight into the separator.
      Put("end of message");
    }
  }

  Random random_;
  int cp437_percent_;
  std::int64_t seconds_ = 755100000;  // December 1993
  std::string* out_ = nullptr;
  std::size_t start_ = 0;   // where the board message begins in *out_
  std::size_t target_ = 0;  // the board message's size, give or take a line
};

bool WriteAll(std::FILE* file, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  bool board = false;
  if (argc >= 3 && std::strcmp(argv[1], "--profile") == 0) {
    board = std::strcmp(argv[2], "board") == 0;
    if (!board && std::strcmp(argv[2], "long") != 0) {
      std::fputs(kUsage, stderr);
      return 1;
    }
    argc -= 2;
    argv += 2;
  }
  int cp437_percent = 0;
  if (board && argc >= 3 && std::strcmp(argv[1], "--cp437") == 0) {
    char* end = nullptr;
    const long percent = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || percent < 0 || percent > 100) {
      std::fputs(kUsage, stderr);
      return 1;
    }
    cp437_percent = static_cast<int>(percent);
    argc -= 2;
    argv += 2;
  }
  std::uint64_t size = 0;
  std::uint64_t seed = 1993;
  if (argc < 3 || argc > 4 || !bench::ParseSize(argv[2], &size) ||
      (argc == 4 && !bench::ParseSize(argv[3], &seed))) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // The index holds signed 32-bit positions.
  if (size > 0x7fff0000ULL) {
    std::fputs("make_mailbox: at most 2047 MiB\n", stderr);
    return 1;
  }
  const std::string mailbox_name = std::string(argv[1]) + ".f";
  const std::string index_name = std::string(argv[1]) + ".i";
  std::FILE* mailbox = std::fopen(mailbox_name.c_str(), "wb");
  std::FILE* index = std::fopen(index_name.c_str(), "wb");
  if (mailbox == nullptr || index == nullptr) {
    std::perror("make_mailbox");
    return 1;
  }

  Generator generator(seed, cp437_percent);
  std::string chunk;
  std::vector<unsigned char> records;
  std::uint64_t written = 0;
  bool ok = WriteAll(mailbox, kSeparator);
  written += kSeparator.size();
  std::string message;
  std::uint64_t messages = 0;
  while (ok && written < size) {
    message.clear();
    if (board) {
      generator.BoardMessage(&message);
    } else {
      generator.LongMessage(&message);
    }
    const mailbox::EncodedRecord record = mailbox::EncodeRecord(
        {static_cast<std::int32_t>(written), static_cast<std::int32_t>(message.size())});
    records.insert(records.end(), record.begin(), record.end());
    chunk += message;
    chunk += kSeparator;
    written += message.size() + kSeparator.size();
    ++messages;
    if (chunk.size() >= (1u << 20)) {
      ok = WriteAll(mailbox, chunk) &&
           std::fwrite(records.data(), 1, records.size(), index) == records.size();
      chunk.clear();
      records.clear();
    }
  }
  ok = ok && WriteAll(mailbox, chunk) &&
       std::fwrite(records.data(), 1, records.size(), index) == records.size();
  ok = (std::fclose(mailbox) == 0) && ok;
  ok = (std::fclose(index) == 0) && ok;
  if (!ok) {
    std::perror("make_mailbox");
    return 1;
  }
  std::printf(
      "%s: %" PRIu64 " bytes, %" PRIu64 " messages\n", mailbox_name.c_str(), written, messages);
  return 0;
}
