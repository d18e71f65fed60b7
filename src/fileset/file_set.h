// The file specification as an absolute search pattern, and the walk over the
// files that match it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc_facts.h"

constexpr uint16_t PatternBytes = DosPath::Bytes;

// The 43-byte record of the directory search, little-endian; its fields are at
// the offsets of FindField (platform/pc_facts.h).
struct FindRecord {
  uint8_t bytes[FindField::RecordBytes] = {};
};

namespace SearchMask {
// Files, hidden and system files, directories: no volume label.
constexpr uint16_t EverythingButLabels = FileAttribute::ReadOnly | FileAttribute::Hidden |
                                         FileAttribute::System | FileAttribute::Directory |
                                         FileAttribute::Archive;
constexpr uint16_t OrdinaryFiles = FileAttribute::Archive;
}  // namespace SearchMask

// Writes the absolute search pattern for the NUL-ended file specification into the
// pattern buffer. `code` is 0, or 3 when the file specification's path cannot be
// reached (or the pattern would not fit the buffer).
void ResolveSpec(const char* fileSpec, char (&pattern)[PatternBytes], uint16_t& code);

// Start and continue a directory search; the record is the search's only state.
void FindFirst(const char* pattern, uint16_t attributeMask, FindRecord& record, uint16_t& code);
void FindNext(FindRecord& record, uint16_t& code);

// The 1-based position of the last `character` at or before `start`; 0 when there
// is none, -1 when `start` is 0 or beyond the text.
void FindCharBack(std::string_view text, uint16_t start, char character, int16_t& position);

void UnpackDateTime(uint16_t date, uint16_t time, uint16_t& month, uint16_t& day, uint16_t& year,
                    uint16_t& hour, uint16_t& minute, uint16_t& second);

// The fields of a match.
std::string_view RecordName(const FindRecord& record);
uint32_t RecordSize(const FindRecord& record);
uint16_t RecordWord(const FindRecord& record, uint16_t offset);
