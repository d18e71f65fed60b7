// The DOS file services over a drive: the machine mounts the file system that
// DOS reaches.
#pragma once

#include <cstdint>

#include "platform/pc_facts.h"

namespace pc {

// The file system DOS reaches: paths are NUL-ended DOS paths, results DOS codes.
class Drive {
 public:
  virtual uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]) = 0;
  // The search writes its 43-byte record at `record`.
  virtual uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) = 0;
  virtual uint16_t FindNext(uint8_t* record) = 0;
  virtual uint16_t Open(const char* path, uint16_t& handle) = 0;
  virtual uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) = 0;
  virtual void Close(uint16_t handle) = 0;

 protected:
  ~Drive() = default;
};
void Mount(Drive* drive);

}  // namespace pc
