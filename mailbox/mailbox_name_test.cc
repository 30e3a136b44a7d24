#include "mailbox/mailbox_name.h"

#include <gtest/gtest.h>

#include <string>

namespace mailbox {
namespace {

using namespace std::string_literals;

TEST(MailboxNameTest, AppendsTheExtensionsToTheWholeName) {
  EXPECT_EQ(MailboxFileName("sysop"), "sysop.f");
  EXPECT_EQ(IndexFileName("sysop"), "sysop.i");
  EXPECT_EQ(MailboxFileName("mail.d/sysop.f"), "mail.d/sysop.f.f");
  EXPECT_EQ(IndexFileName("-x"), "-x.i");
}

// The first separator, found byte by byte.
std::size_t SlowFind(const std::string& text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    if (text.compare(i, 4, kSeparator) == 0) return i;
  }
  return std::string::npos;
}

TEST(FindSeparatorTest, FindsTheFirstRunOfFourOnes) {
  const std::string cases[] = {
      "",
      "\x01\x01\x01",
      "\x01\x01\x01\x01",
      "ab\x01\x01\x01\x01",
      "\x01\x01\x01x\x01\x01\x01\x01",
      "\x01x\x01\x01x\x01\x01\x01x\x01\x01\x01\x01y",
      "\x01\x01\x01\x01\x01\x01\x01\x01",
      "zero\0\x01\x01\x01\x01"s,
      "\x02\x01\x01\x01\x01",
      "no separator at all",
  };
  for (const std::string& text : cases) EXPECT_EQ(FindSeparator(text), SlowFind(text)) << text;
}

}  // namespace
}  // namespace mailbox
