// The host's own DOS services (version, command tail, standard output and the
// end of the process) and its set-up.
#include "platform/host/process/host_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/entry.h"
#include "common/messages.h"
#include "platform/host/process/command_line.h"
#include "platform/host/process/exact_dos.h"
#include "platform/host/drive/host_drive.h"
#include "platform/host/terminal/host_keyboard.h"
#include "platform/host/terminal/host_screen.h"
#include "platform/host/process/note.h"
#include "platform/host/text/piped_input.h"
#include "platform/host/process/signals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_type.h"
#include "platform/pc/pc.h"
#include "platform/services.h"

namespace host {

namespace {

constexpr uint16_t HostDosVersion = 0x0005;  // DOS 5.00: AL major, AH minor

Terminal g_terminal;
HostDrive g_drive;
// Standard input as the file STDIN, mounted in front of the drive when the
// command line asks for it.
PipedInput g_piped{g_drive};
bool g_pipedInUse = false;
// "-" was the file specification with nothing piped in: standard error says
// what "-" is for.
bool g_dashWithoutPipe = false;
std::string g_commandTail;
// What the arguments were, for the notes on standard error at the end of the
// run that say what went wrong with them.
CommandTail g_arguments;
std::vector<std::string> g_argumentList;
// The program has just written one of its messages of a failure (IsFailureMessage):
// once its line is ended, standard error says why.
bool g_failureToExplain = false;
// Standard output is a file, a pipe or a socket, and the program's CR LF line
// ends go out as LF. Decided once at the start.
bool g_linuxLineEnds = false;
// Standard output is a terminal, whose open line a signal must end (signals.h).
bool g_consoleIsTerminal = false;
// A write to standard output has failed and standard error has said so: once is enough.
bool g_outputFailureTold = false;

// The adapter that a terminal of this height at the start stands for. On
// Linux it is a VGA whatever the height: "/M" loads the 8x8 set for 50 rows,
// the screen shows as many of them as the terminal has, and the page is those
// less the heading's row: 24 on 25 rows, as without /M, and more as soon as
// the window grows. Exactly as on DOS, only the heights of a PC's own line
// modes count: 43 to 49 rows are an EGA's 43, and fewer a normal EGA's 25.
int AdapterForHeight(int rows, bool exact) {
  if (rows >= 50 || !exact) return 7;  // VGA with a colour display
  if (rows >= 43) return 5;            // EGA on an enhanced colour display
  return 10;                           // EGA on a normal colour display: "/M" changes nothing
}

uint16_t DosErrorFor(int error) {
  switch (error) {
    case EBADF:
      return DosError::InvalidHandle;
    case EACCES:
    case EPERM:
      return DosError::AccessDenied;
    default:
      return DosError::WriteFault;
  }
}

void TellOutputFailure(const char* why) {
  if (g_outputFailureTold) return;
  g_outputFailureTold = true;
  WriteNote(std::string("skim: standard output: ") + why);
}

// The bytes of one DOS write as they go out: each CR LF as LF on a Linux
// output. The program writes every line end as one write of its own, so a pair
// is never split between two writes.
const uint8_t* OutputBytes(const uint8_t* bytes, uint16_t count, std::string& converted,
                           size_t& size) {
  size = count;
  if (!g_linuxLineEnds) return bytes;
  bool pairs = false;
  for (uint16_t i = 0; i + 1 < count && !pairs; ++i) {
    pairs = bytes[i] == DosText::CarriageReturn && bytes[i + 1] == DosText::LineFeed;
  }
  if (!pairs) return bytes;
  converted.clear();
  for (uint16_t i = 0; i < count; ++i) {
    const bool pairStart =
        i + 1 < count && bytes[i] == DosText::CarriageReturn && bytes[i + 1] == DosText::LineFeed;
    if (!pairStart) converted += static_cast<char>(bytes[i]);
  }
  size = converted.size();
  return reinterpret_cast<const uint8_t*>(converted.data());
}

// How many of the program's bytes the first `sent` output bytes stand for: a
// line end that went out as LF counts as the two bytes the program wrote.
uint16_t ProgramBytes(const uint8_t* bytes, uint16_t count, size_t sent) {
  if (!g_linuxLineEnds) return static_cast<uint16_t>(sent);
  uint16_t i = 0;
  for (size_t out = 0; out < sent && i < count; ++out) {
    const bool pairStart =
        i + 1 < count && bytes[i] == DosText::CarriageReturn && bytes[i + 1] == DosText::LineFeed;
    i = static_cast<uint16_t>(i + (pairStart ? 2 : 1));
  }
  return i;
}

// What the program makes of a command tail (at most 127 bytes, as every tail
// the host builds): its own reading of it.
Branch BranchOf(const std::string& tail) {
  CommandLine line;
  ReadCommandLine(reinterpret_cast<const uint8_t*>(tail.data()),
                  static_cast<uint16_t>(tail.size()), line);
  return line.branch;
}

// Below the help screen or the last listing line, so that they are the last
// thing the user reads: what was wrong with the arguments and how to say it.
void WriteArgumentNotes() {
  if (g_dashWithoutPipe) {
    WriteNote("skim: - reads text piped in, as in: dmesg | skim -; nothing is piped in here");
  }
  for (const std::string& option : g_arguments.unknownOptions) {
    WriteNote(UnknownOptionNotice(option));
  }
  if (g_arguments.namedEntries.size() >= 2) {
    WriteNote(ExpandedPatternNotice(g_arguments.namedEntries, g_arguments.namedArguments));
  } else if (g_arguments.namedEntries.empty() && BranchOf(g_commandTail) == Branch::HelpForWords) {
    const std::string notice = LooseWordsNotice(g_arguments.looseWords);
    if (!notice.empty()) WriteNote(notice);
  }
}

// Whether the program's write is one of its messages of a failure, which it
// writes apart from their line ends.
bool IsFailureMessage(const uint8_t* bytes, uint16_t count) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), count);
  return text == Message::Error || text == Message::FileNotFound || text == Message::PathNotFound;
}

