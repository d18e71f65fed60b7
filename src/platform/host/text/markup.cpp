#include "platform/host/text/markup.h"

#include <cstring>

#include "platform/host/text/utf8_page.h"

namespace host {

namespace {

constexpr uint8_t Escape = 0x1B, Backspace = 0x08;

// The length of the sequence `ESC [` parameters `m` or `K` at `at`, or 0.
size_t MarkupSequence(const uint8_t* bytes, size_t size, size_t at) {
  if (bytes[at] != Escape || at + 1 >= size || bytes[at + 1] != '[') return 0;
  size_t end = at + 2;
  while (end < size &&
         ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == ':')) {
    ++end;
  }
  if (end < size && (bytes[end] == 'm' || bytes[end] == 'K')) return end + 1 - at;
  return 0;
}

// One character's bytes: a valid UTF-8 sequence, or one byte.
size_t CharacterAt(const uint8_t* bytes, size_t size, size_t at) {
  const size_t n = SequenceLength(bytes, size, at);
  return n == 0 ? 1 : n;
}

// The place of the next `byte` at or after `from`, or `size`.
size_t NextOf(const uint8_t* bytes, size_t size, size_t from, uint8_t byte) {
  const void* found = std::memchr(bytes + from, byte, size - from);
  return found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes) : size;
}

}  // namespace

size_t StripMarkup(uint8_t* bytes, size_t size) {
  size_t out = 0, at = 0;
  size_t escape = NextOf(bytes, size, 0, Escape), backspace = NextOf(bytes, size, 0, Backspace);
  const auto keep = [&](size_t from, size_t n) {
    if (out != from) std::memmove(bytes + out, bytes + from, n);
    out += n;
  };
  while (at < size) {
    // The text up to the next markup goes in one move: up to the escape, or
    // up to the character before the backspace.
    if (escape < at) escape = NextOf(bytes, size, at, Escape);
    if (backspace < at) backspace = NextOf(bytes, size, at, Backspace);
    size_t next = escape;
    if (backspace < escape) {
      next = backspace > at ? backspace - 1 : at;
      while (next > at && backspace - next < 4 && (bytes[next] & 0xC0) == 0x80) --next;
      if (CharacterAt(bytes, size, next) != backspace - next) next = backspace - (backspace > at);
    }
    if (next >= size) {
      keep(at, size - at);
      break;
    }
    keep(at, next - at);
    at = next;
    const size_t sequence = MarkupSequence(bytes, size, at);
    if (sequence != 0) {
      at += sequence;
      continue;
    }
    const size_t n = CharacterAt(bytes, size, at);
    const size_t struck = at + n + 1;  // the character struck over it
    if (struck < size && bytes[at + n] == Backspace) {
      const size_t m = CharacterAt(bytes, size, struck);
      if ((m == n && std::memcmp(bytes + at, bytes + struck, n) == 0) ||
          (n == 1 && bytes[at] == '_')) {
        at = struck;  // the one struck over stays, and may be struck over again
        continue;
      }
      if (m == 1 && bytes[struck] == '_') {
        keep(at, n);
        at = struck + 1;
        continue;
      }
    }
    keep(at, n);
    at += n;
  }
  return out;
}

}  // namespace host
