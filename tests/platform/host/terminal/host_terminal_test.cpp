// The real skim in a pseudo-terminal read by libvterm: the terminal given back
// by every signal that ends the process (32 and 33 too) and at any moment of
// the start, given back and taken again around a stop (Ctrl-Z, bg and fg
// included), signals ignored at the start, Ctrl-L and the wheel's mode, reads
// of no bytes and a hang-up, notes on standard error that carry control bytes,
// terminfo entries that are no small file, Alt keys and over-long sequences
// from the keyboard, a page that follows the terminal's rows, and the help
// screen on a short terminal.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "test_support.h"

namespace {

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool Raw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// The file's bytes, or nothing when it cannot be opened. Read with read(2): a
// process that ends while a stream reads its /proc file makes the stream throw.
std::string FileText(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// /proc/<pid>/stat, or nothing once the process is gone.
std::string StatOf(pid_t pid) {
  return FileText("/proc/" + std::to_string(pid) + "/stat");
}

// The state letter of /proc/<pid>/stat: R, S, T (stopped), Z...
char ProcessState(pid_t pid) {
  const std::string text = StatOf(pid);
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// The process whose parent is `parent` (and whose name is `name`, when given),
// or -1.
pid_t ChildOf(pid_t parent, const char* name = nullptr) {
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string text = StatOf(pid);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    if (name != nullptr && text.find(std::string("(") + name + ")") == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class HostTerminal : public ::testing::Test {
 protected:
  TempDrive drive;
  static std::vector<std::string> Command(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SKIM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // What a person sees once the program has gone: the shell's own screen, as
  // it was, with the modes it had and the cursor shown.
  static void ExpectTerminalGivenBack(const PtyTerminal& t) {
    EXPECT_TRUE(SameModes(t.Modes(), t.InitialModes()));
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
  }
};

// ---- Signals that end the process ------------------------------------------

class EndingSignals : public HostTerminal {
 protected:
  // Faults and quits would dump core; a limit of 1 byte stops every dump, also
  // one handed to a program through a pipe.
  void SetUp() override {
    getrlimit(RLIMIT_CORE, &before_);
    rlimit none = before_;
    none.rlim_cur = 1;
    setrlimit(RLIMIT_CORE, &none);
  }
  void TearDown() override { setrlimit(RLIMIT_CORE, &before_); }
  rlimit before_{};
};

TEST_F(EndingSignals, EachGivesTheTerminalBackThenEndsTheProcessByItself) {
  drive.Write("A.TXT", "shown\r\n");
  std::vector<int> signals = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                              SIGPROF,   SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,
                              SIGSTKFLT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};
  // 32 and 33 too, which the C library keeps from sigaction.
  for (int s = 32; s <= SIGRTMAX; ++s) signals.push_back(s);
  // All at once, each on its own terminal: the table takes the time of one run.
  std::vector<std::unique_ptr<PtyTerminal>> terminals;
  for (size_t i = 0; i < signals.size(); ++i) {
    terminals.push_back(std::make_unique<PtyTerminal>(25, 80));
    terminals.back()->Show("$ skim A.TXT\r\n");
    terminals.back()->Start(Command({"A.TXT"}), drive.Root());
  }
  for (size_t i = 0; i < signals.size(); ++i) {
    PtyTerminal& t = *terminals[i];
    SCOPED_TRACE(strsignal(signals[i]));
    ASSERT_TRUE(t.WaitForText("shown"));
    ASSERT_TRUE(t.AltScreen());
    t.Kill(signals[i]);
  }
  for (size_t i = 0; i < signals.size(); ++i) {
    PtyTerminal& t = *terminals[i];
    SCOPED_TRACE(strsignal(signals[i]));
    const int status = t.WaitExit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signals[i]);
    ExpectTerminalGivenBack(t);
    EXPECT_EQ(t.Row(0), "$ skim A.TXT");
    EXPECT_EQ(t.Row(1), "");
    EXPECT_EQ(t.Row(2), "SKIM Version 2.0  January 1993");
    // The listing line of the file being shown is ended, so that what the shell
    // says next ("Terminated") starts a line of its own.
    EXPECT_EQ(t.Row(5), "A.TXT               7 bytes") << t.Screen();
    EXPECT_EQ(t.Cursor().row, 6);
    EXPECT_EQ(t.Cursor().col, 0);
  }
}

// With the listing redirected, a signal leaves it as it was: the last line
// open, as the program left it, and no line end of the terminal's in a file.
TEST_F(EndingSignals, ARedirectedListingIsLeftAsItWas) {
  drive.Write("A.TXT", "shown\r\n");
  PtyTerminal t(25, 80);
  t.Start({"/bin/sh", "-c", "exec \"$0\" A.TXT > listing.out", SKIM_BINARY}, drive.Root());
  ASSERT_TRUE(t.WaitForText("shown"));
  t.Kill(SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(t.WaitExit()));
  std::FILE* file = std::fopen((drive.Root() + "/listing.out").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string listing(256, '\0');
  listing.resize(std::fread(listing.data(), 1, listing.size(), file));
  std::fclose(file);
  const std::string end = "\n\nA.TXT               7 bytes";
  ASSERT_GE(listing.size(), end.size());
  EXPECT_EQ(listing.substr(listing.size() - end.size()), end);
}

// A reader that went away is a failed write, not the end: SIGPIPE is ignored.
TEST_F(HostTerminal, SigpipeIsIgnored) {
  drive.Write("A.TXT", "shown\r\n");
  PtyTerminal t(25, 80);
  t.Start(Command({"A.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("shown"));
  t.Kill(SIGPIPE);
  t.Pump(200);
  EXPECT_EQ(t.Row(1), "shown");
  t.Send("\r");
  const int status = t.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  ExpectTerminalGivenBack(t);
}

// ---- Stop and continue -----------------------------------------------------

// A stop from outside, under a shell with job control as a person's is: while
// skim is stopped the shell has its own screen and modes; `fg` gives skim the
// terminal again, in raw mode, with the whole picture painted again.
TEST_F(HostTerminal, AStopFromOutsideGivesTheTerminalBackUntilFg) {
  drive.Write("A.TXT", Lines(60));  // 531 bytes
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(signal));
    PtyTerminal t(25, 80);
    t.Show("$ skim A.TXT\r\n");
    // Job control puts skim in a process group of its own, below the shell's.
    t.Start({"/bin/bash", "-c",
             "set -m; \"$0\" A.TXT; echo; echo shell again; read reply; fg; echo done; read reply",
             SKIM_BINARY},
            drive.Root());
    ASSERT_TRUE(t.WaitForText("line 24")) << t.Screen();
    const pid_t skim = ChildOf(t.Pid());
    ASSERT_GT(skim, 0);
    t.Send("\x1b[6~");  // PgDn: the picture to come back is not the first
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 25"; })) << t.Screen();
    const termios raw = t.Modes();
    EXPECT_TRUE(Raw(raw));

    ::kill(skim, signal);
    ASSERT_TRUE(t.WaitForText("shell again")) << t.Screen();
    EXPECT_EQ(ProcessState(skim), 'T');
    ExpectTerminalGivenBack(t);
    EXPECT_EQ(t.Row(0), "$ skim A.TXT");
    EXPECT_EQ(t.Row(2), "SKIM Version 2.0  January 1993");

    t.Send("\n");  // the shell reads a line, then `fg`
    ASSERT_TRUE(t.WaitFor([&] {
      return t.AltScreen() && t.Row(0).substr(0, 5) == "A.TXT" && t.Row(1) == "line 25" &&
             t.Row(24) == "line 48";
    })) << t.Screen();
    EXPECT_TRUE(SameModes(t.Modes(), raw));
    t.Send("\x1b[B");  // the keys are read again
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 26"; })) << t.Screen();
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("done")) << t.Screen();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_NE(t.Screen().find("A.TXT             531 bytes"), std::string::npos) << t.Screen();
    t.Send("\n");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  }
}

// SIGSTOP cannot be caught: the terminal stays raw and on the alternate screen,
// where the shell may write, and the shell may set its own modes. SIGCONT sets
// raw mode again and paints the whole picture again.
TEST_F(HostTerminal, SigstopThenSigcontTakesTheTerminalAgainAndRepaints) {
  drive.Write("A.TXT", Lines(40));
  PtyTerminal t(25, 80);
  t.Start(Command({"A.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24"));
  const termios raw = t.Modes();
  t.Kill(SIGSTOP);
  ASSERT_TRUE(t.WaitFor([&] { return ProcessState(t.Pid()) == 'T'; }));
  {
    // The shell's doing while skim is stopped: its modes, and text on the screen.
    const int tty = ::open(("/proc/" + std::to_string(t.Pid()) + "/fd/0").c_str(), O_RDWR);
    ASSERT_GE(tty, 0);
    tcsetattr(tty, TCSANOW, &t.InitialModes());
    ::close(tty);
  }
  t.Show("\x1b[2J\x1b[H[1]+  Stopped   skim A.TXT\r\n$ fg\r\n");
  ASSERT_FALSE(Raw(t.Modes()));
  t.Kill(SIGCONT);
  ASSERT_TRUE(t.WaitFor([&] {
    return t.Row(0).substr(0, 5) == "A.TXT" && t.Row(1) == "line 1" && t.Row(24) == "line 24";
  })) << t.Screen();
  EXPECT_TRUE(t.AltScreen());
  EXPECT_TRUE(SameModes(t.Modes(), raw));
  t.Send("\x1b[6~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 25"; })) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  ExpectTerminalGivenBack(t);
}

// Ctrl-Z typed stops skim and every program of its pipeline, as the terminal's
// own Ctrl-Z would, and fg takes the terminal again with the picture painted
// again. Under SKIM_EXACT_DOS it is a key like any other, as on the PC.
TEST_F(HostTerminal, CtrlZStopsThePipelineUntilFgAndIsAKeyUnderExactDos) {
  drive.Write("A.TXT", Lines(60));
  PtyTerminal t(25, 80);
  t.Show("$ skim A.TXT | cat\r\n");
  t.Start({"/bin/bash", "-c",
           "set -m; \"$0\" A.TXT | cat; echo; echo shell again; read reply; fg; echo done $?; "
           "read reply",
           SKIM_BINARY},
          drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24")) << t.Screen();
  const pid_t skim = ChildOf(t.Pid());
  ASSERT_GT(skim, 0);
  const termios raw = t.Modes();
  t.Send("\x1b[6~\x1a");  // PgDn, then Ctrl-Z: the picture to come back is not the first
  ASSERT_TRUE(t.WaitForText("shell again")) << t.Screen();
  EXPECT_EQ(ProcessState(skim), 'T');
  ExpectTerminalGivenBack(t);
  EXPECT_EQ(t.Row(0), "$ skim A.TXT | cat");
  t.Send("\n");
  ASSERT_TRUE(t.WaitFor([&] {
    return t.AltScreen() && t.Row(1) == "line 25" && t.Row(24) == "line 48";
  })) << t.Screen();
  EXPECT_TRUE(SameModes(t.Modes(), raw));
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("done 0")) << t.Screen();  // the pipeline ended as usual
  ExpectTerminalGivenBack(t);
  t.Send("\n");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));

  PtyTerminal exact(25, 80);
  exact.Start({"/bin/bash", "-c", "set -m; SKIM_EXACT_DOS=1 \"$0\" A.TXT; echo ended", SKIM_BINARY},
              drive.Root());
  ASSERT_TRUE(exact.WaitForText("line 24")) << exact.Screen();
  exact.Send("\x1a");
  exact.Pump(200);
  EXPECT_EQ(ProcessState(ChildOf(exact.Pid())), 'S');
  EXPECT_TRUE(exact.AltScreen());
  exact.Send("\r");
  ASSERT_TRUE(exact.WaitForText("ended")) << exact.Screen();
}

// Ctrl-Z stops skim in any job: the terminal is given back before the group is
// stopped, so a shell that runs skim (a script, sh -c, timeout) and is stopped
// with it at once cannot leave skim stopped after fg, or the terminal raw. Each
// fg paints the picture again, and the line end after Esc leaves no empty line
// under the shell's own lines. The script runs many times: the fault was a race.
TEST_F(HostTerminal, CtrlZAndFgInAnyJobRepaintEveryTime) {
  drive.Write("A.TXT", Lines(60));
  drive.Write("run.sh", "\"$1\" A.TXT\n");
  const struct {
    const char* name;
    const char* job;
    int times;
  } ways[] = {
      {"a script", "sh ./run.sh \"$0\"", 18},
      {"sh -c", "sh -c '\"$0\" A.TXT; true' \"$0\"", 2},
      {"a pipeline", "\"$0\" A.TXT | cat", 2},
      {"timeout", "timeout 60 \"$0\" A.TXT", 2},
  };
  for (const auto& way : ways) {
    for (int time = 0; time < way.times; ++time) {
      SCOPED_TRACE(std::string(way.name) + " " + std::to_string(time));
      PtyTerminal t(25, 80);
      t.Start({"/bin/bash", "-c",
               std::string("set -m; ") + way.job +
                   "; echo shell again; read reply; fg; echo done $?; read reply",
               SKIM_BINARY},
              drive.Root());
      ASSERT_TRUE(t.WaitForText("line 24")) << t.Screen();
      t.Send("\x1a");
      ASSERT_TRUE(t.WaitForText("shell again")) << t.Screen();
      ExpectTerminalGivenBack(t);
      t.Send("\n");
      ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(24) == "line 24"; }))
          << t.Screen();
      EXPECT_TRUE(Raw(t.Modes()));
      t.Send("\x1b");
      ASSERT_TRUE(t.WaitForText("done 0")) << t.Screen();
      ExpectTerminalGivenBack(t);
      // fg's own line (the command) and then "done", no empty line between;
      // but through cat the listing's line end is the listing's own.
      const std::string screen = t.Screen();
      if (std::string(way.name) != "a pipeline") {
        EXPECT_EQ(screen.find("\n\ndone 0"), std::string::npos) << screen;
      }
      t.Send("\n");
      ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    }
  }
}

