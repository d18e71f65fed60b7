// The real program over the Linux file system: Linux line ends, UTF-8 text, a
// final /, a folder that cannot be listed, a current folder too deep to name,
// paths too long for DOS, few file descriptors, a folder of 70,000 files, a
// folder that changes during the walk, and a whole walk traced to show that
// nothing is written, made, renamed or removed.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "test_support.h"

namespace {

struct Output {
  int status = -1;
  std::string text;  // standard output, carriage returns dropped
};

// Runs skim with no terminal (a session of its own, standard input /dev/null),
// in the folder given by descriptor or path, as `uid` when not -1.
Output RunSkim(const std::vector<std::string>& args, int folderFd,
               const std::vector<std::string>& environment = {}, uid_t uid = -1, gid_t gid = -1) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(out[1], 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    if (fchdir(folderFd) != 0) _exit(126);
    if (gid != static_cast<gid_t>(-1) && setgid(gid) != 0) _exit(125);
    if (uid != static_cast<uid_t>(-1) && setuid(uid) != 0) _exit(125);
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>(SKIM_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SKIM_BINARY, argv.data());
    _exit(127);
  }
  close(out[1]);
  Output o;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\r') o.text += buffer[i];
    }
  }
  close(out[0]);
  waitpid(pid, &o.status, 0);
  return o;
}

Output RunSkim(const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::string>& environment = {}) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  Output o = RunSkim(args, fd, environment);
  close(fd);
  return o;
}

// The listing lines of a run: "NAME.EXT   size bytes", in order.
std::vector<std::string> ListingLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" bytes") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string NameOf(const std::string& listingLine) {
  return listingLine.substr(0, listingLine.find(' '));
}

std::vector<std::string> Command(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {SKIM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// ---- Linux text, and a final / ----------------------------------------------------

TEST(DriveEndToEnd, LinuxLineEndsAreLinesUnlessExactDos) {
  TempDrive drive;
  drive.Write("LF.TXT", "one\ntwo\nthree\n");
  drive.Write("CRLF.TXT", "one\r\ntwo\r\nthree\r\n");
  drive.Write("MIXED.TXT", "one\r\ntwo\nthree\r");
  const struct {
    const char* file;
    bool exact;
    const char* heading;  // the end of the heading row
    bool threeRows;
  } cases[] = {
      {"LF.TXT", false, "4 lines", true},    {"CRLF.TXT", false, "4 lines", true},
      {"MIXED.TXT", false, "4 lines", true}, {"LF.TXT", true, "1 lines", false},
      {"CRLF.TXT", true, "4 lines", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.exact ? " exact" : ""));
    PtyTerminal t(25, 80);
    std::vector<std::string> argv = Command({c.file});
    if (c.exact) argv.insert(argv.begin(), {"/usr/bin/env", "SKIM_EXACT_DOS=1"});
    t.Start(argv, drive.Root());
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).find(" lines") != std::string::npos; }))
        << t.Screen();
    t.Pump(50);
    const std::string heading = t.Row(0);
    EXPECT_EQ(heading.substr(70 - std::strlen(c.heading), std::strlen(c.heading)), c.heading)
        << heading;
    if (c.threeRows) {
      EXPECT_EQ(t.Row(1), "one");
      EXPECT_EQ(t.Row(2), "two");
      EXPECT_EQ(t.Row(3), "three");
    } else {
      EXPECT_EQ(t.Row(1).rfind("one", 0), 0u);  // one row, the line feeds shown as glyphs
      EXPECT_EQ(t.Row(2), "");
    }
    t.Send("\x1b");
    EXPECT_TRUE(WIFEXITED(t.WaitExit()));
  }
}

