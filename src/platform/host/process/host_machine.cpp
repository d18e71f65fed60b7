// The host's own DOS services (version, command tail, standard output and the
// end of the process) and its set-up.
#include "platform/host/process/host_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/entry.h"
#include "common/messages.h"
#include "platform/host/process/command_line.h"
#include "platform/host/process/console_hold.h"
#include "platform/host/process/exact_dos.h"
#include "platform/host/drive/host_drive.h"
#include "platform/host/terminal/host_keyboard.h"
#include "platform/host/terminal/host_screen.h"
#include "platform/host/process/note.h"
#include "platform/host/text/code_pages.h"
#include "platform/host/text/page_memory.h"
#include "platform/host/text/piped_input.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/write_all.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_type.h"
#include "platform/pc/pc.h"
#include "platform/services.h"

namespace host {

namespace {

constexpr uint16_t HostDosVersion = 0x0005;  // DOS 5.00: AL major, AH minor

// The host's run: its devices, what the command line was, and how the
// program's standard output goes out. One lives for the process, set up by
// StartHost; the DOS services below are its.
class HostMachine {
 public:
  void Start(int argc, char** argv);
  void Tail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) const;
  uint16_t Write(const uint8_t* bytes, uint16_t count, uint16_t& written);
  [[noreturn]] void Terminate(uint8_t exitCode);

 private:
  void TakePipedInput(const std::vector<std::string>& arguments, host::CommandTail& tail,
                      bool exact);
  const uint8_t* OutputBytes(const uint8_t* bytes, uint16_t count, size_t& size);
  uint16_t ProgramBytes(const uint8_t* bytes, uint16_t count, size_t sent) const;
  void TellOutputFailure(const char* why);
  Written WriteOut(const uint8_t* bytes, size_t size);
  void ExplainFailure();
  void WriteArgumentNotes() const;

  Terminal terminal_;
  HostDrive drive_;
  // Standard input as the file STDIN, mounted in front of the drive when the
  // command line asks for it.
  PipedInput piped_{drive_};
  bool pipedInUse_ = false;

  // What the arguments were, for the notes on standard error at the end of the
  // run that say what went wrong with them.
  struct Arguments {
    std::string commandTail;  // as the program reads it
    host::CommandTail built;
    std::vector<std::string> typed;
    // "-" was the file specification with nothing piped in: standard error
    // says what "-" is for.
    bool dashWithoutPipe = false;
  } arguments_;

  struct Output {
    // Standard output is a file, a pipe or a socket, and the program's CR LF
    // line ends go out as LF. Decided once at the start.
    bool linuxLineEnds = false;
    // Standard output is a terminal, whose open line a signal must end (signals.h).
    bool isTerminal = false;
    // A write has failed and standard error has said so: once is enough.
    bool failureTold = false;
    // The program has just written one of its messages of a failure
    // (IsFailureMessage): once its line is ended, standard error says why.
    bool failureToExplain = false;
    // Esc or q was pressed while a write waited for a reader that took
    // nothing: that write and every later one fail.
    bool givenUp = false;
    // Standard output is a pipe or a socket, whose reader may stop reading:
    // a write waits for room first (WriteOut).
    bool mayStall = false;
    std::string converted;  // the bytes of a write whose line ends were changed
  } output_;
};

HostMachine g_machine;

// The adapter that a terminal of this height at the start stands for. On
// Linux it is a VGA whatever the height: "/M" loads the 8x8 set for 50 rows,
// the screen shows as many of them as the terminal has, and the page is those
// less the heading's row: 24 on 25 rows, as without /M, and more as soon as
// the window grows. Exactly as on DOS, only the heights of a PC's own line
// modes count: 43 to 49 rows are an EGA's 43, and fewer a normal EGA's 25.
AdapterCode AdapterForHeight(int rows, bool exact) {
  if (rows >= 50 || !exact) return Adapters::VgaColour;
  if (rows >= 43) return Adapters::EgaEnhancedColour;
  return Adapters::EgaNormalColour;  // "/M" changes nothing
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

// What the program makes of a command tail (at most 127 bytes, as every tail
// the host builds): its own reading of it.
Branch BranchOf(const std::string& tail) {
  CommandLine line;
  ReadCommandLine(reinterpret_cast<const uint8_t*>(tail.data()),
                  static_cast<uint16_t>(tail.size()), line);
  return line.branch;
}

// Whether the program's write is one of its messages of a failure, which it
// writes apart from their line ends.
bool IsFailureMessage(const uint8_t* bytes, uint16_t count) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), count);
  return text == Message::Error || text == Message::FileNotFound || text == Message::PathNotFound;
}

