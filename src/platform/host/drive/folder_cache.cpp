#include "platform/host/drive/folder_cache.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/host/drive/dos_names.h"

namespace host::drive {

KernelFiles KernelFilesOf(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return {};
  return {.sizedByReading = fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC,
          .proc = fs.f_type == PROC_SUPER_MAGIC};
}

using namespace dosnames;

namespace {

// Folders kept open, and entries of listings kept, before the least recently used go.
constexpr size_t KeptFolders = 16;
constexpr size_t KeptListedEntries = 150000;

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

// Now, by the clock that stamps the times of files.
timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

}  // namespace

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
  if (parent != nullptr && parent->device == st.st_dev) {
    // On its parent's file system, whose kind is known, and no file system's root.
    folder->sizedByReading = parent->sizedByReading;
  } else {
    const KernelFiles kernel = KernelFilesOf(fd);
    folder->sizedByReading = kernel.sizedByReading;
    folder->procRoot = kernel.proc && st.st_ino == 1;  // a procfs is rooted at its inode 1
  }
  folder->used = ++clock_;
  folders_.push_back(std::move(folder));
  return folders_.back().get();
}

Folder* Folders::FolderByPath(const std::string& path, bool* opened) {
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if ((*it)->path != path) continue;
    (*it)->used = ++clock_;
    if (Hold(**it)) return it->get();
    folders_.erase(it);  // gone, or the path leads to another folder now
    break;
  }
  if (opened != nullptr) *opened = true;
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

Folder* Folders::AtHostPath(const std::string& hostFolder) {
  std::string path = hostFolder.empty() ? "." : hostFolder;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    path = path == "." ? std::string(cwd) : Join(cwd, path);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  bool opened = false;
  Folder* folder = FolderByPath(path, &opened);
  // A folder kept from before may have been replaced since: the path is looked
  // up again. One just opened by that path is the folder it leads to.
  struct stat st {};
  if (folder != nullptr && !opened &&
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