// UTF-8 text shows one PC glyph a character, in the code page that has most
// of them (here 775, which has the quotes), under a heading that gives the
// size on disk; under SKIM_EXACT_DOS it shows its bytes, as on DOS.
TEST(DriveEndToEnd, Utf8TextShowsOneGlyphACharacterUnlessExactDos) {
  TempDrive drive;
  const std::string text =
      "J\u00F6rg \u201Cquoted\u201D \u2013 \u00BD \u2591\n\u6F22\u5B57 e\u0301\n";
  drive.Write("U.TXT", text);
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "exact" : "mapped");
    PtyTerminal t(25, 80);
    std::vector<std::string> argv = Command({"U.TXT"});
    if (exact) argv.insert(argv.begin(), {"/usr/bin/env", "SKIM_EXACT_DOS=1"});
    t.Start(argv, drive.Root());
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).find(" lines") != std::string::npos; }))
        << t.Screen();
    t.Pump(50);
    EXPECT_NE(t.Row(0).find(' ' + std::to_string(text.size()) + ' '), std::string::npos)
        << t.Row(0);
    if (exact) {
      EXPECT_EQ(t.Row(1).rfind("J\u251C\u2562rg \u0393\u00C7\u00A3quoted", 0), 0u) << t.Row(1);
    } else {
      EXPECT_EQ(t.Row(1), "J\u00F6rg \u201Cquoted\u201D - \u00BD \u2591");
      EXPECT_EQ(t.Row(2), "\u25A0\u25A0 \u00E9");
    }
    t.Send("\x1b");
    EXPECT_TRUE(WIFEXITED(t.WaitExit()));
  }
}

TEST(DriveEndToEnd, AFinalSlashIsAFinalBackslash) {
  TempDrive drive;
  drive.Write("A.TXT", "a");
  drive.Write("SUB/B.TXT", "bb");
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {
      {"NODIR/", "Path not found."},           {"NODIR\\", "Path not found."},
      {"A.TXT/", "Path not found."},           {"A.TXT\\", "Path not found."},
      {"SUB/", "B.TXT               2 bytes"}, {"SUB\\", "B.TXT               2 bytes"},
  };
  for (const char* exact : {"SKIM_EXACT_DOS=", "SKIM_EXACT_DOS=1"}) {
    for (const auto& c : cases) {
      const Output o = RunSkim({c.argument}, drive.Root(), {exact});
      EXPECT_NE(o.text.find(c.expected), std::string::npos) << c.argument << ' ' << exact << '\n'
                                                            << o.text;
      EXPECT_EQ(ListingLines(o.text).size(),
                std::string(c.expected).find("bytes") != std::string::npos ? 1u : 0u)
          << c.argument;
    }
  }
}

// ---- Folders that are hard to reach -----------------------------------------------

TEST(DriveEndToEnd, AParentThatCanBeEnteredButNotListed) {
  TempDrive drive;
  drive.Write("locked/sub/INNER.TXT", "inner");
  drive.Write("locked/notes.txt", "notes");
  chmod(drive.Root().c_str(), 0755);
  const bool root = geteuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  if (root && nobody == nullptr) GTEST_SKIP() << "no user nobody to run as";
  ASSERT_EQ(chmod((drive.Root() + "/locked").c_str(), root ? 0711 : 0311), 0);
  const uid_t uid = root ? nobody->pw_uid : static_cast<uid_t>(-1);
  const gid_t gid = root ? nobody->pw_gid : static_cast<gid_t>(-1);
  const int folder = open(drive.Root().c_str(), O_RDONLY | O_DIRECTORY);
  const struct {
    const char* argument;
    const char* listed;
  } cases[] = {
      {"locked/sub/INNER.TXT", "INNER.TXT           5 bytes"},
      {"locked/sub", "INNER.TXT           5 bytes"},
      {"locked\\sub\\*.*", "INNER.TXT           5 bytes"},
      {"locked/notes.txt", "NOTES.TXT           5 bytes"},
  };
  for (const auto& c : cases) {
    const Output o = RunSkim({c.argument}, folder, {"SKIM_EXACT_DOS=1"}, uid, gid);
    ASSERT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
    EXPECT_EQ(ListingLines(o.text), std::vector<std::string>{c.listed}) << c.argument << '\n'
                                                                        << o.text;
  }
  close(folder);
  chmod((drive.Root() + "/locked").c_str(), 0755);
}

