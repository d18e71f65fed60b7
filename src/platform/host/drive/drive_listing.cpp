#include "platform/host/drive/drive_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "platform/hash.h"
#include "platform/host/drive/dos_names.h"

namespace host::drive {

using namespace dosnames;

namespace {

// Folders kept open, and entries of listings kept, before the least recently used go.
constexpr size_t KeptFolders = 16;
constexpr size_t KeptListedEntries = 150000;
constexpr size_t KeptHints = 1024;
constexpr size_t KeptGivenAliases = 150000;

bool TooManyOpen(int error) {
  return error == EMFILE || error == ENFILE;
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

// Now, by the clock that stamps the times of files.
timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

}  // namespace

bool DeviceFailure(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == ESTALE ||
         error == ENOMEDIUM || error == EREMOTEIO;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// ---- Listings -------------------------------------------------------------------

size_t Listing::Slot(const char* dos11) const {
  const size_t mask = byDos.size() - 1;
  size_t at = fnv::Hash32(reinterpret_cast<const uint8_t*>(dos11), 11) & mask;
  while (byDos[at] != 0 && std::memcmp(entries[byDos[at] - 1].dos, dos11, 11) != 0) {
    at = (at + 1) & mask;
  }
  return at;
}
size_t Listing::FindDos(const char* dos11) const {
  const uint32_t at = byDos[Slot(dos11)];
  return at == 0 ? entries.size() : at - 1;
}
size_t Listing::After(const std::string& host) const {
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
size_t Listing::FindHost(const std::string& host) const {
  const size_t after = After(host);
  return after > first && host == Host(after - 1) ? after - 1 : entries.size();
}
size_t Listing::FindHostAnyCase(const std::string& upper) const {
  for (size_t i = first; i < entries.size(); ++i) {
    if (std::strlen(Host(i)) == upper.size() && Upper(Host(i)) == upper) return i;
  }
  return entries.size();
}

namespace {

// Reads an open folder to its end (and closes it) and gives each entry its DOS
// name. Valid 8.3 names keep their own name; of several that fold into one, the
// one in upper case keeps it, else
// the one in lower case, else the first in byte order, so that a lookup of
// the upper and the lower case form settles almost every name without a listing.
// The others get aliases: first each the alias `given` holds for it, while no
// valid name has taken it; then the rest, in byte order, each the first of its
// numbers that no entry holds and `given` holds for no other name. `given` then
// holds every alias of the listing.
std::unique_ptr<Listing> Read(DIR* dir, bool isRoot, const struct stat& st, bool racy,
                              GivenAliases& given, int& error) {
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
  // Aliases given before, to entries of this listing or to entries gone since:
  // none is given to another entry, so that a walk that names one in its record
  // goes on from where it stood.
  std::unordered_set<std::string> held;
  for (const auto& [host, dos] : given) held.emplace(dos.data(), dos.size());
  for (size_t i = l.first; i < l.entries.size() && !given.empty(); ++i) {
    Listing::Entry& e = l.entries[i];
    if (e.form != NeedsAlias) continue;
    const auto it = given.find(l.Host(i));
    if (it == given.end()) continue;
    const size_t slot = l.Slot(it->second.data());
    if (l.byDos[slot] != 0) continue;  // a valid name holds it now: it is that name's
    std::memcpy(e.dos, it->second.data(), 11);
    l.byDos[slot] = static_cast<uint32_t>(i + 1);
    e.form = Form::Listed;
  }
  for (size_t i = l.first; i < l.entries.size(); ++i) {
    Listing::Entry& e = l.entries[i];
    if (e.form != NeedsAlias) continue;
    for (int k = 1;; ++k) {
      const std::string dos = ElevenBytes(Alias(l.Host(i), k));
      std::memcpy(e.dos, dos.data(), 11);
      const size_t slot = l.Slot(e.dos);
      if (l.byDos[slot] == 0 && held.count(dos) == 0) {
        l.byDos[slot] = static_cast<uint32_t>(i + 1);
        break;
      }
    }
    e.form = Form::Listed;
    std::array<char, 11>& kept = given[l.Host(i)];
    std::memcpy(kept.data(), e.dos, 11);
  }
  return listing;
}

}  // namespace

std::unique_ptr<Listing> List(Folders& folders, Folder& folder, const struct stat& st, bool racy,
                              GivenAliases& given, int& error) {
  int fd = folders.OpenAt(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, &folder);
  const bool byPath = fd < 0 && TooManyOpen(errno);
  if (byPath) {
    // One descriptor to spare: the folder is read by its path, and held again after.
    folder.Release();
    fd = openat(AT_FDCWD, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat now {};
    if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
      ::close(fd);  // the path leads elsewhere now
      fd = -1;
      errno = ENOENT;
    }
  }
  std::unique_ptr<Listing> listing;
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    error = errno;
    if (fd >= 0) ::close(fd);
  } else {
    listing = Read(dir, folder.isRoot, st, racy, given, error);
  }
  if (byPath) folders.Hold(folder);
  return listing;
}

// ---- Folders --------------------------------------------------------------------

Folder::~Folder() {
  Release();
}

Folders::Folders(std::string root) : root_(std::move(root)) {
  // A process allowed few descriptors keeps none between operations, so that
  // the terminal and the file shown have theirs.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 64) keptDescriptors_ = 0;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  if (root_.empty()) root_.assign(1, '/');
}

// Opens `name` at `at` with these flags, closing kept folder descriptors (but
// that of `keep`) while the process has none to spare.
int Folders::OpenAt(int at, const char* name, int flags, const Folder* keep) {
  for (;;) {
    const int fd = openat(at, name, flags);
    if (fd >= 0 || !TooManyOpen(errno) || !FreeDescriptor(keep)) return fd;
  }
}

bool Folders::FreeDescriptor(const Folder* keep) {
  Folder* oldest = nullptr;
  for (const auto& f : folders_) {
    if (f->fd >= 0 && f.get() != keep && (oldest == nullptr || f->used < oldest->used)) {
      oldest = f.get();
    }
  }
  if (oldest == nullptr) return false;
  oldest->Release();
  return true;
}

bool Folders::Hold(Folder& folder) {
  if (folder.fd >= 0) return true;
  const int fd = OpenAt(AT_FDCWD, folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, &folder);
  struct stat st {};
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || st.st_dev != folder.device || st.st_ino != folder.inode) {
    ::close(fd);  // the path leads elsewhere now
    errno = ENOENT;
    return false;
  }
  folder.fd = fd;
  return true;
}

void Folder::Release() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Folder* Folders::OpenFolder(const std::string& path, Folder* parent, const std::string& name) {
  int fd = parent != nullptr
               ? OpenAt(parent->fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, parent)
               : OpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, nullptr);
  if (fd < 0 && parent != nullptr && TooManyOpen(errno) && path.size() < PATH_MAX) {
    // One descriptor to spare: the parent's goes, and the folder opens by its path.
    parent->Release();
    fd = openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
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
  struct statfs fs {};
  if (fstatfs(fd, &fs) == 0) {
    folder->sizedByReading = fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
    // A procfs is rooted at its inode 1.
    folder->procRoot = fs.f_type == PROC_SUPER_MAGIC && st.st_ino == 1;
  }
  folder->used = ++clock_;
  folders_.push_back(std::move(folder));
  return folders_.back().get();
}

Folder* Folders::FolderByPath(const std::string& path) {
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if ((*it)->path != path) continue;
    (*it)->used = ++clock_;
    if (Hold(**it)) return it->get();
    folders_.erase(it);  // gone, or the path leads to another folder now
    break;
  }
  return OpenFolder(path, nullptr, path);
}

Folder* Folders::RootFolder() {
  return FolderByPath(root_);
}

// The folder `name` in `parent`, which a lookup has just found with `st`: the
// one kept when it is still that folder, else the folder opened afresh.
Folder* Folders::Child(Folder& parent, const std::string& name, const struct stat& st) {
  const std::string path = Join(parent.path, name);
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if ((*it)->path != path) continue;
    if ((*it)->device == st.st_dev && (*it)->inode == st.st_ino) {
      (*it)->used = ++clock_;
      if (Hold(**it)) return it->get();
    }
    folders_.erase(it);  // the path leads to another folder now
    break;
  }
  return OpenFolder(path, &parent, name);
}

