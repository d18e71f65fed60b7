/*
 * Carries out DOS file calls (full names, searches, opens, reads, closes) on a Linux folder tree.
 * A path is first split into parts, all but the last part lead to a host folder, and the last is
 * then searched for or opened there. Folders stay cached across calls and are trimmed as a call
 * that uses them ends. Beside the DOS code a call returns, `failure_` keeps the reason in Linux
 * terms, with the host path where one is known.
 */
#include "platform/host/drive/host_drive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace host {

using namespace drive;

namespace {

// Each operation leaves the drive within its limits when it ends, however it
// ends: what it kept beyond them goes (with few descriptors, every folder's
// descriptor), so that between operations the terminal and the program have
// what they need.
struct Operation {
  Folders& folders;
  // Trim destroys Folder objects, so a Folder pointer is good only within the call that got it.
  // Declared first in each method, the Operation is destroyed last, after the locals that use such
  // pointers.
  ~Operation() { folders.Trim(); }
};

}  // namespace

HostDrive::HostDrive(std::string root) : folders_(std::move(root)) {}

uint16_t HostDrive::FullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  const Operation operation{folders_};
  paths_.Forget();
  const uint16_t code = paths_.FullName(path, fullName);
  failure_ = code != 0 ? paths_.Failed() : Failure{};
  return code;
}

uint16_t HostDrive::FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) {
  const Operation operation{folders_};
  paths_.Forget();
  failure_ = {};
  std::vector<Part> parts;
  if (const uint16_t code = paths_.Canonical(pattern, parts)) {
    failure_ = paths_.Failed();
    return code;
  }
  const size_t n = std::strlen(pattern);
  // No parts means the root itself. The trailing separator is read from the raw pattern, so
  // "C:\SRC\" ends here instead of being searched for as SRC. Past this point `parts.size() - 1`
  // cannot wrap.
  if (parts.empty() || (n > 0 && (pattern[n - 1] == '\\' || pattern[n - 1] == '/'))) {
    failure_ = Failure::Words(pattern, "names a folder, not a file");
    return DosError::NoMoreFiles;  // a pattern that names no entry
  }
  Folder* folder = nullptr;
  // For C:\A\B\*.TXT this resolves A and B, and leaves *.TXT to the search.
  if (const uint16_t code = paths_.HostFolder(parts, parts.size() - 1, folder)) {
    failure_ = paths_.Failed();
    return code;
  }
  Folder* standIn = nullptr;
  if (!parts.back().deep.empty()) {
    standIn = folders_.FolderByPath(parts.back().deep);
    if (standIn == nullptr) {
      failure_ = Failure::System(parts.back().deep, errno);
      return DosError::NoMoreFiles;
    }
  }
  const uint16_t code = search_.First(*folder, parts.back().upper, attributeMask, record, standIn);
  if (code != 0) failure_ = NothingFound(*folder, parts.back());
  return code;
}

// Works out the reason after a search has failed, by looking at the folder again, since the search
// returns only a code.
Failure HostDrive::NothingFound(Folder& folder, const Part& name) {
  int error = 0;
  if (HasWildcard(name.upper)) {
    if (folders_.CurrentListing(folder, error) == nullptr && error != 0) {
      return Failure::System(folder.path, error);
    }
    return Failure::NoMatch(folder.path, name.typed);
  }
  Found entry;
  if (!folders_.LookUp(folder, name.typed, entry, error)) {
    // A lookup that fails with error 0 met no device failure, so the errno to report is worked out
    // separately.
    if (error == 0) error = NotFoundError(folders_, folder, name.typed);
    return Failure::System(Join(folder.path, name.typed), error);
  }
  const std::string path = Join(folder.path, entry.host);
  // The entry exists, so the search most likely refused its attributes: with a mask of 0, a
  // folder, a device or a dot file is filtered out. A dot folder is reported as a folder, as that
  // test comes first.
  if (S_ISDIR(entry.st.st_mode)) return Failure::Words(path, "a folder, not a file");
  if (!S_ISREG(entry.st.st_mode)) return Failure::Words(path, "not a regular file");
  if (entry.host[0] == '.') return Failure::Words(path, "a hidden file");
  return Failure::Words(path, "not found");
}

// Leaves `failure_` as an earlier call set it.
uint16_t HostDrive::FindNext(uint8_t* record) {
  const Operation operation{folders_};
  return search_.Next(record);
}

