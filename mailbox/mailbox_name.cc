// SPDX-License-Identifier: MIT
#include "mailbox/mailbox_name.h"

namespace mailbox {

std::string MailboxFileName(std::string_view mailbox_name) {
  std::string name(mailbox_name);
  // Added without looking for an extension: "sysop.f" becomes "sysop.f.f", and an empty name
  // becomes ".f".
  name += ".f";
  return name;
}

std::string IndexFileName(std::string_view mailbox_name) {
  std::string name(mailbox_name);
  name += ".i";
  return name;
}

}  // namespace mailbox