// The reason for the failure the program has just reported: the drive's, with
// the names in the case the user typed them.
void ExplainFailure() {
  // A failing standard output fails every step after it; that has been said.
  // A "-" that found nothing to read is told at the end, as no file of that name.
  if (g_outputFailureTold || g_dashWithoutPipe) return;
  drive::Failure failure = g_drive.LastFailure();
  if (!failure.Known()) {
    // Nothing of the drive's failed: the program's own buffer could not take the
    // pattern the full name made.
    failure = drive::Failure::Words("the file specification", "too long a path for DOS");
  }
  InTypedCase(failure, g_argumentList);
  // An unknown option that named nothing is told as that at the end: that no
  // file has its name, or that DOS takes no such name (--width=80), is no news.
  const std::string& path = failure.path;
  for (const std::string& option : g_arguments.unknownOptions) {
    if (failure.kind == drive::Failure::Kind::System && failure.error == ENOENT &&
        path.size() > option.size() &&
        path.compare(path.size() - option.size(), option.size(), option) == 0 &&
        path[path.size() - option.size() - 1] == '/') {
      return;
    }
    if (failure.kind == drive::Failure::Kind::NoName && failure.name == option) return;
  }
  WriteNote("skim: " + failure.Text());
}

// Piped text, when the command line names no file (nothing, or switches only)
// or names "-": standard input is read whole now, before the terminal is taken
// and while Ctrl-C still ends skim as it ends any command, and the tail names
// it as the file STDIN. With a file specification of its own, standard input
// is left alone.
void TakePipedInput(const std::vector<std::string>& arguments, CommandTail& tail, bool exact) {
  if (exact) return;
  std::vector<std::string> others;  // the arguments but the first "-"
  bool dash = false;
  for (const std::string& argument : arguments) {
    if (!dash && argument == "-") {
      dash = true;
    } else {
      others.push_back(argument);
    }
  }
  CommandTail rest = dash ? BuildCommandTail(others, g_drive, true) : tail;
  if (BranchOf(rest.text) != Branch::HelpNoFile) return;
  if (!IsPipedInput(STDIN_FILENO)) {
    // "-" goes in as typed, as on DOS: a file of that name if there is one.
    bool named = false;
    if (dash) MapArgument("-", g_drive, named);
    g_dashWithoutPipe = dash && !named;
    return;
  }
  const std::string text =
      rest.text.empty() ? PipedInput::Path : rest.text + " " + PipedInput::Path;
  if (text.size() > DosPath::CommandTailBytes) return;  // no room left on DOS's line
  g_piped.Take(STDIN_FILENO, {.lineFeeds = true, .utf8 = true});
  g_pipedInUse = true;
  tail = rest;
  tail.text = text;
}

}  // namespace

