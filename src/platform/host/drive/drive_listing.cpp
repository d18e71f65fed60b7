#include "platform/host/drive/drive_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "platform/hash.h"
#include "platform/host/drive/dos_names.h"
#include "platform/host/drive/folder_cache.h"

namespace host::drive {

using namespace dosnames;

namespace {

bool IsDots(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

uint8_t FormOf(const std::string& hostName, const std::string& dosName) {
  if (hostName == dosName) return Form::Same;
  if (hostName == Lower(dosName)) return Form::Lower;
  return Form::Listed;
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

bool TooManyOpen(int error) {
  return error == EMFILE || error == ENFILE;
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

}  // namespace host::drive
