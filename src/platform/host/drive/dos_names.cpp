#include "platform/host/drive/dos_names.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/hash.h"
#include "platform/pc_facts.h"

namespace dosnames {

bool AllowedInShortName(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool RefusedInPath(unsigned char c) {
  return c < 0x20 || c >= 0x7F || std::strchr(";=[],\"<>|:", c) != nullptr;
}

std::string CutTo83(const std::string& name) {
  const size_t dot = name.find('.');
  std::string out = name.substr(0, std::min<size_t>(dot, 8));
  if (dot != std::string::npos && dot + 1 < name.size()) {
    out += '.';
    out.append(name, dot + 1, 3);
  }
  return out;
}

// "NAME.EXT" as the 11 bytes of a directory entry, blank-padded. A folder's
// listing asks this of each of its entries, hence no string but the result.
std::string ElevenBytes(const std::string& name) {
  std::string out(11, ' ');
  if (name == "." || name == "..") {
    out.replace(0, name.size(), name);
    return out;
  }
  const size_t dot = std::min(name.find('.'), name.size());
  name.copy(out.data(), std::min<size_t>(dot, 8));
  if (dot < name.size()) name.copy(out.data() + 8, 3, dot + 1);
  return out;
}

std::string FromElevenBytes(const char* eleven) {
  std::string out;
  for (int i = 0; i < 8 && eleven[i] != ' '; ++i) out += eleven[i];
  if (eleven[8] != ' ') out += '.';
  for (int i = 8; i < 11 && eleven[i] != ' '; ++i) out += eleven[i];
  return out;
}

// The search template of a name with wildcards: a star fills the rest of its
// field with question marks, as DOS parses a file control block name.
std::string Template(const std::string& name) {
  std::string out(11, ' ');
  const std::string upper = Upper(name);
  const size_t dot = upper.find('.');
  const std::string fields[2] = {upper.substr(0, dot),
                                 dot == std::string::npos ? "" : upper.substr(dot + 1)};
  const size_t starts[2] = {0, 8}, widths[2] = {8, 3};
  for (int f = 0; f < 2; ++f) {
    for (size_t i = 0; i < widths[f] && i < fields[f].size(); ++i) {
      if (fields[f][i] == '*') {
        for (size_t j = i; j < widths[f]; ++j) out[starts[f] + j] = '?';
        break;
      }
      out[starts[f] + i] = fields[f][i];
    }
  }
  return out;
}

bool Matches(const std::string& template11, const std::string& name11) {
  for (size_t i = 0; i < 11; ++i) {
    if (template11[i] != '?' && template11[i] != name11[i]) return false;
  }
  return true;
}

// The alias of a name that is no valid 8.3 name, for the k-th number its folder
// tries. Numbers 1 to 4 keep the name: its first six allowed characters, "~k"
// and the first three allowed characters of its extension. From 5 on, and for a
// name with no allowed character before its extension, the first two allowed
// characters, four hex digits of a hash of the whole name, "~N" and the
// extension: a form that depends on the name alone, so that a crowd of names
// alike still settles after a try or two.
std::string Alias(const std::string& hostName, int k) {
  // Asked of every entry of a folder that needs one, so built in place.
  size_t stemEnd = hostName.size();
  const size_t dot = hostName.rfind('.');
  if (dot != std::string::npos && dot > 0) stemEnd = dot;
  // The first `most` characters that DOS allows of [from, to), in upper case.
  const auto clean = [&hostName](size_t from, size_t to, size_t most, char* out) {
    size_t n = 0;
    for (size_t i = from; i < to && n < most; ++i) {
      char c = hostName[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (AllowedInShortName(static_cast<unsigned char>(c))) out[n++] = c;
    }
    return n;
  };
  char base[8];
  size_t baseSize = clean(0, stemEnd, 6, base);
  int n = k;
  if (baseSize == 0 || k > ShortAliases) {
    if (baseSize != 0) n = k - ShortAliases;
    const uint32_t hash = fnv::Hash32(hostName);
    static constexpr char Hex[] = "0123456789ABCDEF";
    baseSize = std::min<size_t>(baseSize, 2);
    for (int shift = 12; shift >= 0; shift -= 4) base[baseSize++] = Hex[(hash >> shift) & 0xF];
  }
  const std::string number = std::to_string(n);
  std::string alias(base, std::min(baseSize, 8 - (number.size() + 1)));
  alias += '~';
  alias += number;
  char ext[3];
  const size_t extSize =
      stemEnd < hostName.size() ? clean(stemEnd + 1, hostName.size(), 3, ext) : 0;
  if (extSize > 0) {
    alias += '.';
    alias.append(ext, extSize);
  }
  return alias;
}

bool IsValidShortName(const std::string& name) {
  // Asked of every entry of a folder: most names on Linux are too long, and
  // that is settled before any look at their characters.
  if (name.size() > 12) return false;
  const size_t dot = name.find('.');
  const size_t stem = std::min(dot, name.size());
  const size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (stem == 0 || stem > 8 || ext > 3) return false;
  if (dot != std::string::npos && ext == 0) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!AllowedInShortName(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void PackTime(int64_t seconds, uint16_t& date, uint16_t& time) {
  std::tm local{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  if (localtime_r(&t, &local) == nullptr) local.tm_year = 80;
  int year = local.tm_year + 1900;
  if (year < 1980) {
    local = {};
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    local = {};
    year = 2107;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                               (std::min(local.tm_sec, 59) / 2));
}

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void PutFound(uint8_t* record, uint8_t attribute, uint16_t date, uint16_t time, uint32_t size,
              const std::string& name) {
  record[FindField::Attribute] = attribute;
  PutWord(record + FindField::Time, time);
  PutWord(record + FindField::Date, date);
  PutWord(record + FindField::Size, static_cast<uint16_t>(size & 0xFFFF));
  PutWord(record + FindField::Size + 2, static_cast<uint16_t>(size >> 16));
  std::memset(record + FindField::Name, 0, FindField::NameBytes);
  std::memcpy(record + FindField::Name, name.data(),
              std::min<size_t>(name.size(), FindField::NameBytes - 1));
}

}  // namespace dosnames
