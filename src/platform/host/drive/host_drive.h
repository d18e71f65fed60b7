// The drive room, host/drive: the Linux file system seen as DOS's drive C:.
// DOS names and aliases (dos_names), the host drive (here) and its folders'
// listings, cache and names (drive_listing, folder_cache, drive_names), paths
// (drive_paths), the directory search (drive_search), open files
// (drive_files) and the record of the last failure (drive_failure).
//
// The Linux file system as a DOS drive: one drive C: whose root is a host
// folder, every name in 8.3 form, the directory search with its 43-byte record,
// and read-only file access.
//
// The drive joins four parts: the folders with their listings and names
// (drive_listing.h), path resolution (drive_paths.h), the search
// (drive_search.h) and the open files (drive_files.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/drive/drive_failure.h"
#include "platform/host/drive/drive_files.h"
#include "platform/host/drive/folder_cache.h"
#include "platform/host/drive/drive_paths.h"
#include "platform/host/drive/drive_search.h"
#include "platform/pc/pc.h"

namespace host {

class HostDrive final : public pc::Drive {
 public:
  // `root` is the host folder that is C:\ (the host root, or a test's folder).
  explicit HostDrive(std::string root = "/");
  HostDrive(const HostDrive&) = delete;
  HostDrive& operator=(const HostDrive&) = delete;

  uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]) override;
  uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) override;
  uint16_t FindNext(uint8_t* record) override;
  uint16_t Open(const char* path, uint16_t& handle) override;
  uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) override;
  void Close(uint16_t handle) override;

  const std::string& Root() const { return folders_.Root(); }

  // Why the last full name, search or open failed, or a read of a file since:
  // what the note on standard error says after the program's message. Unknown
  // while nothing has failed.
  const drive::Failure& LastFailure() const { return failure_; }

  // The mappings of the files' bytes as they are read (see drive::OpenFiles).
  void SetReadMappings(ReadMappings mappings) { files_.SetReadMappings(mappings); }

  // The DOS name of the existing entry `hostName` in the host folder
  // `hostFolder`: the name itself in upper case when it is a valid 8.3 name that
  // no other entry holds, else its alias. False when there is no such entry.
  // The drive remembers the answer, so that the DOS name leads back to the entry
  // even where the folder cannot be listed.
  bool ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                   std::string& dosName);
  // The entry `hostName` of the host folder `hostFolder` is named on the command
  // line: it is shown even when its name starts with a dot.
  void ShowNamed(const std::string& hostFolder, const std::string& hostName);

  // Long paths (see drive::PathResolver): on by default.
  void SetLongPaths(bool on) { paths_.SetLongPaths(on); }
  // Sizes by reading (see drive::OpenFiles::Measure): on by default.
  void SetSizesByReading(bool on) { files_.SetSizesByReading(on); }
  // The stand-in, "+N", of a deep host folder (absolute, under the root), for a
  // DOS path that would be too long; empty when long paths are off.
  std::string DeepName(const std::string& hostFolder) { return paths_.DeepName(hostFolder); }

 private:
  uint16_t OpenFile(drive::Folder& folder, const std::string& hostName, uint16_t& handle);

  drive::Folders folders_;
  drive::PathResolver paths_{folders_};
  drive::OpenFiles files_;
  drive::DirectorySearch search_{folders_, files_};
  drive::Failure failure_;
  // The Linux path of each open file, by handle, for a read that fails.
  std::vector<std::pair<uint16_t, std::string>> openPaths_;

  // Why a search in `folder` found nothing for `name`, the pattern's last name.
  drive::Failure NothingFound(drive::Folder& folder, const drive::Part& name);
};

}  // namespace host
