// The open files of the Linux drive: read-only, behind DOS handles from 5 up.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/drive/folder_cache.h"
#include "platform/host/text/read_filter.h"

namespace host::drive {

class OpenFiles {
 public:
  OpenFiles() = default;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles();

  // Opens the regular file `hostName` of `folder` (by the folder's descriptor,
  // or with `byPath` by its path alone) and gives it the lowest free handle.
  // DOS's file-not-found code when the name has gone. A file whose size only reading
  // tells is read at once, without waiting, and at most to the size limit + 1
  // bytes; when it is the one Measure read last, that very snapshot is what it
  // reads.
  uint16_t Open(const Folder& folder, const std::string& hostName, uint16_t& handle,
                bool byPath = false);
  // The size of the regular file `hostName` of `folder` (status `st`): what the
  // system says, or, for a file whose size only reading tells, what reading it
  // gives. The bytes read are kept for the open that follows, so that what is
  // listed is what is shown.
  uint32_t Measure(const Folder& folder, const std::string& hostName, const struct stat& st);

  // Sizes by reading, for the files of procfs and sysfs: on by default.
  void SetSizesByReading(bool on) { sizesByReading_ = on; }
  uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got);
  void Close(uint16_t handle);
  // The errno of the last Open or Read that failed for a reason the system
  // gave; 0 when the system gave none (a name that has become something else).
  int LastError() const { return error_; }

  // The mappings that reads of the files opened from now on go through
  // (read_filter.h); with none (the default), every byte reads as stored.
  void SetReadMappings(ReadMappings mappings) { mappings_ = mappings; }

 private:
  struct File {
    uint16_t handle;
    int fd;                                // -1 when the filter holds the file
    std::unique_ptr<FilteredFile> mapped;  // with mappings on
    // A file of procfs or sysfs, read whole at its open: its errors are the
    // kernel's answer for that file, never a failing device.
    bool sizedByReading = false;
  };
  bool ByReading(const Folder& folder, const std::string& hostName, const struct stat& st,
                 int fd) const;
  uint16_t Adopt(int fd, std::unique_ptr<FilteredFile> mapped, uint16_t& handle,
                 bool sizedByReading = false);

  std::vector<File> files_;
  ReadMappings mappings_;
  int error_ = 0;
  bool sizesByReading_ = true;
  // The snapshot Measure took last, of the file with this device and inode.
  struct Measured {
    dev_t device = 0;
    ino_t inode = 0;
    Snapshot snapshot;
    int error = 0;
    bool held = false;
  } measured_;
};

}  // namespace host::drive
