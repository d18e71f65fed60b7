// The process room, host/process: skim as a Linux process, at the top of the
// host. The host machine (here), main, the command line (command_line), the
// host's own options (host_options), signals (signals), notes on standard
// error (note), the one write out (write_all) and the exact-DOS switch
// (exact_dos).
//
// The host machine: the shared PC on a Linux terminal and file system.
#pragma once

namespace host {

// Sets the machine up from the process's arguments: the command tail, the
// terminal (the controlling tty, if there is one), the PC with the adapter the
// terminal's height calls for, the drive, the keyboard and the signals.
void StartHost(int argc, char** argv);

}  // namespace host