// A current folder deeper than a host path can be named (getcwd fails) is
// reached by itself: its file is shown and listed, the DOS path kept short.
TEST_F(HostTerminal, ACurrentFolderOf5000BytesWorks) {
  const std::string name(99, 'd');
  const int back = ::open(".", O_RDONLY | O_DIRECTORY);
  size_t depth = drive.Root().size();
  while (depth < 5000) {
    ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(name.c_str()), 0);
    depth += 1 + name.size();
  }
  char cwd[PATH_MAX];
  EXPECT_EQ(::getcwd(cwd, sizeof cwd), nullptr);
  {
    std::ofstream("A.TXT") << Lines(40);
  }
  PtyTerminal t(25, 80);
  t.Start(Command({"A.TXT"}), ".");
  const bool shown = t.WaitForText("line 24");
  ASSERT_EQ(::fchdir(back), 0);
  ::close(back);
  ASSERT_TRUE(shown) << t.Screen();
  t.Send("\x1b");
  const int status = t.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << t.Screen();
  EXPECT_NE(t.Screen().find("A.TXT"), std::string::npos);
  EXPECT_EQ(t.Screen().find("not found"), std::string::npos) << t.Screen();
  ExpectTerminalGivenBack(t);
  std::filesystem::remove_all(drive.Root() + "/" + name);
}

