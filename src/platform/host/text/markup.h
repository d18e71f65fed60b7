// What a terminal's programs write to colour and embolden their text, taken
// out so that a pager's input (git log, man, ls --color, grep --color) reads
// as plain text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The markup taken out of bytes in place: `ESC [` parameters `m` (colours,
// bold) and `ESC [` parameters `K` (erase in line, which grep --color writes)
// dropped; `c BS c` (bold), `_ BS c` and `c BS _` (underline) as `c`, where c
// is one UTF-8 character (man overstrikes its hyphens and rules too) or one
// byte. Gives how many bytes are left. Any other escape or backspace stays.
size_t StripMarkup(uint8_t* bytes, size_t size);

}  // namespace host
