// The directory search of the Linux drive: a search that continues from its
// record while the folder changes, and searches in two folders side by side.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "platform/host/drive/dos_names.h"

namespace {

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

}  // namespace
