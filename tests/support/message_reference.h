// SPDX-License-Identifier: MIT
// For tests: the message rules of a digest read line by line, as plainly as
// they can be put, on a mailbox held in memory. The writer takes the body in
// bulk for speed; this is what it must agree with.
#ifndef DIGEST_MESSAGE_REFERENCE_H_
#define DIGEST_MESSAGE_REFERENCE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "digest/charsets.h"
#include "mailbox/separator.h"

namespace digest::reference {

inline bool IsWhite(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline bool IsBlank(std::string_view line) {
  return line.size() >= 2 && line[0] == '\r' && line[1] == '\n';
}

// Slot numbers in writing order: Date, From, To, Cc, Subject, Message-ID,
// Keywords, Summary; names in the order they are compared.
inline int Match(std::string_view line) {
  struct Name {
    std::string_view text;
    int slot;
  };
  static constexpr Name kNames[] = {{"Subject:", 4},
                                    {"From:", 1},
                                    {"Date:", 0},
                                    {"To:", 2},
                                    {"Message-ID:", 5},
                                    {"Cc:", 3},
                                    {"Summary:", 7},
                                    {"Keywords:", 6}};
  for (const Name& name : kNames) {
    if (line.size() < name.text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.text.size() && same; ++i) {
      char a = line[i];
      char b = name.text[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      same = a == b;
    }
    if (same) return name.slot;
  }
  return -1;
}

class Lines {
 public:
  Lines(std::string_view file, std::size_t at) : file_(file), at_(at) {}
  std::optional<std::string_view> Next() {
    if (at_ >= file_.size()) return std::nullopt;
    const std::size_t lf = file_.find('\n', at_);
    const std::size_t stop = lf == std::string_view::npos ? file_.size() : lf + 1;
    const std::string_view line = file_.substr(at_, stop - at_);
    at_ = stop;
    return line;
  }

 private:
  std::string_view file_;
  std::size_t at_;
};

// Reads the header from `lines` into `slots`, each field's lines as read,
// by the slot numbers of `match`; whether a body follows, which `lines`
// then stands at.
template <std::size_t kSlots>
bool ReadHeader(Lines& lines, int (*match)(std::string_view),
                std::array<std::optional<std::string>, kSlots>& slots) {
  int current = -1;
  while (auto got = lines.Next()) {
    std::string line(*got);
    if (IsBlank(line)) return true;
    const std::size_t sep = mailbox::FindSeparatorPlain(line);
    if (sep == 0) break;
    if (sep != std::string::npos) line = line.substr(0, sep) + "\r\n";
    if (current >= 0 && IsWhite(line[0])) {
      *slots[static_cast<std::size_t>(current)] += line;
    } else {
      current = match(line);
      if (current >= 0) slots[static_cast<std::size_t>(current)] = line;
    }
    if (sep != std::string::npos) break;
  }
  return false;
}

// The line that a message without the field of `slot` gets, if any.
inline std::string Default(int slot, std::string_view date_stamp) {
  if (slot == 0) return "Date: " + std::string(date_stamp) + "\r\n";
  if (slot == 1) return "From: Anonymous (nobody@unknown.invalid)\r\n";
  if (slot == 4) return "Subject: <none>\r\n";
  return "";
}

// The digest text of the message at `offset` of `file`, its separator
// included; `date_stamp` stands in a Date: line that the message lacks.
inline std::string Message(std::string_view file, std::int32_t offset, bool keep_summary,
                           std::string_view date_stamp) {
  std::array<std::optional<std::string>, 8> slots;
  Lines lines(file, offset < 0 ? file.size() : static_cast<std::size_t>(offset));
  const bool has_body = ReadHeader(lines, &Match, slots);
  std::string out;
  for (int slot = 0; slot < 8; ++slot) {
    const auto& text = slots[static_cast<std::size_t>(slot)];
    if (slot == 7 && !keep_summary) continue;
    out += text ? *text : Default(slot, date_stamp);
  }
  out += "\r\n";
  if (has_body) {
    std::optional<std::string_view> got;
    do {
      got = lines.Next();
    } while (got && IsBlank(*got));
    std::size_t held = 0;
    for (; got; got = lines.Next()) {
      std::string line(*got);
      const std::size_t sep = mailbox::FindSeparatorPlain(line);
      if (sep == 0) break;
      const bool last = sep != std::string::npos;
      if (last) {
        line = line.substr(0, sep) + "\r\n";
      } else if (IsBlank(line)) {
        ++held;
        continue;
      }
      for (std::size_t i = 0; i < held; ++i) out += "\r\n";
      held = 0;
      const std::string rule(30, '-');
      if (line == rule + "\r\n" || line == rule + "\n") line[0] = ' ';
      out += line;
      if (last) break;
    }
  }
  out += "\r\n" + std::string(30, '-') + "\r\n\r\n";
  return out;
}

// The MIME digest's fields, slot numbers in writing order: the plain
// digest's eight, then Reply-To, In-Reply-To, References, MIME-Version,
// Content-Type, Content-Transfer-Encoding.
inline int MatchMime(std::string_view line) {
  const int plain = Match(line);
  if (plain >= 0) return plain;
  static constexpr std::string_view kMore[] = {"reply-to:",
                                               "in-reply-to:",
                                               "references:",
                                               "mime-version:",
                                               "content-type:",
                                               "content-transfer-encoding:"};
  for (int i = 0; i < 6; ++i) {
    const std::string_view name = kMore[i];
    if (line.size() < name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      const char c = line[k];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) == name[k];
    }
    if (same) return 8 + i;
  }
  return -1;
}

// With -m: every "--=_Corvane_digest_" of copied text with a blank for its
// first hyphen.
inline std::string Masked(std::string text) {
  const std::string_view prefix = "--=_Corvane_digest_";
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + prefix.size())) {
    text[at] = ' ';
  }
  return text;
}

