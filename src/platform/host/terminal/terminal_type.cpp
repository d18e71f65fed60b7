#include "platform/host/terminal/terminal_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <vector>

namespace host {

namespace {

constexpr uint16_t LegacyMagic = 0432;      // numbers of 16 bits
constexpr uint16_t Numbers32Magic = 01036;  // numbers of 32 bits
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

// terminfo's order of the capabilities that the painter asks for.
namespace Boolean {
constexpr size_t BackColorErase = 28;  // bce
}
namespace Number {
constexpr size_t MaxColors = 13;  // colors
}
namespace String {
constexpr size_t ChangeScrollRegion = 3;   // csr
constexpr size_t ClrEol = 6;               // el
constexpr size_t ColumnAddress = 8;        // hpa
constexpr size_t CursorAddress = 10;       // cup
constexpr size_t CursorInvisible = 13;     // civis
constexpr size_t CursorNormal = 16;        // cnorm
constexpr size_t EnterCaMode = 28;         // smcup
constexpr size_t EraseChars = 37;          // ech
constexpr size_t ExitCaMode = 40;          // rmcup
constexpr size_t ParmDch = 105;            // dch
constexpr size_t ParmDeleteLine = 106;     // dl
constexpr size_t ParmIch = 108;            // ich
constexpr size_t ParmInsertLine = 110;     // il
}  // namespace String

// A compiled entry read: its standard capabilities by terminfo's index, and the
// names of the extended booleans it sets (RGB, Tc).
class Terminfo {
 public:
  // False for bytes that are no compiled entry, or one cut short.
  bool Read(const std::string& bytes) {
    bytes_ = &bytes;
    if (bytes.size() < 12) return false;
    const uint16_t magic = Word(bytes, 0);
    if (magic != LegacyMagic && magic != Numbers32Magic) return false;
    wide_ = magic == Numbers32Magic;
    const size_t namesBytes = Word(bytes, 2), booleans = Word(bytes, 4), numbers = Word(bytes, 6),
                 strings = Word(bytes, 8), table = Word(bytes, 10);
    if (strings > 0x7FFF || numbers > 0x7FFF || booleans > 0x7FFF) return false;
    booleans_ = {12 + namesBytes, booleans};
    size_t at = booleans_.at + booleans;
    at += at % 2;  // the numbers start on an even byte
    numbers_ = {at, numbers};
    strings_ = {numbers_.at + numbers * NumberBytes(), strings};
    table_ = {strings_.at + 2 * strings, table};
    // The offsets are read only as far as the bytes go: a cut entry has none beyond.
    if (strings_.at > bytes.size()) return false;
    ReadExtended(table_.at + table);
    return true;
  }
  bool Has(size_t boolean) const {
    return boolean < booleans_.count && InBytes(booleans_.at + boolean, 1) &&
           (*bytes_)[booleans_.at + boolean] == 1;
  }
  // -1 where absent.
  long NumberAt(size_t index) const {
    if (index >= numbers_.count || !InBytes(numbers_.at + index * NumberBytes(), NumberBytes()))
      return -1;
    const size_t at = numbers_.at + index * NumberBytes();
    if (!wide_) return static_cast<int16_t>(Word(*bytes_, at));
    return static_cast<int32_t>(Word(*bytes_, at) | static_cast<uint32_t>(Word(*bytes_, at + 2)) << 16);
  }
  // Whether the string is there (neither absent nor cancelled); -1 when the
  // entry is cut before its offset.
  int Present(size_t index) const {
    if (index >= strings_.count) return 0;
    if (!InBytes(strings_.at + 2 * index, 2)) return -1;
    return Word(*bytes_, strings_.at + 2 * index) < 0xFFFE ? 1 : 0;
  }
  std::string StringAt(size_t index) const {
    if (Present(index) != 1) return "";
    return TextAt(table_, Word(*bytes_, strings_.at + 2 * index));
  }
  bool HasExtended(const std::string& name) const {
    for (const std::string& set : extendedSet_) {
      if (set == name) return true;
    }
    return false;
  }