// A standard output whose reader takes nothing holds no one: while the write
// waits, a resize is taken, other keys wait for the program, and Esc (or q)
// gives the write and every later one up as a failing standard output: skim
// ends with the terminal given back, and its note is dropped where standard
// error is the same stuck pipe.
TEST_F(HostTerminal, AStuckStandardOutputReaderGivesWayToEscAndQ) {
  // Files too large to show: each is listed with its message and the walk goes
  // on, so the listing fills the pipe. Sparse, they take no room on disk.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(::truncate(drive.Write("F" + std::to_string(i) + ".TXT", "").c_str(), 5LL << 30), 0);
  }
  for (const char* how : {"\"$0\" '*.TXT' | sleep 30; echo ended $?",
                          "\"$0\" '*.TXT' 2>&1 | sleep 30; echo ended $?"}) {
    for (const char* key : {"\x1b", "q"}) {
      SCOPED_TRACE(std::string(how) + " " + key);
      PtyTerminal t(25, 80);
      t.Start({"/bin/bash", "-c", std::string("set -m; ") + how, SKIM_BINARY}, drive.Root());
      pid_t skim = -1;
      ASSERT_TRUE(t.WaitFor([&] { return (skim = ChildOf(t.Pid(), "skim")) > 0; }));
      // Blocked once the pipe is full: asleep, in raw mode.
      ASSERT_TRUE(t.WaitFor([&] { return Raw(t.Modes()) && ProcessState(skim) == 'S'; }));
      t.Pump(200);
      ASSERT_EQ(ProcessState(skim), 'S');
      t.Resize(30, 80);
      t.Send(std::string("x") + key);  // x waits for the program; the key gives up
      ASSERT_TRUE(t.WaitFor([&] { return ProcessState(skim) == '?'; })) << t.Screen();
      ExpectTerminalGivenBack(t);
      const bool sameStuckPipe = std::string(how).find("2>&1") != std::string::npos;
      EXPECT_EQ(t.WaitForText("skim: standard output: not read; given up at a key", 500),
                !sameStuckPipe)
          << t.Screen();
      ::kill(ChildOf(t.Pid(), "sleep"), SIGTERM);
      ASSERT_TRUE(t.WaitForText("ended")) << t.Screen();
      ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    }
  }
}

