#include "platform/host/drive/drive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/drive/folder_cache.h"
#include "platform/pc/pc.h"

namespace host::drive {

OpenFiles::~OpenFiles() {
  for (const File& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
  }
}

namespace {

// /proc/kmsg hands each message of the kernel's log to one reader only: read to
// be sized or shown, it would take the messages from the system log. It reads
// as empty, also when a symbolic link elsewhere leads to it.
bool TakesFromTheLog(const Folder& folder, const std::string& hostName, const struct stat& st) {
  if (st.st_dev == folder.device) return folder.procRoot && hostName == "kmsg";
  struct stat log {};
  return ::stat("/proc/kmsg", &log) == 0 && log.st_dev == st.st_dev && log.st_ino == st.st_ino;
}

}  // namespace

// `fd` is the file opened, or -1. A file on another device than its folder was
// reached through a symbolic link (/etc/mtab to /proc/mounts), or lies below a
// mount point: its own file system decides.
bool OpenFiles::ByReading(const Folder& folder, const std::string& hostName,
                          const struct stat& st, int fd) const {
  if (!sizesByReading_ || !S_ISREG(st.st_mode)) return false;
  if (st.st_dev == folder.device) return folder.sizedByReading;
  if (fd >= 0) return KernelFilesOf(fd).sizedByReading;
  const int path = openat(folder.fd, hostName.c_str(), O_PATH | O_CLOEXEC);
  if (path < 0) return false;
  const bool byReading = KernelFilesOf(path).sizedByReading;
  ::close(path);
  return byReading;
}

uint32_t OpenFiles::Measure(const Folder& folder, const std::string& hostName,
                            const struct stat& st) {
  const uint32_t claimed =
      st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  if (!ByReading(folder, hostName, st, -1)) return claimed;
  measured_.snapshot = Snapshot();
  measured_.error = 0;
  measured_.held = false;
  if (!TakesFromTheLog(folder, hostName, st)) {
    const int fd =
        openat(folder.fd, hostName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return claimed;  // the open that follows says why
    measured_.error = measured_.snapshot.Take(fd, 0, SnapshotLimit, false);
    ::close(fd);
  }
  measured_.device = st.st_dev;
  measured_.inode = st.st_ino;
  measured_.held = true;
  return static_cast<uint32_t>(measured_.snapshot.Size());
}

uint16_t OpenFiles::Open(const Folder& folder, const std::string& hostName, uint16_t& handle,
                         bool byPath) {
  error_ = 0;
  constexpr int Flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = byPath ? openat(AT_FDCWD, Join(folder.path, hostName).c_str(), Flags)
                  : openat(folder.fd, hostName.c_str(), Flags);
  if (fd < 0) {
    error_ = errno;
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
  const bool byReading = ByReading(folder, hostName, st, fd);
  if (byReading && measured_.held && measured_.device == st.st_dev &&
      measured_.inode == st.st_ino) {
    // The file as the search sized it.
    ::close(fd);
    fd = -1;
    measured_.held = false;
    auto mapped = std::make_unique<FilteredFile>(std::move(measured_.snapshot), mappings_,
                                                 measured_.error);
    return Adopt(fd, std::move(mapped), handle, true);
  }
  std::unique_ptr<FilteredFile> mapped;
  if (byReading) {
    // A file sized by reading is read whole now, without waiting for more.
    Snapshot snapshot;
    const int error =
        TakesFromTheLog(folder, hostName, st)
            ? 0
            : snapshot.Take(fd, static_cast<size_t>(st.st_size), SnapshotLimit, false);
    ::close(fd);
    fd = -1;
    mapped = std::make_unique<FilteredFile>(std::move(snapshot), mappings_, error);
  } else if (mappings_.Any()) {
    mapped = std::make_unique<FilteredFile>(fd, static_cast<size_t>(st.st_size), mappings_);
    fd = -1;  // the filter's now
  }
  return Adopt(fd, std::move(mapped), handle, byReading);
}

uint16_t OpenFiles::Adopt(int fd, std::unique_ptr<FilteredFile> mapped, uint16_t& handle,
                          bool sizedByReading) {
  uint16_t next = 5;
  while (std::any_of(files_.begin(), files_.end(),
                     [next](const File& f) { return f.handle == next; })) {
    ++next;
  }
  files_.push_back({next, fd, std::move(mapped), sizedByReading});
  handle = next;
  return 0;
}

uint16_t OpenFiles::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  got = 0;
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [handle](const File& f) { return f.handle == handle; });
  if (it == files_.end()) return DosError::InvalidHandle;
  if (it->mapped != nullptr) {
    size_t n = 0;
    if (!it->mapped->Read(destination, count, n)) {
      error_ = it->mapped->Error();
      if (DeviceFailure(error_) && !it->sizedByReading) pc::CriticalError();
      return DosError::ReadFault;
    }
    got = static_cast<uint16_t>(n);
    return 0;
  }
  while (got < count) {
    const ssize_t n = ::read(it->fd, destination + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      if (DeviceFailure(errno)) pc::CriticalError();
      got = 0;
      return DosError::ReadFault;
    }
    if (n == 0) break;
    got = static_cast<uint16_t>(got + n);
  }
  return 0;
}

void OpenFiles::Close(uint16_t handle) {
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [handle](const File& f) { return f.handle == handle; });
  if (it == files_.end()) return;
  if (it->fd >= 0) ::close(it->fd);
  files_.erase(it);
}

}  // namespace host::drive
