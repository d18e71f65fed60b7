// Whether a text reads as UTF-8, judged a block of bytes at a time with the
// widest registers the processor has (cpu.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Whether the bytes are all valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF) and hold at least one character beyond U+007F.
bool IsUtf8BeyondAscii(const uint8_t* bytes, size_t size);

}  // namespace host
