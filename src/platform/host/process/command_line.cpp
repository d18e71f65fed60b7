#include "platform/host/process/command_line.h"

#include <glob.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/host/drive/dos_names.h"
#include "platform/host/process/note.h"
#include "platform/pc_facts.h"

namespace host {

namespace {

// The most bytes of "C:\FOLDER\..." before a file's name that DOS holds.
constexpr size_t DeepFolderBytes = 66;

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The start of an argument that the manual calls a switch: /M, /T: or /C:, in
// either case.
bool StartsAsSwitch(const std::string& argument) {
  if (argument.size() < 2 || argument[0] != '/') return false;
  const char letter = static_cast<char>(argument[1] & ~0x20);
  return letter == 'M' ||
         ((letter == 'T' || letter == 'C') && argument.size() > 2 && argument[2] == ':');
}

// A switch as the program takes it, leaving nothing behind: /M, /T: with
// digits, /C: with digits and commas (/t:x and /mx leave a word).
bool IsWholeSwitch(const std::string& argument) {
  if (!StartsAsSwitch(argument)) return false;
  const char letter = static_cast<char>(argument[1] & ~0x20);
  if (letter == 'M') return argument.size() == 2;
  return argument.find_first_not_of(letter == 'T' ? "0123456789" : "0123456789,", 3) ==
         std::string::npos;
}

// The options the host answers itself (host_options.h).
bool IsHostOption(const std::string& argument) {
  return argument == "-h" || argument == "--help" || argument == "--version";
}

// The word with which DOS's own commands ask for their help; the program
// answers it with its help screen.
bool AsksForHelp(const std::string& argument) {
  return argument == "/?";
}

// A word that a user typed as a switch: a "/" and no second one (a path has
// one), such as /t4 or /x.
bool LooksLikeASwitch(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

// The number of words `text` makes on the command line: runs between blanks.
size_t WordsIn(const std::string& text) {
  size_t words = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++words;
  }
  return words;
}

// A text that can be typed inside one pair of single quotes as it is shown.
bool Quotable(const std::string& text) {
  return text.find('\'') == std::string::npos && Printable(text) && text.size() <= 60;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// ".." is taken by name, as the drive takes it in a DOS path, so that the host
// folder followed here is the one the drive will look the next name up in.
std::string Parent(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The DOS path of `argument`, whose names all exist except, with
// `lastAsTyped`, the last (a pattern's). False when it cannot be formed: the
// argument then goes in as typed.
bool DosPathOf(const std::string& argument, HostDrive& drive, bool lastAsTyped,
               std::string& dosPath) {
  const bool absolute = argument[0] == '/';
  const std::string& root = drive.Root();
  std::string folder, rest = argument;
  if (absolute) {
    // C:\ is the drive's root folder, which is the host's "/" except in tests.
    if (root != "/") {
      if (argument.compare(0, root.size(), root) != 0 ||
          (argument.size() > root.size() && argument[root.size()] != '/')) {
        return false;
      }
      rest = argument.substr(root.size());
    }
    folder = root;
  } else {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    folder = cwd;
  }

  std::vector<std::string> names;
  std::string container;  // the host folder of the last name
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    const std::string name = rest.substr(at, end - at);
    const bool last = end == rest.size();
    at = end + 1;
    if (name.empty() || name == ".") continue;  // "a//b" and "./a" need no bytes of the tail
    if (name == "..") {
      names.push_back(name);
      if (folder != root) folder = Parent(folder);
      continue;
    }
    if (last) container = folder;
    if (last && lastAsTyped) {
      names.push_back(name);
      continue;
    }
    // A hidden entry that the argument names is shown: only patterns and
    // folders skip the names that start with a dot.
    if (last && name[0] == '.') drive.ShowNamed(folder, name);
    std::string dosName;
    // An entry that cannot be named (its folder cannot be listed and its name
    // is no 8.3 name) goes in as typed: the drive looks it up by that name.
    names.push_back(drive.ShortNameOf(folder, name, dosName) ? dosName : name);
    folder = Join(folder, name);
  }

  dosPath.clear();
  if (absolute) dosPath += '\\';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) dosPath += '\\';
    dosPath += names[i];
  }
  if (names.empty()) {
    if (!absolute) dosPath.assign(1, '.');
  } else if (argument.back() == '/') {
    dosPath += '\\';  // a folder typed with its "/" keeps it: all of its files
  }
  // A path too long for DOS (past its 64-byte folders, or the full name past
  // 128 bytes) goes in by the stand-in of its folder, a short DOS path that
  // leads to the same host folder.
  char full[DosPath::Bytes];
  if (drive.FullName(dosPath.c_str(), full) == 0) {
    const char* lastSeparator = std::strrchr(full, '\\');
    if (lastSeparator - full <= static_cast<std::ptrdiff_t>(DeepFolderBytes) &&
        dosPath.size() <= DeepFolderBytes + 13) {
      return true;
    }
  }
  const bool isFolder = names.empty() || names.back() == ".." || (!lastAsTyped && IsFolder(folder));
  const std::string deep = drive.DeepName(isFolder ? folder : container);
  if (deep.empty()) return true;
  dosPath = "\\" + deep + "\\";
  if (!isFolder) dosPath += names.back();
  return true;
}

}  // namespace

