// Whether a Linux text is UTF-8, and which of the PC's code pages shows it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Whether bytes read as UTF-8: all valid with one beyond ASCII (`strict`), or
// more valid sequences beyond ASCII than bytes that start none, so that one
// stray byte does not turn a UTF-8 text into code page 437. Latin-1, code
// page 437 and binary files have more of the second.
bool ReadsAsUtf8(const uint8_t* bytes, size_t size, bool& strict);

// The index (code_pages.h) of the page that has as themselves the most of the
// characters beyond ASCII of a UTF-8 text (`strict`: every byte valid); ties
// go to the first in the order of the pages, and a text whose characters no
// page has (Chinese) gets 437.
int ChoosePage(const uint8_t* bytes, size_t size, bool strict);

}  // namespace host
