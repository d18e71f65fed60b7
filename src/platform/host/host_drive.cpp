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

#include "platform/pc/pc_model.h"

namespace dosfs {

std::string g_driveRoot = "/";

namespace {

namespace Code {
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t NoHandleLeft = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t NotReady = 21;
constexpr uint16_t ReadFault = 30;
}  // namespace Code

namespace Attr {
constexpr uint8_t ReadOnly = 1, Hidden = 2, System = 4, Volume = 8, Directory = 16, Archive = 32;
}

// errno values that mean the device itself failed: DOS would raise a critical error.
bool DeviceFailure(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == ESTALE ||
         error == ENOMEDIUM || error == EREMOTEIO;
}

bool AllowedInShortName(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// "NAME.EXT" as the 11 bytes of a directory entry, blank-padded.
std::string ElevenBytes(const std::string& name) {
  std::string out(11, ' ');
  if (name == "." || name == "..") {
    out.replace(0, name.size(), name);
    return out;
  }
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  out.replace(0, std::min<size_t>(stem.size(), 8), stem.substr(0, 8));
  out.replace(8, std::min<size_t>(ext.size(), 3), ext.substr(0, 3));
  return out;
}

// The search template of a name with wildcards: a star fills the rest of its
// field with question marks, as DOS parses a file control block name.
std::string Template(const std::string& name) {
  std::string out(11, ' ');
  const std::string upper = Upper(name);
  const size_t dot = upper.find('.');
  const std::string fields[2] = {upper.substr(0, dot),
                                 dot == std::string::npos ? "" : upper.substr(dot + 1)};
  const size_t starts[2] = {0, 8}, widths[2] = {8, 3};
  for (int f = 0; f < 2; ++f) {
    for (size_t i = 0; i < widths[f] && i < fields[f].size(); ++i) {
      if (fields[f][i] == '*') {
        for (size_t j = i; j < widths[f]; ++j) out[starts[f] + j] = '?';
        break;
      }
      out[starts[f] + i] = fields[f][i];
    }
  }
  return out;
}

bool Matches(const std::string& pattern11, const std::string& name11) {
  for (size_t i = 0; i < 11; ++i) {
    if (pattern11[i] != '?' && pattern11[i] != name11[i]) return false;
  }
  return true;
}

bool AttributeMatches(uint8_t attribute, uint16_t mask) {
  const uint8_t special =
      attribute & (Attr::Hidden | Attr::System | Attr::Volume | Attr::Directory);
  return (special & ~mask) == 0;
}

// The alias of a name that is no valid 8.3 name: its first two letters, four hex
// digits of a hash of the whole name, "~N" and the first letters of its
// extension. It depends on the name alone, not on its neighbours, so it stays the
// same while other entries come and go; N counts up only on a rare clash.
std::string Alias(const std::string& hostName, int n) {
  std::string stem = hostName, ext;
  const size_t dot = hostName.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = hostName.substr(0, dot);
    ext = hostName.substr(dot + 1);
  }
  auto clean = [](const std::string& text, size_t most) {
    std::string out;
    for (char c : Upper(text)) {
      if (out.size() == most) break;
      if (AllowedInShortName(static_cast<unsigned char>(c))) out += c;
    }
    return out;
  };
  uint32_t hash = 2166136261u;
  for (unsigned char c : hostName) hash = (hash ^ c) * 16777619u;
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string base = clean(stem, 2);
  for (int shift = 12; shift >= 0; shift -= 4) base += Hex[(hash >> shift) & 0xF];
  std::string suffix(1, '~');
  suffix += std::to_string(n);
  std::string alias = base.substr(0, 8 - suffix.size()) + suffix;
  const std::string e = clean(ext, 3);
  if (!e.empty()) alias += "." + e;
  return alias;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

struct Name {
  std::string hostName, dosName;
};

struct Entry {
  std::string hostName;
  std::string dosName;  // "NAME.EXT", upper case, only characters DOS allows
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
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
std::map<std::string, NameList> g_names;

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entries of a host folder by name, as DOS sees them: "." and ".." first
// (except in the root), then every entry in the byte order of its host name.
// Names that are valid 8.3 names are themselves; others get aliases. `error` is
// the errno of a folder that cannot be read.
const NameList& Names(const std::string& folder, bool isRoot, int& error) {
  static const NameList None;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    error = errno;
    return None;
  }
  NameList& list = g_names[folder];
  if (list.device == st.st_dev && list.inode == st.st_ino && Same(list.modified, st.st_mtim) &&
      Same(list.changed, st.st_ctim)) {
    return list;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    error = errno;
    g_names.erase(folder);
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
    g_names.erase(folder);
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

// The attributes, size, date and time of a named entry; false when it is gone
// or is a link that leads nowhere.
bool Describe(const std::string& folder, const Name& name, Entry& e) {
  struct stat st {};
  if (stat(Join(folder, name.hostName).c_str(), &st) != 0) return false;
  e.hostName = name.hostName;
  e.dosName = name.dosName;
  e.size = 0;
  if (S_ISDIR(st.st_mode)) {
    e.attribute = Attr::Directory;
  } else if (S_ISREG(st.st_mode)) {
    e.attribute = Attr::Archive;
    e.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  } else {
    e.attribute = Attr::System;  // FIFOs, devices, sockets: never opened
  }
  if (name.hostName[0] == '.' && name.dosName != "." && name.dosName != "..") {
    e.attribute |= Attr::Hidden;
  }
  if ((st.st_mode & S_IWUSR) == 0) e.attribute |= Attr::ReadOnly;
  PackTime(st.st_mtime, e.date, e.time);
  return true;
}

// Splits a DOS path into its drive and its components, resolving "." and ".."
// and putting relative paths under the current directory.
uint16_t Canonical(const char* path, std::vector<std::string>& components);

// The DOS components of the host's current directory, or none (the root) when it
// lies outside the drive's root.
std::vector<std::string> CurrentDirectory() {
  std::vector<std::string> out;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return out;
  std::string cwd = buffer;
  std::string root = g_driveRoot;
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

uint16_t Canonical(const char* path, std::vector<std::string>& components) {
  std::string text = path;
  size_t at = 0;
  if (text.size() >= 2 && text[1] == ':') {
    const char drive = static_cast<char>(text[0] & ~0x20);
    if (drive != 'C') return Code::InvalidDrive;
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

// Maps DOS components of a folder onto the host folder. Fails with "path not
// found" when a component is missing, is no directory or holds a wildcard.
uint16_t HostFolder(const std::vector<std::string>& components, size_t count, std::string& host) {
  host = g_driveRoot;
  for (size_t i = 0; i < count; ++i) {
    if (HasWildcard(components[i])) return Code::PathNotFound;
    int error = 0;
    const NameList& names = Names(host, i == 0, error);
    if (DeviceFailure(error)) {
      pc::CriticalError();
      return Code::NotReady;
    }
    Name name;
    Entry entry;
    if (!FindName(names, components[i], name) || !Describe(host, name, entry) ||
        !(entry.attribute & Attr::Directory)) {
      return Code::PathNotFound;
    }
    host = Join(host, name.hostName);
  }
  return 0;
}

// Search state kept between FindFirst and FindNext: folders by number. The record's
// reserved bytes hold the folder's number and a check of its name, so a record
// that did not come from FindFirst finds nothing.
std::vector<std::string> g_searchFolders;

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

// Reports the first entry from `index` on that matches, into the record.
uint16_t Continue(uint8_t* record) {
  const uint16_t folderNumber = GetWord(record + 15);
  const uint32_t check = GetWord(record + 17) | (static_cast<uint32_t>(GetWord(record + 19)) << 16);
  if (record[0] != 'C' || folderNumber >= g_searchFolders.size() ||
      Check(g_searchFolders[folderNumber]) != check) {
    return Code::NoMoreFiles;
  }
  const std::string& folder = g_searchFolders[folderNumber];
  const std::string pattern(reinterpret_cast<const char*>(record + 1), 11);
  const uint8_t mask = record[12];
  int error = 0;
  const std::vector<Name>& names = Names(folder, folder == g_driveRoot, error).names;
  if (DeviceFailure(error)) {
    pc::CriticalError();
    return Code::NotReady;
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
  return Code::NoMoreFiles;
}

std::map<uint16_t, int> g_openFiles;

}  // namespace

bool IsValidShortName(const std::string& name) {
  const std::string upper = Upper(name);
  const size_t dot = upper.find('.');
  const std::string stem = upper.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : upper.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : stem + ext) {
    if (!AllowedInShortName(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void PackTime(int64_t seconds, uint16_t& date, uint16_t& time) {
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  if (localtime_r(&t, &local) == nullptr) local.tm_year = 80;
  int year = local.tm_year + 1900;
  if (year < 1980) {
    local = {};
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    local = {};
    year = 2107;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                               (std::min(local.tm_sec, 59) / 2));
}

uint16_t FullName(const char* path, char (&fullName)[128]) {
  std::vector<std::string> components;
  if (const uint16_t code = Canonical(path, components)) return code;
  // Existing names take their 8.3 form, so a long host name typed in full finds
  // its entry; names that do not exist, and wildcards, stay as typed.
  std::string folder = g_driveRoot;
  bool exists = true;
  for (std::string& name : components) {
    if (!exists || HasWildcard(name)) {
      exists = false;
      continue;
    }
    int error = 0;
    Name found;
    Entry entry;
    if (FindName(Names(folder, folder == g_driveRoot, error), name, found) &&
        Describe(folder, found, entry)) {
      name = found.dosName;
      folder = Join(folder, found.hostName);
      exists = (entry.attribute & Attr::Directory) != 0;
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
  if (text.size() + 1 > sizeof fullName) return Code::PathNotFound;
  std::memcpy(fullName, text.c_str(), text.size() + 1);
  return 0;
}

uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) {
  std::vector<std::string> components;
  if (const uint16_t code = Canonical(pattern, components)) return code;
  const size_t slash = std::string(pattern).find_last_of("\\/");
  if (components.empty() || (slash != std::string::npos && slash + 1 == std::strlen(pattern))) {
    return Code::NoMoreFiles;  // a pattern that names no entry
  }
  std::string folder;
  if (const uint16_t code = HostFolder(components, components.size() - 1, folder)) return code;
  size_t number = 0;
  while (number < g_searchFolders.size() && g_searchFolders[number] != folder) ++number;
  if (number == g_searchFolders.size()) g_searchFolders.push_back(folder);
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

uint16_t FindNext(uint8_t* record) {
  return Continue(record);
}

uint16_t Open(const char* path, uint16_t& handle) {
  std::vector<std::string> components;
  if (const uint16_t code = Canonical(path, components)) return code;
  if (components.empty()) return Code::AccessDenied;
  std::string folder;
  if (const uint16_t code = HostFolder(components, components.size() - 1, folder)) return code;
  if (HasWildcard(components.back())) return Code::FileNotFound;
  int error = 0;
  Name name;
  Entry entry;
  if (!FindName(Names(folder, folder == g_driveRoot, error), components.back(), name) ||
      !Describe(folder, name, entry)) {
    return Code::FileNotFound;
  }
  if (entry.attribute & (Attr::Directory | Attr::System)) return Code::AccessDenied;
  const std::string host = Join(folder, name.hostName);
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (DeviceFailure(errno)) {
      pc::CriticalError();
      return Code::NotReady;
    }
    if (errno == EMFILE || errno == ENFILE) return Code::NoHandleLeft;
    if (errno == ENOENT) return Code::FileNotFound;
    return Code::AccessDenied;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // swapped for something else
    ::close(fd);
    return Code::AccessDenied;
  }
  uint16_t next = 5;
  while (g_openFiles.count(next)) ++next;
  g_openFiles[next] = fd;
  handle = next;
  return 0;
}

uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  got = 0;
  const auto it = g_openFiles.find(handle);
  if (it == g_openFiles.end()) return Code::InvalidHandle;
  while (got < count) {
    const ssize_t n = ::read(it->second, destination + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (DeviceFailure(errno)) pc::CriticalError();
      got = 0;
      return Code::ReadFault;
    }
    if (n == 0) break;
    got = static_cast<uint16_t>(got + n);
  }
  return 0;
}

void Close(uint16_t handle) {
  const auto it = g_openFiles.find(handle);
  if (it == g_openFiles.end()) return;
  ::close(it->second);
  g_openFiles.erase(it);
}

void CloseAll() {
  for (const auto& [handle, fd] : g_openFiles) ::close(fd);
  g_openFiles.clear();
  g_searchFolders.clear();
  g_names.clear();
}

}  // namespace dosfs
