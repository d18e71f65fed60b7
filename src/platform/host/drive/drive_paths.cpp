#include "platform/host/drive/drive_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host/drive/dos_names.h"
#include "platform/pc/pc.h"

namespace host::drive {

using namespace dosnames;

namespace {

constexpr size_t KeptResolved = 16;
// The longest "C:\FOLDER\..." that stands as it is: DOS's current directory holds
// 64 bytes after the drive's "C:\".
constexpr size_t DeepPathBytes = 67;

// The current folder where its path is too long to be named.
const std::string CurrentFolder = ".";

// The host folder above a deep folder: its path less the last name, or for the
// current folder reached as itself, its "..".
std::string ParentOf(const std::string& deep) {
  if (deep.compare(0, 1, CurrentFolder) == 0) return deep + "/..";
  return deep.substr(0, std::max<size_t>(deep.rfind('/'), 1));
}

}  // namespace

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

int NotFoundError(Folders& folders, Folder& folder, const std::string& typed) {
  struct stat st {};
  if (fstatat(folder.fd, typed.c_str(), &st, 0) != 0 && errno != ENOENT) return errno;
  int error = 0;
  if (folders.CurrentListing(folder, error) == nullptr && error != 0) return error;
  return ENOENT;
}

// The DOS components of the host's current directory with their host names, or
// none (the root) when it lies outside the drive's root. A current directory
// deeper than a host path can be named is reached by itself, as "." (the
// process's own), and stands as one component, as any deep folder does.
uint16_t PathResolver::CurrentDirectory(std::vector<Part>& parts) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) {
    if (longPaths_ && (errno == ERANGE || errno == ENAMETOOLONG)) {
      PushDeep(parts, CurrentFolder);
      return 0;
    }
    failed_ = Failure::System("the current folder", errno);
    return DosError::PathNotFound;
  }
  const std::string cwd = buffer;
  const std::string& root = folders_.Root();
  std::string rest;
  if (root == "/") {
    rest = cwd;
  } else if (cwd == root) {
    rest = "";
  } else if (cwd.compare(0, root.size() + 1, root + "/") == 0) {
    rest = cwd.substr(root.size());
  } else {
    return 0;
  }
  Folder* folder = folders_.RootFolder();
  size_t at = 0;
  while (at < rest.size() && folder != nullptr) {
    while (at < rest.size() && rest[at] == '/') ++at;
    const size_t end = std::min(rest.find('/', at), rest.size());
    if (end == at) break;
    Part part;
    part.typed = part.host = rest.substr(at, end - at);
    part.upper = Upper(part.host);
    if (!folders_.DosNameOf(*folder, part.host, part.dos)) part.dos = part.upper;
    struct stat st {};
    Folder* next = nullptr;
    if (fstatat(folder->fd, part.host.c_str(), &st, 0) == 0) {
      next = folders_.Child(*folder, part.host, st);
    }
    parts.push_back(std::move(part));
    folder = next;
    at = end;
  }
  // A current folder deeper than DOS's current directory can be stands as one
  // component.
  size_t length = 2;  // "C:"
  for (const Part& p : parts) length += 1 + p.dos.size();
  if (longPaths_ && length > DeepPathBytes) {
    parts.clear();
    PushDeep(parts, cwd);
  }
  return 0;
}

std::string PathResolver::DeepName(const std::string& hostPath) {
  const std::string& root = folders_.Root();
  const bool relative = hostPath.compare(0, 1, CurrentFolder) == 0;
  if (!longPaths_ || hostPath == root ||
      (!relative && root != "/" && hostPath.compare(0, root.size() + 1, root + "/") != 0)) {
    return "";
  }
  size_t n = 0;
  while (n < deep_.size() && deep_[n] != hostPath) ++n;
  if (n == deep_.size()) deep_.push_back(hostPath);
  std::string name = "+";
  name += std::to_string(n + 1);
  return name;
}

void PathResolver::PushDeep(std::vector<Part>& parts, const std::string& hostPath) {
  const std::string name = DeepName(hostPath);
  if (!name.empty()) parts.push_back({name, name, "", name, hostPath});
}

uint16_t PathResolver::Canonical(const char* path, std::vector<Part>& parts) {
  failed_ = {};
  const std::string text = path;
  size_t at = 0;
  if (text.size() >= 2 && text[1] == ':') {
    const char drive = static_cast<char>(text[0] & ~0x20);
    if (drive != 'C') {
      failed_ = Failure::Words(text.substr(0, 2), "no such drive (the only drive is C:)");
      return DosError::InvalidDrive;
    }
    at = 2;
  }
  const bool absolute = at < text.size() && (text[at] == '\\' || text[at] == '/');
  parts.clear();
  if (!absolute) {
    if (const uint16_t code = CurrentDirectory(parts)) return code;
  }
  while (at <= text.size()) {
    const size_t end = std::min(text.find_first_of("\\/", at), text.size());
    const std::string name = text.substr(at, end - at);
    if (name.size() >= 2 && name.find_first_not_of('.') == std::string::npos) {
      // ".." is the parent, and each further dot one folder more, as DOSBox has it.
      for (size_t up = 1; up < name.size() && !parts.empty(); ++up) {
        const std::string deep = parts.back().deep;
        parts.pop_back();
        if (!deep.empty()) PushDeep(parts, ParentOf(deep));
      }
    } else if (parts.empty() && !deep_.empty() && name[0] == '+' &&
               std::any_of(deep_.begin(), deep_.end(),
                           [&](const std::string& d) { return DeepName(d) == name; })) {
      // The stand-in of a deep folder, as a full name gave it.
      const std::string& hostPath = deep_[std::stoul(name.substr(1)) - 1];
      parts.push_back({name, name, "", name, hostPath});
    } else if (!name.empty() && name != ".") {
      // What DOS's full-name service refuses fails here too: a byte it takes for
      // no part of a name, or a second dot.
      if (std::any_of(name.begin(), name.end(),
                      [](char c) { return RefusedInPath(static_cast<unsigned char>(c)); }) ||
          std::count(name.begin(), name.end(), '.') > 1) {
        failed_ = Failure::NoName(name);
        return DosError::PathNotFound;
      }
      parts.push_back({name, Upper(name), "", "", ""});
    }
    at = end + 1;
  }
  return 0;
}

