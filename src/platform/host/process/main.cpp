// SKIM on Linux: the host machine set up from the arguments, then the program.
#include <unistd.h>

#include "common/entry.h"
#include "platform/host/process/host_machine.h"
#include "platform/host/process/host_options.h"
#include "platform/services.h"

int main(int argc, char** argv) {
  // --help and --version are the host's: answered before the program starts.
  int status = 0;
  if (AnswerHostOption(argc, argv, STDOUT_FILENO, status)) return status;
  host::StartHost(argc, argv);
  RunSkim();
  // The program always ends through DOS's terminate service; should it ever come
  // back here, the terminal is given back the same way.
  DosTerminate(0);
  return 0;
}
