// The open files of the Linux drive: read-only, behind DOS handles from 5 up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/read_filter.h"

namespace host::drive {

class OpenFiles {
 public:
  OpenFiles() = default;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles();

  // Opens the regular file `hostName` of the folder open as `folderFd` and gives
  // it the lowest free handle. "File not found" when the name has gone.
  uint16_t Open(int folderFd, const std::string& hostName, uint16_t& handle);
  uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got);
  void Close(uint16_t handle);
  // The errno of the last Open or Read that failed for a reason the system
  // gave; 0 when the system gave none (a name that has become something else).
  int LastError() const { return error_; }

  // The mappings that reads of the files opened from now on go through. With
  // any of them on, a file is read whole when it is opened, and its reads are
  // served from that snapshot (read_filter.h); with none (the default), every
  // byte reads as stored, straight from the file.
  void SetReadMappings(ReadMappings mappings) { mappings_ = mappings; }

 private:
  struct File {
    uint16_t handle;
    int fd;                                // -1 once the file is held as a snapshot
    std::unique_ptr<FilteredFile> mapped;  // with mappings on: the file as read at open
  };
  std::vector<File> files_;
  ReadMappings mappings_;
  int error_ = 0;
};

}  // namespace host::drive
