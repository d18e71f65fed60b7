#include "platform/host/drive/folder_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/drive/dos_names.h"

namespace host::drive {

using namespace dosnames;

namespace {

// Aliases and hints remembered before the oldest go.
constexpr size_t KeptHints = 1024;
constexpr size_t KeptGivenAliases = 150000;

}  // namespace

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
  // A name decided before is not decided again: each path component is
  // looked up once however often the path is named.
  for (const Hint& h : hints_) {
    if (h.device == folder.device && h.inode == folder.inode && h.hostName == hostName) {
      dosName = h.dosName;
      return true;
    }
  }
  struct stat st {};
  if (valid && hostName == Lower(upper) &&
      fstatat(folder.fd, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    dosName = upper;
    Remember(folder, dosName, hostName);
    return true;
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
    // The entry this name found before, if it is still there: one lookup.
    const Hint* hint = nullptr;
    for (const Hint& h : hints_) {
      if (h.device == folder.device && h.inode == folder.inode && h.dosName == upper) hint = &h;
    }
    if (hint != nullptr && tryName(hint->hostName)) return true;
    if (error || dead) return false;
    if (tryName(upper) || (!dead && lower != upper && tryName(lower))) return true;
    if (error || dead) return false;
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

}  // namespace host::drive
