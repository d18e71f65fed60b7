// Path resolution of the Linux drive: a DOS path made absolute against the
// host's current directory, its components mapped one by one onto host folders,
// and the full name DOS gives for it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/drive/drive_failure.h"
#include "platform/host/drive/folder_cache.h"
#include "platform/pc_facts.h"

namespace host::drive {

// Whether a path component holds a wildcard.
bool HasWildcard(const std::string& name);

// Why no entry of `folder` answers to `typed`, as an errno: the folder cannot be
// searched or listed (EACCES, say), else ENOENT.
int NotFoundError(Folders& folders, Folder& folder, const std::string& typed);

// One component of a path: as typed, and once known its host and DOS names.
struct Part {
  std::string typed, upper, host, dos;
  std::string deep;  // the host path of a deep folder's stand-in, else empty
  // What the current directory's walk found for the host name, so that the
  // same call does not ask the file system again for the same component.
  struct stat st {};
  bool statted = false;
};

class PathResolver {
 public:
  explicit PathResolver(Folders& folders) : folders_(folders) {}

  // Forgets the folders resolved by the operations before: each full name and
  // each search begins afresh, and an open that follows a search reuses its folder.
  void Forget() { resolved_.clear(); }
  // The components of `path` made absolute ("." and ".." taken away). Fails
  // only for a drive other than C: or a current directory that cannot be named.
  uint16_t Canonical(const char* path, std::vector<Part>& parts);
  // Maps the first `count` components onto a host folder. Fails with "path not
  // found" when a component is missing, is no folder or holds a wildcard.
  uint16_t HostFolder(std::vector<Part>& parts, size_t count, Folder*& folder);
  // The full name of `path`: existing names in their 8.3 form, others as typed.
  uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]);
  // Why the last of the three above failed.
  const Failure& Failed() const { return failed_; }

  // Folders whose DOS path would pass DOS's 64 bytes: with this on (the
  // default), each such folder (the current one, or one the command line names)
  // stands in a DOS path as one component of the root, "+N", which no entry's
  // DOS name can be ('+' is in no 8.3 name) and the program never shows, since
  // it shows names only. Off, the DOS paths are what they are, and fail where
  // DOS's would.
  void SetLongPaths(bool on) { longPaths_ = on; }
  // The stand-in of the host folder `hostPath` (absolute, under the root), "+N";
  // empty when it lies outside the root or long paths are off.
  std::string DeepName(const std::string& hostPath);

 private:
  uint16_t CurrentDirectory(std::vector<Part>& parts);
  // The component that stands for `hostPath`: its stand-in, or none for the root.
  void PushDeep(std::vector<Part>& parts, const std::string& hostPath);

  Folders& folders_;
  Failure failed_;
  // Folders resolved since the last search began: DOS folder path to host path.
  std::vector<std::pair<std::string, std::string>> resolved_;
  bool longPaths_ = true;
  std::vector<std::string> deep_;  // the host path of stand-in N at N - 1
};

}  // namespace host::drive