void StartHost(int argc, char** argv) {
  const bool exact = ExactDos();
  g_drive.SetLongPaths(!exact);
  g_drive.SetSizesByReading(!exact);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandTail tail = BuildCommandTail(arguments, g_drive, !exact);
  TakePipedInput(arguments, tail, exact);
  g_commandTail = tail.text;
  g_arguments = tail;
  g_argumentList.assign(argv + 1, argv + argc);
  g_drive.SetReadMappings({.lineFeeds = !exact, .utf8 = !exact});
  g_consoleIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  g_linuxLineEnds = !exact && !g_consoleIsTerminal;

  // The terminal is opened first: a process allowed few descriptors gives its
  // last ones to the terminal and the drive, and does without the wake pipe.
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The handlers that give the terminal back are in place before it is taken,
  // and the signals wait while its modes change: one at any moment of the
  // start finds the terminal either untouched or taken and noted as taken.
  InstallSignals(g_terminal);
  if (tty >= 0) {
    // A terminal that cannot place the cursor would print the screen's escape
    // sequences as text: the run goes on as without a terminal.
    const std::string unfit = TerminalUnfit(std::getenv("TERM"));
    if (!unfit.empty()) {
      ::close(tty);
      tty = -1;
      WriteNote("skim: " + unfit + ": the files are listed, not shown");
    }
  }
  {
    const SignalsHeld held;
    g_terminal.Open(tty, tty);
  }
  int rows = 25, columns = 80;
  if (g_terminal.Present()) g_terminal.Size(rows, columns);
  pc::Reset(pc::AdapterFor(g_terminal.Present() ? AdapterForHeight(rows, exact) : 10));
  if (g_pipedInUse) {
    pc::Mount(&g_piped);
  } else {
    pc::Mount(&g_drive);
  }
  const TerminalEnvironment environment = ProcessTerminalEnvironment();
  StartScreen(g_terminal, TerminalAbilities(environment), MayLackAlternateScreen(environment));
  StartKeyboard(g_terminal, GluesEscape(environment));
  TakeInterrupt();
}

}  // namespace host

uint16_t DosVersionWord() {
  return host::HostDosVersion;
}

void DosCommandTail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) {
  length = static_cast<uint8_t>(host::g_commandTail.size());
  std::memcpy(text, host::g_commandTail.data(), length);
}

uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  if (handle != DosHandle::StandardOutput) return DosError::InvalidHandle;
  host::SyncScreen();  // the console must show again before anything is written to it
  static std::string converted;
  size_t size = 0, sent = 0;
  const uint8_t* out = host::OutputBytes(bytes, count, converted, size);
  uint16_t code = 0;
  while (sent < size) {
    const ssize_t n = ::write(STDOUT_FILENO, out + sent, size - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n < 0) {
      host::TellOutputFailure(std::strerror(errno));
      // Some bytes written make it a short write, which the program tells apart.
      if (sent == 0) code = host::DosErrorFor(errno);
      break;
    }
    if (n == 0) {
      host::TellOutputFailure("nothing could be written");
      break;
    }
    sent += static_cast<size_t>(n);
  }
  if (host::g_consoleIsTerminal && sent > 0) {
    host::g_consoleLineOpen = out[sent - 1] != '\n';
    host::ConsoleWrote(out, sent);
  }
  written = host::ProgramBytes(bytes, count, sent);
  if (host::IsFailureMessage(bytes, count)) {
    host::g_failureToExplain = true;
  } else if (host::g_failureToExplain) {
    host::g_failureToExplain = false;
    host::ExplainFailure();
  }
  return code;
}

void DosTerminate(uint8_t exitCode) {
  host::LeavePictureOnMainScreen();
  {
    // A signal in the middle of the teardown would find it marked done and end
    // the process with the terminal half given back: it waits for the end.
    const host::SignalsHeld held;
    host::g_terminal.TearDown();
  }
  host::WriteArgumentNotes();
  std::exit(exitCode);
}
