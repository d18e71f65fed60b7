// A program run in a pseudo-terminal whose output feeds a real terminal emulator
// (libvterm), so that tests see what a person at the terminal would see, as
// TERM=xterm-256color with no COLORTERM, SKIM_PALETTE, SKIM_CODEPAGE, TMUX or
// STY of the developer's terminal. With
// PTY_LOG set, the bytes the program sent are also appended to PTY_LOG.<pid>.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <vector>

class PtyTerminal {
 public:
  PtyTerminal(int rows, int columns);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Shows bytes on the emulator as if an earlier program had printed them.
  void Show(const std::string& bytes);
  // Starts the program with the arguments in the folder, on the terminal.
  void Start(const std::vector<std::string>& argv, const std::string& folder);
  void Send(const std::string& bytes);
  // Sends a key as the emulator sends it in its current modes (cursor keys in
  // application mode come as SS3 sequences, for instance).
  void SendKey(VTermKey key);
  void Resize(int rows, int columns);
  // Reads output until the condition holds; false on time-out.
  bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 5000);
  bool WaitForText(const std::string& text, int timeoutMs = 5000);
  // Reads output for a while, however much comes.
  void Pump(int ms);
  // Waits for the program to end; its wait status, or -1 on time-out.
  int WaitExit(int timeoutMs = 5000);
  void Kill(int signal);
  // Closes the terminal's master side, as a terminal window closed does: the
  // program's side hangs up.
  void HangUp();

  std::string Row(int row) const;  // the row's text, trailing blanks dropped
  std::string Screen() const;      // every row, one a line
  VTermScreenCell Cell(int row, int column) const;
  VTermPos Cursor() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  // The window title the program set (OSC 0 or 2), empty when it set none.
  const std::string& Title() const { return title_; }
  const std::vector<std::string>& Scrollback() const { return scrollback_; }
  size_t BytesReceived() const { return output_.size(); }
  // Every byte the program sent to the terminal.
  const std::string& Output() const { return output_; }
  // The terminal's modes as the program's side of it sees them.
  termios Modes() const;
  // The modes the terminal had before the program started.
  const termios& InitialModes() const { return initialModes_; }
  pid_t Pid() const { return pid_; }

 private:
  static int OnPushLine(int columns, const VTermScreenCell* cells, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  bool ReadSome(int timeoutMs);
  void Feed(const std::string& bytes);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, columns_;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  std::string output_;
  termios initialModes_{};
  std::string heldUtf8_;
  std::string title_;
  std::vector<std::string> scrollback_;
};

std::string Utf8(uint32_t codePoint);
