#include "platform/host/process/host_options.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "common/banner.h"
#include "platform/host/process/exact_dos.h"
#include "platform/host/process/note.h"
#include "platform/host/process/write_all.h"

namespace {

constexpr std::string_view Usage =
    "Usage: skim [d:path\\file] [/T:tab] [/C:heading,text] [/M]\n"
    "       skim /? | --help | -h | --version\n"
    "\n"
    "Shows each ordinary file that matches the file specification full screen, one\n"
    "after another, and writes a listing line for each on standard output.\n"
    "\n"
    "  d:path\\file       a file, a folder, or a pattern with * and ?; quote\n"
    "                    patterns so that skim expands them: skim '*.txt'\n"
    "  /T:tab            tab width (default 8)\n"
    "  /C:heading,text   colours of the heading and of the text, each\n"
    "                    background * 16 + foreground (default 79,31)\n"
    "  /M                every row of a terminal taller than 25, up to 50\n"
    "Switches are read in either case, anywhere on the line.\n"
    "\n"
    "Keys: the arrows, PgUp, PgDn, Home and End move, and so do Space, b, j, k, g\n"
    "and G; Enter goes on to the next file; Esc or q ends. / opens a find line:\n"
    "type a text, then Enter (in skim /etc/services: /smtp and Enter); n and N\n"
    "find it again below and above. Ctrl-Z stops skim until fg; Ctrl-L paints the\n"
    "screen again. The heading ends with the page's place: Top, Bot, All or the\n"
    "share of the lines above it. skim /? draws the help screen, and so does a\n"
    "command line without a file specification, unless text is piped in: that is\n"
    "shown as the file STDIN (dmesg | skim; with -, seq 9 | skim -), its first\n"
    "1,048,542 bytes at most.\n"
    "UTF-8 text shows the nearest character for each of its own in the PC's code\n"
    "page that has most of them (437, 850, 852, 866, 737, 862, 857, 865, 860, 861,\n"
    "863, 855, 869, 775, 858, 1125); what no page has (Chinese, Japanese, Korean,\n"
    "emoji) shows as a small square. SKIM_CODEPAGE=866 makes 866 the PC's page.\n"
    "Colours and overstrike that programs write for a pager are taken out.\n"
    "\n"
    "Exit status: 0 when all was done (or the help asked for), 1 when nothing\n"
    "could be (no such file or path, more than one file specification), 2 when\n"
    "something was left undone (a file too large or unreadable, a failing\n"
    "standard output, piped text cut).\n"
    "SKIM_EXACT_DOS=1 makes skim see and write exactly what DOS would. See skim(1).\n";

// Every byte of `text` to `fd`, waiting for a slow reader as the program's
// own output does; 0, or the exit status of a failed write, which standard
// error is told of.
int WriteText(int fd, std::string_view text) {
  host::PollWait noBound(-1);
  const host::Written written = host::WriteAll(fd, text.data(), text.size(), noBound);
  if (written.bytes == text.size()) return 0;
  host::WriteNote(std::string("skim: standard output: ") +
                  (written.error != 0 ? std::strerror(written.error) : "nothing could be written"));
  return 1;
}

// The lines the program writes first on every run, with the line ends it gives
// them on this output: CR LF on a terminal, LF on a file or a pipe.
std::string VersionText(int fd) {
  const std::string_view end = ::isatty(fd) ? "\r\n" : "\n";
  std::string text;
  text += end;
  text += Banner;
  text += end;
  text += Notice;
  text += end;
  return text;
}

}  // namespace

bool AnswerHostOption(int argc, char** argv, int outFd, int& exitStatus) {
  exitStatus = 0;
  if (host::ExactDos()) return false;
  // Among other words too: whoever asks for the usage wants it, not a run.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      exitStatus = WriteText(outFd, Usage);
      return true;
    }
    if (option == "--version") {
      exitStatus = WriteText(outFd, VersionText(outFd));
      return true;
    }
  }
  return false;
}
