#include "platform/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/host/dos_names.h"

namespace host {

using namespace dosnames;
using Name = HostDrive::Name;
using NameList = HostDrive::NameList;

namespace {

// errno values that mean the device itself failed: DOS would raise a critical error.
bool DeviceFailure(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == ESTALE ||
         error == ENOMEDIUM || error == EREMOTEIO;
}

bool AttributeMatches(uint8_t attribute, uint16_t mask) {
  const uint8_t special = attribute & (FileAttribute::Hidden | FileAttribute::System |
                                       FileAttribute::Volume | FileAttribute::Directory);
  return (special & ~mask) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

struct Entry {
  std::string hostName;
  std::string dosName;  // "NAME.EXT", upper case, only characters DOS allows
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The attributes, size, date and time of a named entry; false when it is gone
// or is a link that leads nowhere.
bool Describe(const std::string& folder, const Name& name, Entry& e) {
  struct stat st {};
  if (stat(Join(folder, name.hostName).c_str(), &st) != 0) return false;
  e.hostName = name.hostName;
  e.dosName = name.dosName;
  e.size = 0;
  if (S_ISDIR(st.st_mode)) {
    e.attribute = FileAttribute::Directory;
  } else if (S_ISREG(st.st_mode)) {
    e.attribute = FileAttribute::Archive;
    e.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  } else {
    e.attribute = FileAttribute::System;  // FIFOs, devices, sockets: never opened
  }
  if (name.hostName[0] == '.' && name.dosName != "." && name.dosName != "..") {
    e.attribute |= FileAttribute::Hidden;
  }
  if ((st.st_mode & S_IWUSR) == 0) e.attribute |= FileAttribute::ReadOnly;
  PackTime(st.st_mtime, e.date, e.time);
  return true;
}

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// The entry a DOS name (or, failing that, a host name typed in full) names.
bool FindName(const NameList& list, const std::string& dosName, Name& found) {
  const std::string upper = Upper(dosName);
  if (upper == "." || upper == "..") return false;
  auto at = list.byDosName.find(upper);
  if (at == list.byDosName.end()) {
    at = list.byHostName.find(upper);
    if (at == list.byHostName.end()) return false;
  }
  found = list.names[at->second];
  return true;
}

uint32_t Check(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}
uint16_t GetWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

HostDrive::HostDrive(std::string root) : root_(std::move(root)) {}

HostDrive::~HostDrive() {
  for (const auto& [handle, fd] : openFiles_) ::close(fd);
}

// The entries of a host folder by name, as DOS sees them: "." and ".." first
// (except in the root), then every entry in the byte order of its host name.
// Names that are valid 8.3 names are themselves; others get aliases. `error` is
// the errno of a folder that cannot be read.
const NameList& HostDrive::Names(const std::string& folder, bool isRoot, int& error) {
  static const NameList None;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    error = errno;
    return None;
  }
  NameList& list = names_[folder];
  if (list.device == st.st_dev && list.inode == st.st_ino && Same(list.modified, st.st_mtim) &&
      Same(list.changed, st.st_ctim)) {
    return list;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    error = errno;
    names_.erase(folder);
    return None;
  }
  std::vector<std::string> hostNames;
  errno = 0;
  while (dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") hostNames.push_back(name);
  }
  error = errno;
  closedir(dir);
  if (error != 0) {  // a folder that could not be read to its end is not kept
    names_.erase(folder);
    return None;
  }
  std::sort(hostNames.begin(), hostNames.end());
  list = NameList{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, {}, {}, {}};
  if (!isRoot) {
    list.names.push_back({".", "."});
    list.names.push_back({"..", ".."});
  }
  // Valid 8.3 names first, in byte order, so that an alias never takes the name
  // of an entry that has it; the first of several names folding into one keeps it.
  std::set<std::string> taken;
  std::vector<Name> named;
  for (const std::string& host : hostNames) {
    Name n{host, ""};
    if (IsValidShortName(host) && taken.insert(Upper(host)).second) n.dosName = Upper(host);
    named.push_back(n);
  }
  for (Name& n : named) {
    for (int k = 1; n.dosName.empty(); ++k) {
      const std::string alias = Alias(n.hostName, k);
      if (taken.insert(alias).second) n.dosName = alias;
    }
  }
  list.names.insert(list.names.end(), named.begin(), named.end());
  for (size_t i = 0; i < list.names.size(); ++i) {
    list.byDosName.emplace(list.names[i].dosName, i);
    list.byHostName.emplace(Upper(list.names[i].hostName), i);
  }
  return list;
}

// The DOS components of the host's current directory, or none (the root) when it
// lies outside the drive's root.
std::vector<std::string> HostDrive::CurrentDirectory() {
  std::vector<std::string> out;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return out;
  std::string cwd = buffer;
  std::string root = root_;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string rest;
  if (root == "/") {
    rest = cwd;
  } else if (cwd == root) {
    rest = "";
  } else if (cwd.compare(0, root.size() + 1, root + "/") == 0) {
    rest = cwd.substr(root.size());
  } else {
    return out;
  }
  std::string folder = root;
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == '/') ++at;
    const size_t end = rest.find('/', at);
    const std::string name =
        rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.empty()) break;
    std::string dosName = Upper(name);
    int error = 0;
    for (const Name& n : Names(folder, out.empty(), error).names) {
      if (n.hostName == name) {
        dosName = n.dosName;
        break;
      }
    }
    out.push_back(dosName);
    folder = Join(folder, name);
    if (end == std::string::npos) break;
    at = end;
  }
  return out;
}

