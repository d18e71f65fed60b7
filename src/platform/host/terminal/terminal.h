// The terminal room, host/terminal: the PC's screen and keyboard on a Linux
// terminal. The terminal itself (here), its reader (terminal_reader), the
// painter of the screen (terminal_painter), the terminal's type
// (terminal_type), the key decoder (key_decoder), and the host's keyboard and
// screen that the PC model drives (host_keyboard, host_screen).
//
// The terminal the host shows the screen on and reads keys from, opened from a
// read and a write descriptor (the controlling tty, or a pseudo-terminal in a
// test). It owns the terminal's modes and the alternate screen, and gives both
// back through one teardown that every way out passes: the normal exit, a
// signal, a fatal error. A stop gives them back for a while, and the continue
// takes the modes again (the screen is the painter's to take back).
#pragma once

#include <termios.h>

#include <string>

namespace host {

class Terminal {
 public:
  // Takes the terminal into raw mode. False when the descriptors are no terminal.
  // The modes are noted as taken before they are changed, so that a signal at
  // any moment gives back what was there.
  bool Open(int readFd, int writeFd);
  // Whether the screen is shown and keys are read: a terminal that hung up is
  // no longer present, though its modes are still given back at the end.
  bool Present() const { return present_; }
  // Whether Open changed the terminal's modes.
  bool Taken() const { return taken_ != 0; }
  // Whether skim's process group is the terminal's foreground: only then are
  // its modes skim's to change.
  bool Foreground() const;
  int ReadFd() const { return readFd_; }
  // The terminal's rows and columns, left alone when it cannot tell.
  void Size(int& rows, int& columns) const;
  // Every byte, in one write where the terminal takes it.
  void Write(const std::string& bytes) const;
  // Whether the terminal shows the picture; the teardown gives it back.
  void SetAlternate(bool shown) { alternate_ = shown ? 1 : 0; }
  bool Alternate() const { return alternate_ != 0; }
  // What gives the picture back (the alternate screen left, or the main one
  // cleared), written by the teardown; set while signals are held. Cut to
  // what the buffer holds.
  void SetLeave(const std::string& bytes);
  // Asks the terminal whether it has an alternate screen: the cursor's place,
  // the alternate screen entered, the cursor moved, the alternate screen left,
  // the place again. With an alternate screen the cursor comes back; without,
  // it stays moved, and is put back. A terminal that does not answer within a
  // short wait counts as having one. Bytes that came meanwhile and are no
  // answer are keys typed ahead, in `typedAhead`.
  bool HasAlternateScreen(std::string& typedAhead);
  // The terminal hung up (the reader said so): nothing more is painted or read.
  void Lost() { present_ = false; }
  // Gives the terminal back: the main screen, colours, scrolling region, cursor
  // and the modes it had, whatever was taken, also after Lost. Only
  // async-signal-safe calls, so a signal handler may call it; idempotent.
  void TearDown();
  // The same for a stop: the terminal is given back, but not for good. Nothing
  // is done in the background, where the shell owns the terminal.
  void Suspend();
  // After a continue, in the foreground: raw mode again, whatever the shell set
  // meanwhile. The alternate screen is taken again by the next paint.
  // Async-signal-safe.
  void Resume();

 private:
  void GiveBack();
  int readFd_ = -1, writeFd_ = -1;
  bool present_ = false;
  // Standard output is this terminal too: the console's held text goes out in
  // the same write as the terminal's next bytes.
  bool sharesOutput_ = false;
  termios saved_{}, raw_{};
  volatile int taken_ = 0;
  volatile int alternate_ = 0;
  volatile int tornDown_ = 0;
  volatile int givenBack_ = 0;  // by a stop, until the continue takes it again
  char leave_[2048] = {};
  size_t leaveSize_ = 0;
};

// Finds the answers to DSR's cursor report (ESC [ row ; column R) in `bytes`,
// at most `most` of them, rows and columns as sent; everything else goes to
// `rest`. The number found.
size_t CursorReports(const std::string& bytes, int (*reports)[2], size_t most, std::string& rest);

}  // namespace host