// Maps the first `count` components onto a host folder. Fails with "path not
// found" when a component is missing, is no folder or holds a wildcard.
uint16_t PathResolver::HostFolder(std::vector<Part>& parts, size_t count, Folder*& folder) {
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    key += '\\';
    key += parts[i].dos.empty() ? parts[i].upper : parts[i].dos;
  }
  for (const auto& [dos, path] : resolved_) {
    if (dos == key && (folder = folders_.FolderByPath(path)) != nullptr) return 0;
  }
  failed_ = {};
  folder = folders_.RootFolder();
  if (folder == nullptr) {
    failed_ = Failure::System(folders_.Root(), errno);
    return DosError::PathNotFound;
  }
  for (size_t i = 0; i < count; ++i) {
    Part& part = parts[i];
    if (!part.deep.empty()) {
      folder = folders_.FolderByPath(part.deep);
      if (folder == nullptr) {
        failed_ = Failure::System(part.deep, errno);
        return DosError::PathNotFound;
      }
      continue;
    }
    if (HasWildcard(part.upper)) {
      failed_ = Failure::Words(Join(folder->path, part.typed), "a folder's name holds no wildcard");
      return DosError::PathNotFound;
    }
    Found found;
    int error = 0;
    if (!part.host.empty()) {
      found.host = part.host;
      if (fstatat(folder->fd, part.host.c_str(), &found.st, 0) != 0) {
        failed_ = Failure::System(Join(folder->path, part.host), errno);
        return DosError::PathNotFound;
      }
    } else if (!folders_.LookUp(*folder, part.typed, found, error)) {
      failed_ = Failure::System(Join(folder->path, part.typed),
                                error != 0 ? error : NotFoundError(folders_, *folder, part.typed));
      if (DeviceFailure(error)) {
        pc::CriticalError();
        return DosError::NotReady;
      }
      return DosError::PathNotFound;
    }
    if (!S_ISDIR(found.st.st_mode)) {
      failed_ = Failure::System(Join(folder->path, found.host), ENOTDIR);
      return DosError::PathNotFound;
    }
    Folder* next = folders_.Child(*folder, found.host, found.st);
    if (next == nullptr) {
      failed_ = Failure::System(Join(folder->path, found.host), errno);
      return DosError::PathNotFound;
    }
    folder = next;
  }
  if (resolved_.size() == KeptResolved) resolved_.erase(resolved_.begin());
  resolved_.emplace_back(key, folder->path);
  return 0;
}

uint16_t PathResolver::FullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  std::vector<Part> parts;
  if (const uint16_t code = Canonical(path, parts)) return code;
  // Existing names take their 8.3 form, so a long host name typed in full finds
  // its entry; names that do not exist, and wildcards, stay as typed.
  Folder* folder = folders_.RootFolder();
  bool lastIsFolder = parts.empty();
  std::string text = "C:\\";
  // The Linux path named so far: the host names of the entries found, then the
  // rest as typed.
  std::string hostPath = folders_.Root();
  bool lastExists = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    std::string dos = part.upper;
    lastIsFolder = false;
    if (!part.deep.empty()) {
      folder = folders_.FolderByPath(part.deep);
      lastIsFolder = folder != nullptr;
    } else if (folder != nullptr && !HasWildcard(part.upper)) {
      Found found;
      int error = 0;
      bool exists = false;
      if (!part.host.empty()) {
        found.host = part.host;
        found.dos = part.dos;
        exists = fstatat(folder->fd, part.host.c_str(), &found.st, 0) == 0;
      } else {
        exists = folders_.LookUp(*folder, part.typed, found, error);
        if (DeviceFailure(error)) {
          failed_ = Failure::System(Join(folder->path, part.typed), error);
          pc::CriticalError();
          return DosError::NotReady;
        }
      }
      Folder* next = nullptr;
      hostPath = Join(folder->path, exists ? found.host : part.typed);
      lastExists = exists;
      if (exists) {
        dos = found.dos;
        if (S_ISDIR(found.st.st_mode)) {
          lastIsFolder = true;
          next = folders_.Child(*folder, found.host, found.st);
        }
      }
      folder = next;
    } else {
      folder = nullptr;
      hostPath = Join(hostPath, part.typed);
      lastExists = false;
    }
    if (i) text += '\\';
    text += dos;
  }
  // A final separator names a folder, whichever of the two it is.
  const size_t n = std::strlen(path);
  if (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/') && !parts.empty()) {
    if (!lastIsFolder) {
      failed_ = Failure::System(hostPath, lastExists ? ENOTDIR : ENOENT);
      return DosError::PathNotFound;
    }
    text += '\\';
  }
  if (text.size() + 1 > sizeof fullName) {
    failed_ = Failure::Words(hostPath, "too long a path for DOS");
    return DosError::PathNotFound;
  }
  std::memcpy(fullName, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace host::drive
