#include "platform/host/drive/drive_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/hash.h"
#include "platform/host/drive/dos_names.h"
#include "platform/pc/pc.h"

namespace host::drive {

using namespace dosnames;

namespace {

constexpr size_t KeptNamed = 64;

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

// What DOS sees of an entry.
struct Description {
  uint8_t attribute = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

Description Describe(const struct stat& st, bool hidden) {
  Description d;
  if (S_ISDIR(st.st_mode)) {
    d.attribute = FileAttribute::Directory;
  } else if (S_ISREG(st.st_mode)) {
    d.attribute = FileAttribute::Archive;
    d.size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  } else {
    d.attribute = FileAttribute::System;  // FIFOs, devices, sockets: never opened
  }
  if (hidden) d.attribute |= FileAttribute::Hidden;
  if ((st.st_mode & S_IWUSR) == 0) d.attribute |= FileAttribute::ReadOnly;
  PackTime(st.st_mtime, d.date, d.time);
  return d;
}

// The found entry's fields in the record, as the search reports them.
void PutMatch(uint8_t* record, const Description& d, const std::string& dosName) {
  PutFound(record, d.attribute, d.date, d.time, d.size, dosName);
}

uint32_t RecordCheck(const uint8_t* record, const std::string& folder) {
  return fnv::Hash32(folder, fnv::Hash32(record, Reserved::CheckedBytes));
}

}  // namespace

void DirectorySearch::ShowNamed(const Folder& folder, const std::string& hostName) {
  if (!Hidden(folder, hostName.c_str(), false)) return;
  if (named_.size() == KeptNamed) named_.erase(named_.begin());
  named_.push_back({folder.device, folder.inode, hostName});
}

// Names that start with a dot are hidden, as Linux hides them from a listing,
// except "." and ".." and the entries the command line named.
bool DirectorySearch::Hidden(const Folder& folder, const char* hostName, bool dots) const {
  if (hostName[0] != '.' || dots) return false;
  return std::none_of(named_.begin(), named_.end(), [&](const Named& n) {
    return n.device == folder.device && n.inode == folder.inode && n.hostName == hostName;
  });
}

uint16_t DirectorySearch::First(Folder& folder, const std::string& name, uint16_t attributeMask,
                                uint8_t* record, Folder* standIn) {
  size_t number = 0;
  while (number < searchFolders_.size() && searchFolders_[number] != folder.path) ++number;
  if (number == searchFolders_.size()) {
    if (number > 0xFFFF) {
      searchFolders_.clear();  // the records of searches this old fail their check
      number = 0;
    }
    searchFolders_.push_back(folder.path);
  }
  std::memset(record, 0, FindField::ReservedBytes);
  record[Reserved::Drive] = 'C';
  const std::string templ = Template(name);
  std::memcpy(record + Reserved::Template, templ.data(), 11);
  record[Reserved::Mask] = static_cast<uint8_t>(attributeMask);
  PutWord(record + Reserved::Folder, static_cast<uint16_t>(number));
  const uint32_t check = RecordCheck(record, folder.path);
  PutWord(record + Reserved::Check, static_cast<uint16_t>(check & 0xFFFF));
  PutWord(record + Reserved::Check + 2, static_cast<uint16_t>(check >> 16));
  record[Reserved::Form] = Form::Start;
  if (templ.find('?') == std::string::npos) {
    // An exact name: at most one entry has it, and a lookup finds it.
    record[Reserved::Form] = Form::End;
    if (standIn != nullptr) {  // the stand-in of a deep folder: that folder
      struct stat st {};
      if (fstat(standIn->fd, &st) != 0) return DosError::NoMoreFiles;
      const Description d = Describe(st, false);
      if (!AttributeMatches(d.attribute, attributeMask)) return DosError::NoMoreFiles;
      PutMatch(record, d, name);
      reported_ = {folder.path, name, "", d.attribute};
      return 0;
    }
    const std::string exact = FromElevenBytes(templ.data());
    Found found;
    int error = 0;
    if (!IsValidShortName(exact) || ElevenBytes(exact) != templ) {
      return DosError::NoMoreFiles;  // a name no DOS name can be
    }
    if (!folders_.LookUp(folder, exact, found, error)) {
      if (DeviceFailure(error)) {
        pc::CriticalError();
        return DosError::NotReady;
      }
      return DosError::NoMoreFiles;
    }
    Description d = Describe(found.st, Hidden(folder, found.host.c_str(), false));
    if (!AttributeMatches(d.attribute, attributeMask)) return DosError::NoMoreFiles;
    if (S_ISREG(found.st.st_mode)) d.size = files_.Measure(folder, found.host, found.st);
    PutMatch(record, d, found.dos);
    reported_ = {folder.path, found.dos, found.host, d.attribute};
    return 0;
  }
  return Next(record);
}

// Reports the first entry after the one the record names that matches, into the
// record. Where the search stands comes from the record alone: the entry named
// in it, mapped back to its host name, and the host names after it in byte
// order. Entries made or removed meanwhile are thus neither skipped nor repeated.
uint16_t DirectorySearch::Next(uint8_t* record) {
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
  Folder* folder = folders_.FolderByPath(searchFolders_[number]);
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
  const Listing* listing = folders_.CurrentListing(*folder, error);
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
    Description d = Describe(st, Hidden(*folder, host, at < listing->first));
    if (!AttributeMatches(d.attribute, mask)) continue;
    if (S_ISREG(st.st_mode)) d.size = files_.Measure(*folder, host, st);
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

}  // namespace host::drive
