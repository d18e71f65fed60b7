// Listings and names of the Linux drive: 8.3 names and aliases, lookups that
// agree with the listing, and a folder that can be entered but not listed.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "platform/host/drive/dos_names.h"

namespace {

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
    int k;
    const char* alias;
  } cases[] = {
      // The name kept for the first four numbers, a hash of it from the fifth.
      {"copyright", 1, "COPYRI~1"},
      {"copyright", 2, "COPYRI~2"},
      {"copyright", 4, "COPYRI~4"},
      {"copyright", 5, "COED3E~1"},
      {"copyright", 14, "COED3~10"},
      {"host.conf", 1, "HOST~1.CON"},
      {"a long name.text", 1, "ALONGN~1.TEX"},
      {"x.y.z", 1, "XY~1.Z"},
      {"caf\xc3\xa9.txt", 1, "CAF~1.TXT"},
      {".profile", 1, "PROFIL~1"},
      {"my notes.txt", 1, "MYNOTE~1.TXT"},
      // No character DOS allows before the extension: the hashed form.
      {"+++", 1, "4E28~1"},
      {"+++", 2, "4E28~2"},
      {"...", 1, "1C19~1"},
      {". .txt", 1, "D8C5~1.TXT"},
  };
  for (const auto& c : cases) {
    const std::string alias = dosnames::Alias(c.hostName, c.k);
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

// The names DOS sees agree whichever way they are reached: each name the
// search reports gives that name back as its full name, opens its own file, and
// is what ShortNameOf gives for the host name. Folders of names that clash.
TEST_F(DriveTest, LookupsAgreeWithTheListing) {
  const std::vector<std::vector<std::string>> folders = {
      {"README.TXT", "readme.txt", "Readme.txt"},    // upper case keeps the name
      {"Readme.txt", "readme.txt"},                  // lower case before mixed
      {"ReadMe.txt", "Readme.txt"},                  // mixed: the first in byte order
      {"README~1.TXT", "readme.txt", "README.TXT"},  // an alias taken by a real name
      {"a long name.text", "a long name.texts", "ALONGN~1.TEX", "x.y.z", "caf\xc3\xa9.txt"},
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
      // name is first of all that DOS name; one that DOS refuses (a byte beyond
      // ASCII, a second dot) is refused.
      const bool refused =
          std::any_of(hostName.begin(), hostName.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
          std::count(hostName.begin(), hostName.end(), '.') > 1;
      EXPECT_EQ(Full(sub + "/" + hostName), refused ? "error 3"
                                            : dosnames::IsValidShortName(hostName)
                                                ? "C:\\" + sub + "\\" + dosnames::Upper(hostName)
                                                : path)
          << hostName;
    }
  }
  EXPECT_EQ(Contents("C:\\F1\\README.TXT"), "F1/README.TXT");
  EXPECT_EQ(Contents("C:\\F2\\README.TXT"), "F2/readme.txt");
  EXPECT_EQ(Contents("C:\\F3\\README.TXT"), "F3/ReadMe.txt");
  EXPECT_EQ(Contents("C:\\F4\\README~2.TXT"), "F4/readme.txt");
  EXPECT_EQ(Contents("C:\\F5\\ALONGN~2.TEX"), "F5/a long name.text");
  std::string dos;
  EXPECT_FALSE(drive.ShortNameOf(folder.Root(), "missing.txt", dos));
}

// Aliases keep the name and take the lowest free number in the byte order of the
// host names; the fifth name alike, and a name of no allowed letter, take the
// hashed form. Within one run an alias stays with its entry while others come
// and go; a fresh drive over the same folder gives the same aliases.
TEST_F(DriveTest, AliasesKeepTheNameAndTheLowestFreeNumber) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {". .", "89D7~1"},         // dots and blanks
      {"COPYRI~2", "COPYRI~2"},  // a valid name holds its own name
      {"copyright", "COPYRI~1"},   {"copyright-a", "COPYRI~3"},
      {"copyright-b", "COPYRI~4"}, {"copyright-c", "COB53E~1"},  // the fifth alike
      {"host.conf", "HOST~1.CON"}, {"host.config", "HOST~2.CON"},
  };
  for (const auto& [host, dos] : table) folder.Write("A/" + host, host);
  auto aliases = [](host::HostDrive& d, const std::vector<std::string>& hosts) {
    std::vector<std::string> got;
    for (const std::string& h : hosts) {
      std::string dos;
      got.push_back(d.ShortNameOf("A", h, dos) ? dos : "missing");
    }
    return got;
  };
  std::vector<std::string> hosts, expected;
  for (const auto& [host, dos] : table) {
    hosts.push_back(host);
    expected.push_back(dos);
  }
  EXPECT_EQ(aliases(drive, hosts), expected);
  EXPECT_EQ(Contents("C:\\A\\COPYRI~3"), "copyright-a");
  EXPECT_EQ(Contents("C:\\A\\HOST~2.CON"), "host.config");
  {
    host::HostDrive fresh(folder.Root());
    EXPECT_EQ(aliases(fresh, hosts), expected) << "from run to run";
  }
  // A name that comes later, before the others in byte order, shifts none, nor
  // does one that goes.
  std::filesystem::remove(folder.Root() + "/A/copyright");
  folder.Write("A/copyright-0", "copyright-0");
  folder.Write("A/copyright", "copyright again");
  hosts.push_back("copyright-0");
  expected.push_back("CO319B~1");
  EXPECT_EQ(aliases(drive, hosts), expected);
  const std::vector<std::string> walked =
      Walk("C:\\A\\*.*", FileAttribute::Archive | FileAttribute::Hidden);
  EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()),
            std::set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(walked.size(), expected.size());
  EXPECT_EQ(Contents("C:\\A\\COPYRI~1"), "copyright again");
}

// A folder that can be entered but not listed: the names in it are still found,
// each looked up directly. Run in a child with the rights of a user who is not
// root (as root: `nobody`; otherwise the folder is made unreadable to its owner).
TEST(DriveWithoutListing, AFolderThatCannotBeListedIsStillEntered) {
  TempDrive folder;
  folder.Write("locked/sub/inner.txt", "inner");
  folder.Write("locked/Mixed.Txt", "mixed");
  folder.Write("locked/a long name.txt", "long");
  folder.Write("locked/a long names.txt", "longer");  // a name alike: another alias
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
    std::string other;
    check(drive.ShortNameOf(folder.Root() + "/locked", "a long names.txt", other) &&
              other != alias,
          11);
    check(read(("C:\\LOCKED\\" + other).c_str()) == "longer", 12);
    check(read(("C:\\LOCKED\\" + alias).c_str()) == "long", 13);
    // The first check that failed, counted from 1 (an exit code holds 8 bits).
    _exit(failures == 0 ? 0 : 1 + __builtin_ctz(static_cast<unsigned>(failures)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod((folder.Root() + "/locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 101) GTEST_SKIP() << "the folder stays listable for this user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first check that failed, counted from 1";
}

}  // namespace