// The listing piped to a program that writes it on the same terminal (skim
// A.TXT | cat) reaches the console before the picture takes the terminal, even
// from a reader that is slow to read it: the banner and the listing line are
// neither painted over the text nor lost with the alternate screen.
TEST_F(HostTerminal, AListingPipedToTheTerminalLandsOnTheConsole) {
  drive.Write("A.TXT", Lines(60));
  PtyTerminal t(25, 80);
  t.Start({"/bin/bash", "-c", "\"$0\" A.TXT | (sleep 0.1; exec cat); echo done; read reply",
           SKIM_BINARY},
          drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24")) << t.Screen();
  t.Pump(400);
  EXPECT_TRUE(t.AltScreen());
  EXPECT_EQ(t.Row(1), "line 1") << t.Screen();
  EXPECT_EQ(t.Row(3), "line 3") << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("done")) << t.Screen();
  EXPECT_EQ(t.Row(1), "SKIM Version 2.0  January 1993") << t.Screen();
  EXPECT_EQ(t.Row(4).substr(0, 5), "A.TXT") << t.Screen();
  t.Send("\n");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
}

// Ctrl-L paints the whole terminal again from the screen's cells, after some
// other program wrote on it; under SKIM_EXACT_DOS it is a key the viewer ignores.
TEST_F(HostTerminal, CtrlLPaintsTheTerminalAgainAfterAnOutsideWrite) {
  drive.Write("A.TXT", Lines(40));
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact DOS" : "Linux");
    PtyTerminal t(25, 80);
    t.Start({"/bin/sh", "-c", std::string(exact ? "SKIM_EXACT_DOS=1 " : "") + "exec \"$0\" A.TXT",
             SKIM_BINARY},
            drive.Root());
    ASSERT_TRUE(t.WaitForText("line 24"));
    t.Show("\x1b[5;1H\x1b[2Kwall: the system goes down\x1b[20;30H");
    ASSERT_EQ(t.Row(4), "wall: the system goes down");
    t.Send("\x0c");
    if (exact) {
      t.Pump(300);
      EXPECT_EQ(t.Row(4), "wall: the system goes down");
    } else {
      // A frame may reach the terminal in more than one read: the whole of
      // it is waited for, not only its first rows.
      ASSERT_TRUE(t.WaitFor([&] {
        return t.Row(4) == "line 4" && t.Row(24) == "line 24" && t.Cursor().row == 1;
      })) << t.Screen();
      EXPECT_EQ(t.Row(1), "line 1");
    }
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    ExpectTerminalGivenBack(t);
  }
}

