// A host folder's listing as DOS sees it: every entry with its 8.3 name or
// its alias, in the byte order of the host names. The folders that hold the
// listings, and the names looked up in them, are folder_cache.h's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace host::drive {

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

// Whether an errno value means that the device itself failed: DOS would raise a
// critical error.
bool DeviceFailure(int error);

// `folder` + "/" + `name`, with one slash between.
std::string Join(const std::string& folder, const std::string& name);

// Whether an errno value means that the process has no descriptor to spare.
bool TooManyOpen(int error);


// The entries of one host folder as DOS sees them: "." and ".." first (except in
// the root), then every entry in the byte order of its host name, each with its
// DOS name. The names are kept in one block of text, so that a folder of many
// thousand entries costs little more than its names.
struct Listing {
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
  // The slot of `byDos` that holds this DOS name, or the free one where it would go.
  size_t Slot(const char* dos11) const;
  // The entry with this DOS name, or entries.size().
  size_t FindDos(const char* dos11) const;
  // The first named entry whose host name comes after `host`.
  size_t After(const std::string& host) const;
  // The named entry of this host name, or entries.size().
  size_t FindHost(const std::string& host) const;
  // The first entry, in byte order, whose host name is `upper` in any case.
  size_t FindHostAnyCase(const std::string& upper) const;
};

// The aliases given in one folder during the run, by host name (each as the 11
// bytes of a directory entry), so that an entry keeps its alias whatever comes
// and goes around it, and a walk that goes on over a new listing of the folder
// neither skips nor repeats an entry.
using GivenAliases = std::unordered_map<std::string, std::array<char, 11>>;

struct Folder;
class Folders;

// Lists `folder` (whose status is `st`) and gives each entry its DOS name, an
// entry in `given` the alias it holds there where that is still free; every
// alias given is added to `given`. Null when the folder cannot be read to its
// end (`error`).
std::unique_ptr<Listing> List(Folders& folders, Folder& folder, const struct stat& st, bool racy,
                              GivenAliases& given, int& error);

}  // namespace host::drive
