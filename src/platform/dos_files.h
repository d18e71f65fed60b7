// The Linux file system as DOS sees it: one drive C: whose root is a host folder,
// every name in 8.3 form, the directory search with its 43-byte record, and
// read-only file access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dosfs {

// The host folder that is C:\ (the host root, or a test's temporary folder).
extern std::string g_driveRoot;

struct Entry {
  std::string hostName;
  std::string dosName;  // "NAME.EXT", upper case, only characters DOS allows
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

// The entries of a host folder as a DOS directory: "." and ".." first (except in
// the root), then every entry in the byte order of its host name. Names that are
// valid 8.3 names are themselves; others get stable aliases.
std::vector<Entry> ListDirectory(const std::string& hostFolder, bool isRoot);

// Whether the upper-cased name is a valid DOS 8.3 name.
bool IsValidShortName(const std::string& name);

// DOS date and time words for a host time (seconds since the epoch), held inside
// 1980..2107.
void PackTime(int64_t seconds, uint16_t& date, uint16_t& time);

uint16_t FullName(const char* path, char (&fullName)[128]);
uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record);
uint16_t FindNext(uint8_t* record);
uint16_t Open(const char* path, uint16_t& handle);
uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got);
void Close(uint16_t handle);
// Closes every file still open (a test machine being reset).
void CloseAll();

}  // namespace dosfs
