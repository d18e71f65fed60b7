// The notes skim writes on standard error. Their text carries names that come
// from outside (file names, the terminal type), and standard error is most often
// the terminal itself: a name holding ESC ] 2 ; ... BEL would retitle the window,
// one holding ESC [ 31 m would colour what follows. So every note goes out
// through WriteNote, which shows each such byte as an escape a person can read.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` with each byte that would act on a terminal shown as an escape: the
// C0 controls and DEL (\e, \t, \n, ... or \x01), the C1 controls U+0080 to
// U+009F (\u009b) and every byte that is not part of valid UTF-8 (\xff). Valid
// UTF-8 otherwise, such as "Straße", stays as it is.
std::string Escaped(std::string_view text);

// True when Escaped(text) would change nothing.
bool Printable(std::string_view text);

// Writes `line`, escaped, and a newline to standard error, in as few writes as
// standard error takes. A failing standard error is left alone.
void WriteNote(std::string_view line);

}  // namespace host