 private:
  struct Part {
    size_t at = 0, count = 0;
  };
  size_t NumberBytes() const { return wide_ ? 4 : 2; }
  bool InBytes(size_t at, size_t size) const { return at + size <= bytes_->size(); }
  // The NUL-ended text at `offset` in the table, empty where it runs out of it.
  std::string TextAt(Part table, size_t offset) const {
    std::string text;
    for (size_t i = table.at + offset; i < table.at + table.count && InBytes(i, 1); ++i) {
      if ((*bytes_)[i] == '\0') return text;
      text += (*bytes_)[i];
    }
    return "";
  }
  // ncurses's extended capabilities follow the standard ones: counts of
  // booleans, numbers and strings, then their values, the strings' offsets and
  // every one's name offset, and a table holding the strings, then the names.
  void ReadExtended(size_t at) {
    at += at % 2;
    if (!InBytes(at, 10)) return;
    const size_t booleans = Word(*bytes_, at), numbers = Word(*bytes_, at + 2),
                 strings = Word(*bytes_, at + 4), tableBytes = Word(*bytes_, at + 8);
    if (booleans > 0x7FFF || numbers > 0x7FFF || strings > 0x7FFF) return;
    const size_t values = at + 10;
    size_t offsets = values + booleans;
    offsets += offsets % 2;
    offsets += numbers * NumberBytes();
    const size_t names = offsets + 2 * strings;
    const Part table{names + 2 * (booleans + numbers + strings), tableBytes};
    if (!InBytes(table.at, table.count)) return;
    // The names come after the last string's text.
    size_t namesAt = 0;
    for (size_t i = 0; i < strings; ++i) {
      const uint16_t offset = Word(*bytes_, offsets + 2 * i);
      if (offset >= 0xFFFE) continue;
      const std::string text = TextAt(table, offset);
      namesAt = std::max(namesAt, offset + text.size() + 1);
    }
    for (size_t i = 0; i < booleans; ++i) {
      if ((*bytes_)[values + i] != 1) continue;
      const uint16_t nameOffset = Word(*bytes_, names + 2 * i);
      const std::string name = TextAt(table, namesAt + nameOffset);
      if (!name.empty()) extendedSet_.push_back(name);
    }
  }

  const std::string* bytes_ = nullptr;
  bool wide_ = false;
  Part booleans_, numbers_, strings_, table_;
  std::vector<std::string> extendedSet_;
};

// A terminfo string as it is sent: its padding ($<5>, a delay for terminals
// of old) left out. Empty for one with parameters, which the painter does not
// expand.
std::string Plain(const std::string& capability) {
  std::string out;
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] == '%') return "";
    if (capability.compare(i, 2, "$<") == 0) {
      const size_t end = capability.find('>', i);
      if (end == std::string::npos) return "";
      i = end;
      continue;
    }
    out += capability[i];
  }
  return out;
}

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Is(const char* text, const char* value) {
  return text != nullptr && std::strcmp(text, value) == 0;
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

// The compiled entry of the type, empty where none is found. A name that would
// lead out of the terminfo folders is not looked up.
std::string EntryOfType(const std::string& type) {
  const bool searchable = !type.empty() && type.find('/') == std::string::npos && type != "." &&
                          type != "..";
  return searchable ? CompiledEntry(type) : "";
}

}  // namespace

CursorAddressing CursorAddressingOf(const std::string& entry) {
  Terminfo info;
  if (!info.Read(entry)) return CursorAddressing::Unreadable;
  switch (info.Present(String::CursorAddress)) {
    case 1:
      return CursorAddressing::Present;
    case 0:
      return CursorAddressing::Absent;
    default:
      return CursorAddressing::Unreadable;
  }
}

std::string TerminalUnfit(const char* term) {
  return UnfitWith(term, term != nullptr ? EntryOfType(term) : "");
}

