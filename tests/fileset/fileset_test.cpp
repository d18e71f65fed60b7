// The file specification, the directory walk, and the Linux file system as DOS
// sees it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fileset/file_set.h"
#include "platform/host/drive/dos_names.h"
#include "platform/services.h"
#include "test_support.h"
#include "textbuf/text_buffer.h"

namespace {

using testpc::g_test;

// Every test gets a fresh fixture and so its own drive. The two helpers follow the program's own
// path: a typed specification is resolved to a full pattern, and the pattern is then walked.
class FileSetTest : public PcTest {
 protected:
  // Tests create files by host path below Root() and look them up again as DOS names on C:.
  TempDrive drive;

  std::string Resolve(const std::string& fileSpec, uint16_t& code) {
    // Zeroed, so that the result is a valid, empty string even when nothing is written to it.
    char pattern[PatternBytes] = {};
    ResolveSpec(fileSpec.c_str(), pattern, code);
    return pattern;
  }

  // The names the walk reports for a pattern, in order.
  std::vector<std::string> Walk(const std::string& pattern,
                                uint16_t mask = SearchMask::OrdinaryFiles) {
    std::vector<std::string> names;
    FindRecord record;
    uint16_t code = 0;
    FindFirst(pattern.c_str(), mask, record, code);
    // Any non-zero code ends the walk, so a missing directory and a directory without a match both
    // give an empty list. Tests that must tell 3 from 18 call FindFirst themselves.
    while (code == 0) {
      names.emplace_back(RecordName(record));
      // The same record goes back in, because it carries the search position from one call to the
      // next.
      FindNext(record, code);
    }
    return names;
  }
};

TEST_F(FileSetTest, ResolveSpecTable) {
  drive.Write("A.TXT", "a");
  drive.Write("SUB/B.TXT", "b");
  drive.Write(".hidden", "h");
  const struct {
    const char* fileSpec;
    const char* pattern;
    uint16_t code;
  } cases[] = {
      {"SUB", "C:\\SUB\\*.*", 0},        // a directory without a final backslash
      {"sub\\", "C:\\SUB\\*.*", 0},      // a final backslash: no search needed
      {"C:*.*", "C:\\*.*", 0},           // a drive's current directory
      {"C:\\", "C:\\*.*", 0},            // the root
      {"A.TXT", "C:\\A.TXT", 0},         // a file of the current directory
      {"SUB/../a.txt", "C:\\A.TXT", 0},  // either separator, dots resolved
      {"NOPE.TXT", "C:\\NOPE.TXT", 0},   // missing: resolves, then nothing is found
      {"*.XYZ", "C:\\*.XYZ", 0},         // a wildcard that matches nothing
      {".hidden", "C:\\HIDDEN~1", 0},    // hidden: a file to the directory test
      {"NODIR\\A.TXT", "C:\\NODIR\\A.TXT", 3},
      {"NODIR\\*.TXT", "C:\\NODIR\\*.TXT", 3},
      {"D:\\A.TXT", "", 3},  // no such drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSpec);
    // No case expects 99, so a code that was never set is noticed.
    uint16_t code = 99;
    const std::string pattern = Resolve(c.fileSpec, code);
    EXPECT_EQ(code, c.code);
    // The pattern counts only on success; after code 3 its content is left open.
    if (c.code == 0) {
      EXPECT_EQ(pattern, c.pattern);
    }
  }
}

TEST_F(FileSetTest, RootAndFinalBackslashNeedNoSearch) {
  drive.Folder("SUB");
  uint16_t code = 0;
  Resolve("C:\\", code);
  Resolve("SUB\\", code);
  // The final backslash already says that the name is a directory, so it must be settled from the
  // spelling alone, without asking the drive.
  EXPECT_EQ(g_test.calls[static_cast<int>(testpc::Op::FindFirst)], 0);
}

TEST_F(FileSetTest, TheCurrentDirectoryIsTheProcesss) {
  drive.Write("SUB/INNER/X.TXT", "x");
  // The directory is changed for the whole process, and the relative specifications below are
  // resolved against it. From SUB\INNER, two steps up lead to the root and then down into SUB
  // again.
  ASSERT_EQ(chdir((drive.Root() + "/SUB/INNER").c_str()), 0);
  uint16_t code = 0;
  EXPECT_EQ(Resolve("C:*.*", code), "C:\\SUB\\INNER\\*.*");
  EXPECT_EQ(Resolve("..\\..\\SUB", code), "C:\\SUB\\*.*");
  EXPECT_EQ(Walk("C:\\SUB\\INNER\\*.*"), std::vector<std::string>{"X.TXT"});
}

TEST_F(FileSetTest, WalkReportsOrdinaryFilesInHostNameOrder) {
  drive.Write("b.txt", "bb");
  drive.Write("a.txt", "a");
  drive.Write("C.DAT", "ccc");
  drive.Write(".dot", "hidden");
  drive.Folder("DIR.TXT");
  // Order follows the bytes of the host names, not the folded names reported: the capital in
  // "C.DAT" sorts before the small letters of "a.txt" and "b.txt". The hidden file and the folder
  // are left out by the ordinary mask.
  EXPECT_EQ(Walk("C:\\*.*"), (std::vector<std::string>{"C.DAT", "A.TXT", "B.TXT"}));
  EXPECT_EQ(Walk("C:\\*.TXT"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Walk("C:\\?.T*"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Walk("C:\\*"), std::vector<std::string>{});  // no extension: none here
  // The wider mask adds the hidden file and the folder. ".dot" comes first since '.' sorts before
  // the letters.
  EXPECT_EQ(Walk("C:\\*.*", SearchMask::EverythingButLabels),
            (std::vector<std::string>{"DOT~1", "C.DAT", "DIR.TXT", "A.TXT", "B.TXT"}));
  // An empty subdirectory still reports its two dot entries, which the root in the walk above does
  // not have.
  drive.Folder("SUB");
  EXPECT_EQ(Walk("C:\\SUB\\*.*", SearchMask::EverythingButLabels),
            (std::vector<std::string>{".", ".."}));
}

TEST_F(FileSetTest, TheRecordCarriesSizeDateTimeAndAttribute) {
  drive.Write("A.TXT", std::string(1234, 'x'));
  // The seconds are even because a DOS time counts them in steps of two; an odd value could not
  // come back unchanged.
  drive.Touch("A.TXT", 1993, 1, 5, 14, 7, 32);
  FindRecord record;
  uint16_t code = 1;
  FindFirst("C:\\A.TXT", SearchMask::OrdinaryFiles, record, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(RecordSize(record), 1234u);
  uint16_t month, day, year, hour, minute, second;
  UnpackDateTime(RecordWord(record, FindField::Date), RecordWord(record, FindField::Time), month,
                 day, year, hour, minute, second);
  EXPECT_EQ(std::vector<int>({month, day, year, hour, minute, second}),
            std::vector<int>({1, 5, 1993, 14, 7, 32}));
  // Bit 32 is the archive attribute.
  EXPECT_EQ(record.bytes[FindField::Attribute] & 32, 32);
  FindNext(record, code);
  // The pattern names a single file, so the next call has to report 18, no more files.
  EXPECT_EQ(code, 18);
}

TEST_F(FileSetTest, FindCallsPutTheTransferAreaBack) {
  drive.Write("A.TXT", "a");
  uint8_t* before = DosGetTransferArea();
  FindRecord record;
  uint16_t code = 0;
  FindFirst("C:\\*.*", 32, record, code);
  // During the call the transfer area must be the caller's record, since DOS writes its result
  // there; afterwards the earlier address must be back, or later users of the area would write
  // into the record.
  EXPECT_EQ(g_test.transferAreaAtFind, record.bytes);
  EXPECT_EQ(DosGetTransferArea(), before);
  FindRecord moved = record;  // the record may move: only its contents link the calls
  FindNext(moved, code);
  EXPECT_EQ(g_test.transferAreaAtFind, moved.bytes);
  EXPECT_EQ(DosGetTransferArea(), before);
  FindRecord fresh;
  FindNext(fresh, code);  // never started: nothing to find
  EXPECT_EQ(code, 18);
}

TEST_F(FileSetTest, MissingDirectoryAndNoMatchCodes) {
  drive.Folder("EMPTY");
  FindRecord record;
  uint16_t code = 0;
  // Code 3 says that the directory itself is missing, 18 that it exists but holds no match.
  FindFirst("C:\\NODIR\\*.*", 32, record, code);
  EXPECT_EQ(code, 3);
  FindFirst("C:\\EMPTY\\*.*", 32, record, code);
  EXPECT_EQ(code, 18);
}

TEST(FindCharBack, Extremes) {
  const std::string_view text = "C:\\ABCD\\E.F";
  const struct {
    uint16_t start;
    char c;
    int16_t position;
  } cases[] = {{11, '\\', 8}, {7, '\\', 3},   {3, '\\', 3},
               {0, '\\', -1}, {12, '\\', -1}, {11, '/', 0}};
  for (const auto& c : cases) {
    int16_t position = 99;
    // Positions count from 1, and 0 means not found. In this 11-character text the backslashes are
    // at 3 and 8: from 11 the search meets 8, from 7 it meets 3, and from 3 it meets 3 itself, as
    // the start is included. A start of 0 or 12 lies outside the text and gives -1.
    FindCharBack(text, c.start, c.c, position);
    EXPECT_EQ(position, c.position) << c.start;
  }
}

TEST(UnpackDateTime, NothingIsClamped) {
  uint16_t month, day, year, hour, minute, second;
  // All bits set: year 127 + 1980 = 2107, month 15, day 31, hour 31, minute 63, and 31 two-second
  // steps = 62 seconds. Impossible values pass through as they are.
  UnpackDateTime(0xFFFF, 0xFFFF, month, day, year, hour, minute, second);
  EXPECT_EQ(std::vector<int>({month, day, year, hour, minute, second}),
            std::vector<int>({15, 31, 2107, 31, 63, 62}));
  UnpackDateTime(0x0000, 0x0000, month, day, year, hour, minute, second);
  EXPECT_EQ(std::vector<int>({month, day, year, hour, minute, second}),
            std::vector<int>({0, 0, 1980, 0, 0, 0}));
}

// ---- The 8.3 view of host names ---------------------------------------------

TEST_F(FileSetTest, HostNamesSeenIn83FormWithStableAliases) {
  drive.Write("readme.txt", "lower");
  drive.Write("README.TXT", "upper");  // folds into the same 8.3 name
  drive.Write("a long name.text", "long");
  drive.Write(std::string("ctl\x01\x1f.txt"), "control");
  drive.Write("caf\xc3\xa9.txt", "utf8");
  drive.Write("x.y.z", "dots");
  const std::vector<std::string> names = Walk("C:\\*.*");
  for (const std::string& name : names) {
    for (unsigned char c : name) EXPECT_TRUE(c > 32 && c < 127) << name;
    EXPECT_TRUE(dosnames::IsValidShortName(name)) << name;
  }
  // The name that already fits keeps its form, and its lower-case twin gets a number. In "a long
  // name.text" the blanks go, six letters stay before "~1" and the extension is cut to three; in
  // "x.y.z" the inner dot goes.
  EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "ALONGN~1.TEX", "CAF~1.TXT", "CTL~1.TXT",
                                             "README~1.TXT", "XY~1.Z"}));
  // An alias once given stays: neighbours coming and going leave it.
  drive.Write("a long name.tex", "another");
  // One newcomer competes for the same alias and the other sorts ahead of every old name, so
  // aliases numbered afresh at each walk would move.
  drive.Write("AAAA long.text", "first in order");
  std::filesystem::remove(drive.Root() + "/x.y.z");
  const std::vector<std::string> again = Walk("C:\\*.*");
  for (const char* alias : {"ALONGN~1.TEX", "CAF~1.TXT", "README~1.TXT"}) {
    // Only the old aliases are looked up; what the newcomers are called is left open.
    EXPECT_NE(std::find(again.begin(), again.end(), alias), again.end()) << alias;
  }

  // Each alias opens its own file.
  const struct {
    const char* dosName;
    const char* bytes;
  } opens[] = {{"C:\\README.TXT", "upper"},
               {"C:\\README~1.TXT", "lower"},
               {"C:\\ALONGN~1.TEX", "long"},
               {"c:/caf~1.txt", "utf8"}};
  for (const auto& o : opens) {
    TextBuffer text;
    uint16_t error = 0;
    AllocBlock(32, text.block, error);
    TextPos end = 1;
    LoadFile(o.dosName, text.block, end, 30, error);
    ASSERT_EQ(error, 0) << o.dosName;
    std::string got;
    // Positions in the block start at 1 and end is one past the last byte, so the five bytes of
    // "upper" are read at 1 to 5 with end at 6.
    for (TextPos p = 1; p < end; ++p) got += static_cast<char>(BlockPeek(text.block, p));
    EXPECT_EQ(got, o.bytes);
  }
}

TEST_F(FileSetTest, ALongNameTypedInFullFindsItsAlias) {
  drive.Write("longfilename.txt", "x");
  uint16_t code = 1;
  const std::string alias = Resolve("longfilename.txt", code);
  EXPECT_EQ(code, 0);
  // Only the first two letters are fixed here. How the rest is shortened is free, as long as
  // walking the resolved pattern finds exactly that name.
  EXPECT_EQ(alias.substr(0, 5), "C:\\LO");
  EXPECT_EQ(Walk(alias), std::vector<std::string>{alias.substr(3)});
}

TEST_F(FileSetTest, SpecialFilesAreSystemFilesAndNeverOpened) {
  drive.Write("TARGET.TXT", "target");
  ASSERT_EQ(mkfifo((drive.Root() + "/PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("TARGET.TXT", (drive.Root() + "/LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink("GONE.TXT", (drive.Root() + "/DANGLE.TXT").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (drive.Root() + "/DEVICE").c_str()), 0);  // endless if read
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = drive.Root() + "/SOCK";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // Binding is what creates the socket's entry in the directory; nothing has to listen on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  EXPECT_EQ(Walk("C:\\*.*"), (std::vector<std::string>{"LINK.TXT", "TARGET.TXT"}));
  // The dangling link appears under neither mask, while a link to an ordinary file counts as an
  // ordinary file.
  EXPECT_EQ(Walk("C:\\*.*", SearchMask::EverythingButLabels),
            (std::vector<std::string>{"DEVICE", "LINK.TXT", "PIPE", "SOCK", "TARGET.TXT"}));
  uint16_t handle = 0;
  EXPECT_EQ(DosOpenRead("C:\\PIPE", handle), 5);  // a reader would block forever
  EXPECT_EQ(DosOpenRead("C:\\SOCK", handle), 5);
  EXPECT_EQ(DosOpenRead("C:\\DEVICE", handle), 5);
  // Code 2 is file not found, as the link leads nowhere; the special files above exist but are
  // refused with 5, access denied.
  EXPECT_EQ(DosOpenRead("C:\\DANGLE.TXT", handle), 2);
  EXPECT_EQ(DosOpenRead("C:\\LINK.TXT", handle), 0);
  DosClose(handle);
  close(sock);
}

TEST_F(FileSetTest, APathLongerThanThePatternBufferIsNotFound) {
  std::string deep;
  // Each folder name has eight characters, so no alias shortens the path: 14 * 9 + 5 = 131
  // characters, and 134 with "C:\" in front.
  for (int i = 0; i < 14; ++i) deep += "FOLDER" + std::to_string(i + 10) + "/";
  drive.Write(deep + "A.TXT", "a");
  uint16_t code = 0;
  Resolve(deep + "A.TXT", code);
  EXPECT_EQ(code, 3);
  // A directory whose full name fits, but not with "\*.*" after it.
  std::string folder;
  for (int i = 0; i < 13; ++i) folder += "DIR" + std::to_string(10000 + i) + "/";
  folder += "ABCDE";
  drive.Folder(folder);
  const std::string pattern = Resolve(folder, code);
  EXPECT_EQ(code, 3);
  // 3 for "C:\", 13 * 9 for the folders and 5 for the last name make 125. The name stays whole in
  // the buffer, without the four characters that did not fit.
  EXPECT_EQ(pattern.size(), 125u);
}

}  // namespace
