// The Linux file system as drive C:, met through the drive itself: 8.3 names and
// aliases, lookups that agree with listings, Linux line ends, a search that
// continues from its record while the folder changes, and a folder that can be
// entered but not listed.
#include "platform/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/dos_names.h"
#include "platform/pc_facts.h"
#include "test_support.h"

namespace {

// ---- 8.3 names ------------------------------------------------------------------

TEST(DosNames, ValidShortNames) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"A.TXT", true},     {"readme.txt", true},       {"ABCDEFGH.TXT", true}, {"NOEXT", true},
      {"{~}$#.!@^", true}, {"ABCDEFGHI.TXT", false},   {"A.TEXT", false},      {"A.", false},
      {".profile", false}, {"MY NOTES.TXT", false},    {"A+B.TXT", false},     {"X.Y.Z", false},
      {"", false},         {"caf\xc3\xa9.txt", false}, {"TAB\t.TXT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dosnames::IsValidShortName(c.name), c.valid) << c.name;
}

TEST(DosNames, AliasesKeepTheirValues) {
  const struct {
    const char* hostName;
    int n;
    const char* alias;
  } cases[] = {
      {"a long name.text", 1, "ALB132~1.TEX"},
      {"readme.txt", 1, "RECB41~1.TXT"},
      {"readme.txt", 2, "RECB41~2.TXT"},
      {"readme.txt", 10, "RECB4~10.TXT"},
      {"x.y.z", 1, "XY63F6~1.Z"},
      {"caf\xc3\xa9.txt", 1, "CA33CF~1.TXT"},
      {".profile", 1, "PRA6E2~1"},
      {"+++", 1, "4E28~1"},
  };
  for (const auto& c : cases) {
    const std::string alias = dosnames::Alias(c.hostName, c.n);
    EXPECT_EQ(alias, c.alias) << c.hostName;
    EXPECT_TRUE(dosnames::IsValidShortName(alias)) << alias;
  }
}

TEST(DosNames, TemplatesAndTheirElevenBytes) {
  const struct {
    const char* name;
    const char* eleven;
  } templates[] = {
      {"*.*", "???????????"}, {"a*.t?t", "A???????T?T"},     {"*", "????????   "},
      {"ab", "AB         "},  {"F6999?.TXT", "F6999?  TXT"},
  };
  for (const auto& t : templates) EXPECT_EQ(dosnames::Template(t.name), t.eleven) << t.name;
  EXPECT_TRUE(dosnames::Matches("A???????T?T", dosnames::ElevenBytes("AB.TXT")));
  EXPECT_FALSE(dosnames::Matches("A???????T?T", dosnames::ElevenBytes("B.TXT")));
  for (const char* name : {"A.TXT", "ABCDEFGH.ABC", "NOEXT", ".", ".."}) {
    EXPECT_EQ(dosnames::FromElevenBytes(dosnames::ElevenBytes(name).c_str()), name);
  }
}

// ---- The drive ------------------------------------------------------------------

// A drive over a temporary folder, which is also the current directory.
class DriveTest : public ::testing::Test {
 protected:
  TempDrive folder;
  host::HostDrive drive{folder.Root()};

  std::string Full(const std::string& path, uint16_t& code) {
    char full[DosPath::Bytes] = {};
    code = drive.FullName(path.c_str(), full);
    return full;
  }
  std::string Full(const std::string& path) {
    uint16_t code = 0;
    const std::string full = Full(path, code);
    return code == 0 ? full : "error " + std::to_string(code);
  }
  // The names a search reports, in order.
  std::vector<std::string> Walk(const std::string& pattern,
                                uint16_t mask = FileAttribute::Archive) {
    std::vector<std::string> names;
    uint8_t record[FindField::RecordBytes] = {};
    for (uint16_t code = drive.FindFirst(pattern.c_str(), mask, record); code == 0;
         code = drive.FindNext(record)) {
      names.emplace_back(reinterpret_cast<const char*>(record + FindField::Name));
    }
    return names;
  }
  // A file's bytes as the drive reads them, or "error N".
  std::string Contents(const std::string& path, uint16_t chunk = 32768) {
    uint16_t handle = 0;
    if (const uint16_t code = drive.Open(path.c_str(), handle)) {
      return "error " + std::to_string(code);
    }
    std::string bytes;
    std::vector<uint8_t> buffer(chunk);
    for (uint16_t got = chunk; got == chunk;) {
      EXPECT_EQ(drive.Read(handle, buffer.data(), chunk, got), 0);
      bytes.append(buffer.begin(), buffer.begin() + got);
    }
    drive.Close(handle);
    return bytes;
  }
};