// The mouse wheel scrolls the text where the terminal turns it into cursor keys
// on the alternate screen: mode 1007 is saved and set with the screen taken, and
// restored as it was when the screen is given back, at a stop too. No mouse
// tracking is asked for, so the mouse still selects text.
TEST_F(HostTerminal, TheWheelsMode1007IsSavedSetAndRestored) {
  drive.Write("A.TXT", Lines(40));
  PtyTerminal t(25, 80);
  t.Start({"/bin/bash", "-c", "set -m; \"$0\" A.TXT; echo stopped; read reply; fg", SKIM_BINARY},
          drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24"));
  const auto after = [&](const std::string& first, const std::string& then) {
    const size_t at = t.Output().find(first);
    return at != std::string::npos && t.Output().find(then, at) != std::string::npos;
  };
  EXPECT_TRUE(after("\x1b[?1007s", "\x1b[?1007h")) << t.Output().substr(0, 60);
  t.Send("\x1a");
  ASSERT_TRUE(t.WaitForText("stopped"));
  EXPECT_TRUE(after("\x1b[?1049l", "\x1b[?1007r"));
  const size_t given = t.Output().size();
  t.Send("\n");
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(24) == "line 24"; })) << t.Screen();
  EXPECT_NE(t.Output().find("\x1b[?1007s\x1b[?1007h", given), std::string::npos);
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  const std::string& out = t.Output();
  EXPECT_NE(out.find("\x1b[?1007r", out.rfind("\x1b[?1049l")), std::string::npos);
  for (const char* tracking : {"\x1b[?9h", "\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h"}) {
    EXPECT_EQ(out.find(tracking), std::string::npos) << tracking + 1;
  }
}

// A stop, then bg: in the background the shell owns the terminal and its modes,
// so skim stops again rather than take them, and takes them at fg. In a
// pipeline the whole job stops again, or the shell, which continues only a job
// that has stopped, would leave skim stopped at fg.
TEST_F(HostTerminal, AContinueInTheBackgroundStopsAgainUntilFg) {
  drive.Write("A.TXT", Lines(40));
  PtyTerminal t(25, 80);
  t.Start({"/bin/bash", "-c",
           "set -m; \"$0\" A.TXT | cat; echo stopped; read reply; bg; sleep 0.5; "
           "echo in background; read reply; fg; echo done; read reply",
           SKIM_BINARY},
          drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24"));
  const pid_t skim = ChildOf(t.Pid(), "skim");
  ASSERT_GT(skim, 0);
  const termios raw = t.Modes();
  t.Send("\x1a");  // Ctrl-Z: the whole pipeline stops
  ASSERT_TRUE(t.WaitForText("stopped")) << t.Screen();
  // The shell's own modes at its prompt, which are not those skim found.
  termios shell = t.InitialModes();
  shell.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  {
    const int tty = ::open(("/proc/" + std::to_string(t.Pid()) + "/fd/0").c_str(), O_RDWR);
    ASSERT_GE(tty, 0);
    tcsetattr(tty, TCSANOW, &shell);
    ::close(tty);
  }
  t.Send("\n");
  ASSERT_TRUE(t.WaitForText("in background")) << t.Screen();
  EXPECT_EQ(ProcessState(skim), 'T');
  EXPECT_EQ(ProcessState(ChildOf(t.Pid(), "cat")), 'T');
  EXPECT_TRUE(SameModes(t.Modes(), shell));
  EXPECT_FALSE(t.AltScreen());
  t.Send("\n");
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(24) == "line 24"; })) << t.Screen();
  EXPECT_TRUE(SameModes(t.Modes(), raw));
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("done")) << t.Screen();
  t.Send("\n");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
}

// A signal whose default would end or stop skim and that the parent set to be
// ignored (as nohup does with SIGHUP) stays ignored.
TEST_F(HostTerminal, SignalsIgnoredAtTheStartStayIgnored) {
  drive.Write("A.TXT", "shown\r\n");
  PtyTerminal t(25, 80);
  t.Start({"/bin/sh", "-c", "trap '' HUP TERM INT TSTP USR1 40; exec \"$0\" A.TXT", SKIM_BINARY},
          drive.Root());
  ASSERT_TRUE(t.WaitForText("shown"));
  for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGTSTP, SIGUSR1, 40}) t.Kill(signal);
  t.Pump(300);
  EXPECT_EQ(ProcessState(t.Pid()), 'S');
  EXPECT_TRUE(t.AltScreen());
  EXPECT_TRUE(Raw(t.Modes()));
  t.Send("\r");
  const int status = t.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  ExpectTerminalGivenBack(t);
}

// ---- Reading the terminal --------------------------------------------------

// Another process that reads the same terminal takes some of the bytes that
// skim's poll announced, so that skim's read gets none: that is no key yet, and
// skim goes on reading keys with the screen its own.
TEST_F(HostTerminal, ReadsOfNoBytesAreNoKeyYet) {
  drive.Write("A.TXT", Lines(60));
  PtyTerminal t(25, 80);
  t.Start(Command({"A.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24"));
  const pid_t stealer = fork();
  if (stealer == 0) {
    const int tty = ::open(("/proc/" + std::to_string(t.Pid()) + "/fd/0").c_str(), O_RDWR);
    char byte;
    for (;;) {
      ssize_t n = ::read(tty, &byte, 1);  // in raw mode a read never waits
      (void)n;
    }
  }
  for (int i = 0; i < 200; ++i) {
    t.Send("x");
    t.Pump(2);
  }
  ::kill(stealer, SIGKILL);
  waitpid(stealer, nullptr, 0);
  EXPECT_NE(ProcessState(t.Pid()), 'Z');
  EXPECT_TRUE(t.AltScreen());
  EXPECT_TRUE(Raw(t.Modes()));
  t.Send("\x1b[6~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 25"; })) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  ExpectTerminalGivenBack(t);
}

