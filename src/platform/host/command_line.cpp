#include "platform/host/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/host/dos_names.h"
#include "platform/host/note.h"
#include "platform/pc_facts.h"

namespace host {

namespace {

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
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
    if (last && lastAsTyped) {
      names.push_back(name);
      continue;
    }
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
  return true;
}

}  // namespace

std::string MapArgument(const std::string& argument, HostDrive& drive, bool& named) {
  named = false;
  if (argument.empty()) return argument;
  std::string dosPath;
  struct stat st {};
  if (::stat(argument.c_str(), &st) == 0) {
    if (!DosPathOf(argument, drive, false, dosPath)) return argument;
    named = true;
    return dosPath;
  }
  const size_t slash = argument.rfind('/');
  const std::string last = slash == std::string::npos ? argument : argument.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : argument.substr(0, slash);
  if (HasWildcard(last) && !HasWildcard(folder) && IsFolder(folder) &&
      DosPathOf(argument, drive, true, dosPath)) {
    return dosPath;
  }
  return argument;
}

CommandTail BuildCommandTail(const std::vector<std::string>& arguments, HostDrive& drive,
                             bool mapArguments) {
  CommandTail tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    bool named = false;
    std::string text;
    if (mapArguments) {
      text = MapArgument(arguments[i], drive, named);
    } else {
      struct stat st {};
      text = arguments[i];
      named = !text.empty() && ::stat(text.c_str(), &st) == 0;
    }
    if (i > 0) tail.text += ' ';
    // A name whose first byte is cut off the line forms no word of the line.
    if (named && tail.text.size() < DosPath::CommandTailBytes) {
      tail.namedEntries.push_back(arguments[i]);
    }
    tail.text += text;
  }
  if (tail.text.size() > DosPath::CommandTailBytes) tail.text.resize(DosPath::CommandTailBytes);
  return tail;
}

std::string ExpandedPatternNotice(const std::vector<std::string>& namedEntries) {
  // The pattern the shell most likely expanded: the names' folder and their
  // common extension, where they share both.
  std::string folder, extension;
  bool same = !namedEntries.empty();
  for (size_t i = 0; i < namedEntries.size() && same; ++i) {
    const std::string& name = namedEntries[i];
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
    same = thisFolder == folder && thisExtension == extension && !extension.empty();
  }
  std::string pattern = same ? folder + "*." + extension : "*.txt";
  // A hint to be typed as it stands: a name whose quoting would need more than
  // one pair of single quotes, or that holds a byte the note must show escaped,
  // gives the generic pattern.
  if (pattern.find('\'') != std::string::npos || !Printable(pattern) || pattern.size() > 60) {
    pattern = "*.txt";
  }
  return "skim: " + std::to_string(namedEntries.size()) +
         " names were given, so the help screen was shown (skim takes one name or pattern);"
         " if the shell expanded a pattern, quote it: skim '" +
         pattern + "'";
}

}  // namespace host
