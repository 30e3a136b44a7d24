// SPDX-License-Identifier: MIT
#include "mailbox/mailbox_name.h"

#include <gtest/gtest.h>

namespace mailbox {
namespace {

TEST(MailboxNameTest, AppendsTheExtensionsToTheWholeName) {
  EXPECT_EQ(MailboxFileName("sysop"), "sysop.f");
  EXPECT_EQ(IndexFileName("sysop"), "sysop.i");
  // Neither the dot in the directory nor the ".f" already there counts: the suffix goes at the
  // very end.
  EXPECT_EQ(MailboxFileName("mail.d/sysop.f"), "mail.d/sysop.f.f");
  EXPECT_EQ(IndexFileName("-x"), "-x.i");
}

}  // namespace
}  // namespace mailbox
