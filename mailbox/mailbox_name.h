// A mailbox is two files sharing one base name: the messages and their index.
#ifndef MAILBOX_MAILBOX_NAME_H_
#define MAILBOX_MAILBOX_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mailbox {

// Four 0x01 bytes divide the messages of a mailbox file.
inline constexpr std::string_view kSeparator = "\x01\x01\x01\x01";

std::string MailboxFileName(std::string_view mailbox_name);  // name + ".f"
std::string IndexFileName(std::string_view mailbox_name);    // name + ".i"

// Position of the first separator in `text` (left to right), or npos.
std::size_t FindSeparator(std::string_view text);

}  // namespace mailbox

#endif  // MAILBOX_MAILBOX_NAME_H_