// The listing of a folder as it is now: the kept one while the folder is
// unchanged, else a new one. Null when the folder cannot be listed (`error`).
const Listing* Folders::CurrentListing(Folder& folder, int& error) {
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
  folder.listing = List(*this, folder, st, racy, GivenIn(folder), error);
  if (folder.listing) {
    folder.listing->id = ++clock_;
    DropListingsBeyondLimit(&folder);
  }
  return folder.listing.get();
}

void Folders::DropListingsBeyondLimit(const Folder* keep) {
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

void Folders::Remember(const Folder& folder, const std::string& dosName,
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
bool Folders::DosNameOf(Folder& folder, const std::string& hostName, std::string& dosName) {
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
  const GivenAliases& given = GivenIn(folder);
  const auto it = given.find(hostName);
  if (valid) {
    dosName = upper;
  } else if (it != given.end()) {
    dosName = FromElevenBytes(it->second.data());
  } else {
    // Unlisted, the first alias that no name given out here holds and no entry
    // has as its own name.
    for (int k = 1;; ++k) {
      dosName = Alias(hostName, k);
      const bool held = std::any_of(hints_.begin(), hints_.end(), [&](const Hint& h) {
        return h.device == folder.device && h.inode == folder.inode && h.dosName == dosName &&
               h.hostName != hostName;
      });
      if (!held && fstatat(folder.fd, dosName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
          fstatat(folder.fd, Lower(dosName).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        break;
      }
    }
  }
  Remember(folder, dosName, hostName);
  return true;
}

// Finds the entry a path component names: as a DOS name when it is a valid 8.3
// name, else as a host name typed in full. The host names it can stand for are
// tried directly; the folder is listed only when that cannot settle it.
bool Folders::LookUp(Folder& folder, const std::string& typed, Found& found, int& error) {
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
    if (i != l->entries.size()) {
      found.dos = FromElevenBytes(l->entries[i].dos);
      return tryName(l->Host(i));
    }
  } else if (DeviceFailure(listError)) {
    error = listError;
    return false;
  }
  // No entry has the name in full: DOS cuts a name to 8.3, and so does the drive.
  const std::string cut = CutTo83(upper);
  return cut != upper && IsValidShortName(cut) && LookUp(folder, cut, found, error);
}

Folder* Folders::AtHostPath(const std::string& hostFolder) {
  std::string path = hostFolder.empty() ? "." : hostFolder;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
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
    folder = OpenFolder(path, nullptr, path);
  }
  return folder;
}

bool Folders::ShortNameOf(const std::string& hostFolder, const std::string& hostName,
                          std::string& dosName) {
  if (hostName.empty() || hostName.find('/') != std::string::npos) return false;
  Folder* folder = AtHostPath(hostFolder);
  struct stat st {};
  if (folder == nullptr) return false;
  if (fstatat(folder->fd, hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!DosNameOf(*folder, hostName, dosName)) return false;
  Remember(*folder, dosName, hostName);
  return true;
}

GivenAliases& Folders::GivenIn(const Folder& folder) {
  size_t total = 0;
  Given* found = nullptr;
  for (Given& g : given_) {
    total += g.aliases.size();
    if (g.device == folder.device && g.inode == folder.inode) found = &g;
  }
  // Beyond the limit the aliases of the folders used longest ago are forgotten.
  while (total > KeptGivenAliases && given_.size() > 1) {
    auto oldest = std::min_element(given_.begin(), given_.end(),
                                   [](const Given& a, const Given& b) { return a.used < b.used; });
    if (&*oldest == found) break;
    total -= oldest->aliases.size();
    given_.erase(oldest);
    found = nullptr;
    for (Given& g : given_) {
      if (g.device == folder.device && g.inode == folder.inode) found = &g;
    }
  }
  if (found == nullptr) {
    given_.push_back({folder.device, folder.inode, 0, {}});
    found = &given_.back();
  }
  found->used = ++clock_;
  return found->aliases;
}

// Folders beyond the limit go, the one used longest ago first.
void Folders::Trim() {
  while (folders_.size() > KeptFolders) {
    folders_.erase(
        std::min_element(folders_.begin(), folders_.end(),
                         [](const auto& a, const auto& b) { return a->used < b->used; }));
  }
  size_t held = 0;
  for (const auto& f : folders_) held += f->fd >= 0;
  for (; held > keptDescriptors_; --held) FreeDescriptor(nullptr);
}

}  // namespace host::drive