void HostMachine::TellOutputFailure(const char* why) {
  if (output_.failureTold) return;
  output_.failureTold = true;
  WriteNote(std::string("skim: standard output: ") + why);
}

// The bytes of one DOS write as they go out: each CR LF as LF on a Linux
// output. The program writes every line end as one write of its own, so a pair
// is never split between two writes.
const uint8_t* HostMachine::OutputBytes(const uint8_t* bytes, uint16_t count, size_t& size) {
  size = count;
  if (!output_.linuxLineEnds) return bytes;
  bool pairs = false;
  for (uint16_t i = 0; i + 1 < count && !pairs; ++i) {
    pairs = bytes[i] == DosText::CarriageReturn && bytes[i + 1] == DosText::LineFeed;
  }
  if (!pairs) return bytes;
  std::string& converted = output_.converted;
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
uint16_t HostMachine::ProgramBytes(const uint8_t* bytes, uint16_t count, size_t sent) const {
  if (!output_.linuxLineEnds) return static_cast<uint16_t>(sent);
  uint16_t i = 0;
  for (size_t out = 0; out < sent && i < count; ++out) {
    const bool pairStart =
        i + 1 < count && bytes[i] == DosText::CarriageReturn && bytes[i + 1] == DosText::LineFeed;
    i = static_cast<uint16_t>(i + (pairStart ? 2 : 1));
  }
  return i;
}

// 1048542 as 1,048,542.
std::string WithThousands(size_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// Below the help screen or the last listing line, so that they are the last
// thing the user reads: what was wrong with the arguments and how to say it.
void HostMachine::WriteArgumentNotes() const {
  const Arguments& a = arguments_;
  if (pipedInUse_ && piped_.Cut()) {
    WriteNote("skim: standard input: only the first " + WithThousands(piped_.Size()) +
              " bytes are shown");
  }
  if (a.dashWithoutPipe) {
    WriteNote("skim: - reads text piped in, as in: dmesg | skim -; nothing is piped in here");
  }
  for (const std::string& option : a.built.unknownOptions) {
    WriteNote(UnknownOptionNotice(option));
  }
  for (const std::string& word : a.built.unknownSwitches) {
    WriteNote(UnknownSwitchNotice(word));
  }
  for (const std::string& word : a.built.repeatedSwitches) {
    WriteNote(RepeatedSwitchNotice(word));
  }
  if (a.built.namedEntries.size() >= 2) {
    WriteNote(ExpandedPatternNotice(a.built.namedArguments));
  } else if (a.built.namedEntries.empty() && BranchOf(a.commandTail) == Branch::HelpForWords) {
    const std::string notice = LooseWordsNotice(a.built.looseWords);
    if (!notice.empty()) WriteNote(notice);
  }
}

// The reason for the failure the program has just reported: the drive's, with
// the names in the case the user typed them.
void HostMachine::ExplainFailure() {
  // A failing standard output fails every step after it; that has been said.
  // A "-" that found nothing to read is told at the end, as no file of that name.
  if (output_.failureTold || arguments_.dashWithoutPipe) return;
  drive::Failure failure = drive_.LastFailure();
  if (!failure.Known()) {
    // Nothing of the drive's failed: the program's own buffer could not take the
    // pattern the full name made.
    failure = drive::Failure::Words("the file specification", "too long a path for DOS");
  }
  InTypedCase(failure, arguments_.typed);
  // An unknown option that named nothing is told as that at the end: that no
  // file has its name, or that DOS takes no such name (--width=80), is no news.
  const std::string& path = failure.path;
  for (const std::string& option : arguments_.built.unknownOptions) {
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
void HostMachine::TakePipedInput(const std::vector<std::string>& arguments,
                                 host::CommandTail& tail, bool exact) {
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
  host::CommandTail rest = dash ? BuildCommandTail(others, drive_, true) : tail;
  if (BranchOf(rest.text) != Branch::HelpNoFile) return;
  if (!IsPipedInput(STDIN_FILENO)) {
    // "-" goes in as typed, as on DOS: a file of that name if there is one.
    bool named = false;
    if (dash) MapArgument("-", drive_, named);
    arguments_.dashWithoutPipe = dash && !named;
    return;
  }
  const std::string text =
      rest.text.empty() ? PipedInput::Path : rest.text + " " + PipedInput::Path;
  if (text.size() > DosPath::CommandTailBytes) return;  // no room left on DOS's line
  piped_.Take(STDIN_FILENO, {.markup = true, .lineFeeds = true, .utf8 = true});
  pipedInUse_ = true;
  tail = rest;
  tail.text = text;
}

namespace {

// The find takes the pairs of letters of the page of the file shown as one.
void FoldCaseAsShown(int page) {
  pc::SetCaseFold(codepage::CaseFold(page).data());
}

// The code page the PC has loaded: SKIM_CODEPAGE's, which holds under exact
// DOS too, as a page loaded on a PC does; else 437, the page of UTF-8 text
// then chosen for each file.
void LoadCodePage(const char* value) {
  codepage::g_shownChanged = FoldCaseAsShown;
  if (value != nullptr && value[0] != '\0') {
    char* end = nullptr;
    const unsigned long number = std::strtoul(value, &end, 10);
    const int page =
        *end == '\0' && number <= 0xFFFF ? codepage::IndexOf(static_cast<unsigned>(number)) : -1;
    if (page >= 0) {
      codepage::g_loaded.base = page;
      codepage::g_loaded.chosenByUser = true;
    } else {
      WriteNote("skim: SKIM_CODEPAGE=" + std::string(value) +
                ": not a code page skim has; code page 437 is used");
    }
  }
  codepage::g_loaded.shown = -1;  // so that the next call installs its pairs
  codepage::SetShown(codepage::g_loaded.base);
}

}  // namespace

void HostMachine::Start(int argc, char** argv) {
  const bool exact = ExactDos();
  drive_.SetLongPaths(!exact);
  drive_.SetSizesByReading(!exact);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  host::CommandTail tail = BuildCommandTail(arguments, drive_, !exact);
  TakePipedInput(arguments, tail, exact);
  arguments_.commandTail = tail.text;
  arguments_.built = tail;
  arguments_.typed = arguments;
  drive_.SetReadMappings({.markup = !exact, .lineFeeds = !exact, .utf8 = !exact});
  output_.isTerminal = ::isatty(STDOUT_FILENO) == 1;
  struct stat out {};
  output_.mayStall = !output_.isTerminal && ::fstat(STDOUT_FILENO, &out) == 0 &&
                     (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode));
  output_.linuxLineEnds = !exact && !output_.isTerminal;

  // The terminal is opened first: a process allowed few descriptors gives its
  // last ones to the terminal and the drive, and does without the wake pipe.
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The handlers that give the terminal back are in place before it is taken,
  // and the signals wait while its modes change: one at any moment of the
  // start finds the terminal either untouched or taken and noted as taken.
  InstallSignals(terminal_);
  const TerminalEnvironment environment = ProcessTerminalEnvironment();
  const TerminalType type = tty >= 0 ? ReadTerminalType(environment) : TerminalType{};
  if (tty >= 0) {
    // A terminal that cannot place the cursor would print the screen's escape
    // sequences as text: the run goes on as without a terminal.
    const std::string& unfit = type.unfit;
    if (!unfit.empty()) {
      ::close(tty);
      tty = -1;
      WriteNote("skim: " + unfit + ": the files are listed, not shown");
    }
  }
  {
    const SignalsHeld held;
    terminal_.Open(tty, tty);
  }
  console::SetHolding(output_.isTerminal && terminal_.Present());
  int rows = 25, columns = 80;
  if (terminal_.Present()) terminal_.Size(rows, columns);
  pc::Reset(pc::AdapterFor(terminal_.Present() ? AdapterForHeight(rows, exact)
                                                : Adapters::EgaNormalColour),
            g_pageMemory);
  LoadCodePage(std::getenv("SKIM_CODEPAGE"));
  if (pipedInUse_) {
    pc::Mount(&piped_);
  } else {
    pc::Mount(&drive_);
  }
  StartScreen(terminal_, type.abilities, MayLackAlternateScreen(environment));
  StartKeyboard(terminal_, GluesEscape(environment));
  TakeInterrupt();
}

void HostMachine::Tail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) const {
  length = static_cast<uint8_t>(arguments_.commandTail.size());
  std::memcpy(text, arguments_.commandTail.data(), length);
}

Written HostMachine::WriteOut(const uint8_t* bytes, size_t size) {
  // The program's output is never given up for a slow reader by itself; but
  // while the write waits for one, the terminal is answered, and Esc or q
  // gives it up (WaitForRoom). The wait comes before each write, which would
  // otherwise block in the kernel: no more than a pipe's atomic write goes at a
  // time, which a pipe with room takes without blocking.
  Written result;
  PollWait noBound(-1);
  while (result.bytes < size && !output_.givenUp) {
    if (output_.mayStall && terminal_.Present() && !WaitForRoom(STDOUT_FILENO)) {
      output_.givenUp = true;
      break;
    }
    const size_t chunk = std::min<size_t>(size - result.bytes, PIPE_BUF);
    const Written part = WriteAll(STDOUT_FILENO, bytes + result.bytes, chunk, noBound);
    result.bytes += part.bytes;
    result.error = part.error;
    if (part.bytes < chunk) break;
  }
  return result;
}

uint16_t HostMachine::Write(const uint8_t* bytes, uint16_t count, uint16_t& written) {
  SyncScreen();  // the console must show again before anything is written to it
  if (output_.isTerminal && g_consoleLineEnded) {
    g_consoleLineEnded = 0;
    // The shell ended the line at a stop; the program's own line end goes.
    const bool lineEnd = count == 2 && bytes[0] == DosText::CarriageReturn &&
                         bytes[1] == DosText::LineFeed;
    if (lineEnd) {
      written = count;
      g_consoleLineOpen = 0;
      return 0;
    }
  }
  size_t size = 0;
  const uint8_t* out = OutputBytes(bytes, count, size);
  Written result;
  if (console::Holding() && (console::Hold(out, size) || (console::Send() && console::Hold(out, size)))) {
    result.bytes = size;
  } else {
    result = WriteOut(out, size);
  }
  const size_t sent = result.bytes;
  uint16_t code = 0;
  if (sent < size) {
    TellOutputFailure(output_.givenUp       ? "not read; given up at a key"
                      : result.error != 0 ? std::strerror(result.error)
                                          : "nothing could be written");
    // Some bytes written make it a short write, which the program tells apart.
    if (sent == 0 && (result.error != 0 || output_.givenUp)) {
      code = output_.givenUp ? DosError::WriteFault : DosErrorFor(result.error);
    }
  }
  if (output_.isTerminal && sent > 0) {
    g_consoleLineOpen = out[sent - 1] != '\n';
    ConsoleWrote(out, sent);
  }
  written = ProgramBytes(bytes, count, sent);
  if (IsFailureMessage(bytes, count)) {
    output_.failureToExplain = true;
  } else if (output_.failureToExplain) {
    output_.failureToExplain = false;
    ExplainFailure();
  }
  return code;
}

void HostMachine::Terminate(uint8_t exitCode) {
  console::SetHolding(false);
  LeavePictureOnMainScreen();
  {
    // A signal in the middle of the teardown would find it marked done and end
    // the process with the terminal half given back: it waits for the end.
    const SignalsHeld held;
    terminal_.TearDown();
  }
  WriteArgumentNotes();
  // Piped text shown cut is a run that left something undone.
  if (pipedInUse_ && piped_.Cut() && exitCode == ExitCode::Done) exitCode = ExitCode::LeftUndone;
  std::exit(exitCode);
}

}  // namespace

void StartHost(int argc, char** argv) {
  g_machine.Start(argc, argv);
}

}  // namespace host

uint16_t DosVersionWord() {
  return host::HostDosVersion;
}

bool ExactScreens() {
  return host::ExactDos();
}

void DosCommandTail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) {
  host::g_machine.Tail(text, length);
}

uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  if (handle != DosHandle::StandardOutput) return DosError::InvalidHandle;
  return host::g_machine.Write(bytes, count, written);
}

void DosTerminate(uint8_t exitCode) {
  host::g_machine.Terminate(exitCode);
}
