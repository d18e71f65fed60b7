// The file specification as an absolute search pattern, and the walk over the
// files that match it.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint16_t PatternBytes = 128;

// The 43-byte record of the directory search, little-endian.
struct FindRecord {
  uint8_t bytes[43] = {};
};

namespace FindField {
constexpr uint16_t Attribute = 21, Time = 22, Date = 24, Size = 26, Name = 30;
}

namespace SearchMask {
constexpr uint16_t EverythingButLabels = 55;  // files, hidden, system, directories
constexpr uint16_t OrdinaryFiles = 32;
}  // namespace SearchMask

constexpr uint8_t DirectoryAttribute = 16;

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
