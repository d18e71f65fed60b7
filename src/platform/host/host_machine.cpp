// The host's own DOS services (version, command tail, standard output and the
// end of the process) and its set-up.
#include "platform/host/host_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/host_drive.h"
#include "platform/host/host_keyboard.h"
#include "platform/host/host_screen.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/pc/pc.h"
#include "platform/services.h"

namespace host {

namespace {

constexpr uint16_t HostDosVersion = 0x0005;  // DOS 5.00: AL major, AH minor

Terminal g_terminal;
HostDrive g_drive;
std::string g_commandTail;

int AdapterForHeight(int rows) {
  if (rows >= 50) return 7;  // VGA with a colour display
  if (rows >= 43) return 5;  // EGA on an enhanced colour display
  return 10;                 // EGA on a normal colour display: "/M" changes nothing
}

uint16_t DosErrorFor(int error) {
  switch (error) {
    case EBADF:
      return DosError::InvalidHandle;
    case EACCES:
    case EPERM:
      return DosError::AccessDenied;
    default:
      return DosError::WriteFault;
  }
}

}  // namespace

void StartHost(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) g_commandTail += ' ';
    g_commandTail += argv[i];
  }
  if (g_commandTail.size() > DosPath::CommandTailBytes) {
    g_commandTail.resize(DosPath::CommandTailBytes);
  }

  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  g_terminal.Open(tty, tty);
  int rows = 25, columns = 80;
  if (g_terminal.Present()) g_terminal.Size(rows, columns);
  pc::Reset(pc::AdapterFor(g_terminal.Present() ? AdapterForHeight(rows) : 10));
  pc::Mount(&g_drive);
  StartScreen(g_terminal);
  StartKeyboard(g_terminal);
  InstallSignals(g_terminal);
}

}  // namespace host

uint16_t DosVersionWord() {
  return host::HostDosVersion;
}

void DosCommandTail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) {
  length = static_cast<uint8_t>(host::g_commandTail.size());
  std::memcpy(text, host::g_commandTail.data(), length);
}

uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  if (handle != DosHandle::StandardOutput) return DosError::InvalidHandle;
  host::SyncScreen();  // the console must show again before anything is written to it
  while (written < count) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n < 0) return written == 0 ? host::DosErrorFor(errno) : 0;
    if (n == 0) break;
    written = static_cast<uint16_t>(written + n);
  }
  return 0;
}

void DosTerminate(uint8_t exitCode) {
  host::LeavePictureOnMainScreen();
  host::g_terminal.TearDown();
  std::exit(exitCode);
}
