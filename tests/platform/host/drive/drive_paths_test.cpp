// Path resolution of the Linux drive: full names, what an open makes of a path
// that leads nowhere, the reason of each failure, a current folder too deep for
// a DOS path, and DOS's own rules for names.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "drive_fixture.h"

namespace {

TEST_F(DriveTest, FullNames) {
  folder.Write("lower.txt", "l");
  folder.Write("sub/inner.txt", "i");
  folder.Write("a long name.text", "long");
  ASSERT_EQ(symlink("gone", (folder.Root() + "/DANGLE.TXT").c_str()), 0);
  folder.Write("dangle.txt", "a file that the link's name folds onto");
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"lower.txt", "C:\\LOWER.TXT"},
      {"LOWER.TXT", "C:\\LOWER.TXT"},
      {"a long name.text", "C:\\ALONGN~1.TEX"},
      {"sub/inner.txt", "C:\\SUB\\INNER.TXT"},
      {"sub\\..\\sub/./inner.txt", "C:\\SUB\\INNER.TXT"},
      {"sub/", "C:\\SUB\\"},  // a final / is a final backslash
      {"sub\\", "C:\\SUB\\"},
      {"nodir/", "error 3"},  // and names a folder that must exist
      {"nodir\\", "error 3"},
      {"lower.txt/", "error 3"},
      {"nodir\\x.txt", "C:\\NODIR\\X.TXT"},  // missing names stay as typed
      {"sub\\*.t?t", "C:\\SUB\\*.T?T"},
      {"c:\\", "C:\\"},
      {"D:x", "error 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(Full(c.path), c.full) << c.path;
  EXPECT_EQ(Contents("C:\\DANGLE.TXT"), "error 2");  // the link holds the name
  uint16_t handle = 0;
  EXPECT_EQ(drive.Open("C:\\SUB", handle), 5);
  EXPECT_EQ(drive.Open("C:\\NODIR\\X.TXT", handle), 3);
  EXPECT_EQ(drive.Open("C:\\SUB\\NONE.TXT", handle), 2);
}

// Why each kind of failure failed, as the note on standard error says it: the
// Linux path and the system's reason, or the drive's own words.
TEST_F(DriveTest, EachFailureKeepsItsReason) {
  folder.Write("a.txt", "a");
  folder.Folder("empty");
  ASSERT_EQ(mkfifo((folder.Root() + "/pipe").c_str(), 0600), 0);
  const std::string root = folder.Root();
  enum Operation { FullName, Search, Open };
  const struct {
    Operation operation;
    const char* path;
    std::string reason;
  } cases[] = {
      {FullName, "NODIR\\", root + "/NODIR: No such file or directory"},
      {FullName, "A.TXT\\", root + "/a.txt: Not a directory"},
      {FullName, "D:X", "D:: no such drive (the only drive is C:)"},
      {FullName, "A;B", "'A;B' is no DOS name"},
      {Search, "NODIR\\*.*", root + "/NODIR: No such file or directory"},
      {Search, "A.TXT\\*.*", root + "/a.txt: Not a directory"},
      {Search, "*.MD", "no file matches '*.MD' in " + root},
      {Search, "EMPTY\\*.*", "no file matches '*.*' in " + root + "/empty"},
      {Search, "NONE.TXT", root + "/NONE.TXT: No such file or directory"},
      {Search, "PIPE", root + "/pipe: not a regular file"},
      {Search, "EMPTY", root + "/empty: a folder, not a file"},
      {Open, "NONE.TXT", root + "/NONE.TXT: No such file or directory"},
      {Open, "PIPE", root + "/pipe: not a regular file"},
      {Open, "*.TXT", root + "/*.TXT: a pattern, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    uint16_t code = 0;
    uint8_t record[FindField::RecordBytes] = {};
    uint16_t handle = 0;
    switch (c.operation) {
      case FullName:
        Full(c.path, code);
        break;
      case Search:
        code = drive.FindFirst(c.path, FileAttribute::Archive, record);
        break;
      case Open:
        code = drive.Open(c.path, handle);
        break;
    }
    EXPECT_NE(code, 0);
    EXPECT_EQ(drive.LastFailure().Text(), c.reason);
  }
  // A success leaves nothing to explain.
  EXPECT_EQ(Contents("A.TXT"), "a");
  EXPECT_FALSE(drive.LastFailure().Known());
}

// A current folder whose DOS path would pass DOS's 64 bytes stands as one
// component of the root, "+N": names in it, its parent and the root all resolve
// as they would in a short path. Off, the path is what it is.
TEST_F(DriveTest, ADeepCurrentFolderStandsAsOneComponent) {
  std::string relative;
  for (int i = 10; i < 18; ++i) relative += "FOLDER" + std::to_string(i) + "/";
  folder.Write(relative + "A.TXT", "deep");
  folder.Write(relative + "SUB/B.TXT", "sub");
  folder.Write("TOP.TXT", "top");
  const std::string deep = folder.Root() + "/" + relative;
  ASSERT_EQ(chdir(deep.c_str()), 0);
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"A.TXT", "C:\\+1\\A.TXT"},
      {"SUB\\B.TXT", "C:\\+1\\SUB\\B.TXT"},
      {"..\\FOLDER17\\A.TXT", "C:\\+2\\FOLDER17\\A.TXT"},  // the parent stands as well
      {"\\TOP.TXT", "C:\\TOP.TXT"},                        // the root is the root
      {"C:\\FOLDER10", "C:\\FOLDER10"},
      {".", "C:\\+1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Full(c.path), c.full) << c.path;
  EXPECT_EQ(Contents("C:\\+1\\A.TXT"), "deep");
  EXPECT_EQ(Contents("SUB\\B.TXT"), "sub");
  EXPECT_EQ(Contents("\\+2\\FOLDER17\\SUB\\B.TXT"), "sub");
  EXPECT_EQ(Walk("*.*"), std::vector<std::string>{"A.TXT"});
  EXPECT_EQ(Walk("C:\\+1", FileAttribute::Directory), std::vector<std::string>{"+1"});
  EXPECT_EQ(Full("\\+9\\A.TXT"), "C:\\+9\\A.TXT");  // no such stand-in: a name like any
  EXPECT_EQ(Contents("\\+9\\A.TXT"), "error 3");
  drive.SetLongPaths(false);  // the path as it is
  std::string dos = "C:\\" + relative + "A.TXT";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(Full("A.TXT"), dos);
  ASSERT_EQ(chdir(folder.Root().c_str()), 0);
}

}  // namespace

namespace {

// DOS's own rules for names, as DOSBox 0.74 answered them for SKIM.COM (by the
// suite's runner, with these files in the current folder): what its full-name
// service refuses is "Path not found.", and each component of a folder path is
// cut to 8.3 as DOS cuts a name. What the program printed first after its banner.
class DosNameRules : public PcTest {};

TEST_F(DosNameRules, NamesAndFoldersAsDosReadsThem) {
  TempDrive drive;
  drive.Write("A.TXT", "a\r\n");
  drive.Write("C.TXT", "c\r\n");
  drive.Write("DATA/BCDEFGHI/X.TXT", "x\r\n");
  drive.Write("DATA/B/X.TXT", "x\r\n");
  drive.Write("DATA/D.EXT/INNER.TXT", "i\r\n");
  const std::string pathNotFound = "Path not found.", fileNotFound = "File not found.";
  const struct {
    const char* tail;
    std::string dos;
  } cases[] = {
      // Bytes the full-name service refuses, anywhere in the path.
      {"A;B", pathNotFound},
      {"A=B", pathNotFound},
      {"A[B", pathNotFound},
      {"A]B", pathNotFound},
      {"A,B", pathNotFound},
      {"A\"B", pathNotFound},
      {"A<B", pathNotFound},
      {"A>B", pathNotFound},
      {"A|B", pathNotFound},
      {"A\x01"
       "B",
       pathNotFound},
      {"A\x1f"
       "B",
       pathNotFound},
      {"AB\x7f"
       "C",
       pathNotFound},
      {"A\x80", pathNotFound},
      {"A\xe9"
       "B",
       pathNotFound},
      {"A.TXT;", pathNotFound},
      {"C.TXT,", pathNotFound},
      {"X;Y\\A.TXT", pathNotFound},
      {"DATA\\B;\\X.TXT", pathNotFound},
      // A colon past the drive; the drive itself.
      {"A.TXT:", pathNotFound},
      {"A:B", pathNotFound},
      {"C::", pathNotFound},
      {"D:A.TXT", pathNotFound},
      {"C:A.TXT", "A.TXT "},
      // A second dot in one component.
      {"A.B.C", pathNotFound},
      {"*.*.*", pathNotFound},
      {"A.TX.T", pathNotFound},
      {"C.TXT.", pathNotFound},
      {"A..TXT", pathNotFound},
      {"A..", pathNotFound},
      {"DATA\\B.TXT.", pathNotFound},
      {"DATA\\D.EXT.X\\INNER.TXT", pathNotFound},
      // Marks DOS takes in a name: the name is looked for.
      {"A+B", fileNotFound},
      {"A^B", fileNotFound},
      {"A'B", fileNotFound},
      {"A{B", fileNotFound},
      {"A~B", fileNotFound},
      {"A`B", fileNotFound},
      {".TXT", fileNotFound},
      {"A.", fileNotFound},
      // Components cut to 8.3, the folders' as the last one's.
      {"A.TXTX", "A.TXT "},
      {"DATA\\BCDEFGHIJ", "X.TXT "},
      {"DATA\\BCDEFGHIJ\\X.TXT", "X.TXT "},
      {"DATA\\B.", "X.TXT "},
      {"DATA\\B.\\", "X.TXT "},
      {"DATA\\B.\\.", "X.TXT "},
      {"DATA\\D.EXTX\\INNER.TXT", "INNER.TXT "},
      {"DATA\\BCDEFGHIJK.TXT\\X.TXT", pathNotFound},
      {"DATA\\B*\\X.TXT", pathNotFound},
      {"DATA\\.B\\X.TXT", pathNotFound},
      {"A.TXT\\", pathNotFound},
      // Each dot past two is one folder more.
      {"DATA\\B\\...\\A.TXT", "A.TXT "},
      {"DATA\\B\\...\\DATA\\D.EXT\\INNER.TXT", "INNER.TXT "},
  };
  const std::string banner = "share it.\r\n\r\n";
  for (const auto& c : cases) {
    StartPc();
    RunProgram(c.tail, {testpc::Key(27)});
    const std::string& out = testpc::g_test.stdoutBytes;
    const size_t at = out.find(banner);
    ASSERT_NE(at, std::string::npos) << c.tail;
    EXPECT_EQ(out.substr(at + banner.size(), c.dos.size()), c.dos) << c.tail;
  }
}

}  // namespace