// Removes a folder whose path may be too long to name in one piece.
void RemoveTree(int parentFd, const char* name) {
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    DIR* dir = fdopendir(fd);
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* d = readdir(dir)) {
      if (std::strcmp(d->d_name, ".") && std::strcmp(d->d_name, "..")) {
        entries.emplace_back(d->d_name, d->d_type == DT_DIR);
      }
    }
    for (const auto& [entry, isDir] : entries) {
      if (isDir) {
        RemoveTree(fd, entry.c_str());
      } else {
        unlinkat(fd, entry.c_str(), 0);
      }
    }
    closedir(dir);
  }
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// A current folder that getcwd cannot name is reached by itself: its file is
// listed under each way of naming it, and nothing of the root is. Under exact
// DOS, as on DOS, it is too deep to be found.
TEST(DriveEndToEnd, ACurrentFolderDeeperThanAHostPathIsReachedByItself) {
  TempDrive drive;
  drive.Write("ROOTFILE.TXT", "must not be listed");
  int fd = open(drive.Root().c_str(), O_RDONLY | O_DIRECTORY);
  const int top = dup(fd);
  const std::string component(250, 'd');
  for (int depth = 0; depth < 18; ++depth) {  // 18 x 251 bytes: past the 4,096 of a host path
    ASSERT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
    const int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  const int file = openat(fd, "A.TXT", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(file, "a\r\n", 3), 3);
  close(file);
  for (const char* argument : {"*.*", "A.TXT", "a.txt", "."}) {
    const Output o = RunSkim({argument}, fd);
    const std::vector<std::string> lines = ListingLines(o.text);
    ASSERT_EQ(lines.size(), 1u) << argument << '\n' << o.text;
    EXPECT_EQ(lines[0].substr(0, 6), "A.TXT ") << argument;
    const Output exact = RunSkim({argument}, fd, {"SKIM_EXACT_DOS=1"});
    EXPECT_NE(exact.text.find("Path not found."), std::string::npos) << argument << '\n' << exact.text;
    EXPECT_EQ(ListingLines(exact.text).size(), 0u) << argument << '\n' << exact.text;
  }
  close(fd);
  RemoveTree(top, component.c_str());
  close(top);
}

// A path of more than 200 bytes, past DOS's 64-byte folders and 128-byte
// pattern but well within a host path: named in the arguments, and as the
// current folder. C:\ stays the host root all the while. Under exact DOS the
// path is too long, as it would be on DOS.
TEST(DriveEndToEnd, APathOfTwoHundredBytesOpens) {
  TempDrive drive;
  // 23 names of 8 letters: the DOS path is as long as the host path.
  std::string relative;
  for (int i = 10; i < 33; ++i) relative += "folder" + std::to_string(i) + "/";
  drive.Write(relative + "A.TXT", "a\n");
  drive.Write(relative + "b.txt", "bb\n");
  const std::string deep = drive.Root() + "/" + relative.substr(0, relative.size() - 1);
  ASSERT_GT(deep.size(), 200u);
  const std::vector<std::string> both = {"A.TXT               2 bytes",
                                         "B.TXT               3 bytes"};
  const struct {
    std::vector<std::string> args;
    std::string folder;
    std::vector<std::string> listing;
  } cases[] = {
      {{deep + "/A.TXT"}, drive.Root(), {both[0]}},
      {{deep + "/b.txt"}, "/", {both[1]}},
      {{deep}, drive.Root(), both},
      {{deep + "/"}, drive.Root(), both},
      {{deep + "/*.txt"}, drive.Root(), both},
      {{relative + "b.txt"}, drive.Root(), {both[1]}},
      {{"a.txt"}, deep, {both[0]}},
      {{"*.*"}, deep, both},
      {{"."}, deep, both},
      {{"../folder32/B.TXT"}, deep, {both[1]}},
      {{"..\\..\\FOLDER31\\FOLDER32\\A.TXT"}, deep, {both[0]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " in " + c.folder);
    const Output o = RunSkim(c.args, c.folder);
    EXPECT_EQ(ListingLines(o.text), c.listing) << o.text;
  }
  // A typed DOS path from the root still means the host root's.
  if (access("/etc/hosts", R_OK) == 0) {
    for (const char* typed : {"C:\\ETC\\HOSTS", "\\ETC\\HOSTS", "/etc/hosts"}) {
      const Output o = RunSkim({typed}, deep);
      ASSERT_EQ(ListingLines(o.text).size(), 1u) << typed << '\n' << o.text;
      EXPECT_EQ(NameOf(ListingLines(o.text)[0]), "HOSTS");
    }
  }
  const Output exact = RunSkim({"a.txt"}, deep, {"SKIM_EXACT_DOS=1"});
  EXPECT_NE(exact.text.find("Path not found."), std::string::npos) << exact.text;
}

// With five descriptors (three standard ones, the terminal, one to spare) the
// walk lists and shows every file as it does with many; without a terminal it
// lists them.
TEST(DriveEndToEnd, AWalkWithFiveFileDescriptors) {
  TempDrive drive;
  drive.Write("sub/c1.txt", "first\n");
  drive.Write("sub/c2.txt", "second\n");
  drive.Write("sub/other.txt", "other\n");
  PtyTerminal t(25, 80);
  // Descriptors the test inherited are closed first. The sanitizers' run time
  // tests whether memory may be read through a pipe of its own: it gets the
  // two descriptors that takes, and the wake pipe, which it would leave out,
  // its two.
#ifdef __SANITIZE_ADDRESS__
  const std::string limit = "9";
#else
  const std::string limit = "5";
#endif
  const std::string closed = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ";
  const std::string few = "ulimit -n " + limit + "; exec ";
  t.Start({"/bin/sh", "-c", closed + few + SKIM_BINARY + " 'sub/c*.txt'"}, drive.Root());
  for (const char* text : {"first", "second"}) {
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(1) == text; }, 10000)) << t.Screen();
    t.Send("\r");
  }
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_NE(t.Screen().find("C2.TXT              7 bytes"), std::string::npos) << t.Screen();
  EXPECT_EQ(t.Screen().find("not found"), std::string::npos) << t.Screen();

  // The redirections come before the limit: the shell moves descriptors above 9
  // to make them.
  const std::string command =
      closed + "exec </dev/null >listing.out; " + few + "setsid " + SKIM_BINARY + " 'sub/c*.txt'";
  ASSERT_EQ(std::system(("cd " + drive.Root() + " && " + command).c_str()), 0);
  std::ifstream in(drive.Root() + "/listing.out");
  const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ListingLines(listing), (std::vector<std::string>{"C1.TXT              6 bytes",
                                                             "C2.TXT              7 bytes"}))
      << listing;
}

