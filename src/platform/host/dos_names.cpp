#include "platform/host/dos_names.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/hash.h"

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

// "NAME.EXT" as the 11 bytes of a directory entry, blank-padded.
std::string ElevenBytes(const std::string& name) {
  std::string out(11, ' ');
  if (name == "." || name == "..") {
    out.replace(0, name.size(), name);
    return out;
  }
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  out.replace(0, std::min<size_t>(stem.size(), 8), stem.substr(0, 8));
  out.replace(8, std::min<size_t>(ext.size(), 3), ext.substr(0, 3));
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
  std::string stem = hostName, ext;
  const size_t dot = hostName.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = hostName.substr(0, dot);
    ext = hostName.substr(dot + 1);
  }
  auto clean = [](const std::string& text, size_t most) {
    std::string out;
    for (char c : Upper(text)) {
      if (out.size() == most) break;
      if (AllowedInShortName(static_cast<unsigned char>(c))) out += c;
    }
    return out;
  };
  std::string base = clean(stem, 6);
  int n = k;
  if (base.empty() || k > ShortAliases) {
    if (!base.empty()) n = k - ShortAliases;
    const uint32_t hash = fnv::Hash32(hostName);
    static constexpr char Hex[] = "0123456789ABCDEF";
    base.resize(std::min<size_t>(base.size(), 2));
    for (int shift = 12; shift >= 0; shift -= 4) base += Hex[(hash >> shift) & 0xF];
  }
  std::string suffix(1, '~');
  suffix += std::to_string(n);
  std::string alias = base.substr(0, 8 - suffix.size()) + suffix;
  const std::string e = clean(ext, 3);
  if (!e.empty()) alias += "." + e;
  return alias;
}

bool IsValidShortName(const std::string& name) {
  const std::string upper = Upper(name);
  const size_t dot = upper.find('.');
  const std::string stem = upper.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : upper.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : stem + ext) {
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

}  // namespace dosnames
