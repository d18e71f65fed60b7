// SKIM on Linux: the host machine set up from the arguments, then the program.
#include "driver/startup.h"
#include "platform/host/host_machine.h"
#include "platform/services.h"

int main(int argc, char** argv) {
  host::StartHost(argc, argv);
  RunSkim();
  // The program always ends through DOS's terminate service; should it ever come
  // back here, the terminal is given back the same way.
  DosTerminate(0);
  return 0;
}