TEST_F(DriveTest, LinuxLineEndsReadAsCarriageReturnsWhenAskedFor) {
  const struct {
    const char* file;
    std::string stored, mapped;
  } cases[] = {
      {"LF.TXT", "one\ntwo\nthree\n", "one\rtwo\rthree\r"},
      {"CRLF.TXT", "one\r\ntwo\r\nthree\r\n", "one\r\ntwo\r\nthree\r\n"},
      {"CR.TXT", "one\rtwo\r", "one\rtwo\r"},
      {"MIXED.TXT", "a\r\nb\nc\rd\n\n\r\n", "a\r\nb\rc\rd\r\r\r\n"},
      {"LFLF.TXT", "\n\n", "\r\r"},
  };
  for (const auto& c : cases) {
    folder.Write(c.file, c.stored);
    EXPECT_EQ(Contents(c.file), c.stored) << c.file << ": off by default";
  }
  drive.SetLinuxLineEnds(true);
  for (const auto& c : cases) EXPECT_EQ(Contents(c.file), c.mapped) << c.file;
}

TEST_F(DriveTest, ALineEndSplitByAReadStaysOne) {
  // An LF at the start of the second 32,768-byte read: after a CR it stays an
  // LF; after anything else it reads as a CR.
  std::string crLf(32767, 'x'), xLf(32768, 'x');
  crLf += "\r\nend\n";
  xLf += "\nend\n";
  folder.Write("CRLF.TXT", crLf);
  folder.Write("XLF.TXT", xLf);
  drive.SetLinuxLineEnds(true);
  const std::string gotCrLf = Contents("CRLF.TXT");
  const std::string gotXLf = Contents("XLF.TXT");
  ASSERT_EQ(gotCrLf.size(), crLf.size());
  ASSERT_EQ(gotXLf.size(), xLf.size());
  EXPECT_EQ(gotCrLf.substr(32767), "\r\nend\r");
  EXPECT_EQ(gotXLf.substr(32768), "\rend\r");
  // Each open file keeps its own last byte: two files read in turns.
  uint16_t a = 0, b = 0;
  ASSERT_EQ(drive.Open("CRLF.TXT", a), 0);
  ASSERT_EQ(drive.Open("XLF.TXT", b), 0);
  std::vector<uint8_t> buffer(32768);
  uint16_t got = 0;
  drive.Read(a, buffer.data(), 32768, got);
  drive.Read(b, buffer.data(), 32768, got);
  drive.Read(a, buffer.data(), 1, got);
  EXPECT_EQ(buffer[0], '\n');
  drive.Close(a);
  drive.Close(b);
}

// The names DOS sees agree whichever way they are reached: each name the
// search reports gives that name back as its full name, opens its own file, and
// is what ShortNameOf gives for the host name. Folders of names that clash.
TEST_F(DriveTest, LookupsAgreeWithTheListing) {
  const std::vector<std::vector<std::string>> folders = {
      {"README.TXT", "readme.txt", "Readme.txt"},    // upper case keeps the name
      {"Readme.txt", "readme.txt"},                  // lower case before mixed
      {"ReadMe.txt", "Readme.txt"},                  // mixed: the first in byte order
      {"RECB41~1.TXT", "readme.txt", "README.TXT"},  // an alias taken by a real name
      {"a long name.text", "a long name.texts", "ALB132~1.TEX", "x.y.z", "caf\xc3\xa9.txt"},
      {"lower.txt", "UPPER.TXT", "Mixed.Txt", ".hidden", "-dash-"},
  };
  int n = 0;
  for (const auto& names : folders) {
    const std::string sub = "F" + std::to_string(++n);
    std::vector<std::string> contents;
    for (const std::string& name : names) folder.Write(sub + "/" + name, sub + "/" + name);
    const std::vector<std::string> dosNames =
        Walk("C:\\" + sub + "\\*.*", FileAttribute::Archive | FileAttribute::Hidden);
    ASSERT_EQ(dosNames.size(), names.size()) << sub;
    for (const std::string& dos : dosNames) {
      const std::string path = "C:\\" + sub + "\\" + dos;
      EXPECT_EQ(Full(path), path);
      const std::string bytes = Contents(path);
      EXPECT_EQ(Walk(path, FileAttribute::Archive | FileAttribute::Hidden),
                std::vector<std::string>{dos});
      // The host name this DOS name stands for gives it back.
      const std::string hostName = bytes.substr(sub.size() + 1);
      std::string shortName;
      EXPECT_TRUE(drive.ShortNameOf(folder.Root() + "/" + sub, hostName, shortName)) << hostName;
      EXPECT_EQ(shortName, dos) << hostName;
      // A host name typed in full finds its own entry; one that is a valid 8.3
      // name is first of all that DOS name.
      EXPECT_EQ(Full(sub + "/" + hostName), dosnames::IsValidShortName(hostName)
                                                ? "C:\\" + sub + "\\" + dosnames::Upper(hostName)
                                                : path)
          << hostName;
    }
  }
  EXPECT_EQ(Contents("C:\\F1\\README.TXT"), "F1/README.TXT");
  EXPECT_EQ(Contents("C:\\F2\\README.TXT"), "F2/readme.txt");
  EXPECT_EQ(Contents("C:\\F3\\README.TXT"), "F3/ReadMe.txt");
  EXPECT_EQ(Contents("C:\\F4\\RECB41~2.TXT"), "F4/readme.txt");
  std::string dos;
  EXPECT_FALSE(drive.ShortNameOf(folder.Root(), "missing.txt", dos));
}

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
      {"a long name.text", "C:\\ALB132~1.TEX"},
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

