// The open files of the Linux drive: Linux line ends, a line end split by two
// The open files of the Linux drive: Linux line ends, a line end split by two
// reads, UTF-8 across reads, a file read as it was at its first byte beyond
// ASCII, a file renamed after a search found it, and files of procfs sized by
// reading.
#include <filesystem>
#include <string>
#include <vector>

#include "drive_fixture.h"

namespace {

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
  drive.SetReadMappings({.lineFeeds = true});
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
  drive.SetReadMappings({.lineFeeds = true});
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

// With the mappings on, a file is read as it was when its first byte beyond
// ASCII was read: a change after that, even one that makes it longer, is not
// seen by the reads, so that the decision on UTF-8 holds for what they give.
TEST_F(DriveTest, AMappedFileReadsAsItWasAtItsFirstByteBeyondAscii) {
  folder.Write("GROWS.TXT", "caf\xC3\xA9\none\ntwo\n");
  drive.SetReadMappings({.lineFeeds = true, .utf8 = true});
  uint16_t handle = 0;
  ASSERT_EQ(drive.Open("GROWS.TXT", handle), 0);
  uint8_t buffer[64] = {};
  uint16_t got = 0;
  EXPECT_EQ(drive.Read(handle, buffer, 5, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "caf\x82\r");
  folder.Write("GROWS.TXT", "changed\nand longer\n");
  EXPECT_EQ(drive.Read(handle, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "one\rtwo\r");
  EXPECT_EQ(drive.Read(handle, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0);
  drive.Close(handle);
}

// A character whose bytes straddle two of the program's reads is one byte, and
// the file reads shorter than the size the search reports, which stays its size
// on disk.
TEST_F(DriveTest, Utf8TextReadsAsOneByteACharacterAcrossReads) {
  const std::string stored = std::string(32767, 'x') + "\xC3\xA9nd\n";
  folder.Write("U.TXT", stored);
  drive.SetReadMappings({.lineFeeds = true, .utf8 = true});
  EXPECT_EQ(Contents("U.TXT"), std::string(32767, 'x') + "\x82nd\r");
  uint8_t record[FindField::RecordBytes] = {};
  ASSERT_EQ(drive.FindFirst("U.TXT", FileAttribute::Archive, record), 0);
  EXPECT_EQ(record[FindField::Size] | record[FindField::Size + 1] << 8, stored.size());
}

TEST_F(DriveTest, AFileRenamedAfterTheSearchFoundItStillOpensByItsName) {
  folder.Write("a.txt", "lower");
  uint8_t record[FindField::RecordBytes] = {};
  ASSERT_EQ(drive.FindFirst("C:\\*.*", FileAttribute::Archive, record), 0);
  ASSERT_STREQ(reinterpret_cast<const char*>(record + FindField::Name), "A.TXT");
  std::filesystem::rename(folder.Root() + "/a.txt", folder.Root() + "/A.TXT");
  EXPECT_EQ(Contents("C:\\A.TXT"), "lower");
}

}  // namespace

namespace {

// A file of procfs is sized by reading it when a search reports it, and the
// open that follows reads that same snapshot: files that change at every read
// (the process's own status and memory map) read exactly as long as listed.
// A symbolic link elsewhere that leads to such a file (/etc/mtab to
// /proc/mounts) is sized the same way, and one to /proc/kmsg reads as empty.
TEST(DriveFilesOfProc, WhatIsListedIsWhatIsRead) {
  TempDrive links;
  std::filesystem::create_symlink("/proc/self/status", links.Root() + "/status.lnk");
  std::filesystem::create_symlink("/proc/version", links.Root() + "/version.lnk");
  std::filesystem::create_symlink("/proc/kmsg", links.Root() + "/kmsg.lnk");
  const std::string linked = "C:" + links.Root() + "/";
  host::HostDrive drive("/");
  drive.SetReadMappings({.lineFeeds = true});
  for (const std::string& path :
       {std::string("C:\\PROC\\SELF\\STATUS"), std::string("C:\\PROC\\SELF\\MAPS"),
        std::string("C:\\PROC\\VERSION"), linked + "STATUS.LNK", linked + "VERSION.LNK"}) {
    SCOPED_TRACE(path);
    uint8_t record[FindField::RecordBytes] = {};
    ASSERT_EQ(drive.FindFirst(path.c_str(), FileAttribute::Archive, record), 0);
    const uint32_t listed = record[FindField::Size] | (record[FindField::Size + 1] << 8) |
                            (record[FindField::Size + 2] << 16) |
                            (static_cast<uint32_t>(record[FindField::Size + 3]) << 24);
    EXPECT_GT(listed, 0u);
    uint16_t handle = 0;
    ASSERT_EQ(drive.Open(path.c_str(), handle), 0);
    std::vector<uint8_t> buffer(65535);
    uint32_t total = 0;
    for (uint16_t got = 1; got > 0;) {
      ASSERT_EQ(drive.Read(handle, buffer.data(), 65535, got), 0);
      total += got;
    }
    drive.Close(handle);
    EXPECT_EQ(total, listed);
  }
  const std::string log = linked + "KMSG.LNK";
  uint8_t record[FindField::RecordBytes] = {};
  ASSERT_EQ(drive.FindFirst(log.c_str(), FileAttribute::Archive, record), 0);
  EXPECT_EQ(record[FindField::Size] | record[FindField::Size + 1], 0);
  uint16_t handle = 0, got = 1;
  uint8_t byte = 0;
  if (drive.Open(log.c_str(), handle) == 0) {  // as root; another user may not open it
    EXPECT_EQ(drive.Read(handle, &byte, 1, got), 0);
    EXPECT_EQ(got, 0);
    drive.Close(handle);
  }
}

}  // namespace
