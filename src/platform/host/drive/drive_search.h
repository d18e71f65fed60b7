// The directory search of the Linux drive: the entries of a folder's listing
// that match a template, one at a time, in the byte order of their host names,
// with where the search stands kept in the 43-byte record alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/drive/drive_files.h"
#include "platform/host/drive/folder_cache.h"

namespace host::drive {

class DirectorySearch {
 public:
  DirectorySearch(Folders& folders, OpenFiles& files) : folders_(folders), files_(files) {}

  // Begins a search in `folder` for `name` (the last component of the pattern,
  // in upper case) and reports the first match into `record`. With `standIn`,
  // `name` is the stand-in of that deep folder (see PathResolver), reported as
  // a folder of that name.
  uint16_t First(Folder& folder, const std::string& name, uint16_t attributeMask, uint8_t* record,
                 Folder* standIn = nullptr);
  // Reports the next match after the one `record` names.
  uint16_t Next(uint8_t* record);

  // The entry the last search reported, so that opening it next needs no lookup.
  struct Reported {
    std::string folder, dosName, hostName;
    uint8_t attribute = 0;
  };
  const Reported& LastReported() const { return reported_; }

  // The entry `hostName` of `folder` is shown although its name starts with a
  // dot: the command line named it.
  void ShowNamed(const Folder& folder, const std::string& hostName);

 private:
  bool Hidden(const Folder& folder, const char* hostName, bool dots) const;

  Folders& folders_;
  OpenFiles& files_;  // which sizes what only reading sizes
  // The folders that searches run in, by number: what a search record names.
  std::vector<std::string> searchFolders_;
  Reported reported_;
  struct Named {
    dev_t device;
    ino_t inode;
    std::string hostName;
  };
  std::vector<Named> named_;
};

}  // namespace host::drive
