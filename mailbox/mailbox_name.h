// SPDX-License-Identifier: MIT
// A mailbox is two files sharing one base name: the messages and their index.
#ifndef MAILBOX_MAILBOX_NAME_H_
#define MAILBOX_MAILBOX_NAME_H_

#include <string>
#include <string_view>

namespace mailbox {

std::string MailboxFileName(std::string_view mailbox_name);  // name + ".f"
std::string IndexFileName(std::string_view mailbox_name);    // name + ".i"

}  // namespace mailbox

#endif  // MAILBOX_MAILBOX_NAME_H_
