// The options a Linux user expects of any program, answered by the host before
// the program itself starts: --help (or -h) and --version.
#pragma once

// When the arguments hold --help, -h or --version (the first of them counts,
// whatever else is there), and SKIM_EXACT_DOS does not ask for the program
// exactly as on DOS, writes the answer to `outFd` and returns true; the caller
// then ends with `exitStatus`: 0, or 1 when the answer could not be written,
// which a note on standard error says once. Returns false, having written nothing, for every other command
// line, which is the program's own.
bool AnswerHostOption(int argc, char** argv, int outFd, int& exitStatus);
