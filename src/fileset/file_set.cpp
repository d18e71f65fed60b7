/*
 * Turns a file specification into an absolute search pattern and reads the DOS search records
 * found with it. ResolveSpec comes first, and its pattern then goes to FindFirst; FindNext
 * continues from the same record, which must stay unchanged between calls. The Record functions
 * and UnpackDateTime decode what a search left in that record.
 */
#include "fileset/file_set.h"

#include "platform/services.h"

namespace {

// A result equal to `most` means that no NUL was found.
uint16_t TextLength(const char* text, uint16_t most) {
  uint16_t n = 0;
  while (n < most && text[n] != 0) ++n;
  return n;
}

// Appends the NUL-ended tail if it fits the buffer with its NUL.
bool Append(char (&buffer)[PatternBytes], uint16_t length, const char* tail) {
  const uint16_t extra = TextLength(tail, PatternBytes);
  if (length + extra + 1 > PatternBytes) return false;
  // Runs up to and including `extra`, so the tail's NUL is copied too.
  for (uint16_t i = 0; i <= extra; ++i) buffer[length + i] = tail[i];
  return true;
}

// The record of the directory test, kept apart from the Driver's walk.
FindRecord g_resolveRecord;

}  // namespace

void ResolveSpec(const char* fileSpec, char (&pattern)[PatternBytes], uint16_t& code) {
  code = 0;
  if (DosFullName(fileSpec, pattern) != 0) {
    code = DosError::PathNotFound;
    return;
  }
  const uint16_t length = TextLength(pattern, PatternBytes);
  if (length == PatternBytes) {  // not NUL-ended: no usable pattern
    code = DosError::PathNotFound;
    return;
  }
  bool wildcard = false;
  for (uint16_t i = 0; i < length; ++i)
    wildcard = wildcard || pattern[i] == '*' || pattern[i] == '?';
  // A root such as "C:\" ends this way and needs no directory test.
  if (length > 0 && pattern[length - 1] == '\\') {
    if (!Append(pattern, length, "*.*")) code = DosError::PathNotFound;
    return;
  }
  // Only an unreachable path is an error here. When nothing matches, the code stays 0 and the
  // caller's own search finds that out.
  uint16_t found = 0;
  FindFirst(pattern, SearchMask::EverythingButLabels, g_resolveRecord, found);
  if (found == DosError::PathNotFound) {
    code = DosError::PathNotFound;
    return;
  }
  // With wildcards the record may hold a directory that merely matched, so the pattern stays as it
  // is.
  if (wildcard || found != 0) return;
  if ((g_resolveRecord.bytes[FindField::Attribute] & FileAttribute::Directory) != 0 &&
      !Append(pattern, length, "\\*.*")) {
    code = DosError::PathNotFound;
  }
}

void FindFirst(const char* pattern, uint16_t attributeMask, FindRecord& record, uint16_t& code) {
  // The previous transfer area is put back after the call, so the record serves this search alone.
  uint8_t* noted = DosGetTransferArea();
  DosSetTransferArea(record.bytes);
  code = DosFindFirst(pattern, attributeMask);
  DosSetTransferArea(noted);
}

void FindNext(FindRecord& record, uint16_t& code) {
  uint8_t* noted = DosGetTransferArea();
  DosSetTransferArea(record.bytes);
  code = DosFindNext();
  DosSetTransferArea(noted);
}

void FindCharBack(std::string_view text, uint16_t start, char character, int16_t& position) {
  if (start == 0 || start > text.size()) {
    position = -1;
    return;
  }
  // Positions are 1-based: in "C:\A\*.*" from 8, the backslash is found at 5, which is also the
  // length of the prefix including it.
  for (uint16_t at = start; at >= 1; --at) {
    if (text[at - 1] == character) {
      position = static_cast<int16_t>(at);
      return;
    }
  }
  position = 0;
}

void UnpackDateTime(uint16_t date, uint16_t time, uint16_t& month, uint16_t& day, uint16_t& year,
                    uint16_t& hour, uint16_t& minute, uint16_t& second) {
  // Date 1A21h gives 13 years after 1980, month 1 and day 1: 1 January 1993.
  year = static_cast<uint16_t>(1980 + (date >> 9));
  month = (date >> 5) & 0x0F;
  day = date & 0x1F;
  hour = time >> 11;
  minute = (time >> 5) & 0x3F;
  // Seconds are stored halved, so a stored 29 means 58 and odd seconds cannot occur.
  second = static_cast<uint16_t>(2 * (time & 0x1F));
}

std::string_view RecordName(const FindRecord& record) {
  const char* name = reinterpret_cast<const char*>(record.bytes + FindField::Name);
  return std::string_view(name, TextLength(name, FindField::NameBytes));
}

uint16_t RecordWord(const FindRecord& record, uint16_t offset) {
  // The low byte comes first: bytes 34h, 12h make 1234h.
  return MakeWord(record.bytes[offset + 1], record.bytes[offset]);
}

uint32_t RecordSize(const FindRecord& record) {
  // The high word is widened before the shift, which keeps sizes of 2 GiB and more unsigned. Words
  // 0 and 1 give 65,536.
  return RecordWord(record, FindField::Size) |
         (static_cast<uint32_t>(RecordWord(record, FindField::Size + 2)) << 16);
}
