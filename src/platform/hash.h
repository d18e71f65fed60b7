// FNV-1a hashes: quick, well spread for short keys, and the same on every run and
// every machine, so a name derived from one stays stable. Not for anything an
// adversary chooses.
//
// Each value is folded in whole (one step per byte, or per 16-bit cell), and a
// hash can be carried on across calls by passing the last result as `hash`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fnv {

constexpr uint32_t Offset32 = 2166136261u;
constexpr uint32_t Prime32 = 16777619u;
constexpr uint64_t Offset64 = 14695981039346656037ull;
constexpr uint64_t Prime64 = 1099511628211ull;

constexpr uint32_t Step32(uint32_t hash, uint32_t value) {
  return (hash ^ value) * Prime32;
}
constexpr uint64_t Step64(uint64_t hash, uint64_t value) {
  return (hash ^ value) * Prime64;
}

// 32 bits over bytes.
constexpr uint32_t Hash32(std::string_view bytes, uint32_t hash = Offset32) {
  for (const char c : bytes) hash = Step32(hash, static_cast<unsigned char>(c));
  return hash;
}
constexpr uint32_t Hash32(const uint8_t* bytes, size_t count, uint32_t hash = Offset32) {
  for (size_t i = 0; i < count; ++i) hash = Step32(hash, bytes[i]);
  return hash;
}

// 64 bits over bytes, or over 16-bit values (a text screen's cells) one value a step.
constexpr uint64_t Hash64(std::string_view bytes, uint64_t hash = Offset64) {
  for (const char c : bytes) hash = Step64(hash, static_cast<unsigned char>(c));
  return hash;
}
constexpr uint64_t Hash64(const uint16_t* values, size_t count, uint64_t hash = Offset64) {
  for (size_t i = 0; i < count; ++i) hash = Step64(hash, values[i]);
  return hash;
}

static_assert(Hash32("") == Offset32);
static_assert(Hash32("a") == 0xE40C292Cu);
static_assert(Hash64("a") == 0xAF63DC4C8601EC8Cull);

}  // namespace fnv
