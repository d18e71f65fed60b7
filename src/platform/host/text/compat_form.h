// The compatibility form that may stand for a character in the reading of
// UTF-8 text (utf8_page.h), shared with the build's generator of the code
// pages' tables (make_code_pages.cpp), which gives each glyph's.
#pragma once

#include <utf8proc.h>

namespace host {

// The compatibility form (NFKC) of the `n` code points, when it is one code
// point and none of them is a superscript, subscript, fraction, circled or
// squared form, which read as another text (10³ is not 103); else 0.
char32_t CompatibilityForm(const utf8proc_int32_t* points, utf8proc_ssize_t n);

}  // namespace host