// The terminal hangs up with SIGHUP ignored (nohup): the reader sees the hang-up
// and the run ends there, as at Esc, rather than waiting on a terminal that will
// never give a key or walking on through files nobody sees.
TEST_F(HostTerminal, AHangUpWithSighupIgnoredEndsTheRun) {
  drive.Write("A.TXT", "shown\r\n");
  drive.Write("B.TXT", "second\r\n");
  PtyTerminal t(25, 80);
  t.Start({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" '*.TXT' >listing", SKIM_BINARY},
          drive.Root());
  ASSERT_TRUE(t.WaitForText("shown"));
  t.HangUp();
  const int status = t.WaitExit(2000);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string listing = FileText(drive.Root() + "/listing");
  EXPECT_NE(listing.find("A.TXT               7 bytes"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("B.TXT"), std::string::npos) << listing;
}

// A signal just as the terminal turns raw: every ioctl is made to take 300 ms
// to come back, and SIGTERM comes once the terminal is raw but before the call
// that made it so has returned. The handlers are in place by then, and the
// signal waits for the modes to be noted as taken: the terminal is given back.
TEST_F(HostTerminal, ASignalAsTheTerminalTurnsRawGivesItBack) {
  drive.Write("A.TXT", "shown\r\n");
  PtyTerminal t(25, 80);
  t.Start({"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "trace=ioctl", "-e",
           "inject=ioctl:delay_exit=300000", SKIM_BINARY, "A.TXT"},
          drive.Root());
  ASSERT_TRUE(t.WaitFor([&] { return Raw(t.Modes()); }, 10000));
  const pid_t skim = ChildOf(t.Pid(), "skim");
  ASSERT_GT(skim, 0);
  ::kill(skim, SIGTERM);
  ASSERT_NE(t.WaitExit(15000), -1);
  ExpectTerminalGivenBack(t);
}

// A signal at any moment of the start finds the terminal untouched, or taken
// with the handlers that give it back already in place.
TEST_F(HostTerminal, ASignalAnyTimeInTheStartLeavesTheTerminalAsItWas) {
  drive.Write("A.TXT", "shown\r\n");
  for (int delayUs = 0; delayUs < 8000; delayUs += 100) {
    SCOPED_TRACE(delayUs);
    PtyTerminal t(25, 80);
    t.Start(Command({"A.TXT"}), drive.Root());
    ::usleep(static_cast<useconds_t>(delayUs));
    t.Kill(SIGTERM);
    const int status = t.WaitExit();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(SameModes(t.Modes(), t.InitialModes()));
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
  }
}

// ---- Keys ------------------------------------------------------------------

// Alt-x, which the terminal sends as ESC x, is no Esc: the viewer ignores it.
// Esc pressed twice quickly still ends the run.
TEST_F(HostTerminal, AltXIsIgnoredAndEscEscStillEnds) {
  drive.Write("A.TXT", Lines(40));
  drive.Write("B.TXT", "second\r\n");
  PtyTerminal t(25, 80);
  t.Start(Command({"*.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("line 24"));
  t.Send("\x1bx");
  t.Send(
      "\x1b"
      "1");  // Alt-1
  t.Pump(300);
  EXPECT_EQ(t.Row(0).substr(0, 5), "A.TXT");
  EXPECT_EQ(t.Row(1), "line 1");
  t.Send("\x1b[6~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 25"; })) << t.Screen();
  t.Send("\x1b\x1b");
  const int status = t.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(t.Screen().find("A.TXT"), std::string::npos);
  EXPECT_EQ(t.Screen().find("B.TXT"), std::string::npos);
  ExpectTerminalGivenBack(t);
}

// Cursor keys with Ctrl, Alt or Shift are what a PC's standard BIOS read gives:
// Ctrl-End and Ctrl-PgDn have codes the viewer ignores, Ctrl-Down and Alt with
// any cursor key (in xterm's form, or as an ESC before the key's sequence) give
// nothing, and Shift-Down is Down. None of them is an Esc that ends the run.
// SKIM_EXACT_DOS keeps them so, since it is what DOS gives.
TEST_F(HostTerminal, ModifiedCursorKeysAreWhatAPcGives) {
  drive.Write("A.TXT", Lines(100));
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    std::vector<std::string> argv = Command({"A.TXT"});
    if (exact) argv.insert(argv.begin(), {"/usr/bin/env", "SKIM_EXACT_DOS=1"});
    PtyTerminal t(25, 80);
    t.Start(argv, drive.Root());
    ASSERT_TRUE(t.WaitForText("line 24"));
    t.Send("\x1b[1;5F\x1b[6;5~\x1b[1;5B\x1b[1;3B\x1b\x1b[B\x1b\x1b[6~\x1b[1;7F");
    t.Pump(300);
    EXPECT_EQ(t.Row(1), "line 1");
    t.Send("\x1b[1;2B");  // Shift-Down
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 2"; })) << t.Screen();
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    ExpectTerminalGivenBack(t);
  }
}

// Sequences with more digits than any key has, one run each: no key at all, so
// the page stays where it was, and the program (the sanitizer build too) goes
// on reading keys and ends normally.
TEST_F(HostTerminal, OverLongSequencesAreNoKey) {
  drive.Write("A.TXT", Lines(40));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"eleven digits", "\x1b[99999999999~"},
      {"a 32-bit wrap to 6, PgDn", "\x1b[4294967302~"},
      {"a 32-bit wrap to 5, PgUp, after PgDn", "\x1b[6~\x1b[4294967301~"},
      {"a signed wrap to 6", "\x1b[2147483654~"},
      {"longer than any sequence", "\x1b[" + std::string(60, '9') + "~"},
      {"a modifier of ten digits", "\x1b[1;9999999999B"},
      {"a longer modifier", "\x1b[1;" + std::string(20, '9') + "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerminal t(25, 80);
    t.Start(Command({"A.TXT"}), drive.Root());
    ASSERT_TRUE(t.WaitForText("line 24"));
    t.Send(c.bytes);
    t.Send("\x1b[B");  // Down: shows where the page was, and that keys are still read
    const std::string expected = c.bytes.rfind("\x1b[6~", 0) == 0 ? "line 26" : "line 2";
    EXPECT_TRUE(t.WaitFor([&] { return t.Row(1) == expected; }, 2000)) << t.Screen();
    t.Pump(100);
    EXPECT_EQ(t.Row(1), expected);
    t.Send("\r");
    const int status = t.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectTerminalGivenBack(t);
  }
}