// The search continues after the entry its record names, in the byte order of
// host names: what is removed or made meanwhile is neither skipped nor repeated.
TEST_F(DriveTest, ASearchContinuesFromItsRecordWhileTheFolderChanges) {
  const struct {
    const char* label;
    std::vector<std::string> names;  // in byte order; [1] goes while it is the last reported
    std::string earlier, later;      // made then: one before the current entry, one after
  } cases[] = {
      {"upper", {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}, "AA.TXT", "CC.TXT"},
      {"lower", {"a.txt", "b.txt", "c.txt", "d.txt"}, "aa.txt", "cc.txt"},
      {"aliases",
       {"a long.txt", "b long.txt", "c long.txt", "d long.txt"},
       "aa long.txt",
       "cc long.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string sub = std::string("W") + c.label;
    for (const std::string& name : c.names) folder.Write(sub + "/" + name, name);
    const std::string pattern = "C:\\" + dosnames::Upper(sub) + "\\*.*";
    auto hostOf = [&](const uint8_t* record) {
      const std::string path = "C:\\" + dosnames::Upper(sub) + "\\" +
                               reinterpret_cast<const char*>(record + FindField::Name);
      return Contents(path);
    };
    uint8_t record[FindField::RecordBytes] = {};
    ASSERT_EQ(drive.FindFirst(pattern.c_str(), FileAttribute::Archive, record), 0);
    EXPECT_EQ(hostOf(record), c.names[0]);
    ASSERT_EQ(drive.FindNext(record), 0);
    ASSERT_EQ(hostOf(record), c.names[1]);
    const std::string dosOfSecond = reinterpret_cast<const char*>(record + FindField::Name);
    std::filesystem::remove(folder.Root() + "/" + sub + "/" + c.names[1]);
    folder.Write(sub + "/" + c.earlier, c.earlier);
    // The record alone carries the search: a copy elsewhere goes on the same way.
    uint8_t moved[FindField::RecordBytes];
    std::memcpy(moved, record, sizeof moved);
    std::memset(record, 0xEE, sizeof record);
    ASSERT_EQ(drive.FindNext(moved), 0);
    EXPECT_EQ(hostOf(moved), c.names[2]);
    folder.Write(sub + "/" + c.later, c.later);
    std::filesystem::remove(folder.Root() + "/" + sub + "/" + c.names[3]);
    ASSERT_EQ(drive.FindNext(moved), 0);
    EXPECT_EQ(hostOf(moved), c.later);
    EXPECT_EQ(drive.FindNext(moved), 18);
    EXPECT_EQ(drive.FindNext(moved), 18);
    EXPECT_NE(dosOfSecond, "");
  }
}

TEST_F(DriveTest, AFileRenamedAfterTheSearchFoundItStillOpensByItsName) {
  folder.Write("a.txt", "lower");
  uint8_t record[FindField::RecordBytes] = {};
  ASSERT_EQ(drive.FindFirst("C:\\*.*", FileAttribute::Archive, record), 0);
  ASSERT_STREQ(reinterpret_cast<const char*>(record + FindField::Name), "A.TXT");
  std::filesystem::rename(folder.Root() + "/a.txt", folder.Root() + "/A.TXT");
  EXPECT_EQ(Contents("C:\\A.TXT"), "lower");
}

TEST_F(DriveTest, SearchesInTwoFoldersGoOnSideBySide) {
  for (const char* name : {"one/A.TXT", "one/B.TXT", "one/C.TXT", "two/X.TXT", "two/Y.TXT"}) {
    folder.Write(name, name);
  }
  uint8_t a[FindField::RecordBytes] = {}, b[FindField::RecordBytes] = {};
  std::string names;
  auto take = [&](uint16_t code, const uint8_t* record) {
    names += code == 0 ? reinterpret_cast<const char*>(record + FindField::Name) : "-";
    names += ' ';
  };
  take(drive.FindFirst("C:\\ONE\\*.TXT", FileAttribute::Archive, a), a);
  take(drive.FindFirst("C:\\TWO\\*.TXT", FileAttribute::Archive, b), b);
  take(drive.FindNext(a), a);
  take(drive.FindNext(b), b);
  take(drive.FindNext(a), a);
  take(drive.FindNext(b), b);
  EXPECT_EQ(names, "A.TXT X.TXT B.TXT Y.TXT C.TXT - ");
  a[15] ^= 1;  // a record the drive did not write finds nothing
  EXPECT_EQ(drive.FindNext(a), 18);
}

// A folder that can be entered but not listed: the names in it are still found,
// each looked up directly. Run in a child with the rights of a user who is not
// root (as root: `nobody`; otherwise the folder is made unreadable to its owner).
TEST(DriveWithoutListing, AFolderThatCannotBeListedIsStillEntered) {
  TempDrive folder;
  folder.Write("locked/sub/inner.txt", "inner");
  folder.Write("locked/Mixed.Txt", "mixed");
  folder.Write("locked/a long name.txt", "long");
  folder.Write("locked/lower.txt", "lower");
  chmod(folder.Root().c_str(), 0755);
  const bool root = geteuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  if (root && nobody == nullptr) GTEST_SKIP() << "no user nobody to run as";
  ASSERT_EQ(chmod((folder.Root() + "/locked").c_str(), root ? 0711 : 0311), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (root && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(100);
    if (opendir((folder.Root() + "/locked").c_str()) != nullptr) _exit(101);  // still listable
    host::HostDrive drive(folder.Root());
    int failures = 0;
    auto check = [&](bool ok, int bit) {
      if (!ok) failures |= 1 << bit;
    };
    auto read = [&](const char* path) {
      uint16_t handle = 0;
      if (drive.Open(path, handle) != 0) return std::string("error");
      uint8_t buffer[64];
      uint16_t got = 0;
      drive.Read(handle, buffer, sizeof buffer, got);
      drive.Close(handle);
      return std::string(reinterpret_cast<char*>(buffer), got);
    };
    char full[DosPath::Bytes] = {};
    check(drive.FullName("locked/sub/inner.txt", full) == 0 &&
              std::string(full) == "C:\\LOCKED\\SUB\\INNER.TXT",
          0);
    check(read("C:\\LOCKED\\SUB\\INNER.TXT") == "inner", 1);
    check(read("C:\\LOCKED\\LOWER.TXT") == "lower", 2);
    uint8_t record[FindField::RecordBytes] = {};
    check(drive.FindFirst("C:\\LOCKED\\SUB\\*.*", FileAttribute::Archive, record) == 0 &&
              std::string(reinterpret_cast<char*>(record + FindField::Name)) == "INNER.TXT",
          3);
    check(drive.FindFirst("C:\\LOCKED\\LOWER.TXT", FileAttribute::Archive, record) == 0, 4);
    // Names that need their neighbours to be named: the name the host gave out
    // leads back to the entry.
    check(read("locked/Mixed.Txt") == "mixed", 9);  // as typed
    std::string mixed, alias;
    check(drive.ShortNameOf(folder.Root() + "/locked", "Mixed.Txt", mixed) && mixed == "MIXED.TXT",
          5);
    check(drive.ShortNameOf(folder.Root() + "/locked", "a long name.txt", alias), 6);
    check(read(("C:\\LOCKED\\" + mixed).c_str()) == "mixed", 7);
    check(read(("C:\\LOCKED\\" + alias).c_str()) == "long", 8);
    check(drive.FindFirst("C:\\LOCKED\\*.*", FileAttribute::Archive, record) == 18, 10);
    _exit(failures);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod((folder.Root() + "/locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 101) GTEST_SKIP() << "the folder stays listable for this user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks, one bit each";
}

}  // namespace
