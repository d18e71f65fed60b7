// The host's 8.3 names and pattern matching on arbitrary host names, as pure
// functions and through a HostDrive over a folder that holds those names.
//
// An alias is a valid 8.3 name in the characters DOS allows, the same whenever
// it is asked for, and different for each clash number. On the drive, every
// entry has a DOS name of its own (the name itself when it is a valid 8.3 name
// that no other entry holds), that name opens the entry's own file, a fresh
// drive gives the same names, the listing holds each entry once, and a wildcard
// search lists exactly the entries its template matches (none where DOS refuses
// the pattern).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input.h"
#include "platform/host/drive/dos_names.h"
#include "platform/host/drive/host_drive.h"
#include "platform/pc_facts.h"

namespace {

std::string g_root;  // the host folder that is the drive's root

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "dos names: host name \"");
  for (const unsigned char c : name) {
    std::fprintf(stderr, c >= 32 && c < 127 && c != '\\' ? "%c" : "\\x%02x", c);
  }
  std::fprintf(stderr, "\": %s\n", what.c_str());
  std::abort();
}

// A DOS 8.3 name as a DOS directory holds it: one to eight characters, then
// optionally a dot and one to three more, each a capital letter, a digit or one
// of the marks DOS allows. Written out here rather than taken from the code under
// test.
bool IsStrict83(const std::string& name) {
  auto allowed = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
  };
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  for (const char c : stem + ext) {
    if (!allowed(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

bool HostAllows(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void EmptyRoot() {
  DIR* dir = opendir(g_root.c_str());
  if (dir == nullptr) std::abort();
  std::vector<std::string> names;
  while (const dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
      names.emplace_back(d->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) unlink((g_root + "/" + name).c_str());
}

// The names that a search for the pattern reports, in order.
std::vector<std::string> Listing(host::HostDrive& drive, const std::string& pattern) {
  std::vector<std::string> out;
  uint8_t record[FindField::RecordBytes] = {};
  const uint16_t mask = FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;
  uint16_t code = drive.FindFirst(pattern.c_str(), mask, record);
  while (code == 0) {
    const char* name = reinterpret_cast<const char*>(record + FindField::Name);
    out.emplace_back(name, strnlen(name, FindField::NameBytes));
    if (out.size() > 64) break;  // more than the folder holds: reported below
    code = drive.FindNext(record);
  }
  return out;
}

// Opens the DOS path and reads the whole file; false when it does not open.
bool ReadAll(host::HostDrive& drive, const std::string& path, std::string& bytes) {
  uint16_t handle = 0;
  if (drive.Open(path.c_str(), handle) != 0) return false;
  bytes.clear();
  uint8_t buffer[256];
  uint16_t got = 0;
  while (drive.Read(handle, buffer, sizeof buffer, got) == 0 && got != 0) {
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  drive.Close(handle);
  return true;
}

void CheckPure(const std::string& name, int clash) {
  using namespace dosnames;
  const std::string alias = Alias(name, clash);
  if (!IsStrict83(alias)) Fail(name, "alias \"" + alias + "\" is no 8.3 name");
  if (!IsValidShortName(alias)) Fail(name, "alias \"" + alias + "\" is not taken as valid");
  if (Alias(name, clash) != alias) Fail(name, "a second alias differs from the first");
  if (Alias(name, clash + 1) == alias) Fail(name, "two clash numbers give one alias");
  if (IsValidShortName(name) && !IsStrict83(Upper(name))) {
    Fail(name, "taken as a valid 8.3 name");
  }
  for (const std::string& dos : {alias, Upper(name)}) {
    if (!IsStrict83(dos)) continue;
    const std::string eleven = ElevenBytes(dos);
    if (eleven.size() != 11) Fail(name, "an entry name not of 11 bytes");
    if (!Matches(Template(dos), eleven)) Fail(name, "\"" + dos + "\" does not match itself");
    if (!Matches(Template("*.*"), eleven)) Fail(name, "\"" + dos + "\" does not match *.*");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skim-fuzz-names-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_root = pattern;
  std::atexit([] {
    EmptyRoot();
    rmdir(g_root.c_str());
  });
  return 0;
}

// The input: the clash number (3 bytes), a search pattern (counted), then up to
// four host names (each counted).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int clash = static_cast<int>(in.Number(3) % 9999999 + 1);
  const std::string pattern = in.Counted(16);
  std::vector<std::string> names;
  while (names.size() < 4 && !in.Done()) names.push_back(in.Counted(255));
  for (const std::string& name : names) CheckPure(name, clash);

  // The names the host allows, each a file that holds its own number.
  EmptyRoot();
  std::map<std::string, std::string> contents;  // host name to its bytes
  for (const std::string& name : names) {
    if (!HostAllows(name) || contents.count(name)) continue;
    const int fd = open((g_root + "/" + name).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd < 0) continue;
    const std::string bytes = "file " + std::to_string(contents.size());
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    contents[name] = bytes;
  }
  if (contents.empty()) return 0;

  std::map<std::string, std::string> dosNames;  // host name to DOS name
  std::set<std::string> taken;
  {
    host::HostDrive drive(g_root);
    for (const auto& [name, bytes] : contents) {
      std::string dos;
      if (!drive.ShortNameOf(g_root, name, dos)) Fail(name, "has no DOS name");
      if (!IsStrict83(dos)) Fail(name, "DOS name \"" + dos + "\" is no 8.3 name");
      if (!taken.insert(dos).second) Fail(name, "DOS name \"" + dos + "\" is another's too");
      dosNames[name] = dos;
    }
    for (const auto& [name, bytes] : contents) {
      const std::string upper = dosnames::Upper(name);
      size_t folding = 0;
      for (const auto& [other, unused] : contents) folding += dosnames::Upper(other) == upper;
      if (dosnames::IsValidShortName(name) && folding == 1 && dosNames[name] != upper) {
        Fail(name, "a valid 8.3 name held by no other entry became \"" + dosNames[name] + "\"");
      }
      for (const std::string& typed : {dosNames[name], Lower(dosNames[name])}) {
        std::string got;
        if (!ReadAll(drive, "\\" + typed, got)) Fail(name, "\"" + typed + "\" does not open");
        if (got != bytes) Fail(name, "\"" + typed + "\" opens another file");
      }
    }
    const std::vector<std::string> all = Listing(drive, "\\*.*");
    const std::multiset<std::string> listed(all.begin(), all.end());
    if (listed != std::multiset<std::string>(taken.begin(), taken.end())) {
      Fail(names[0], "the listing is not each entry once");
    }
    // A wildcard search lists exactly what its template matches, in the same
    // order; nothing when DOS refuses the pattern (a byte it takes for no part of
    // a name, or a second dot).
    const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
    if (wildcard && pattern.find_first_of(std::string("\\/:\0", 4)) == std::string::npos) {
      const std::string templ = dosnames::Template(pattern);
      bool refused = std::count(pattern.begin(), pattern.end(), '.') > 1;
      for (const unsigned char c : pattern) {
        refused = refused || c < 0x20 || c >= 0x7F || std::strchr(";=[],\"<>|", c) != nullptr;
      }
      std::vector<std::string> expected;
      for (const std::string& dos : all) {
        if (!refused && dosnames::Matches(templ, dosnames::ElevenBytes(dos)))
          expected.push_back(dos);
      }
      if (Listing(drive, "\\" + pattern) != expected) {
        Fail(pattern, "a search lists other entries than its template matches");
      }
    }
    for (const auto& [name, dos] : dosNames) {
      std::string again;
      if (!drive.ShortNameOf(g_root, name, again) || again != dos) {
        Fail(name, "the DOS name changed on the same drive");
      }
    }
  }
  host::HostDrive fresh(g_root);
  for (const auto& [name, dos] : dosNames) {
    std::string again;
    if (!fresh.ShortNameOf(g_root, name, again) || again != dos) {
      Fail(name, "a fresh drive gives another DOS name");
    }
  }
  return 0;
}