// ---- Rows ------------------------------------------------------------------

// /M on a terminal of 40 rows uses them all: a page of 39 rows. Shrunk to 30
// while the file is shown, the page takes its 29 rows at once, so PgDn steps by
// 29 and no line goes unseen; grown to 55, it fills the 49 rows of the 50-line
// mode. The next file starts in the rows the terminal has then.
TEST_F(HostTerminal, APageFollowsTheTerminalWhileItIsShown) {
  drive.Write("A.TXT", Lines(200));
  drive.Write("B.TXT", Lines(100));
  PtyTerminal t(40, 80);
  t.Start(Command({"*.TXT", "/M"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("line 39"));
  EXPECT_EQ(t.Row(39), "line 39");
  t.Send("\x1b[6~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 40"; })) << t.Screen();
  EXPECT_EQ(t.Row(39), "line 78");
  t.Resize(30, 80);
  t.Pump(200);
  t.Send("\x1b[6~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 69"; })) << t.Screen();
  EXPECT_EQ(t.Row(29), "line 97");
  t.Resize(55, 80);
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(49) == "line 117"; })) << t.Screen();
  EXPECT_EQ(t.Row(1), "line 69");
  EXPECT_EQ(t.Row(50), "");
  t.Send("\x1b[5~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 20"; })) << t.Screen();
  t.Resize(20, 80);
  t.Pump(200);
  t.Send("\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).substr(0, 5) == "B.TXT"; })) << t.Screen();
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(19) == "line 19"; })) << t.Screen();
  t.Send("\x1b[6~");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 20"; })) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  ExpectTerminalGivenBack(t);
}

// /M started on a terminal of 25 rows or fewer gives the page of those rows
// less one, as without it; grown while the file is shown, the page fills the
// terminal as it would had /M started there, up to 49 rows. A window made
// larger after the start is as much what /M asks for as one large at the start.
TEST_F(HostTerminal, MOnASmallTerminalFillsItOnceItGrows) {
  drive.Write("A.TXT", Lines(200));
  for (const int startRows : {25, 20}) {
    SCOPED_TRACE(startRows);
    PtyTerminal t(startRows, 80);
    t.Start(Command({"A.TXT", "/M"}), drive.Root());
    const std::string last = "line " + std::to_string(startRows - 1);
    ASSERT_TRUE(t.WaitForText(last));
    EXPECT_EQ(t.Row(startRows - 1), last);
    t.Resize(40, 80);
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(39) == "line 39"; })) << t.Screen();
    t.Send("\x1b[6~");
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 40"; })) << t.Screen();
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    ExpectTerminalGivenBack(t);
  }
}

// Without /M the page stays 24 rows on a taller terminal, also when it grows
// back after a shrink; and exactly as on DOS /M on 40 rows changes nothing,
// since no PC mode has 40 rows.
TEST_F(HostTerminal, ATallTerminalKeeps24RowsWithoutMAndOnExactDos) {
  drive.Write("A.TXT", Lines(100));
  const struct {
    const char* name;
    std::vector<std::string> argv;
  } cases[] = {
      {"no /M", Command({"A.TXT"})},
      {"exact DOS",
       [] {
         std::vector<std::string> argv = {"/usr/bin/env", "SKIM_EXACT_DOS=1"};
         for (const std::string& a : Command({"A.TXT", "/M"})) argv.push_back(a);
         return argv;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerminal t(40, 80);
    t.Start(c.argv, drive.Root());
    ASSERT_TRUE(t.WaitForText("line 24"));
    EXPECT_EQ(t.Row(24), "line 24");
    EXPECT_EQ(t.Row(25), "");
    t.Resize(20, 80);
    t.Pump(200);
    t.Send("\x1b[6~");
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 20"; })) << t.Screen();
    t.Resize(40, 80);
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(24) == "line 43"; })) << t.Screen();
    EXPECT_EQ(t.Row(25), "");
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  }
}

