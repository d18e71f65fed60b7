#include "platform/host/text/piped_input.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/host/drive/dos_names.h"
#include "platform/host/text/page_memory.h"
#include "platform/pc_facts.h"

namespace host {

namespace {

constexpr const char* FullPath = "S:\\STDIN";
constexpr const char* Name = "STDIN";
// The drive below numbers its handles from 5 up, one for each open file: it
// never reaches this one.
constexpr uint16_t Handle = 0xFF00;
// What the search record's first reserved byte holds, for the drive and for
// telling a search of this drive from one of the drive below (which writes 'C').
constexpr uint8_t ThisDrive = 'S';

bool OnThisDrive(const char* path) {
  return (path[0] == 'S' || path[0] == 's') && path[1] == ':';
}

// Whether a path of this drive names the piped text: S:STDIN or S:\STDIN, in
// either case.
bool NamesTheText(const char* path) {
  std::string rest = dosnames::Upper(path + 2);
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
  return rest == Name;
}

// How many of the first `keep` bytes stay when the text is cut after them (the
// byte at `keep` exists): a UTF-8 character that would cross the cut, its lead
// byte before it and continuation bytes from `keep` on, is left out whole.
size_t CutWithinCharacters(const uint8_t* bytes, size_t keep) {
  constexpr size_t LongestCharacter = 4;
  size_t at = keep;
  while (at > keep - (LongestCharacter - 1) && (bytes[at] & 0xC0) == 0x80) --at;
  return at < keep && bytes[at] >= 0xC0 ? at : keep;
}

}  // namespace

bool IsPipedInput(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode);
}

void PipedInput::Take(int fd, ReadMappings mappings) {
  mappings_ = mappings;
  // The program loads the text into a block of its size and a little more:
  // that block's memory is made ready as the text comes in, a page at a time
  // between reads, while the writer is still writing, rather than after the
  // end, when the first screen waits for it.
  error_ = text_.Take(fd, 0, SnapshotLimit, true,
                      [](size_t held) { g_pageMemory.Ready(static_cast<uint32_t>(held) + 64); });
  readAt_ = std::time(nullptr);
  cut_ = text_.Size() > LargestFile;
  if (cut_) text_.Shorten(CutWithinCharacters(text_.Bytes(), LargestFile));
  size_ = text_.Size();
}

uint16_t PipedInput::FullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  if (!OnThisDrive(path)) return drive_.FullName(path, fullName);
  if (!NamesTheText(path)) return DosError::PathNotFound;
  std::strcpy(fullName, FullPath);
  return 0;
}

uint16_t PipedInput::FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) {
  if (!OnThisDrive(pattern)) return drive_.FindFirst(pattern, attributeMask, record);
  std::memset(record, 0, FindField::RecordBytes);
  record[FindField::Reserved] = ThisDrive;
  if (!NamesTheText(pattern)) return DosError::NoMoreFiles;
  uint16_t date = 0, time = 0;
  dosnames::PackTime(readAt_, date, time);
  const auto size = static_cast<uint32_t>(size_);
  dosnames::PutFound(record, FileAttribute::Archive, date, time, size, Name);
  return 0;
}

uint16_t PipedInput::FindNext(uint8_t* record) {
  if (record[FindField::Reserved] == ThisDrive) return DosError::NoMoreFiles;  // one file only
  return drive_.FindNext(record);
}

uint16_t PipedInput::Open(const char* path, uint16_t& handle) {
  if (!OnThisDrive(path)) return drive_.Open(path, handle);
  if (!NamesTheText(path)) return DosError::FileNotFound;
  // Each open reads the text from its start, through the same mappings as a
  // file. The text itself goes to the open and comes back at its close, not a
  // copy: 1 MB copied is no small part of a start. The program opens a file
  // once at a time; a second open while the first is open is refused.
  if (open_ != nullptr) return DosError::AccessDenied;
  open_ = std::make_unique<FilteredFile>(std::move(text_), mappings_, error_);
  handle = Handle;
  return 0;
}

uint16_t PipedInput::Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) {
  if (handle != Handle || open_ == nullptr) return drive_.Read(handle, destination, count, got);
  size_t n = 0;
  got = 0;
  if (!open_->Read(destination, count, n)) return DosError::ReadFault;
  got = static_cast<uint16_t>(n);
  return 0;
}

void PipedInput::Close(uint16_t handle) {
  if (handle != Handle || open_ == nullptr) {
    drive_.Close(handle);
    return;
  }
  text_ = open_->Release();
  open_.reset();
}

}  // namespace host
