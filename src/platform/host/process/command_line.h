// The command tail built from a Linux command line.
//
// DOS hands a program one line of at most 127 bytes; Linux hands it a list of
// arguments, already split and unquoted by the shell. The host joins them with
// single blanks, and each argument that names something on the drive goes in
// as the DOS path of what it names, so that "/" in a Linux path, blanks and long
// names mean what the user meant rather than a switch, a second word or a name
// that does not fit 8.3.
#pragma once

#include <string>
#include <vector>

#include "platform/host/drive/host_drive.h"

namespace host {

struct CommandTail {
  std::string text;  // at most 127 bytes
  // The arguments that named existing files or folders and went into the text
  // as words of their own: two or more of them mean that the shell expanded a
  // pattern, and the program shows its help screen for the second word.
  std::vector<std::string> namedEntries;
  // The arguments that named existing files or folders, those past the end of
  // the text too: what the user gave.
  std::vector<std::string> namedArguments;
  // The arguments that name nothing, are no switch and no unknown option, in
  // their order: the words a user may have meant as one name with blanks.
  std::vector<std::string> looseWords;
  // The arguments that look like a Linux option ("-" and a letter or more) but
  // are none of the host's and name nothing. None when the arguments go in as
  // typed (exact DOS): such a word is then a word like any other.
  std::vector<std::string> unknownOptions;
  // The arguments after the file specification that look like a switch (a "/"
  // and no second one) but are none, nor "/?", and name nothing: a switch
  // mistyped (/t4, or /t:x and /mx, which leave a word behind the switch). None
  // when the arguments go in as typed.
  std::vector<std::string> unknownSwitches;
  // The switches given again after the first of their letter (/m /m), which
  // the program leaves as a word. None when the arguments go in as typed.
  std::vector<std::string> repeatedSwitches;
};

// What one argument becomes in the tail:
// - an existing file or folder, or a pattern (* or ? in its last name) whose
//   folder exists: its DOS path, `\` between the names, each existing name in
//   its 8.3 form (its alias where it has one), relative when typed relative and
//   absolute without a drive when typed absolute; a pattern's last name and a
//   trailing "/" stay as typed. This holds even when it starts like a switch
//   (/mnt/..., /media/...).
// - a path of two or more names that does not exist below a folder that does
//   (the root folder too, for an absolute one): the same, the names from the
//   first missing one on as typed, unless it ends in a switch glued to what
//   comes before ("m").
// - anything else, switches, "/?" and a missing name with a colon (a drive,
//   A:*.*, or a switch glued, docs/t:4) included, as typed.
// `named` tells whether the argument named an existing file or folder.
std::string MapArgument(const std::string& argument, HostDrive& drive, bool& named);

// The tail of the arguments (argv[1] on), each mapped as above unless
// `mapArguments` is false, when all go in as typed (exact DOS).
CommandTail BuildCommandTail(const std::vector<std::string>& arguments, HostDrive& drive,
                             bool mapArguments);

// The note on standard error after the help screen that two or more existing
// names led to: what happened, and how to quote the pattern the shell expanded
// when they are exactly what the shell makes of one (the names' folder and
// their common extension, as in skim 'docs/*.txt', or all of the folder), and
// the hint can be typed as it stands.
std::string ExpandedPatternNotice(const std::vector<std::string>& named);

// The note after the help screen that two or more words led to when none of
// them named an existing file: when the words joined by one blank name an
// existing file, how to quote that name (skim 'my notes.txt'); when they are
// one argument, a name quoted that names nothing, that it names nothing; else
// that skim takes one file specification and that a name with blanks is
// quoted. Empty when the loose words make fewer than two words.
std::string LooseWordsNotice(const std::vector<std::string>& looseWords);

// The note for an argument taken for an option that the host does not have.
std::string UnknownOptionNotice(const std::string& option);

// The note for an argument taken for a switch mistyped.
std::string UnknownSwitchNotice(const std::string& word);

// The note for a switch given a second time.
std::string RepeatedSwitchNotice(const std::string& word);

// `failure` with what the drive knows only in upper case, as the program reads
// its command line, in the case the user typed it in `arguments`: a path that
// does not exist as the drive spells it, and a pattern or a name.
void InTypedCase(drive::Failure& failure, const std::vector<std::string>& arguments);

}  // namespace host
