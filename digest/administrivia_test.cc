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

const std::string kRule = "\r\n" + std::string(70, '-') + "\r\n\r\n";

struct Written {
  int status = 0;
  std::string digest;
  std::string console;
};

Written Administrivia(const std::string& admin_file, bool exists = true) {
  TempFile digest_file;
  TempFile console_file;
  Written written;
  {
    mailbox::Output out(digest_file.fd());
    mailbox::Output console(console_file.fd());
    TextWriter text(out);
    written.status = WriteAdministriviaAndRule(admin_file, exists, text, console);
    out.Flush();
    console.Flush();
  }
  written.digest = digest_file.Contents();
  written.console = console_file.Contents();
  return written;
}

TEST(AdministriviaTest, TheFileIsCopiedByteForByteBeforeTheRule) {
  // CR LF, a lone LF, a zero byte and no line end at the close stay as they are.
  const std::string notes = "Notes\r\nline\nzero\0byte"s;
  const TempFile admin(notes);
  const Written w = Administrivia(admin.path());
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.digest, "\r\nAdministrivia:\r\n" + notes + kRule);
  EXPECT_EQ(w.console, "");
}

TEST(AdministriviaTest, AMissingFileLeavesOnlyTheRule) {
  const Written w = Administrivia("/nonexistent/administrivia.txt", false);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.digest, kRule);
  EXPECT_EQ(w.console, "");
}

TEST(AdministriviaTest, AFileThatWillNotOpenIsToldOnTheConsole) {
  const TempFile admin("notes\r\n");
  mailbox::io::FailNthOperation(1, EACCES);  // the open fails
  const Written w = Administrivia(admin.path());
  mailbox::io::FailNthOperation(0, 0);
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.digest, "\r\nAdministrivia:\r\n" + kRule);
  EXPECT_EQ(w.console, "AppendFile(): can't open source file!\n");
}

TEST(AdministriviaTest, AFailedReadEndsTheFrontMatterWhereTheCopyStopped) {
  const TempFile admin("notes\r\n");
  mailbox::io::FailNthOperation(2, EIO);  // the open, then the first read
  const Written w = Administrivia(admin.path());
  const auto fault = mailbox::io::StruckFault();
  mailbox::io::FailNthOperation(0, 0);
  EXPECT_EQ(w.status, EIO);
  EXPECT_EQ(w.digest, "\r\nAdministrivia:\r\n");
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->operation, mailbox::io::Operation::kRead);
  EXPECT_EQ(fault->path, admin.path());
}

}  // namespace
}  // namespace digest
