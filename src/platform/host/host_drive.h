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