std::string MapArgument(const std::string& argument, HostDrive& drive, bool& named) {
  named = false;
  if (argument.empty() || AsksForHelp(argument)) return argument;
  std::string dosPath;
  struct stat st {};
  if (::stat(argument.c_str(), &st) == 0) {
    if (!DosPathOf(argument, drive, false, dosPath)) return argument;
    named = true;
    return dosPath;
  }
  // A colon is in no DOS name: what names nothing and holds one is a drive
  // (A:*.*) or the rest of a switch (docs/t:4), which the program reads as typed.
  if (argument.find(':') != std::string::npos) return argument;
  const size_t slash = argument.rfind('/');
  const std::string last = slash == std::string::npos ? argument : argument.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : argument.substr(0, slash);
  if (HasWildcard(last) && !HasWildcard(folder) && IsFolder(folder) &&
      DosPathOf(argument, drive, true, dosPath)) {
    return dosPath;
  }
  // A missing path below an existing folder goes in the same way, the names
  // from the first missing one on as typed, so that the program takes no switch
  // out of a Linux path (/mnt/new.txt, ~/Music/x.txt) and names what is
  // missing. "m" alone at the end is /M glued to what comes before it
  // (docs/m): that stays as typed, as does a relative path below no existing
  // folder (A/MB.TXT, which DOS reads as A with /M) and one name at the root
  // (/x, which may be a switch mistyped).
  size_t existing = slash;  // where the existing folder ends; 0: the root
  while (existing != std::string::npos && existing > 0 && !IsFolder(argument.substr(0, existing))) {
    existing = argument.rfind('/', existing - 1);
  }
  if (slash != std::string::npos && slash > 0 && existing != std::string::npos &&
      !last.empty() && !HasWildcard(argument) && ::strcasecmp(last.c_str(), "m") != 0 &&
      DosPathOf(argument, drive, true, dosPath)) {
    return dosPath;
  }
  return argument;
}

CommandTail BuildCommandTail(const std::vector<std::string>& arguments, HostDrive& drive,
                             bool mapArguments) {
  CommandTail tail;
  bool afterSpecification = false;
  std::string switchesTaken;  // the letters of the whole switches so far
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool named = false;
    std::string text;
    if (mapArguments) {
      text = MapArgument(argument, drive, named);
    } else {
      text = argument;
      named = Exists(text);
    }
    const bool isSwitch = StartsAsSwitch(argument) || AsksForHelp(argument);
    if (!named) {
      // "-" alone is no option: it is the piped text.
      if (mapArguments && argument.size() > 1 && argument[0] == '-' && !IsHostOption(argument) &&
          !HasWildcard(argument)) {
        tail.unknownOptions.push_back(argument);
      } else if (mapArguments && afterSpecification && LooksLikeASwitch(argument) &&
                 !AsksForHelp(argument) && !IsWholeSwitch(argument) && !Exists(argument)) {
        tail.unknownSwitches.push_back(argument);
      } else if (!isSwitch && WordsIn(argument) > 0) {
        tail.looseWords.push_back(argument);
      }
      // The program takes each switch once; a second one stays a word.
      if (mapArguments && IsWholeSwitch(argument)) {
        const char letter = static_cast<char>(argument[1] & ~0x20);
        if (switchesTaken.find(letter) != std::string::npos) {
          tail.repeatedSwitches.push_back(argument);
        } else {
          switchesTaken += letter;
        }
      }
    }
    if (!isSwitch && !IsHostOption(argument) && WordsIn(argument) > 0) afterSpecification = true;
    if (named) tail.namedArguments.push_back(argument);
    if (i > 0) tail.text += ' ';
    // A name whose first byte is cut off the line forms no word of the line.
    if (named && tail.text.size() < DosPath::CommandTailBytes) {
      tail.namedEntries.push_back(argument);
    }
    tail.text += text;
  }
  if (tail.text.size() > DosPath::CommandTailBytes) tail.text.resize(DosPath::CommandTailBytes);
  return tail;
}

// What the shell makes of `pattern`, in its order; nothing when it matches
// nothing.
std::vector<std::string> Expanded(const std::string& pattern) {
  std::vector<std::string> names;
  glob_t found{};
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    names.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  }
  ::globfree(&found);
  return names;
}

