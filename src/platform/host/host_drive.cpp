#include "platform/host/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/hash.h"
#include "platform/host/dos_names.h"

namespace host {

using namespace dosnames;

namespace {

// How the host name of an entry stands to its DOS name. The search record keeps
// this for the entry it reported last, so that the next step finds its place
// from the record alone: for most entries the DOS name gives the host name back.
namespace Form {
constexpr uint8_t Start = 0;   // nothing reported yet
constexpr uint8_t Same = 1;    // the host name is the DOS name
constexpr uint8_t Lower = 2;   // the host name is the DOS name in lower case
constexpr uint8_t Listed = 3;  // anything else: the folder's listing maps it back
constexpr uint8_t Dot = 4;     // "."
constexpr uint8_t DotDot = 5;  // ".."
constexpr uint8_t End = 6;     // the search has reported its last entry
}  // namespace Form

// This drive's layout of the search record's reserved bytes.
namespace Reserved {
constexpr size_t Drive = 0;     // 'C'
constexpr size_t Template = 1;  // 11 bytes, '?' for each wildcard place
constexpr size_t Mask = 12;     // the attribute mask
constexpr size_t Folder = 13;   // 2 bytes: the number of the search's folder
constexpr size_t Check = 15;    // 4 bytes: a hash of the bytes before and the folder's host path
constexpr size_t Form = 19;     // the Form of the entry reported last
constexpr size_t CheckedBytes = 15;
}  // namespace Reserved

// Folders kept open, and entries of listings kept, before the least recently used go.
constexpr size_t KeptFolders = 16;
constexpr size_t KeptListedEntries = 150000;
constexpr size_t KeptHints = 1024;
constexpr size_t KeptResolved = 16;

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

bool MatchesTemplate(const uint8_t* template11, const char* name11) {
  for (size_t i = 0; i < 11; ++i) {
    if (template11[i] != '?' && template11[i] != static_cast<uint8_t>(name11[i])) return false;
  }
  return true;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool IsDots(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a folder's time stamp falls within a few clock ticks of now, so that a
// change made in the same tick could leave it as it is. A stamp far from now (a
// clock that differs, a time set by hand) says nothing either way.
bool Recent(const timespec& stamp, const timespec& now) {
  constexpr int64_t Window = 20'000'000;  // nanoseconds: a few ticks of the coarse clock
  const int64_t apart = (static_cast<int64_t>(now.tv_sec) - stamp.tv_sec) * 1'000'000'000 +
                        (now.tv_nsec - stamp.tv_nsec);
  return apart > -Window && apart < Window;
}

uint8_t FormOf(const std::string& hostName, const std::string& dosName) {
  if (hostName == dosName) return Form::Same;
  if (hostName == Lower(dosName)) return Form::Lower;
  return Form::Listed;
}

// What DOS sees of an entry.
struct Description {
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

Description Describe(const struct stat& st, const char* hostName, bool dots) {
  Description d;
  if (S_ISDIR(st.st_mode)) {
    d.attribute = FileAttribute::Directory;
  } else if (S_ISREG(st.st_mode)) {
    d.attribute = FileAttribute::Archive;
    d.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  } else {
    d.attribute = FileAttribute::System;  // FIFOs, devices, sockets: never opened
  }
  if (hostName[0] == '.' && !dots) d.attribute |= FileAttribute::Hidden;
  if ((st.st_mode & S_IWUSR) == 0) d.attribute |= FileAttribute::ReadOnly;
  PackTime(st.st_mtime, d.date, d.time);
  return d;
}

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}
uint16_t GetWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// The found entry's fields in the record, as the search reports them.
void PutMatch(uint8_t* record, const Description& d, const std::string& dosName) {
  record[FindField::Attribute] = d.attribute;
  PutWord(record + FindField::Time, d.time);
  PutWord(record + FindField::Date, d.date);
  PutWord(record + FindField::Size, static_cast<uint16_t>(d.size & 0xFFFF));
  PutWord(record + FindField::Size + 2, static_cast<uint16_t>(d.size >> 16));
  std::memset(record + FindField::Name, 0, FindField::NameBytes);
  std::memcpy(record + FindField::Name, dosName.data(), std::min<size_t>(dosName.size(), 12));
}

uint32_t RecordCheck(const uint8_t* record, const std::string& folder) {
  return fnv::Hash32(folder, fnv::Hash32(record, Reserved::CheckedBytes));
}

// Now, by the clock that stamps the times of files.
timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

}  // namespace

// The entries of one host folder as DOS sees them: "." and ".." first (except in
// the root), then every entry in the byte order of its host name, each with its
// DOS name. The names are kept in one block of text, so that a folder of many
// thousand entries costs little more than its names.
struct HostDrive::Listing {
  struct Entry {
    uint32_t host;  // where the NUL-ended host name starts in `text`
    char dos[11];   // the DOS name as the 11 bytes of a directory entry
    uint8_t form;
  };
  uint64_t id = 0;  // tells a new listing of the folder from the one before
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  // Listed within the time step of the folder's last change: a change in the same
  // step would leave the folder's times as they are, so this listing is not trusted
  // past its first use.
  bool racy = false;
  std::vector<char> text;
  std::vector<Entry> entries;
  size_t first = 0;             // where the named entries begin, after "." and ".."
  std::vector<uint32_t> byDos;  // open addressing by DOS name: entry index + 1, 0 free

  const char* Host(size_t i) const { return text.data() + entries[i].host; }

  size_t Slot(const char* dos11) const {
    const size_t mask = byDos.size() - 1;
    size_t at = fnv::Hash32(reinterpret_cast<const uint8_t*>(dos11), 11) & mask;
    while (byDos[at] != 0 && std::memcmp(entries[byDos[at] - 1].dos, dos11, 11) != 0) {
      at = (at + 1) & mask;
    }
    return at;
  }
  // The entry with this DOS name, or entries.size().
  size_t FindDos(const char* dos11) const {
    const uint32_t at = byDos[Slot(dos11)];
    return at == 0 ? entries.size() : at - 1;
  }
  // The first named entry whose host name comes after `host`.
  size_t After(const std::string& host) const {
    size_t low = first, high = entries.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (std::strcmp(Host(mid), host.c_str()) <= 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }
  // The named entry of this host name, or entries.size().
  size_t FindHost(const std::string& host) const {
    const size_t after = After(host);
    return after > first && host == Host(after - 1) ? after - 1 : entries.size();
  }
  // The first entry, in byte order, whose host name is `upper` in any case.
  size_t FindHostAnyCase(const std::string& upper) const {
    for (size_t i = first; i < entries.size(); ++i) {
      if (std::strlen(Host(i)) == upper.size() && Upper(Host(i)) == upper) return i;
    }
    return entries.size();
  }
};

struct HostDrive::Folder {
  std::string path;  // the host path it was reached by
  int fd = -1;       // O_PATH: enough to look names up, with search permission alone
  dev_t device = 0;
  ino_t inode = 0;
  bool isRoot = false;
  std::unique_ptr<Listing> listing;
  size_t lastIndex = SIZE_MAX;  // the entry of `listing` that a search reported last
  uint64_t used = 0;
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
};

// One component of a path: as typed, and once known its host and DOS names.
struct HostDrive::Part {
  std::string typed, upper, host, dos;
};

struct HostDrive::Found {
  std::string host, dos;
  struct stat st {};
};

namespace {

// Lists a folder and gives each entry its DOS name. Valid 8.3 names keep their
// own name; of several that fold into one, the one in upper case keeps it, else
// the one in lower case, else the first in byte order, so that a lookup of the
// upper and the lower case form settles almost every name without a listing.
// The others get aliases, in byte order, each the first of its numbers that no
// entry holds.
std::unique_ptr<HostDrive::Listing> List(int folderFd, bool isRoot, const struct stat& st,
                                         bool racy, int& error) {
  using Listing = HostDrive::Listing;
  const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  auto listing = std::make_unique<Listing>();
  Listing& l = *listing;
  l.device = st.st_dev;
  l.inode = st.st_ino;
  l.modified = st.st_mtim;
  l.changed = st.st_ctim;
  l.racy = racy;
  std::vector<uint32_t> names;
  if (!isRoot) {
    const char dots[] = ".\0..";
    l.text.assign(dots, dots + sizeof dots);
  }
  errno = 0;
  while (const dirent* d = readdir(dir)) {
    if (IsDots(d->d_name)) continue;
    names.push_back(static_cast<uint32_t>(l.text.size()));
    l.text.insert(l.text.end(), d->d_name, d->d_name + std::strlen(d->d_name) + 1);
  }
  error = errno;
  closedir(dir);
  if (error != 0) return nullptr;  // a folder that could not be read to its end is not kept
  l.text.shrink_to_fit();
  const char* text = l.text.data();
  std::sort(names.begin(), names.end(),
            [text](uint32_t a, uint32_t b) { return std::strcmp(text + a, text + b) < 0; });

  if (!isRoot) {
    l.entries.push_back({0, {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, Form::Dot});
    l.entries.push_back({2, {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, Form::DotDot});
  }
  l.first = l.entries.size();
  l.entries.reserve(l.first + names.size());
  size_t slots = 16;
  while (slots < 2 * names.size()) slots *= 2;
  l.byDos.assign(slots, 0);

  constexpr uint8_t NeedsAlias = 0xFF;
  for (const uint32_t at : names) {
    Listing::Entry e{at, {}, NeedsAlias};
    const std::string host = text + at;
    if (IsValidShortName(host)) {
      const std::string upper = Upper(host);
      std::memcpy(e.dos, ElevenBytes(upper).data(), 11);
      e.form = FormOf(host, upper);
      const size_t slot = l.Slot(e.dos);
      if (l.byDos[slot] == 0) {
        l.byDos[slot] = static_cast<uint32_t>(l.entries.size() + 1);
      } else {
        Listing::Entry& holder = l.entries[l.byDos[slot] - 1];
        // Names fold into one only through case: the upper case form sorts first,
        // then mixed forms, then the lower case form.
        if (e.form == Form::Same || (e.form == Form::Lower && holder.form != Form::Same)) {
          holder.form = NeedsAlias;
          l.byDos[slot] = static_cast<uint32_t>(l.entries.size() + 1);
        } else {
          e.form = NeedsAlias;
        }
      }
    }
    l.entries.push_back(e);
  }
  for (size_t i = l.first; i < l.entries.size(); ++i) {
    Listing::Entry& e = l.entries[i];
    if (e.form != NeedsAlias) continue;
    for (int k = 1;; ++k) {
      std::memcpy(e.dos, ElevenBytes(Alias(l.Host(i), k)).data(), 11);
      const size_t slot = l.Slot(e.dos);
      if (l.byDos[slot] == 0) {
        l.byDos[slot] = static_cast<uint32_t>(i + 1);
        break;
      }
    }
    e.form = Form::Listed;
  }
  return listing;
}

}  // namespace

HostDrive::HostDrive(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  if (root_.empty()) root_.assign(1, '/');
}

HostDrive::~HostDrive() {
  for (const OpenFile& f : openFiles_) ::close(f.fd);
}

// ---- Folders ------------------------------------------------------------------

HostDrive::Folder* HostDrive::OpenFolder(const std::string& path, int parentFd,
                                         const std::string& name) {
  const int fd = openat(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  auto folder = std::make_unique<Folder>();
  folder->path = path;
  folder->fd = fd;
  folder->device = st.st_dev;
  folder->inode = st.st_ino;
  folder->isRoot = path == root_;
  folder->used = ++clock_;
  folders_.push_back(std::move(folder));
  return folders_.back().get();
}

HostDrive::Folder* HostDrive::FolderByPath(const std::string& path) {
  for (const auto& f : folders_) {
    if (f->path == path) {
      f->used = ++clock_;
      return f.get();
    }
  }
  return OpenFolder(path, AT_FDCWD, path);
}

HostDrive::Folder* HostDrive::RootFolder() {
  return FolderByPath(root_);
}

// The listing of a folder as it is now: the kept one while the folder is
// unchanged, else a new one. Null when the folder cannot be listed (`error`).
const HostDrive::Listing* HostDrive::CurrentListing(Folder& folder, int& error) {
  const timespec now = CoarseNow();
  struct stat st {};
  if (fstat(folder.fd, &st) != 0) {
    error = errno;
    return nullptr;
  }
  if (const Listing* l = folder.listing.get()) {
    if (!l->racy && l->device == st.st_dev && l->inode == st.st_ino &&
        Same(l->modified, st.st_mtim) && Same(l->changed, st.st_ctim)) {
      return l;
    }
  }
  folder.listing.reset();  // before the new one is made: never two of a big folder at once
  folder.lastIndex = SIZE_MAX;
  const bool racy = Recent(st.st_mtim, now) || Recent(st.st_ctim, now);
  folder.listing = List(folder.fd, folder.isRoot, st, racy, error);
  if (folder.listing) {
    folder.listing->id = ++clock_;
    DropListingsBeyondLimit(&folder);
  }
  return folder.listing.get();
}

void HostDrive::DropListingsBeyondLimit(const Folder* keep) {
  for (;;) {
    size_t total = 0;
    Folder* oldest = nullptr;
    for (const auto& f : folders_) {
      if (!f->listing) continue;
      total += f->listing->entries.size();
      if (f.get() != keep && (oldest == nullptr || f->used < oldest->used)) oldest = f.get();
    }
    if (total <= KeptListedEntries || oldest == nullptr) return;
    oldest->listing.reset();
    oldest->lastIndex = SIZE_MAX;
  }
}

// ---- Names --------------------------------------------------------------------

void HostDrive::Remember(const Folder& folder, const std::string& dosName,
                         const std::string& hostName) {
  for (Hint& h : hints_) {
    if (h.device == folder.device && h.inode == folder.inode && h.hostName == hostName) {
      h.dosName = dosName;
      return;
    }
  }
  if (hints_.size() == KeptHints) hints_.erase(hints_.begin());
  hints_.push_back({folder.device, folder.inode, dosName, hostName});
}

// The DOS name of an existing entry. Decided without a listing where the names
// alone decide it; where the folder cannot be listed, the entry's own name or its
// first alias, which the drive remembers so that it leads back to the entry.
bool HostDrive::DosNameOf(Folder& folder, const std::string& hostName, std::string& dosName) {
  if (hostName == "." || hostName == "..") {
    dosName = hostName;
    return true;
  }
  const std::string upper = Upper(hostName);
  const bool valid = IsValidShortName(hostName);
  if (valid && hostName == upper) {
    dosName = upper;
    return true;
  }
  struct stat st {};
  if (valid && hostName == Lower(upper) &&
      fstatat(folder.fd, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    dosName = upper;
    return true;
  }
  for (const Hint& h : hints_) {
    if (h.device == folder.device && h.inode == folder.inode && h.hostName == hostName) {
      dosName = h.dosName;
      return true;
    }
  }
  int error = 0;
  if (const Listing* l = CurrentListing(folder, error)) {
    const size_t i = l->FindHost(hostName);
    if (i == l->entries.size()) return false;
    dosName = FromElevenBytes(l->entries[i].dos);
    return true;
  }
  dosName = valid ? upper : Alias(hostName, 1);
  Remember(folder, dosName, hostName);
  return true;
}

// Finds the entry a path component names: as a DOS name when it is a valid 8.3
// name, else as a host name typed in full. The host names it can stand for are
// tried directly; the folder is listed only when that cannot settle it.
bool HostDrive::LookUp(Folder& folder, const std::string& typed, Found& found, int& error) {
  const std::string upper = Upper(typed);
  const std::string lower = Lower(upper);
  // An entry of that name: a link names its entry even when it leads nowhere, so
  // that the search stops there rather than at another form of the name.
  bool dead = false;
  auto tryName = [&](const std::string& name) {
    if (fstatat(folder.fd, name.c_str(), &found.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (DeviceFailure(errno)) error = errno;
      return false;
    }
    if (S_ISLNK(found.st.st_mode) && fstatat(folder.fd, name.c_str(), &found.st, 0) != 0) {
      dead = true;
      return false;
    }
    found.host = name;
    return true;
  };
  if (IsValidShortName(upper)) {
    found.dos = upper;
    if (tryName(upper) || (!dead && lower != upper && tryName(lower))) return true;
    if (error || dead) return false;
    for (const Hint& h : hints_) {
      if (h.device == folder.device && h.inode == folder.inode && h.dosName == upper) {
        if (tryName(h.hostName)) return true;
        break;  // gone since: the listing decides
      }
    }
    // Neither form exists: only a name in mixed case or an alias can still be it.
    const bool mixedPossible =
        std::count_if(upper.begin(), upper.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) > 1;
    if (!mixedPossible && upper.find('~') == std::string::npos) return false;
    int listError = 0;
    if (const Listing* l = CurrentListing(folder, listError)) {
      const size_t i = l->FindDos(ElevenBytes(upper).data());
      return i != l->entries.size() && tryName(l->Host(i));
    }
    if (DeviceFailure(listError)) {
      error = listError;
      return false;
    }
    if (typed != upper && typed != lower && tryName(typed)) {
      Remember(folder, upper, typed);
      return true;
    }
    return false;
  }
  if (tryName(typed) || (!dead && lower != typed && tryName(lower)) ||
      (!dead && upper != typed && tryName(upper))) {
    return DosNameOf(folder, found.host, found.dos);
  }
  if (error || dead) return false;
  int listError = 0;
  if (const Listing* l = CurrentListing(folder, listError)) {
    const size_t i = l->FindHostAnyCase(upper);
    if (i == l->entries.size()) return false;
    found.dos = FromElevenBytes(l->entries[i].dos);
    return tryName(l->Host(i));
  }
  if (DeviceFailure(listError)) error = listError;
  return false;
}

bool HostDrive::ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                            std::string& dosName) {
  if (hostName.empty() || hostName.find('/') != std::string::npos) return false;
  std::string path = hostFolder.empty() ? "." : hostFolder;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    path = path == "." ? std::string(cwd) : Join(cwd, path);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  Folder* folder = FolderByPath(path);
  struct stat st {};
  if (folder != nullptr &&
      (stat(path.c_str(), &st) != 0 || st.st_dev != folder->device || st.st_ino != folder->inode)) {
    // The path leads elsewhere now: take the folder afresh.
    for (auto it = folders_.begin(); it != folders_.end(); ++it) {
      if (it->get() == folder) {
        folders_.erase(it);
        break;
      }
    }
    folder = OpenFolder(path, AT_FDCWD, path);
  }
  if (folder == nullptr) return false;
  if (fstatat(folder->fd, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!DosNameOf(*folder, hostName, dosName)) return false;
  Remember(*folder, dosName, hostName);
  return true;
}

// ---- Paths --------------------------------------------------------------------

// The folder `name` in `parent`, which a lookup has just found with `st`: the
// one kept when it is still that folder, else the folder opened afresh.
HostDrive::Folder* HostDrive::Child(Folder& parent, const std::string& name,
                                    const struct stat& st) {
  const std::string path = Join(parent.path, name);
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if ((*it)->path != path) continue;
    if ((*it)->device == st.st_dev && (*it)->inode == st.st_ino) {
      (*it)->used = ++clock_;
      return it->get();
    }
    folders_.erase(it);  // the path leads to another folder now
    break;
  }
  return OpenFolder(path, parent.fd, name);
}

// The DOS components of the host's current directory with their host names, or
// none (the root) when it lies outside the drive's root. Fails when the current
// directory cannot be named (deeper than a host path can be).
uint16_t HostDrive::CurrentDirectory(std::vector<Part>& parts) {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return DosError::PathNotFound;
  const std::string cwd = buffer;
  std::string rest;
  if (root_ == "/") {
    rest = cwd;
  } else if (cwd == root_) {
    rest = "";
  } else if (cwd.compare(0, root_.size() + 1, root_ + "/") == 0) {
    rest = cwd.substr(root_.size());
  } else {
    return 0;
  }
  Folder* folder = RootFolder();
  size_t at = 0;
  while (at < rest.size() && folder != nullptr) {
    while (at < rest.size() && rest[at] == '/') ++at;
    const size_t end = std::min(rest.find('/', at), rest.size());
    if (end == at) break;
    Part part;
    part.typed = part.host = rest.substr(at, end - at);
    part.upper = Upper(part.host);
    if (!DosNameOf(*folder, part.host, part.dos)) part.dos = part.upper;
    struct stat st {};
    Folder* next = nullptr;
    if (fstatat(folder->fd, part.host.c_str(), &st, 0) == 0) {
      next = Child(*folder, part.host, st);
    }
    parts.push_back(std::move(part));
    folder = next;
    at = end;
  }
  return 0;
}

uint16_t HostDrive::Canonical(const char* path, std::vector<Part>& parts) {
  const std::string text = path;
  size_t at = 0;
  if (text.size() >= 2 && text[1] == ':') {
    const char drive = static_cast<char>(text[0] & ~0x20);
    if (drive != 'C') return DosError::InvalidDrive;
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
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!name.empty() && name != ".") {
      parts.push_back({name, Upper(name), "", ""});
    }
    at = end + 1;
  }
  return 0;
}

// Maps the first `count` components onto a host folder. Fails with "path not
// found" when a component is missing, is no folder or holds a wildcard.
uint16_t HostDrive::HostFolder(std::vector<Part>& parts, size_t count, Folder*& folder) {
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    key += '\\';
    key += parts[i].dos.empty() ? parts[i].upper : parts[i].dos;
  }
  for (const auto& [dos, path] : resolved_) {
    if (dos == key && (folder = FolderByPath(path)) != nullptr) return 0;
  }
  folder = RootFolder();
  if (folder == nullptr) return DosError::PathNotFound;
  for (size_t i = 0; i < count; ++i) {
    Part& part = parts[i];
    if (HasWildcard(part.upper)) return DosError::PathNotFound;
    Found found;
    int error = 0;
    if (!part.host.empty()) {
      found.host = part.host;
      if (fstatat(folder->fd, part.host.c_str(), &found.st, 0) != 0) return DosError::PathNotFound;
    } else if (!LookUp(*folder, part.typed, found, error)) {
      if (DeviceFailure(error)) {
        pc::CriticalError();
        return DosError::NotReady;
      }
      return DosError::PathNotFound;
    }
    if (!S_ISDIR(found.st.st_mode)) return DosError::PathNotFound;
    Folder* next = Child(*folder, found.host, found.st);
    if (next == nullptr) return DosError::PathNotFound;
    folder = next;
  }
  if (resolved_.size() == KeptResolved) resolved_.erase(resolved_.begin());
  resolved_.emplace_back(key, folder->path);
  return 0;
}

// Drops what the operations before this one kept beyond their limits. Done only
// between operations, so that no folder goes while one is in use.
void HostDrive::TrimFolders() {
  while (folders_.size() > KeptFolders) {
    folders_.erase(
        std::min_element(folders_.begin(), folders_.end(),
                         [](const auto& a, const auto& b) { return a->used < b->used; }));
  }
}

uint16_t HostDrive::FullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  TrimFolders();
  resolved_.clear();
  std::vector<Part> parts;
  if (const uint16_t code = Canonical(path, parts)) return code;
  // Existing names take their 8.3 form, so a long host name typed in full finds
  // its entry; names that do not exist, and wildcards, stay as typed.
  Folder* folder = RootFolder();
  bool lastIsFolder = parts.empty();
  std::string text = "C:\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    std::string dos = part.upper;
    lastIsFolder = false;
    if (folder != nullptr && !HasWildcard(part.upper)) {
      Found found;
      int error = 0;
      bool exists = false;
      if (!part.host.empty()) {
        found.host = part.host;
        found.dos = part.dos;
        exists = fstatat(folder->fd, part.host.c_str(), &found.st, 0) == 0;
      } else {
        exists = LookUp(*folder, part.typed, found, error);
        if (DeviceFailure(error)) {
          pc::CriticalError();
          return DosError::NotReady;
        }
      }
      Folder* next = nullptr;
      if (exists) {
        dos = found.dos;
        if (S_ISDIR(found.st.st_mode)) {
          lastIsFolder = true;
          next = Child(*folder, found.host, found.st);
        }
      }
      folder = next;
    } else {
      folder = nullptr;
    }
    if (i) text += '\\';
    text += dos;
  }
  // A final separator names a folder, whichever of the two it is.
  const size_t n = std::strlen(path);
  if (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/') && !parts.empty()) {
    if (!lastIsFolder) return DosError::PathNotFound;
    text += '\\';
  }
  if (text.size() + 1 > sizeof fullName) return DosError::PathNotFound;
  std::memcpy(fullName, text.c_str(), text.size() + 1);
  return 0;
}

// ---- The directory search -------------------------------------------------------

uint16_t HostDrive::FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) {
  TrimFolders();
  resolved_.clear();
  std::vector<Part> parts;
  if (const uint16_t code = Canonical(pattern, parts)) return code;
  const size_t n = std::strlen(pattern);
  if (parts.empty() || (n > 0 && (pattern[n - 1] == '\\' || pattern[n - 1] == '/'))) {
    return DosError::NoMoreFiles;  // a pattern that names no entry
  }
  Folder* folder = nullptr;
  if (const uint16_t code = HostFolder(parts, parts.size() - 1, folder)) return code;
  size_t number = 0;
  while (number < searchFolders_.size() && searchFolders_[number] != folder->path) ++number;
  if (number == searchFolders_.size()) {
    if (number > 0xFFFF) {
      searchFolders_.clear();  // the records of searches this old fail their check
      number = 0;
    }
    searchFolders_.push_back(folder->path);
  }
  std::memset(record, 0, FindField::ReservedBytes);
  record[Reserved::Drive] = 'C';
  const std::string templ = Template(parts.back().upper);
  std::memcpy(record + Reserved::Template, templ.data(), 11);
  record[Reserved::Mask] = static_cast<uint8_t>(attributeMask);
  PutWord(record + Reserved::Folder, static_cast<uint16_t>(number));
  const uint32_t check = RecordCheck(record, folder->path);
  PutWord(record + Reserved::Check, static_cast<uint16_t>(check & 0xFFFF));
  PutWord(record + Reserved::Check + 2, static_cast<uint16_t>(check >> 16));
  record[Reserved::Form] = Form::Start;
  if (templ.find('?') == std::string::npos) {
    // An exact name: at most one entry has it, and a lookup finds it.
    record[Reserved::Form] = Form::End;
    const std::string name = FromElevenBytes(templ.data());
    Found found;
    int error = 0;
    if (!IsValidShortName(name) || ElevenBytes(name) != templ) {
      return DosError::NoMoreFiles;  // a name no DOS name can be
    }
    if (!LookUp(*folder, name, found, error)) {
      if (DeviceFailure(error)) {
        pc::CriticalError();
        return DosError::NotReady;
      }
      return DosError::NoMoreFiles;
    }
    const Description d = Describe(found.st, found.host.c_str(), false);
    if (!AttributeMatches(d.attribute, attributeMask)) return DosError::NoMoreFiles;
    PutMatch(record, d, found.dos);
    reported_ = {folder->path, found.dos, found.host, d.attribute};
    return 0;
  }
  return Continue(record);
}

uint16_t HostDrive::FindNext(uint8_t* record) {
  TrimFolders();
  return Continue(record);
}

// Reports the first entry after the one the record names that matches, into the
// record. Where the search stands comes from the record alone: the entry named
// in it, mapped back to its host name, and the host names after it in byte
// order. Entries made or removed meanwhile are thus neither skipped nor repeated.
uint16_t HostDrive::Continue(uint8_t* record) {
  const uint16_t number = GetWord(record + Reserved::Folder);
  const uint32_t check = GetWord(record + Reserved::Check) |
                         (static_cast<uint32_t>(GetWord(record + Reserved::Check + 2)) << 16);
  if (record[Reserved::Drive] != 'C' || number >= searchFolders_.size() ||
      RecordCheck(record, searchFolders_[number]) != check) {
    return DosError::NoMoreFiles;
  }
  const uint8_t form = record[Reserved::Form];
  const uint8_t* templ = record + Reserved::Template;
  if (form == Form::End || form > Form::End) return DosError::NoMoreFiles;
  Folder* folder = FolderByPath(searchFolders_[number]);
  if (folder == nullptr) return DosError::NoMoreFiles;

  // The entry reported last, as the record names it.
  char lastName[FindField::NameBytes] = {};
  std::memcpy(lastName, record + FindField::Name, FindField::NameBytes - 1);
  const std::string lastDos = lastName;
  const std::string last11 = ElevenBytes(lastDos);
  std::string lastHost;
  size_t lastIndex = SIZE_MAX;
  const Listing* before = folder->listing.get();
  const uint64_t beforeId = before != nullptr ? before->id : 0;
  if (form == Form::Same) lastHost = lastDos;
  if (form == Form::Lower) lastHost = Lower(lastDos);
  if (before != nullptr && (form == Form::Same || form == Form::Lower || form == Form::Listed)) {
    size_t i = folder->lastIndex;
    if (i >= before->entries.size() ||
        std::memcmp(before->entries[i].dos, last11.data(), 11) != 0) {
      i = form == Form::Listed ? before->FindDos(last11.data()) : SIZE_MAX;
    }
    if (i < before->entries.size()) {
      lastIndex = i;
      lastHost = before->Host(i);
    }
  }

  int error = 0;
  const Listing* listing = CurrentListing(*folder, error);
  if (listing == nullptr) {
    if (DeviceFailure(error)) {
      pc::CriticalError();
      return DosError::NotReady;
    }
    return DosError::NoMoreFiles;
  }
  size_t at = 0;
  switch (form) {
    case Form::Start:
      break;
    case Form::Dot:
      at = std::min<size_t>(1, listing->first);
      break;
    case Form::DotDot:
      at = listing->first;
      break;
    default:
      if (listing->id == beforeId && lastIndex != SIZE_MAX) {
        at = lastIndex + 1;
        break;
      }
      if (lastHost.empty()) {  // not in the listing that reported it: the new one may know it
        const size_t i = listing->FindDos(last11.data());
        lastHost = i < listing->entries.size() ? listing->Host(i) : Lower(lastDos);
      }
      at = listing->After(lastHost);
  }
  const uint8_t mask = record[Reserved::Mask];
  for (; at < listing->entries.size(); ++at) {
    const Listing::Entry& e = listing->entries[at];
    if (!MatchesTemplate(templ, e.dos)) continue;
    struct stat st {};
    const char* host = listing->Host(at);
    if (fstatat(folder->fd, host, &st, 0) != 0) continue;  // gone, or a link that leads nowhere
    const Description d = Describe(st, host, at < listing->first);
    if (!AttributeMatches(d.attribute, mask)) continue;
    const std::string dos = FromElevenBytes(e.dos);
    record[Reserved::Form] = e.form;
    PutMatch(record, d, dos);
    folder->lastIndex = at;
    reported_ = {folder->path, dos, host, d.attribute};
    return 0;
  }
  record[Reserved::Form] = Form::End;
  return DosError::NoMoreFiles;
}

// ---- Files --------------------------------------------------------------------

uint16_t HostDrive::Open(const char* path, uint16_t& handle) {
  std::vector<Part> parts;
  if (const uint16_t code = Canonical(path, parts)) return code;
  if (parts.empty()) return DosError::AccessDenied;
  Folder* folder = nullptr;
  if (const uint16_t code = HostFolder(parts, parts.size() - 1, folder)) return code;
  const Part& last = parts.back();
  if (HasWildcard(last.upper)) return DosError::FileNotFound;
  int fd = -1;
  bool found = false;
  if (reported_.folder == folder->path && reported_.dosName == last.upper &&
      (reported_.attribute & (FileAttribute::Directory | FileAttribute::System)) == 0) {
    // The entry a search has just found and described: opened without a lookup,
    // unless it has gone since.
    fd = openat(folder->fd, reported_.hostName.c_str(),
                O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    found = fd >= 0 || errno != ENOENT;
  }
  if (!found) {
    Found entry;
    int error = 0;
    if (!LookUp(*folder, last.typed, entry, error)) {
      if (DeviceFailure(error)) {
        pc::CriticalError();
        return DosError::NotReady;
      }
      return DosError::FileNotFound;
    }
    if (!S_ISREG(entry.st.st_mode)) return DosError::AccessDenied;
    fd = openat(folder->fd, entry.host.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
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
  while (std::any_of(openFiles_.begin(), openFiles_.end(),
                     [next](const OpenFile& f) { return f.handle == next; })) {
    ++next;
  }
  openFiles_.push_back({next, fd, 0});
  handle = next;
  return 0;
}

uint16_t HostDrive::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  got = 0;
  const auto it = std::find_if(openFiles_.begin(), openFiles_.end(),
                               [handle](const OpenFile& f) { return f.handle == handle; });
  if (it == openFiles_.end()) return DosError::InvalidHandle;
  while (got < count) {
    const ssize_t n = ::read(it->fd, destination + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (DeviceFailure(errno)) pc::CriticalError();
      got = 0;
      return DosError::ReadFault;
    }
    if (n == 0) break;
    got = static_cast<uint16_t>(got + n);
  }
  if (linuxLineEnds_ && got > 0) {
    // From one line feed to the next with memchr: a text is mostly not line ends.
    uint8_t* const end = destination + got;
    const uint8_t* made = nullptr;  // the last line feed made a carriage return
    for (uint8_t* p = destination;
         (p = static_cast<uint8_t*>(std::memchr(p, DosText::LineFeed, end - p))) != nullptr; ++p) {
      const bool afterReturn = p == destination ? it->last == DosText::CarriageReturn
                                                : p[-1] == DosText::CarriageReturn && p - 1 != made;
      if (!afterReturn) {
        *p = DosText::CarriageReturn;
        made = p;
      }
    }
    it->last = end - 1 == made ? DosText::LineFeed : end[-1];
  }
  return 0;
}

void HostDrive::Close(uint16_t handle) {
  const auto it = std::find_if(openFiles_.begin(), openFiles_.end(),
                               [handle](const OpenFile& f) { return f.handle == handle; });
  if (it == openFiles_.end()) return;
  ::close(it->fd);
  openFiles_.erase(it);
}

}  // namespace host
