// The text room, host/text: the text as the program reads it. The read filter
// (here); the UTF-8 check (utf8_check), the choice of a file's code page
// (page_choice) and the mapping of its characters into that page (utf8_page,
// compat_form); the code pages, made at build time from glibc's charmaps
// (make_code_pages, code_pages), and code page 437's glyphs (cp437); pager
// markup taken out (markup); the processor check for the wider loops (cpu);
// the page memory texts are held in (page_memory); and piped input shown as a
// file (piped_input).
//
// What the program reads of a Linux file: its bytes through the read mappings
// (line feeds as carriage returns, UTF-8 in the file's code page, pager markup
// left out), a filter over the bytes of each read that is no part of the
// drive's names and paths.
//
// Whether a file is UTF-8 is decided on the whole of it, so it is read whole
// into one snapshot and served from there; but a text that is all ASCII up to
// a point reads the same whatever the decision will be, so up to its first
// byte beyond ASCII the file is read straight into the program's memory, and
// the snapshot is taken of the rest at that byte. A large ASCII text thus costs
// no second copy (fresh memory is page faults, dearer than the reading), and a
// file that is sized by reading (/proc) or read from a pipe is a snapshot from
// the start. The snapshot is held, where it fits, in the PC's block that the
// file is being read into, a little past the place of the read, and mapped
// into that block in place as the reads come: a text beyond ASCII then costs
// no second set of fresh pages either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace host {

// The largest file the program can hold: one block of 65,534 units of 16 bytes
// less its two sentinels. A snapshot takes one byte more, so that a larger file
// still reads as larger.
constexpr size_t LargestFile = 65534u * 16 - 2;  // 1,048,542 bytes
constexpr size_t SnapshotLimit = LargestFile + 1;

// The bytes of a file from where its descriptor stands to its end, at most a
// limit. Moves, never copies, unless its bytes are borrowed (Borrow).
class Snapshot {
 public:
  // Reads `fd` to its end or to `limit` bytes, whichever comes first. `expected`
  // (the size the file claims, or 0) sizes the first buffer. Gives 0, or the
  // errno of a read that failed (the bytes before it stay). A descriptor left
  // non-blocking is waited for, unless `wait` is false: what it has at once is
  // then all it has. `grown`, when given, is called after each read with the
  // bytes held so far.
  int Take(int fd, size_t expected = 0, size_t limit = SnapshotLimit, bool wait = true,
           void (*grown)(size_t held) = nullptr) {
    size_ = 0;
    return Append(fd, expected, limit, wait, grown);
  }
  // The same after the bytes already held, `limit` counting them too.
  int Append(int fd, size_t expected, size_t limit, bool wait = true,
             void (*grown)(size_t held) = nullptr);
  // Takes `size` bytes that are already in memory, with room for `capacity`
  // in all, or adds them.
  void Assign(const uint8_t* bytes, size_t size, size_t capacity = 0);
  void Append(const uint8_t* bytes, size_t size);
  // Holds the `size` bytes at `bytes`, in memory that is another's, with room
  // for `capacity` in all there; room beyond that is its own, as room taken
  // once it has none of its own is, the bytes copied into it.
  void Borrow(uint8_t* bytes, size_t size, size_t capacity);
  bool Borrowed() const { return borrowed_; }

  Snapshot() = default;
  Snapshot(Snapshot&& other) noexcept { *this = std::move(other); }
  Snapshot& operator=(Snapshot&& other) noexcept;
  ~Snapshot();

  // Keeps only the first `size` bytes, if it holds more.
  void Shorten(size_t size) {
    if (size < size_) size_ = size;
  }

  const uint8_t* Bytes() const { return bytes_; }
  uint8_t* Bytes() { return bytes_; }
  size_t Size() const { return size_; }

 private:
  void Reserve(size_t capacity, bool populate);

  void GiveBack();

  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool borrowed_ = false;
};

