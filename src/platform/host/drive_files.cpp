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
  for (const File& f : files_) ::close(f.fd);
}

uint16_t OpenFiles::Open(int folderFd, const std::string& hostName, uint16_t& handle) {
  const int fd = openat(folderFd, hostName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  while (std::any_of(files_.begin(), files_.end(),
                     [next](const File& f) { return f.handle == next; })) {
    ++next;
  }
  files_.push_back({next, fd, 0});
  handle = next;
  return 0;
}

uint16_t OpenFiles::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  got = 0;
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [handle](const File& f) { return f.handle == handle; });
  if (it == files_.end()) return DosError::InvalidHandle;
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

void OpenFiles::Close(uint16_t handle) {
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [handle](const File& f) { return f.handle == handle; });
  if (it == files_.end()) return;
  ::close(it->fd);
  files_.erase(it);
}

}  // namespace host::drive
