// The folders of the Linux drive that the host keeps open, and the names in
// them: the entry that a typed name stands for, and the DOS name of an entry.
//
// A name is looked up directly by the host names it can stand for; a folder is
// listed only when a name must be matched against its neighbours (a mixed-case
// name, an alias) or when a search has wildcards. A folder's listing is kept
// while the folder is unchanged.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/drive/drive_listing.h"

namespace host::drive {

// The kernel's own file systems, whose regular files Linux sizes 0 or 4,096
// whatever they hold: what `fd` lies on.
struct KernelFiles {
  bool sizedByReading = false;  // procfs or sysfs: only reading sizes a file
  bool proc = false;            // procfs
};
KernelFiles KernelFilesOf(int fd);

// A host folder, held open while it is used.
struct Folder {
  std::string path;  // the host path it was reached by
  // O_PATH: enough to look names up, with search permission alone. -1 between
  // operations when descriptors are scarce; Folders::Hold opens it again.
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool isRoot = false;
  // On a file system that gives its files no size (procfs, sysfs): the size
  // of a regular file here is what reading it gives.
  bool sizedByReading = false;
  bool procRoot = false;  // the root of a procfs
  std::unique_ptr<Listing> listing;
  size_t lastIndex = SIZE_MAX;  // the entry of `listing` that a search reported last
  uint64_t used = 0;
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
  void Release();  // closes the descriptor
};

// An entry a lookup found: its host and DOS names and its status.
struct Found {
  std::string host, dos;
  struct stat st {};
};

// The folders of one drive, kept open and listed while they are used, and the
// DOS names of their entries.
class Folders {
 public:
  // `root` is the host folder that is C:\ (the host root, or a test's folder).
  explicit Folders(std::string root);
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  const std::string& Root() const { return root_; }
  Folder* RootFolder();
  // The folder of this host path: the one kept, else opened afresh (and
  // `opened` set). Null when it cannot be opened.
  Folder* FolderByPath(const std::string& path, bool* opened = nullptr);
  // The folder of a Linux path, absolute or relative to the current folder:
  // the one kept while the path still leads to it, else opened afresh.
  Folder* AtHostPath(const std::string& hostFolder);
  // The folder `name` in `parent`, which a lookup has just found with `st`.
  Folder* Child(Folder& parent, const std::string& name, const struct stat& st);
  // The listing of a folder as it is now: the kept one while the folder is
  // unchanged, else a new one. Null when the folder cannot be listed (`error`).
  const Listing* CurrentListing(Folder& folder, int& error);
  // Finds the entry a path component names. False when there is none; `error`
  // is then the errno of a device failure, else 0.
  bool LookUp(Folder& folder, const std::string& typed, Found& found, int& error);
  // The DOS name of the existing entry `hostName` of `folder`.
  bool DosNameOf(Folder& folder, const std::string& hostName, std::string& dosName);
  // The DOS name of `hostName` in the host folder `hostFolder` (see HostDrive).
  bool ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                   std::string& dosName);
  // Drops what the operations kept beyond their limits. Done only between
  // operations, so that no folder goes while one is in use.
  void Trim();

  // Descriptors. Every folder handed out is held open until the operation ends;
  // when the process has no descriptor to spare, the folders used longest ago
  // give theirs up, and at the last a folder opens by its path alone.
  //
  // Opens `name` at `at`, freeing kept descriptors (but that of `keep`) while
  // none is to spare.
  int OpenAt(int at, const char* name, int flags, const Folder* keep);
  // Closes the descriptor of the folder used longest ago, but `keep`'s. False
  // when there is none.
  bool FreeDescriptor(const Folder* keep);
  // Opens the folder's descriptor again by its path. False when it cannot, or
  // the path leads elsewhere now.
  bool Hold(Folder& folder);

 private:
  // `parent` null: `path` is opened as it stands.
  Folder* OpenFolder(const std::string& path, Folder* parent, const std::string& name);
  void Remember(const Folder& folder, const std::string& dosName, const std::string& hostName);
  void DropListingsBeyondLimit(const Folder* keep);
  GivenAliases& GivenIn(const Folder& folder);

  std::string root_;
  uint64_t clock_ = 0;  // counts uses, for dropping the folder used longest ago
  std::vector<std::unique_ptr<Folder>> folders_;
  size_t keptDescriptors_ = 16;  // folder descriptors kept between operations
  // Names given out by ShortNameOf: folder device and inode, DOS name, host name.
  struct Hint {
    dev_t device;
    ino_t inode;
    std::string dosName, hostName;
  };
  std::vector<Hint> hints_;
  // The aliases given in each folder (by device and inode) while the run lasts.
  struct Given {
    dev_t device;
    ino_t inode;
    uint64_t used;
    GivenAliases aliases;
  };
  std::vector<Given> given_;
};

}  // namespace host::drive
