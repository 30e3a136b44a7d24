// SPDX-License-Identifier: MIT
#include "digest/administrivia.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "mailbox/file_io.h"
#include "tests/support/test_support.h"

namespace digest {
namespace {

using test_support::TempFile;

using namespace std::string_literals;

// Checks WriteAdministriviaAndRule() by the bytes it leaves in the digest and on the console and
// by the status it returns. Each test goes through one helper that gives the two outputs separate
// temporary files, so text sent to the wrong one shows. The failure tests set a fault in
// mailbox::io before the call and must clear it afterwards, since it is not tied to any object of
// the test.
const std::string kRule = "\r\n" + std::string(70, '-') + "\r\n\r\n";

struct Written {
  int status = 0;
  std::string digest;
  std::string console;
};

// What write(text, console) writes into the digest and onto the console,
// and what it returns.
template <typename Write>
Written Capture(Write&& write) {
  TempFile digest_file;
  TempFile console_file;
  Written written;
  {
    mailbox::Output out(digest_file.fd());
    mailbox::Output console(console_file.fd());
    TextWriter text(out);
    written.status = write(text, console);
    out.Flush();
    console.Flush();
  }
  written.digest = digest_file.Contents();
  written.console = console_file.Contents();
  return written;
}

Written Administrivia(const std::string& admin_file, bool exists = true) {
  return Capture([&](TextWriter& out, mailbox::Output& console) {
    return WriteAdministriviaAndRule(admin_file, exists, out, console);
  });
}

TEST(AdministriviaTest, TheFileIsCopiedByteForByteBeforeTheRule) {
  // CR LF, a lone LF, a zero byte and no line end at the close stay as they are.
  const std::string notes = "Notes\r\nline\nzero\0byte"s;
  const TempFile admin(notes);
  const Written w = Administrivia(admin.path());
  EXPECT_EQ(w.status, 0);
  // The notes have no line end of their own; the CR LF that opens kRule ends their last line.
  EXPECT_EQ(w.digest, "\r\nAdministrivia:\r\n" + notes + kRule);
  EXPECT_EQ(w.console, "");
}

TEST(AdministriviaTest, AMissingFileLeavesOnlyTheRule) {
  // With `exists` false the heading is left out too, and nothing is told on the console, unlike a
  // failed open.
  const Written w = Administrivia("/nonexistent/administrivia.txt", false);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.digest, kRule);
  EXPECT_EQ(w.console, "");
}

TEST(AdministriviaTest, AFailedReadEndsTheFrontMatterWhereTheCopyStopped) {
  const TempFile admin("notes\r\n");
  mailbox::io::FailNthOperation(2, EIO);  // the open, then the first read
  const Written w = Administrivia(admin.path());
  // Taken before the reset, so that the checks below do not depend on what a reset keeps.
  const auto fault = mailbox::io::StruckFault();
  mailbox::io::FailNthOperation(0, 0);
  EXPECT_EQ(w.status, EIO);
  // The heading was written before the read failed; the rule is absent because the front matter
  // ends there.
  EXPECT_EQ(w.digest, "\r\nAdministrivia:\r\n");
  // An ASSERT, since the lines below dereference the optional.
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->operation, mailbox::io::Operation::kRead);
  EXPECT_EQ(fault->path, admin.path());
}

Written AdministriviaPart(const std::string& admin_file, bool exists = true, bool utf8 = false) {
  return Capture([&](TextWriter& out, mailbox::Output& console) {
    return WriteAdministriviaPart(admin_file, exists, utf8, out, console);
  });
}

const std::string kPartHead =
    "\r\n--=_Corvane_digest_mixed\r\nContent-Type: text/plain\r\n"
    "Content-Description: Administrivia\r\n\r\n";

// The MIME digest's part holds the file as it is, but for the boundaries
// masked in it, also across the blocks that it is read in.
TEST(AdministriviaPartTest, TheFileWithTheBoundariesMasked) {
  const std::string notes = "Notes\r\n--=_Corvane_digest_mixed\r\nno line end"s;
  EXPECT_EQ(AdministriviaPart(TempFile(notes).path()).digest,
            kPartHead + "Notes\r\n -=_Corvane_digest_mixed\r\nno line end");
  // A block of the copy is 64 KiB.
  for (std::size_t before = 65536 - 19; before <= 65536; ++before) {
    const std::string long_notes = std::string(before, 'x') + "--=_Corvane_digest_" + "end";
    const std::string want = std::string(before, 'x') + " -=_Corvane_digest_" + "end";
    EXPECT_EQ(AdministriviaPart(TempFile(long_notes).path()).digest, kPartHead + want) << before;
  }
  EXPECT_EQ(AdministriviaPart(TempFile("x").path(), true, true).digest,
            "\r\n--=_Corvane_digest_mixed\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\nContent-Description: Administrivia\r\n\r\nx");
}

TEST(AdministriviaPartTest, NoFileNoPart) {
  const Written w = AdministriviaPart("/nonexistent/administrivia.txt", false);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.digest, "");
  EXPECT_EQ(w.console, "");
}

// In the plain digest's section and in the MIME digest's part alike.
TEST(AdministriviaTest, AFileThatWillNotOpenIsToldOnTheConsole) {
  const TempFile admin("notes\r\n");
  const struct {
    Written (*write)(const std::string&);
    std::string want;
  } cases[] = {
      {[](const std::string& name) { return Administrivia(name); },
       "\r\nAdministrivia:\r\n" + kRule},
      {[](const std::string& name) { return AdministriviaPart(name); }, kPartHead},
  };
  for (const auto& c : cases) {
    mailbox::io::FailNthOperation(1, EACCES);  // the open fails
    const Written w = c.write(admin.path());
    mailbox::io::FailNthOperation(0, 0);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.digest, c.want);
    EXPECT_EQ(w.console, "AppendFile(): can't open source file!\n");
  }
}

}  // namespace
}  // namespace digest
