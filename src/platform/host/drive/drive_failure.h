// Why an operation of the Linux drive failed, kept for the note on standard
// error that follows the program's message of a failure (Message::Error,
// FileNotFound or PathNotFound of common/messages.h): DOS has only its error
// codes, a Linux user wants the path and the reason.
#pragma once

#include <cstring>
#include <string>

namespace host::drive {

struct Failure {
  enum class Kind {
    None,
    System,   // `path`: the system's reason for `error`
    NoMatch,  // no file matches `name` in the folder `path`
    NoName,   // `name` is no name DOS takes
    Words,    // `path`: the drive's own `words`
  };
  Kind kind = Kind::None;
  std::string path, name, words;
  int error = 0;

  static Failure System(std::string path, int error) {
    return {Kind::System, std::move(path), "", "", error};
  }
  static Failure NoMatch(std::string folder, std::string pattern) {
    return {Kind::NoMatch, std::move(folder), std::move(pattern), "", 0};
  }
  static Failure NoName(std::string name) { return {Kind::NoName, "", std::move(name), "", 0}; }
  static Failure Words(std::string path, std::string words) {
    return {Kind::Words, std::move(path), "", std::move(words), 0};
  }

  bool Known() const { return kind != Kind::None; }
  // The reason as the note says it, after "skim: ".
  std::string Text() const {
    switch (kind) {
      case Kind::System:
        return path + ": " + std::strerror(error);
      case Kind::NoMatch:
        return "no file matches '" + name + "' in " + path;
      case Kind::NoName:
        return "'" + name + "' is no DOS name";
      case Kind::Words:
        return path + ": " + words;
      case Kind::None:
        break;
    }
    return "";
  }
};

}  // namespace host::drive
