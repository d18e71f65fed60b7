// Host names as DOS sees them: valid 8.3 names, aliases for the rest, the
// wildcard template of a search and its match, packed dates and times, and the
// found entry as a search record reports it. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <string>

namespace dosnames {

bool AllowedInShortName(unsigned char c);
std::string Upper(std::string text);
std::string Lower(std::string text);
// Whether the upper-cased name is a valid DOS 8.3 name.
bool IsValidShortName(const std::string& name);
// The alias of a host name that is no valid 8.3 name, for the k-th number
// (from 1) that its folder tries: for k up to ShortAliases the name's first six
// characters that DOS allows, "~k" and the first three of its extension
// (COPYRI~1, HOST~1.CON); beyond, or for a name with no such character before
// its extension, its first two, four hex digits of a hash of the whole name,
// "~N" and the extension. All in characters DOS allows.
constexpr int ShortAliases = 4;
std::string Alias(const std::string& hostName, int k);
// Whether DOS's full-name service refuses a path that holds this byte: the
// marks that separate words and switches on a DOS command line, the redirection
// marks, control bytes, DEL and the bytes beyond ASCII (as DOSBox refuses them).
// A colon is refused past the drive by the path's own reading.
bool RefusedInPath(unsigned char c);
// A path component as DOS reads it: NAME.EXT cut to 8 and 3 characters, a final
// dot dropped ("BCDEFGHIJ" is BCDEFGHI, "B." is B, "D.EXTX" is D.EXT).
std::string CutTo83(const std::string& name);
// "NAME.EXT" as the 11 bytes of a directory entry, blank-padded.
std::string ElevenBytes(const std::string& name);
// The 11 bytes of a directory entry as "NAME.EXT" again (blanks dropped, no dot
// when the extension is empty).
std::string FromElevenBytes(const char* eleven);
// The 11-byte search template of a name with wildcards.
std::string Template(const std::string& name);
// Whether an 11-byte name matches an 11-byte template ('?' matches anything).
bool Matches(const std::string& template11, const std::string& name11);
// DOS date and time words for a host time (seconds since the epoch), held inside
// 1980..2107.
void PackTime(int64_t seconds, uint16_t& date, uint16_t& time);
// A word of a DOS record, low byte first.
void PutWord(uint8_t* at, uint16_t value);
uint16_t GetWord(const uint8_t* at);
// The found entry's fields of a search record, as find first and find next
// report them: attribute, time, date, size and the name (at most 12 bytes,
// NUL-padded).
void PutFound(uint8_t* record, uint8_t attribute, uint16_t date, uint16_t time, uint32_t size,
              const std::string& name);

}  // namespace dosnames