// Opens a file of `folder`, freeing kept folder descriptors while the process
// has none to spare, and at the last by its path, the folder's own given up.
uint16_t HostDrive::OpenFile(Folder& folder, const std::string& hostName, uint16_t& handle) {
  // Each round closes one more kept descriptor, so the loop ends at the latest when only this
  // folder's is left.
  for (;;) {
    const uint16_t code = files_.Open(folder, hostName, handle);
    if (code != DosError::NoHandleLeft) return code;
    if (!folders_.FreeDescriptor(&folder)) break;
  }
  // PATH_MAX counts the terminating null, so a path this long cannot be opened by name, and the
  // folder keeps its descriptor.
  if (Join(folder.path, hostName).size() >= PATH_MAX) return DosError::NoHandleLeft;
  folder.Release();
  return files_.Open(folder, hostName, handle, true);
}

uint16_t HostDrive::Open(const char* path, uint16_t& handle) {
  const Operation operation{folders_};
  failure_ = {};
  std::vector<Part> parts;
  if (const uint16_t code = paths_.Canonical(path, parts)) {
    failure_ = paths_.Failed();
    return code;
  }
  if (parts.empty()) {
    failure_ = Failure::Words(Root(), "a folder, not a file");
    return DosError::AccessDenied;
  }
  Folder* folder = nullptr;
  if (const uint16_t code = paths_.HostFolder(parts, parts.size() - 1, folder)) {
    failure_ = paths_.Failed();
    return code;
  }
  const Part& last = parts.back();
  if (HasWildcard(last.upper)) {
    failure_ = Failure::Words(Join(folder->path, last.typed), "a pattern, not a file");
    return DosError::FileNotFound;
  }
  // The file's Linux path once it is known, and the open's result kept with it.
  const auto opened = [&](const std::string& hostName, uint16_t code) {
    const std::string hostPath = Join(folder->path, hostName);
    if (code == 0) {
      // `handle` is captured by reference, and OpenFile has filled it in before this runs.
      openPaths_.emplace_back(handle, hostPath);
    } else if (files_.LastError() != 0) {
      failure_ = Failure::System(hostPath, files_.LastError());
    } else {
      failure_ = Failure::Words(hostPath, "not a regular file");
    }
    return code;
  };
  const DirectorySearch::Reported& reported = search_.LastReported();
  // After a search reports README.TXT for the host file Readme.txt, opening that name in the same
  // folder goes straight to Readme.txt. Folders and special files are left to the checks below.
  if (reported.folder == folder->path && reported.dosName == last.upper &&
      (reported.attribute & (FileAttribute::Directory | FileAttribute::System)) == 0) {
    // The entry a search has just found and described: opened without a lookup,
    // unless it has gone since.
    const uint16_t code = OpenFile(*folder, reported.hostName, handle);
    if (code != DosError::FileNotFound) return opened(reported.hostName, code);
  }
  Found entry;
  int error = 0;
  if (!folders_.LookUp(*folder, last.typed, entry, error)) {
    failure_ = Failure::System(Join(folder->path, last.typed),
                               error != 0 ? error : NotFoundError(folders_, *folder, last.typed));
    if (DeviceFailure(error)) {
      pc::CriticalError();
      return DosError::NotReady;
    }
    return DosError::FileNotFound;
  }
  // Refused before any open, since opening a FIFO could block.
  if (!S_ISREG(entry.st.st_mode)) {
    failure_ = Failure::Words(Join(folder->path, entry.host), "not a regular file");
    return DosError::AccessDenied;
  }
  return opened(entry.host, OpenFile(*folder, entry.host, handle));
}

bool HostDrive::ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                            std::string& dosName) {
  const Operation operation{folders_};
  return folders_.ShortNameOf(hostFolder, hostName, dosName);
}

void HostDrive::ShowNamed(const std::string& hostFolder, const std::string& hostName) {
  const Operation operation{folders_};
  // The search remembers the folder by device and inode, not by pointer, so the mark outlasts
  // trimming. A folder that cannot be opened is passed over silently.
  if (Folder* folder = folders_.AtHostPath(hostFolder)) search_.ShowNamed(*folder, hostName);
}

uint16_t HostDrive::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  const uint16_t code = files_.Read(handle, destination, count, got);
  if (code != 0) {
    for (const auto& [open, hostPath] : openPaths_) {
      if (open == handle) failure_ = Failure::System(hostPath, files_.LastError());
    }
  }
  return code;
}

void HostDrive::Close(uint16_t handle) {
  files_.Close(handle);
  // A handle number may be given out again, and a pair left behind would make Read blame the old
  // file.
  std::erase_if(openPaths_, [handle](const auto& open) { return open.first == handle; });
}

}  // namespace host
