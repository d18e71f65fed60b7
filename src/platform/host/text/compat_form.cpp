/*
 * Writes the code points as UTF-8, has utf8proc decompose them with the compatibility mappings and
 * composes the result again, which counts only if a single code point is left.
 */
#include "platform/host/text/compat_form.h"

namespace host {

namespace {

bool PlainCompatibility(char32_t c) {
  switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->decomp_type) {
    case UTF8PROC_DECOMP_TYPE_SUPER:
    case UTF8PROC_DECOMP_TYPE_SUB:
    case UTF8PROC_DECOMP_TYPE_FRACTION:
    case UTF8PROC_DECOMP_TYPE_CIRCLE:
    case UTF8PROC_DECOMP_TYPE_SQUARE:
      return false;
    default:
      return true;
  }
}

}  // namespace

char32_t CompatibilityForm(const utf8proc_int32_t* points, utf8proc_ssize_t n) {
  // Eight code points of at most 4 bytes each are what the text buffer holds.
  if (n <= 0 || n > 8) return 0;
  utf8proc_uint8_t text[8 * 4];
  utf8proc_ssize_t size = 0;
  for (utf8proc_ssize_t i = 0; i < n; ++i) {
    if (!PlainCompatibility(static_cast<char32_t>(points[i]))) return 0;
    size += utf8proc_encode_char(points[i], text + size);
  }
  utf8proc_int32_t form[64];
  const utf8proc_ssize_t m =
      utf8proc_decompose(text, size, form, sizeof form / sizeof form[0],
                         static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
  // utf8proc returns a negative error, or the length needed even when that exceeds the buffer, so
  // both are refused before form is read.
  if (m <= 0 || m > static_cast<utf8proc_ssize_t>(sizeof form / sizeof form[0])) return 0;
  const utf8proc_ssize_t k = utf8proc_normalize_utf32(
      form, m, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  return k == 1 ? static_cast<char32_t>(form[0]) : 0;
}

}  // namespace host
