// The Linux file system as a DOS drive: one drive C: whose root is a host
// folder, every name in 8.3 form, the directory search with its 43-byte record,
// and read-only file access.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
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

  // The DOS name of the existing entry `hostName` in the host folder
  // `hostFolder`: the name itself in upper case when it is a valid 8.3 name that
  // no other entry holds, else its alias. False when there is no such entry.
  bool ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                   std::string& dosName);

  struct Name {
    std::string hostName, dosName;
  };
  // The names of one folder, kept while the folder itself is unchanged.
  struct NameList {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{}, changed{};
    std::vector<Name> names;
    // Where each DOS name, and each upper-cased host name, stands in `names`.
    std::unordered_map<std::string, size_t> byDosName, byHostName;
  };

 private:
  const NameList& Names(const std::string& folder, bool isRoot, int& error);
  std::vector<std::string> CurrentDirectory();
  uint16_t Canonical(const char* path, std::vector<std::string>& components);
  uint16_t HostFolder(const std::vector<std::string>& components, size_t count, std::string& host);
  uint16_t Continue(uint8_t* record);

  std::string root_;
  std::map<std::string, NameList> names_;
  // Search state between FindFirst and FindNext: folders by number.
  std::vector<std::string> searchFolders_;
  std::map<uint16_t, int> openFiles_;  // DOS handle to host descriptor
};

}  // namespace host
