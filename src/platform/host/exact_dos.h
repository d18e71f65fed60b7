// The one switch back to the program exactly as on DOS.
#pragma once

namespace host {

// Whether SKIM_EXACT_DOS is set to anything but empty or "0". The host's Linux
// mappings (line feeds read as carriage returns, the arguments turned into DOS
// paths, LF on standard output that is no terminal, --help and --version) are
// then off, and the program sees and writes exactly the bytes DOS would give
// it. Read once, at the first call: the answer holds for the whole run.
bool ExactDos();

}  // namespace host
