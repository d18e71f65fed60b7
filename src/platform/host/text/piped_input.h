// Piped text as a file: standard input, read whole before the terminal is
// taken, shown as one file named STDIN on a drive of its own (S:), in front of
// the host's drive. It is never written to disk, and no real file is hidden by
// it: the drive letter is one that no Linux path goes in as.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/host/text/read_filter.h"
#include "platform/pc/pc.h"

namespace host {

// Whether standard input (or `fd`) holds text to show: a pipe, a FIFO, a socket
// or a regular file. A terminal and other devices (/dev/null) do not, so that
// scripts run from a terminal or with </dev/null behave as before.
bool IsPipedInput(int fd);

class PipedInput final : public pc::Drive {
 public:
  // The path the command tail names the piped text by.
  static constexpr const char* Path = "S:STDIN";

  // Answers for the piped text and passes everything else on to `drive`.
  explicit PipedInput(pc::Drive& drive) : drive_(drive) {}

  // Reads `fd` to its end, at most to the size limit + 1 bytes, as it is now:
  // what it reads is the file, its time the time of reading. Text beyond the
  // size limit is cut there, short of a UTF-8 character that would cross the
  // cut, and the rest of the pipe is left unread: the file is what can be shown.
  void Take(int fd, ReadMappings mappings);
  // Whether the text was cut, and how many bytes of it are kept then.
  bool Cut() const { return cut_; }
  // The size read (after a cut): the size listed, whatever the mappings
  // then take out of the text.
  size_t Size() const { return size_; }

  uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]) override;
  uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) override;
  uint16_t FindNext(uint8_t* record) override;
  uint16_t Open(const char* path, uint16_t& handle) override;
  uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) override;
  void Close(uint16_t handle) override;

 private:
  pc::Drive& drive_;
  Snapshot text_;  // with the open file while it is open
  size_t size_ = 0;
  int error_ = 0;  // of the read that ended the text early
  time_t readAt_ = 0;
  bool cut_ = false;
  ReadMappings mappings_;
  std::unique_ptr<FilteredFile> open_;
};

}  // namespace host