// The bytes 0x80 to 0xFF of `text` in UTF-8 by the table `to_utf8`.
inline std::string Converted(std::string_view text, const digest::Utf8HighHalf* to_utf8) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (to_utf8 == nullptr || b < 0x80) {
      out += c;
    } else {
      const auto& utf8 = (*to_utf8)[b - 0x80];
      out.append(utf8.data(), static_cast<std::size_t>(utf8[3]));
    }
  }
  return out;
}

// The MIME digest's part of the message at `offset` of `file`, without the
// delimiter and head of its part: the fourteen fields, the body every line
// as read up to the message's end, boundaries masked. `to_utf8` is the
// table of -c, `utf8` whether -c was given at all.
inline std::string MimeMessage(std::string_view file, std::int32_t offset, bool keep_summary,
                               std::string_view date_stamp, bool utf8 = false,
                               const digest::Utf8HighHalf* to_utf8 = nullptr) {
  std::array<std::optional<std::string>, 14> slots;
  Lines lines(file, offset < 0 ? file.size() : static_cast<std::size_t>(offset));
  const bool has_body = ReadHeader(lines, &MatchMime, slots);
  const bool own_mime = slots[12].has_value();
  const auto copied = [&](std::string_view text) {
    return Masked(own_mime ? std::string(text) : Converted(text, to_utf8));
  };
  std::string out;
  for (int slot = 0; slot < 14; ++slot) {
    const auto& text = slots[static_cast<std::size_t>(slot)];
    if (slot == 7 && !keep_summary) continue;
    if ((slot == 11 || slot == 13) && !own_mime) continue;
    out += text ? copied(*text) : Default(slot, date_stamp);
  }
  if (!own_mime && utf8) {
    out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: 8bit\r\n";
  }
  out += "\r\n";
  if (has_body) {
    std::string body;
    while (auto got = lines.Next()) {
      const std::size_t sep = mailbox::FindSeparatorPlain(*got);
      if (sep == 0) break;
      if (sep != std::string::npos) {
        body += std::string(got->substr(0, sep)) + "\r\n";
        break;
      }
      body += *got;
    }
    out += copied(body);
  }
  return out;
}

}  // namespace digest::reference

#endif  // DIGEST_MESSAGE_REFERENCE_H_