// The help screen's 19 rows on a terminal of 15: the whole picture ends on the
// main screen above the cursor, where the shell's prompt comes, its first rows
// in the scrollback below the old contents.
TEST_F(HostTerminal, TheHelpScreenOnAShortTerminalEndsAboveThePrompt) {
  PtyTerminal t(15, 80);
  t.Show("old line one\r\nold line two\r\n");
  t.Start(Command({}), drive.Root());
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.CursorVisible());
  std::string across;
  for (int i = 0; i < 76; ++i) across += "\u2500";
  std::string left, right;  // the lower panes' widths
  for (int i = 0; i < 44; ++i) left += "\u2500";
  for (int i = 0; i < 31; ++i) right += "\u2500";
  const std::string top = " \u250C" + across + "\u2510",
                    bottom = " \u2514" + left + "\u2534" + right + "\u2518";
  EXPECT_EQ(t.Row(13).substr(0, bottom.size()), bottom) << t.Screen();
  EXPECT_EQ(t.Row(14), "");
  EXPECT_EQ(t.Cursor().row, 14);
  EXPECT_EQ(t.Cursor().col, 0);
  // Rows 0 to 4 of the picture went up into the scrollback, after the old lines.
  const std::vector<std::string>& pushed = t.Scrollback();
  ASSERT_GE(pushed.size(), 7u);
  EXPECT_EQ(pushed[pushed.size() - 5], top);
  EXPECT_EQ(pushed[pushed.size() - 4].substr(0, 35), " \u2502SKIM d:path\\file /T:x /C:x,x /M");
  size_t old = pushed.size();
  for (size_t i = 0; i < pushed.size(); ++i) {
    if (pushed[i] == "old line one") old = i;
  }
  ASSERT_LT(old, pushed.size() - 5);
  EXPECT_EQ(pushed[old + 1], "old line two");
  t.Show("$ ");
  EXPECT_EQ(t.Row(14), "$");
  EXPECT_EQ(t.Row(13).substr(0, bottom.size()), bottom);
}

// ---- Notes on standard error -----------------------------------------------

// Names from outside reach the terminal through the notes on standard error:
// each control byte shows as an escape, so none retitles the window or colours
// the text, and a hint that would carry one is left out.
TEST_F(HostTerminal, NotesShowControlBytesInNamesAsEscapes) {
  drive.Write("\x1b]2;pwned\a/a.txt", "a\r\n");
  drive.Write("\x1b]2;pwned\a/b.txt", "b\r\n");
  drive.Write("c.\x1b[31m", "c\r\n");
  drive.Write("d.\x1b[31m", "d\r\n");
  drive.Write("e.txt", "e\r\n");
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"exec \"$0\" */*.txt", "help screen was shown (skim takes one file specification)"},
      {"exec \"$0\" *.\"$(printf '\\033')\"*",
       "help screen was shown (skim takes one file specification)"},
      {"TERM=\"$(printf 'dumb-\\033]0;pwned\\007')\" exec \"$0\" e.txt",
       "skim: TERM=dumb-\\e]0;pwned\\a has no cursor addressing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PtyTerminal t(25, 100);
    t.Start({"/bin/sh", "-c", c.line, SKIM_BINARY}, drive.Root());
    // The help screen ends with any key; a terminal that cannot draw needs none.
    t.WaitFor([&] { return t.AltScreen(); }, 1000);
    if (t.AltScreen()) t.Send("\x1b");
    ASSERT_TRUE(WIFEXITED(t.WaitExit())) << t.Screen();
    EXPECT_NE(t.Screen().find(c.shown), std::string::npos) << t.Screen();
    EXPECT_EQ(t.Title(), "");
    for (int row = 0; row < 25; ++row) {
      if (t.Row(row).rfind("skim:", 0) != 0) continue;
      for (int column = 0; column < 100; ++column) {
        VTermColor fg = t.Cell(row, column).fg;
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg)) << row << "," << column;
      }
    }
    ExpectTerminalGivenBack(t);
  }
}

// ---- The terminal type's entry ---------------------------------------------

// TERMINFO and ~/.terminfo may hold anything under the type's name: a device
// that never ends, a FIFO nobody writes, a file far larger than any entry.
// None is read: skim draws at once, taking the type as one that moves the
// cursor, and ends as usual.
TEST_F(HostTerminal, ATerminfoEntryThatIsNoSmallFileIsNotRead) {
  drive.Write("A.TXT", "shown\r\n");
  const std::string root = drive.Root();
  drive.Folder("ti/x");
  drive.Folder("home/.terminfo/x");
  ASSERT_EQ(::symlink("/dev/zero", (root + "/ti/x/xzero").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/ti/x/xfifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root + "/home/.terminfo/x/xhomefifo").c_str(), 0600), 0);
  // A valid entry without cursor addressing would be refused if it were read.
  std::string big(40000, '\0');
  big[0] = 0x1a, big[1] = 0x01;  // the legacy magic, every count 0
  drive.Write("ti/x/xbig", big);
  for (const char* type : {"xzero", "xfifo", "xhomefifo", "xbig"}) {
    SCOPED_TRACE(type);
    PtyTerminal t(25, 80);
    t.Start(
        {"/bin/sh", "-c",
         std::string("TERM=") + type + " TERMINFO=\"$PWD/ti\" HOME=\"$PWD/home\" exec \"$0\" A.TXT",
         SKIM_BINARY},
        root);
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(1) == "shown"; }, 3000))
        << t.Screen();
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    ExpectTerminalGivenBack(t);
  }
}

}  // namespace
