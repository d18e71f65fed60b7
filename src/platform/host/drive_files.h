// The open files of the Linux drive: read-only, behind DOS handles from 5 up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

  // Linux text ends its lines with a line feed alone. With this on, Read gives
  // each line feed that does not follow a carriage return as a carriage return,
  // one byte for one, so sizes and positions stay those of the file. Off (the
  // default), every byte reads as stored.
  void SetLinuxLineEnds(bool on) { linuxLineEnds_ = on; }

 private:
  struct File {
    uint16_t handle;
    int fd;
    uint8_t last;  // the last byte read, so that a CR LF split by two reads stays one line end
  };
  std::vector<File> files_;
  bool linuxLineEnds_ = false;
};

}  // namespace host::drive
