/*
 * Answers the DOS drive calls by passing each to the part that does the work: paths_ splits a path
 * and finds its folder, search_ runs the searches, folders_ looks names up and files_ holds the
 * open files. The parts share the folders, and Open also uses the entry that the last search
 * reported, so a file just found usually opens without a lookup.
 */
#include "platform/host/host_drive.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

namespace host {

using namespace drive;

HostDrive::HostDrive(std::string root) : folders_(std::move(root)) {}

uint16_t HostDrive::FullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  folders_.Trim();
  paths_.Forget();
  return paths_.FullName(path, fullName);
}

uint16_t HostDrive::FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) {
  folders_.Trim();
  paths_.Forget();
  std::vector<Part> parts;
  if (const uint16_t code = paths_.Canonical(pattern, parts)) return code;
  const size_t n = std::strlen(pattern);
  // Checked before the subtraction below: with no parts, size() - 1 would wrap round to a huge
  // count.
  if (parts.empty() || (n > 0 && (pattern[n - 1] == '\\' || pattern[n - 1] == '/'))) {
    return DosError::NoMoreFiles;  // a pattern that names no entry
  }
  Folder* folder = nullptr;
  // Only the parts before the last are folders: for A and B.TXT the count is 1, and B.TXT is left
  // as the pattern to search for.
  if (const uint16_t code = paths_.HostFolder(parts, parts.size() - 1, folder)) return code;
  return search_.First(*folder, parts.back().upper, attributeMask, record);
}

uint16_t HostDrive::FindNext(uint8_t* record) {
  folders_.Trim();
  return search_.Next(record);
}

uint16_t HostDrive::Open(const char* path, uint16_t& handle) {
  std::vector<Part> parts;
  if (const uint16_t code = paths_.Canonical(path, parts)) return code;
  // No parts means the root itself, which is a folder and cannot be opened as a file.
  if (parts.empty()) return DosError::AccessDenied;
  Folder* folder = nullptr;
  if (const uint16_t code = paths_.HostFolder(parts, parts.size() - 1, folder)) return code;
  const Part& last = parts.back();
  if (HasWildcard(last.upper)) return DosError::FileNotFound;
  const DirectorySearch::Reported& reported = search_.LastReported();
  if (reported.folder == folder->path && reported.dosName == last.upper &&
      (reported.attribute & (FileAttribute::Directory | FileAttribute::System)) == 0) {
    // The entry a search has just found and described: opened without a lookup,
    // unless it has gone since.
    const uint16_t code = files_.Open(folder->fd, reported.hostName, handle);
    // Success and every other failure are final; only a vanished name goes on to the full lookup.
    if (code != DosError::FileNotFound) return code;
  }
  Found entry;
  int error = 0;
  // Looks up the name as typed, not in upper case, since host names can differ by case alone.
  if (!folders_.LookUp(*folder, last.typed, entry, error)) {
    if (DeviceFailure(error)) {
      pc::CriticalError();
      return DosError::NotReady;
    }
    return DosError::FileNotFound;
  }
  if (!S_ISREG(entry.st.st_mode)) return DosError::AccessDenied;
  return files_.Open(folder->fd, entry.host, handle);
}

void HostDrive::ShowNamed(const std::string& hostFolder, const std::string& hostName) {
  // A folder that cannot be reached is passed over in silence.
  if (Folder* folder = folders_.AtHostPath(hostFolder)) search_.ShowNamed(*folder, hostName);
}

uint16_t HostDrive::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  return files_.Read(handle, destination, count, got);
}

void HostDrive::Close(uint16_t handle) {
  files_.Close(handle);
}

}  // namespace host