std::string ExpandedPatternNotice(const std::vector<std::string>& named) {
  // The pattern the shell most likely expanded: the names' folder and their
  // common extension, where they share both, or their folder alone.
  std::string folder, extension;
  bool sameFolder = !named.empty(), sameExtension = sameFolder;
  for (size_t i = 0; i < named.size(); ++i) {
    const std::string& name = named[i];
    const size_t slash = name.rfind('/');
    const std::string thisFolder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    const std::string thisExtension =
        dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
    if (i == 0) {
      folder = thisFolder;
      extension = thisExtension;
    }
    sameFolder = sameFolder && thisFolder == folder;
    sameExtension = sameExtension && thisExtension == extension && !extension.empty();
  }
  std::string line = "skim: " + std::to_string(named.size()) +
                     " names were given, so the help screen was shown (skim takes one file "
                     "specification)";
  // A folder whose name holds a wildcard is no folder a pattern can be
  // suggested in as it is typed.
  if (!sameFolder || folder.find_first_of("*?[\\") != std::string::npos) return line;
  std::vector<std::string> given = named;
  std::sort(given.begin(), given.end());
  for (const std::string& pattern :
       {sameExtension ? folder + "*." + extension : std::string(), folder + "*"}) {
    // A hint to be typed as it stands: one that would need more than one pair
    // of single quotes, or holds a byte the note must show escaped, is none.
    if (pattern.empty() || !Quotable(pattern)) continue;
    std::vector<std::string> expanded = Expanded(pattern);
    std::sort(expanded.begin(), expanded.end());
    if (expanded == given)
      return line + "; if the shell expanded a pattern, quote it: skim '" + pattern + "'";
  }
  return line;
}

std::string LooseWordsNotice(const std::vector<std::string>& looseWords) {
  std::string joined;
  size_t words = 0;
  for (const std::string& word : looseWords) {
    if (!joined.empty()) joined += ' ';
    joined += word;
    words += WordsIn(word);
  }
  if (words < 2) return "";  // the second word was a switch's leftover: nothing to join
  std::string line = "skim: " + std::to_string(words) +
                     " words were given, so the help screen was shown (skim takes one file "
                     "specification); ";
  // The same hint to be typed as it stands as for an expanded pattern.
  if (Exists(joined) && Quotable(joined))
    return line + "if they are one name, quote it: skim '" + joined + "'";
  // One argument made the words: the name was quoted, and names nothing.
  if (looseWords.size() == 1) {
    return line + (Quotable(joined) ? "'" + joined + "'" : std::string("the name given")) +
           " names nothing, and only a name that exists keeps its blanks";
  }
  return line + "a name with blanks is quoted, as in skim 'my notes.txt'";
}

std::string UnknownOptionNotice(const std::string& option) {
  return "skim: unknown option " + option + " (skim --help lists the options)";
}

std::string UnknownSwitchNotice(const std::string& word) {
  return "skim: unknown switch " + word + " (the switches are /T:n, /C:h,t and /M)";
}

std::string RepeatedSwitchNotice(const std::string& word) {
  return "skim: " + word + " is given a second time, and each switch is taken once";
}

namespace {

// An argument as the absolute path that DOS makes of it: "\\" as "/", and "."
// and ".." taken as names of the path, not of the file system, as DOS's
// full-name service takes them.
std::string AsDosReachesIt(const std::string& here, std::string argument) {
  for (char& c : argument) {
    if (c == '\\') c = '/';
  }
  const std::string whole = argument[0] == '/' ? argument : Join(here, argument);
  std::string path;
  for (size_t at = 0; at < whole.size();) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string name = whole.substr(at, end - at);
    if (name == "..") {
      path.resize(path.empty() ? 0 : path.rfind('/'));
    } else if (!name.empty() && name != ".") {
      path += "/" + name;
    }
    at = end + 1;
  }
  return path.empty() ? "/" : path;
}

}  // namespace

void InTypedCase(drive::Failure& failure, const std::vector<std::string>& arguments) {
  char cwd[PATH_MAX];
  const std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
  std::string& path = failure.path;
  const bool pathExists = Exists(path);
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    std::string absolute = AsDosReachesIt(here, argument);
    if (!pathExists && absolute.size() >= path.size() &&
        ::strncasecmp(absolute.c_str(), path.c_str(), path.size()) == 0 &&
        (absolute.size() == path.size() || absolute[path.size()] == '/')) {
      path = absolute.substr(0, path.size());
    }
    const size_t slash = argument.rfind('/');
    const std::string last = slash == std::string::npos ? argument : argument.substr(slash + 1);
    if (!failure.name.empty() && ::strcasecmp(last.c_str(), failure.name.c_str()) == 0) {
      failure.name = last;
    }
  }
}

}  // namespace host
