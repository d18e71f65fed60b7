#include "platform/host/terminal/terminal_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace host {

namespace {

constexpr uint16_t LegacyMagic = 0432;      // numbers of 16 bits
constexpr uint16_t Numbers32Magic = 01036;  // numbers of 32 bits
constexpr size_t CursorAddressIndex = 10;   // cup, in terminfo's order of strings
// Far more than any compiled entry in use, which takes a few kilobytes.
constexpr size_t EntryLimit = 32768;

// Types that have no cursor addressing, for machines whose terminfo database
// lacks them (Debian's ncurses-base has little beyond dumb).
bool KnownUnfit(const std::string& term) {
  static const char* const Types[] = {"dumb",  "unknown", "lpr",    "printer", "glasstty",
                                      "tty33", "tty35",   "tty37",  "tty43",   "emacs",
                                      "net",   "network", "dialup", "arpanet", "hardcopy"};
  if (term.compare(0, 5, "dumb-") == 0) return true;
  for (const char* type : Types) {
    if (term == type) return true;
  }
  return false;
}

uint16_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// The bytes of the entry at `path`, when it is a regular file of some bytes and
// at most EntryLimit. The folders come from the environment, so the path may
// name anything: a FIFO would block the open and the read, a device such as
// /dev/zero would never end. The open does not wait, and only what fstat calls
// a regular file is read.
bool ReadEntry(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                       st.st_size <= static_cast<off_t>(EntryLimit);
  bytes.clear();
  if (regular) {
    char buffer[4096];
    ssize_t n;
    // The limit holds even for a file that grows while it is read.
    while (bytes.size() <= EntryLimit && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return !bytes.empty() && bytes.size() <= EntryLimit;
}

// The compiled entry of the type from the first terminfo directory that holds
// it, in ncurses's order of search. Empty when none does.
std::string CompiledEntry(const std::string& term) {
  std::vector<std::string> folders;
  if (const char* terminfo = std::getenv("TERMINFO")) folders.push_back(terminfo);
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.terminfo");
  if (const char* dirs = std::getenv("TERMINFO_DIRS")) {
    std::string list = dirs;
    size_t at = 0;
    while (at <= list.size()) {
      size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      // An empty member stands for the system's own folders, which follow anyway.
      if (end > at) folders.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  }
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    folders.push_back(folder);
  }
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& folder : folders) {
    // Named by the first letter, or by its code in hex as on some systems.
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::string bytes;
      if (ReadEntry(folder + "/" + sub + "/" + term, bytes)) return bytes;
    }
  }
  return "";
}

}  // namespace

CursorAddressing CursorAddressingOf(const std::string& entry) {
  if (entry.size() < 12) return CursorAddressing::Unreadable;
  const uint16_t magic = Word(entry, 0);
  if (magic != LegacyMagic && magic != Numbers32Magic) return CursorAddressing::Unreadable;
  const size_t namesBytes = Word(entry, 2), booleans = Word(entry, 4), numbers = Word(entry, 6),
               strings = Word(entry, 8);
  size_t at = 12 + namesBytes + booleans;
  at += at % 2;  // the numbers start on an even byte
  at += numbers * (magic == LegacyMagic ? 2 : 4);
  if (strings > 0x7FFF || numbers > 0x7FFF) return CursorAddressing::Unreadable;
  if (strings <= CursorAddressIndex) return CursorAddressing::Absent;
  const size_t offsetAt = at + 2 * CursorAddressIndex;
  if (offsetAt + 2 > entry.size()) return CursorAddressing::Unreadable;
  // Absent (-1) and cancelled (-2) are negative; any other is an offset.
  return Word(entry, offsetAt) >= 0xFFFE ? CursorAddressing::Absent : CursorAddressing::Present;
}

std::string TerminalUnfit(const char* term) {
  if (term == nullptr || term[0] == '\0') return "TERM is not set";
  const std::string type = term;
  const std::string why = "TERM=" + type + " has no cursor addressing";
  // A name that would lead out of the terminfo folders is not looked up.
  const bool searchable = type.find('/') == std::string::npos && type != "." && type != "..";
  switch (searchable ? CursorAddressingOf(CompiledEntry(type)) : CursorAddressing::Unreadable) {
    case CursorAddressing::Present:
      return "";
    case CursorAddressing::Absent:
      return why;
    case CursorAddressing::Unreadable:
      break;
  }
  return KnownUnfit(type) ? why : "";
}

}  // namespace host