// The files of procfs and sysfs, which Linux sizes 0 or 4,096 whatever they
// hold, are sized by reading them, without waiting and at most to the size
// limit + 1 bytes: what is listed is what is shown. /proc/kmsg, whose reading
// would take the kernel's messages from the system log, reads as empty. Under
// exact DOS the sizes are the system's.
TEST(DriveEndToEnd, FilesOfProcAndSysAreSizedByReading) {
  auto bytesOf = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto listed = [](const char* name, size_t size) {
    std::string line = name;
    const std::string digits = std::to_string(size);
    line += std::string(std::max<size_t>(1, 13 - line.size() + 8 - digits.size()), ' ');
    return line + digits + " bytes";
  };
  const std::string version = bytesOf("/proc/version");
  ASSERT_FALSE(version.empty());
  const struct {
    const char* argument;
    std::vector<std::string> environment;
    std::string listing;
  } cases[] = {
      {"/proc/version", {}, listed("VERSION", version.size())},
      {"/proc/kmsg", {}, listed("KMSG", 0)},
      {"C:\\PROC\\VERSION", {"SKIM_EXACT_DOS=1"}, listed("VERSION", 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const Output o = RunSkim({c.argument}, "/", c.environment);
    const std::vector<std::string> lines = ListingLines(o.text);
    ASSERT_EQ(lines.size(), 1u) << o.text;
    if (std::string(c.argument) == "/proc/kmsg" && geteuid() != 0) continue;  // refused to a user
    EXPECT_EQ(lines[0], c.listing);
  }
  // A file that reads without end stops at the size limit + 1 bytes.
  const Output pagemap = RunSkim({"/proc/self/pagemap"}, "/");
  ASSERT_EQ(ListingLines(pagemap.text).size(), 1u) << pagemap.text;
  const std::string line = ListingLines(pagemap.text)[0];
  EXPECT_LE(std::stoul(line.substr(13, 8)), 1'048'543u) << line;

  // /proc/cpuinfo shown in full: every line of it, the last at the end.
  const std::string cpuinfo = bytesOf("/proc/cpuinfo");
  const size_t lines = std::count(cpuinfo.begin(), cpuinfo.end(), '\n') + 1;
  PtyTerminal t(25, 80);
  t.Start(Command({"/proc/cpuinfo"}), "/");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).find(" lines") != std::string::npos; }))
      << t.Screen();
  EXPECT_NE(t.Row(0).find(' ' + std::to_string(lines) + " lines"), std::string::npos) << t.Row(0);
  t.Send("\x1b[F");  // End
  const std::string last = cpuinfo.substr(cpuinfo.rfind('\n', cpuinfo.size() - 2) + 1);
  const std::string lastShown = last.substr(0, last.find_first_of("\t\n"));
  EXPECT_TRUE(t.WaitFor([&] { return t.Screen().find(lastShown) != std::string::npos; }))
      << t.Screen();
  t.Send("\x1b");
  EXPECT_TRUE(WIFEXITED(t.WaitExit()));
}