TerminalType ReadTerminalType(const TerminalEnvironment& env) {
  const std::string entry = env.term != nullptr ? EntryOfType(env.term) : "";
  return {UnfitWith(env.term, entry), AbilitiesOf(entry, env)};
}

std::string UnfitWith(const char* term, const std::string& entry) {
  if (term == nullptr || term[0] == '\0') return "TERM is not set";
  const std::string type = term;
  const std::string why = "TERM=" + type + " has no cursor addressing";
  switch (CursorAddressingOf(entry)) {
    case CursorAddressing::Present:
      return "";
    case CursorAddressing::Absent:
      return why;
    case CursorAddressing::Unreadable:
      break;
  }
  return KnownUnfit(type) ? why : "";
}

TerminalEnvironment ProcessTerminalEnvironment() {
  TerminalEnvironment env;
  env.term = std::getenv("TERM");
  env.colorTerm = std::getenv("COLORTERM");
  env.palette = std::getenv("SKIM_PALETTE");
  env.gnuScreen = std::getenv("STY") != nullptr;
  env.multiplexer = env.gnuScreen || std::getenv("TMUX") != nullptr;
  return env;
}

term::Abilities AbilitiesOf(const std::string& entry, const TerminalEnvironment& env) {
  using term::Colours;
  term::Abilities can;
  Terminfo info;
  const bool screenEntry = StartsWith(env.term, "screen");
  const bool ownColours = Is(env.palette, "terminal");
  bool rgb = false;
  if (info.Read(entry)) {
    can.backgroundErase = info.Has(Boolean::BackColorErase);
    can.eraseCharacters = info.Present(String::EraseChars) == 1;
    can.eraseLine = info.Present(String::ClrEol) == 1;
    can.columnAddress = info.Present(String::ColumnAddress) == 1;
    can.scrollRegion = info.Present(String::ChangeScrollRegion) == 1 &&
                       info.Present(String::ParmInsertLine) == 1 &&
                       info.Present(String::ParmDeleteLine) == 1;
    can.shiftCharacters =
        info.Present(String::ParmIch) == 1 && info.Present(String::ParmDch) == 1;
    can.alternateScreen =
        info.Present(String::EnterCaMode) == 1 && info.Present(String::ExitCaMode) == 1;
    const std::string hide = Plain(info.StringAt(String::CursorInvisible)),
                      show = Plain(info.StringAt(String::CursorNormal));
    can.hideCursor = hide.empty() || show.empty() ? "" : hide;
    can.showCursor = hide.empty() || show.empty() ? "" : show;
    const long colours = info.NumberAt(Number::MaxColors);
    // Every terminal that calls itself xterm takes the bright colours, though
    // the entry named xterm says eight.
    if (colours >= 16 || (colours >= 8 && Is(env.term, "xterm"))) {
      can.colours = Colours::Sixteen;
    } else if (colours >= 8) {
      can.colours = Colours::EightBold;
    } else {
      can.colours = Colours::Mono;
    }
    rgb = info.HasExtended("RGB") || info.HasExtended("Tc");
  }
  // GNU screen passes COLORTERM on from the terminal it runs in, but paints
  // no 24-bit colour itself.
  const bool colorTerm = Is(env.colorTerm, "truecolor") || Is(env.colorTerm, "24bit");
  if (!ownColours && can.colours != Colours::Mono &&
      (rgb || (colorTerm && !screenEntry && !env.gnuScreen))) {
    can.colours = Colours::Rgb;
  }
  return can;
}

term::Abilities TerminalAbilities(const TerminalEnvironment& env) {
  return AbilitiesOf(env.term != nullptr ? EntryOfType(env.term) : "", env);
}

bool GluesEscape(const TerminalEnvironment& env) {
  return env.multiplexer || StartsWith(env.term, "tmux") || StartsWith(env.term, "screen");
}

bool MayLackAlternateScreen(const TerminalEnvironment& env) {
  return env.gnuScreen || StartsWith(env.term, "screen");
}

}  // namespace host
