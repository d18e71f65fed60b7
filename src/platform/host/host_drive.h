// The Linux file system as a DOS drive: one drive C: whose root is a host
// folder, every name in 8.3 form, the directory search with its 43-byte record,
// and read-only file access.
//
// A path is followed one component at a time, each looked up directly by the
// host names it can stand for; a folder is listed only when a name must be
// matched against its neighbours (a mixed-case name, an alias) or when a search
// has wildcards. A folder's listing is kept while the folder is unchanged.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace host {

class HostDrive final : public pc::Drive {
 public:
  // `root` is the host folder that is C:\ (the host root, or a test's folder).
  explicit HostDrive(std::string root = "/");
  ~HostDrive();
  HostDrive(const HostDrive&) = delete;
  HostDrive& operator=(const HostDrive&) = delete;

  uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]) override;
  uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) override;
  uint16_t FindNext(uint8_t* record) override;
  uint16_t Open(const char* path, uint16_t& handle) override;
  uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) override;
  void Close(uint16_t handle) override;

  const std::string& Root() const { return root_; }

  // Linux text ends its lines with a line feed alone. With this on, Read gives
  // each line feed that does not follow a carriage return as a carriage return,
  // one byte for one, so sizes and positions stay those of the file. Off (the
  // default), every byte reads as stored.
  void SetLinuxLineEnds(bool on) { linuxLineEnds_ = on; }

  // The DOS name of the existing entry `hostName` in the host folder
  // `hostFolder`: the name itself in upper case when it is a valid 8.3 name that
  // no other entry holds, else its alias. False when there is no such entry.
  // The drive remembers the answer, so that the DOS name leads back to the entry
  // even where the folder cannot be listed.
  bool ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                   std::string& dosName);

  struct Listing;
  struct Folder;
  struct Part;
  struct Found;

 private:
  Folder* OpenFolder(const std::string& path, int parentFd, const std::string& name);
  Folder* RootFolder();
  Folder* FolderByPath(const std::string& path);
  const Listing* CurrentListing(Folder& folder, int& error);
  bool LookUp(Folder& folder, const std::string& typed, Found& found, int& error);
  bool DosNameOf(Folder& folder, const std::string& hostName, std::string& dosName);
  void Remember(const Folder& folder, const std::string& dosName, const std::string& hostName);
  uint16_t CurrentDirectory(std::vector<Part>& parts);
  uint16_t Canonical(const char* path, std::vector<Part>& parts);
  uint16_t HostFolder(std::vector<Part>& parts, size_t count, Folder*& folder);
  uint16_t Continue(uint8_t* record);
  Folder* Child(Folder& parent, const std::string& name, const struct stat& st);
  void DropListingsBeyondLimit(const Folder* keep);
  void TrimFolders();

  std::string root_;
  bool linuxLineEnds_ = false;
  uint64_t clock_ = 0;  // counts uses, for dropping the folder used longest ago
  std::vector<std::unique_ptr<Folder>> folders_;
  // The folders that searches run in, by number: what a search record names.
  std::vector<std::string> searchFolders_;
  // Folders resolved since the last search began: DOS folder path to host path.
  std::vector<std::pair<std::string, std::string>> resolved_;
  // Names given out by ShortNameOf: folder device and inode, DOS name, host name.
  struct Hint {
    dev_t device;
    ino_t inode;
    std::string dosName, hostName;
  };
  std::vector<Hint> hints_;
  // The entry the last search reported, so that opening it next needs no lookup.
  struct Reported {
    std::string folder, dosName, hostName;
    uint8_t attribute = 0;
  } reported_;
  struct OpenFile {
    uint16_t handle;
    int fd;
    uint8_t last;  // the last byte read, so that a CR LF split by two reads stays one line end
  };
  std::vector<OpenFile> openFiles_;
};

}  // namespace host
