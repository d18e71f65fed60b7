// The host machine: the shared PC on a Linux terminal and file system.
#pragma once

namespace host {

// Sets the machine up from the process's arguments: the command tail, the
// terminal (the controlling tty, if there is one), the PC with the adapter the
// terminal's height calls for, the drive, the keyboard and the signals.
void StartHost(int argc, char** argv);

}  // namespace host
