#include "platform/host/process/note.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/host/process/console_hold.h"
#include "platform/host/process/write_all.h"

namespace host {

namespace {

// The length of the valid UTF-8 sequence that starts `text`, 0 where none does
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or
// a sequence cut short); the code point in `code`.
size_t SequenceAt(std::string_view text, uint32_t& code) {
  const uint8_t lead = static_cast<uint8_t>(text[0]);
  size_t length;
  uint32_t least;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  static const char Digits[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += Digits[(value >> shift) & 0xF];
}

void AppendControl(std::string& out, uint8_t byte) {
  switch (byte) {
    case 0x07:
      out += "\\a";
      return;
    case 0x08:
      out += "\\b";
      return;
    case 0x09:
      out += "\\t";
      return;
    case 0x0A:
      out += "\\n";
      return;
    case 0x0B:
      out += "\\v";
      return;
    case 0x0C:
      out += "\\f";
      return;
    case 0x0D:
      out += "\\r";
      return;
    case 0x1B:
      out += "\\e";
      return;
    default:
      AppendHex(out, "\\x", byte, 2);
  }
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = SequenceAt(text, code);
    if (length == 0) {
      AppendHex(out, "\\x", static_cast<uint8_t>(text[0]), 2);
      text.remove_prefix(1);
    } else if (code < 0x20 || code == 0x7F) {
      AppendControl(out, static_cast<uint8_t>(code));
      text.remove_prefix(1);
    } else if (code >= 0x80 && code <= 0x9F) {
      AppendHex(out, "\\u", code, 4);
      text.remove_prefix(length);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

bool Printable(std::string_view text) {
  return Escaped(text) == text;
}

void WriteNote(std::string_view line) {
  console::Send();  // what the program wrote before the note comes before it
  const std::string out = Escaped(line) + "\n";
  // Never a wait: standard error may be the same pipe as a standard output
  // whose reader takes nothing (2>&1 | sleep 600). What a pipe with room takes
  // at once goes, a pipe's atomic write at a time; the rest is dropped.
  PollWait noWait(0);
  for (size_t at = 0; at < out.size();) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
    const size_t chunk = std::min<size_t>(out.size() - at, PIPE_BUF);
    const Written sent = WriteAll(STDERR_FILENO, out.data() + at, chunk, noWait);
    if (sent.bytes < chunk) return;
    at += chunk;
  }
}

}  // namespace host
