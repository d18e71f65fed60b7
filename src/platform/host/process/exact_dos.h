// The one switch back to the program exactly as on DOS.
#pragma once

namespace host {

// Whether SKIM_EXACT_DOS is set to anything but empty or "0". The host's Linux
// mappings (line feeds read as carriage returns, UTF-8 read into the code page
// that shows it, a pager's colours and overstrike taken out,
// piped text shown as the file STDIN, the arguments turned into DOS paths, LF
// on standard output that is no terminal, a named hidden file shown, paths
// longer than DOS's, the files of /proc and /sys sized by reading, --help and
// --version, the unknown option's note) are then off, and the program sees and
// writes exactly the bytes DOS would give it. Nothing in skim changes the
// environment, so each call gives the run's one answer.
bool ExactDos();

}  // namespace host
