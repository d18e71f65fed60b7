// The options a Linux user expects of any program, answered by the host before
// the program itself starts: --help (or -h) and --version.
#pragma once

// When the arguments are exactly one of --help, -h or --version, and
// SKIM_EXACT_DOS does not ask for the program exactly as on DOS, writes the
// answer to `outFd` and returns true; the caller then ends with exit code 0.
// Returns false, having written nothing, for every other command line, which
// is the program's own.
bool AnswerHostOption(int argc, char** argv, int outFd);