uint16_t HostDrive::Canonical(const char* path, std::vector<std::string>& components) {
  std::string text = path;
  size_t at = 0;
  if (text.size() >= 2 && text[1] == ':') {
    const char drive = static_cast<char>(text[0] & ~0x20);
    if (drive != 'C') return DosError::InvalidDrive;
    at = 2;
  }
  const bool absolute = at < text.size() && (text[at] == '\\' || text[at] == '/');
  components.clear();
  if (!absolute) components = CurrentDirectory();
  while (at <= text.size()) {
    size_t end = text.find_first_of("\\/", at);
    if (end == std::string::npos) end = text.size();
    const std::string name = Upper(text.substr(at, end - at));
    if (name == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!name.empty() && name != ".") {
      components.push_back(name);
    }
    at = end + 1;
  }
  return 0;
}

// Maps DOS components of a folder onto the host folder. Fails with "path not
// found" when a component is missing, is no directory or holds a wildcard.
uint16_t HostDrive::HostFolder(const std::vector<std::string>& components, size_t count,
                               std::string& host) {
  host = root_;
  for (size_t i = 0; i < count; ++i) {
    if (HasWildcard(components[i])) return DosError::PathNotFound;
    int error = 0;
    const NameList& names = Names(host, i == 0, error);
    if (DeviceFailure(error)) {
      pc::CriticalError();
      return DosError::NotReady;
    }
    Name name;
    Entry entry;
    if (!FindName(names, components[i], name) || !Describe(host, name, entry) ||
        !(entry.attribute & FileAttribute::Directory)) {
      return DosError::PathNotFound;
    }
    host = Join(host, name.hostName);
  }
  return 0;
}

// Reports the first entry from `index` on that matches, into the record.
uint16_t HostDrive::Continue(uint8_t* record) {
  const uint16_t folderNumber = GetWord(record + 15);
  const uint32_t check = GetWord(record + 17) | (static_cast<uint32_t>(GetWord(record + 19)) << 16);
  if (record[0] != 'C' || folderNumber >= searchFolders_.size() ||
      Check(searchFolders_[folderNumber]) != check) {
    return DosError::NoMoreFiles;
  }
  const std::string& folder = searchFolders_[folderNumber];
  const std::string pattern(reinterpret_cast<const char*>(record + 1), 11);
  const uint8_t mask = record[12];
  int error = 0;
  const std::vector<Name>& names = Names(folder, folder == root_, error).names;
  if (DeviceFailure(error)) {
    pc::CriticalError();
    return DosError::NotReady;
  }
  for (size_t i = GetWord(record + 13); i < names.size() && i < 0xFFFF; ++i) {
    Entry e;
    if (!Matches(pattern, ElevenBytes(names[i].dosName)) || !Describe(folder, names[i], e) ||
        !AttributeMatches(e.attribute, mask)) {
      continue;
    }
    PutWord(record + 13, static_cast<uint16_t>(i + 1));
    record[21] = e.attribute;
    PutWord(record + 22, e.time);
    PutWord(record + 24, e.date);
    PutWord(record + 26, static_cast<uint16_t>(e.size & 0xFFFF));
    PutWord(record + 28, static_cast<uint16_t>(e.size >> 16));
    std::memset(record + 30, 0, 13);
    std::memcpy(record + 30, e.dosName.data(), std::min<size_t>(e.dosName.size(), 12));
    return 0;
  }
  PutWord(record + 13, static_cast<uint16_t>(std::min<size_t>(names.size(), 0xFFFF)));
  return DosError::NoMoreFiles;
}

