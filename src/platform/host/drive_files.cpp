/*
 * Keeps the table of open files behind the DOS handles and turns system errors into DOS error
 * codes. Open adds an entry that holds either a live descriptor or, with mappings on, a snapshot
 * taken on the spot; Read finds the entry by handle and serves from whichever it has, and Close
 * drops it. The errno behind a failure stays in error_ for the caller to ask for.
 */
#include "platform/host/drive_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/drive_listing.h"
#include "platform/pc/pc.h"

namespace host::drive {

OpenFiles::~OpenFiles() {
  for (const File& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
  }
}

uint16_t OpenFiles::Open(int folderFd, const std::string& hostName, uint16_t& handle) {
  error_ = 0;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the fstat below then
  // turns such an entry away.
  int fd = openat(folderFd, hostName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  std::unique_ptr<FilteredFile> mapped;
  if (mappings_.Any()) {
    // The mappings judge the whole file: it is read now, as it is at this moment.
    Snapshot snapshot;
    // A failed read does not fail the open: the error travels with the FilteredFile, and Read
    // reports it once no bytes come.
    const int error = snapshot.Take(fd, static_cast<size_t>(st.st_size));
    ::close(fd);
    // Marks the descriptor as gone, so that neither Close nor the destructor closes it a second
    // time.
    fd = -1;
    MapSnapshot(snapshot, mappings_);
    mapped = std::make_unique<FilteredFile>(std::move(snapshot), error);
  }
  // With 5 and 7 open, the next file gets 6.
  uint16_t next = 5;
  while (std::any_of(files_.begin(), files_.end(),
                     [next](const File& f) { return f.handle == next; })) {
    ++next;
  }
  files_.push_back({next, fd, std::move(mapped)});
  handle = next;
  return 0;
}

uint16_t OpenFiles::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  got = 0;
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [handle](const File& f) { return f.handle == handle; });
  if (it == files_.end()) return DosError::InvalidHandle;
  if (it->mapped != nullptr) {
    got = static_cast<uint16_t>(it->mapped->Read(destination, count));
    if (got == 0 && it->mapped->Error() != 0) {
      error_ = it->mapped->Error();
      if (DeviceFailure(it->mapped->Error())) pc::CriticalError();
      return DosError::ReadFault;
    }
    return 0;
  }
  while (got < count) {
    const ssize_t n = ::read(it->fd, destination + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      if (DeviceFailure(errno)) pc::CriticalError();
      // Bytes gathered by earlier turns of the loop are not reported: a failed read counts as zero
      // bytes.
      got = 0;
      return DosError::ReadFault;
    }
    // End of file is no error: the caller sees code 0 and fewer bytes than it asked for.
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