// One folder of 70,000 files for the run: every file is listed, in order, and
// an exact name near the end opens at once. Under the sanitizers, whose walk
// is slow, the walk covers the files past the 65,535th entry only.
TEST(DriveEndToEnd, AFolderOfSeventyThousandFiles) {
  TempDrive drive;
  constexpr int Files = 70000;
  {
    const int folder = open(drive.Root().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < Files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%05d.TXT", i);
      const int f = openat(folder, name, O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(f, 0);
      close(f);
    }
    close(folder);
  }
  PtyTerminal t(25, 80);
  t.Start(Command({"F69999.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).rfind("F69999.TXT", 0) == 0; })) << t.Screen();
  t.Send("\r");
  EXPECT_TRUE(WIFEXITED(t.WaitExit()));

#if defined(__SANITIZE_ADDRESS__)
  const char* pattern = "F6????.TXT";
  const int first = 60000;
#else
  const char* pattern = "*.*";
  const int first = 0;
#endif
  const Output o = RunSkim({pattern}, drive.Root());
  const std::vector<std::string> lines = ListingLines(o.text);
  ASSERT_EQ(lines.size(), static_cast<size_t>(Files - first));
  for (int i = first; i < Files; ++i) {
    char expected[40];
    std::snprintf(expected, sizeof expected, "F%05d.TXT          0 bytes", i);
    if (lines[i - first] != expected) {
      ADD_FAILURE() << "listing line " << i - first << ": " << lines[i - first];
      break;
    }
  }
}

// ---- A folder that changes while it is walked ------------------------------------

TEST(DriveEndToEnd, AWalkGoesOnInOrderWhileFilesComeAndGo) {
  TempDrive drive;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    drive.Write(std::string(name) + ".TXT", std::string("file ") + name + "\r\n");
  }
  PtyTerminal t(25, 80);
  t.Start(Command({"*.*"}), drive.Root());
  auto shows = [&](const char* text) { return t.WaitFor([&] { return t.Row(1) == text; }); };
  ASSERT_TRUE(shows("file A")) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(shows("file B")) << t.Screen();
  std::filesystem::remove(drive.Root() + "/B.TXT");  // the file shown goes
  drive.Write("AB.TXT", "file AB\r\n");              // and one comes before it
  t.Send("\r");
  ASSERT_TRUE(shows("file C")) << t.Screen();
  std::filesystem::remove(drive.Root() + "/D.TXT");  // the next goes
  drive.Write("CA.TXT", "file CA\r\n");              // and one comes after the one shown
  t.Send("\r");
  ASSERT_TRUE(shows("file CA")) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(shows("file E")) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  std::vector<std::string> names;
  for (int row = 0; row < 25; ++row) {
    if (t.Row(row).find(" bytes") != std::string::npos) names.push_back(NameOf(t.Row(row)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "CA.TXT", "E.TXT"}));
}

// ---- Nothing written ----------------------------------------------------------------

TEST(DriveEndToEnd, AWholeWalkWritesMakesRenamesAndRemovesNothing) {
  const char* const strace = "/usr/bin/strace";
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDrive drive;
  drive.Write("A.TXT", "a\nb\n");
  drive.Write("long file name.txt", "long\r\n");
  drive.Write("SUB/C.TXT", "c");
  ASSERT_EQ(mkfifo((drive.Root() + "/PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("A.TXT", (drive.Root() + "/LINK.TXT").c_str()), 0);
  char logName[] = "/tmp/skim-strace-XXXXXX";
  const int logFd = mkstemp(logName);
  close(logFd);
  PtyTerminal t(25, 80);
  t.Start({strace, "-f", "-qq", "-o", logName, SKIM_BINARY, "*.*"}, drive.Root());
  for (int file = 0; file < 3; ++file) {
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).find(" lines") != std::string::npos; }))
        << t.Screen();
    t.Send("\r");
    t.Pump(50);
  }
  ASSERT_TRUE(WIFEXITED(t.WaitExit(10000)));
  std::ifstream log(logName);
  const std::set<std::string> forbidden = {
      "creat",  "rename",    "renameat", "renameat2", "unlink",     "unlinkat",
      "rmdir",  "mkdir",     "mkdirat",  "truncate",  "ftruncate",  "fallocate",
      "link",   "linkat",    "symlink",  "symlinkat", "mknod",      "mknodat",
      "chmod",  "fchmod",    "fchmodat", "chown",     "fchown",     "fchownat",
      "lchown", "utimensat", "utimes",   "setxattr",  "removexattr"};
  int opens = 0, lines = 0;
  for (std::string line; std::getline(log, line);) {
    ++lines;
    // "PID name(arguments) = result"
    const size_t nameAt = line.find_first_not_of("0123456789 ");
    const size_t paren = line.find('(', nameAt);
    if (nameAt == std::string::npos || paren == std::string::npos) continue;
    const std::string name = line.substr(nameAt, paren - nameAt);
    EXPECT_EQ(forbidden.count(name), 0u) << line;
    if (name != "open" && name != "openat") continue;
    const size_t quote = line.find('"', paren);
    const size_t endQuote = line.find('"', quote + 1);
    if (quote == std::string::npos || endQuote == std::string::npos) continue;
    ++opens;
    const std::string path = line.substr(quote + 1, endQuote - quote - 1);
    const std::string flags = line.substr(endQuote + 1, line.find(')', endQuote) - endQuote - 1);
    const bool writes =
        flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos ||
        flags.find("O_CREAT") != std::string::npos || flags.find("O_TRUNC") != std::string::npos;
    const bool terminal = path == "/dev/tty" || path.rfind("/dev/pts/", 0) == 0;
    EXPECT_FALSE(writes && !terminal) << line;
    EXPECT_EQ(path.find("PIPE"), std::string::npos) << "a FIFO is never opened: " << line;
  }
  EXPECT_GT(lines, 0);
  EXPECT_GE(opens, 3);  // the files shown were opened, read-only
  std::filesystem::remove(logName);
}

}  // namespace
