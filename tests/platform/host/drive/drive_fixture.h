// A drive over a temporary folder, met through the drive itself, for the tests
// of each of its rooms.
#pragma once

#include <string>
#include <vector>

#include "platform/host/drive/host_drive.h"
#include "platform/pc_facts.h"
#include "test_support.h"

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