// Which mappings a read goes through. They are off under exact DOS.
struct ReadMappings {
  // What a terminal's programs write to colour and embolden text (SGR and
  // erase-in-line sequences, a backspace overstrike) is taken out before
  // anything else, so that a pager's input (git log, man, ls --color) reads
  // as plain text.
  bool markup = false;
  // A line feed that does not follow a carriage return reads as a carriage
  // return, one byte for one, so that Linux text shows its lines and sizes and
  // positions stay those of the file.
  bool lineFeeds = false;
  // A file whose valid UTF-8 sequences beyond ASCII outnumber its bytes that
  // are no UTF-8 reads one byte a character (utf8_page.h) of the code page
  // that shows most of its characters (ChoosePage), so that it reads shorter
  // than its size on disk; the bytes that are no UTF-8 stay as they are.
  bool utf8 = false;
  bool Any() const { return markup || lineFeeds || utf8; }
};

// What a pass over bytes saw: a byte beyond ASCII, an escape or a backspace.
enum Seen : uint8_t { BeyondAscii = 1, EscapeOrBackspace = 2 };

// The line-feed mapping over bytes of a text in place, `before` being the
// text's byte before them (0 at its start). It judges each line feed on the
// text's own bytes: a carriage return that it made is no carriage return
// before the next line feed. Gives what it saw (Seen).
uint8_t MapLineFeeds(uint8_t* bytes, size_t size, uint8_t before = 0);

// One open file as the program reads it. The line feeds are mapped first,
// judged on the file's own bytes (CR, a zero-width space, LF is two line ends,
// as it is byte for byte); a UTF-8 file's characters then as they are read. A
// read ends only between characters.
class FilteredFile {
 public:
  // A file read from its descriptor, which it then owns; `expected` is the
  // size it claims.
  FilteredFile(int fd, size_t expected, ReadMappings mappings);
  // A file already read whole; `error` is the errno of the read that ended the
  // snapshot early, or 0: the bytes before it are read first.
  FilteredFile(Snapshot snapshot, ReadMappings mappings, int error = 0);
  ~FilteredFile();
  FilteredFile(const FilteredFile&) = delete;
  FilteredFile& operator=(const FilteredFile&) = delete;

  // Gives up to `count` bytes from the position on in `got`, fewer only at the
  // end. False, with nothing read, when reading the file failed: Error() says why.
  bool Read(uint8_t* destination, size_t count, size_t& got);
  int Error() const { return error_; }
  // Gives a file made of a snapshot its snapshot back, its line feeds mapped,
  // as a file of the same bytes to make again (the mapping of line feeds
  // changes nothing the second time).
  Snapshot Release();

 private:
  void Decide(size_t from, uint8_t before, uint8_t seenBefore);
  size_t FromSnapshot(uint8_t* destination, size_t count);
  size_t Serve(uint8_t* destination, size_t count);
  void LeaveBlock();

  ReadMappings mappings_;
  int fd_ = -1;  // while the file is read straight from its descriptor
  size_t expected_ = 0;
  size_t streamed_ = 0;  // bytes read straight, all ASCII
  uint8_t last_ = 0;     // the last of them, as stored
  uint8_t next_ = 0;     // the byte after them, read ahead when `ahead_`
  bool ahead_ = false;
  Snapshot snapshot_;  // the rest of the file, from its first byte beyond ASCII
  int snapshotError_ = 0;
  int error_ = 0;
  size_t at_ = 0;       // in the snapshot
  // While the snapshot is held in the PC's block that the file is read into,
  // ahead of the bytes the reads gave: where the next read is expected, the
  // end of what the snapshot took of the block, and the block's number.
  uint8_t* inBlock_ = nullptr;
  uint8_t* blockEnd_ = nullptr;
  uint32_t block_ = 0;
  bool utf8_ = false;   // read as UTF-8, one byte of page_ a character
  bool strict_ = true;  // every byte of it valid UTF-8
  int page_ = 0;
};

}  // namespace host