uint16_t HostDrive::FullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  std::vector<std::string> components;
  if (const uint16_t code = Canonical(path, components)) return code;
  // Existing names take their 8.3 form, so a long host name typed in full finds
  // its entry; names that do not exist, and wildcards, stay as typed.
  std::string folder = root_;
  bool exists = true;
  for (std::string& name : components) {
    if (!exists || HasWildcard(name)) {
      exists = false;
      continue;
    }
    int error = 0;
    Name found;
    Entry entry;
    if (FindName(Names(folder, folder == root_, error), name, found) &&
        Describe(folder, found, entry)) {
      name = found.dosName;
      folder = Join(folder, found.hostName);
      exists = (entry.attribute & FileAttribute::Directory) != 0;
    } else {
      exists = false;
    }
  }
  std::string text = "C:\\";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i) text += '\\';
    text += components[i];
  }
  const bool endsInSeparator = [&] {
    const size_t n = std::strlen(path);
    return n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/') && !components.empty();
  }();
  if (endsInSeparator) text += '\\';
  if (text.size() + 1 > sizeof fullName) return DosError::PathNotFound;
  std::memcpy(fullName, text.c_str(), text.size() + 1);
  return 0;
}

bool HostDrive::ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                            std::string& dosName) {
  if (hostName.empty() || hostName == "." || hostName == ".." ||
      hostName.find('/') != std::string::npos) {
    return false;
  }
  int error = 0;
  std::string folder = hostFolder.empty() ? "." : hostFolder;
  for (const Name& n : Names(folder, folder == root_, error).names) {
    if (n.hostName == hostName) {
      dosName = n.dosName;
      return true;
    }
  }
  return false;
}

uint16_t HostDrive::FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) {
  std::vector<std::string> components;
  if (const uint16_t code = Canonical(pattern, components)) return code;
  const size_t slash = std::string(pattern).find_last_of("\\/");
  if (components.empty() || (slash != std::string::npos && slash + 1 == std::strlen(pattern))) {
    return DosError::NoMoreFiles;  // a pattern that names no entry
  }
  std::string folder;
  if (const uint16_t code = HostFolder(components, components.size() - 1, folder)) return code;
  size_t number = 0;
  while (number < searchFolders_.size() && searchFolders_[number] != folder) ++number;
  if (number == searchFolders_.size()) searchFolders_.push_back(folder);
  std::memset(record, 0, 21);
  record[0] = 'C';
  std::memcpy(record + 1, Template(components.back()).data(), 11);
  record[12] = static_cast<uint8_t>(attributeMask);
  PutWord(record + 13, 0);
  PutWord(record + 15, static_cast<uint16_t>(number));
  const uint32_t check = Check(folder);
  PutWord(record + 17, static_cast<uint16_t>(check & 0xFFFF));
  PutWord(record + 19, static_cast<uint16_t>(check >> 16));
  return Continue(record);
}

uint16_t HostDrive::FindNext(uint8_t* record) {
  return Continue(record);
}

uint16_t HostDrive::Open(const char* path, uint16_t& handle) {
  std::vector<std::string> components;
  if (const uint16_t code = Canonical(path, components)) return code;
  if (components.empty()) return DosError::AccessDenied;
  std::string folder;
  if (const uint16_t code = HostFolder(components, components.size() - 1, folder)) return code;
  if (HasWildcard(components.back())) return DosError::FileNotFound;
  int error = 0;
  Name name;
  Entry entry;
  if (!FindName(Names(folder, folder == root_, error), components.back(), name) ||
      !Describe(folder, name, entry)) {
    return DosError::FileNotFound;
  }
  if (entry.attribute & (FileAttribute::Directory | FileAttribute::System))
    return DosError::AccessDenied;
  const std::string host = Join(folder, name.hostName);
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (DeviceFailure(errno)) {
      pc::CriticalError();
      return DosError::NotReady;
    }
    if (errno == EMFILE || errno == ENFILE) return DosError::NoHandleLeft;
    if (errno == ENOENT) return DosError::FileNotFound;
    return DosError::AccessDenied;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // swapped for something else
    ::close(fd);
    return DosError::AccessDenied;
  }
  uint16_t next = 5;
  while (openFiles_.count(next)) ++next;
  openFiles_[next] = fd;
  handle = next;
  return 0;
}

uint16_t HostDrive::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  got = 0;
  const auto it = openFiles_.find(handle);
  if (it == openFiles_.end()) return DosError::InvalidHandle;
  while (got < count) {
    const ssize_t n = ::read(it->second, destination + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (DeviceFailure(errno)) pc::CriticalError();
      got = 0;
      return DosError::ReadFault;
    }
    if (n == 0) break;
    got = static_cast<uint16_t>(got + n);
  }
  return 0;
}

void HostDrive::Close(uint16_t handle) {
  const auto it = openFiles_.find(handle);
  if (it == openFiles_.end()) return;
  ::close(it->second);
  openFiles_.erase(it);
}

}  // namespace host
