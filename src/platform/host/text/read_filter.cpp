#include "platform/host/text/read_filter.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/host/text/code_pages.h"
#include "platform/host/text/cpu.h"
#include "platform/host/text/markup.h"
#include "platform/host/text/page_choice.h"
#include "platform/host/text/page_memory.h"
#include "platform/host/text/utf8_check.h"
#include "platform/host/text/utf8_page.h"
#include "platform/pc_facts.h"

namespace host {

namespace {

// The text's chunks in FromSnapshot; a character's length by its first byte's
// high four bits, and the bits of that byte that its code point takes.
constexpr size_t Chunk = 64;
// How far after a read's place in the PC's block the snapshot held there
// starts: FromSnapshot writes at most a chunk past where its output has come
// to, which is never past where its input has come to, and looks back one
// byte, so that what it writes never reaches what it has still to read.
constexpr size_t BlockGap = 2 * Chunk;
static_assert(BlockGap + 1 <= PageMemory::Slack, "a block's slack holds the gap and the end's byte");
constexpr uint8_t LengthOf[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4};
constexpr uint32_t LeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

// Whether a combining mark may start at `i` of the `size` bytes at `s`.
bool MarkMayStart(const uint8_t* s, size_t size, size_t i) {
  return i < size && MayBeMark(s[i], i + 1 < size ? s[i + 1] : 0);
}

constexpr uint8_t Escape = 0x1B, Backspace = 0x08;

uint8_t SeenIn(uint8_t byte) {
  return static_cast<uint8_t>((byte >> 7) * BeyondAscii |
                              (byte == Escape || byte == Backspace ? EscapeOrBackspace : 0));
}

// What bytes hold that the mappings look for (Seen), with no mapping of line feeds.
uint8_t SeenIn(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;  // (an empty snapshot may have no bytes at all)
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    any |= word;
  }
  for (; i < size; ++i) any |= bytes[i];
  uint8_t seen = (any & 0x8080808080808080ull) != 0 ? BeyondAscii : 0;
  if (std::memchr(bytes, Escape, size) != nullptr ||
      std::memchr(bytes, Backspace, size) != nullptr) {
    seen |= EscapeOrBackspace;
  }
  return seen;
}

#if SKIM_HAS_AVX2_FORMS
// For each set of eight bytes to keep (bit k: the k-th byte), their places
// packed at the start of a shuffle's eight indices, and how many they are.
struct Kept {
  uint64_t places;
  uint8_t count;
};
constexpr std::array<Kept, 256> KeptBytes = [] {
  std::array<Kept, 256> kept{};
  for (unsigned set = 0; set < 256; ++set) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((set >> k & 1) != 0) kept[set].places |= uint64_t{k} << (8 * n++);
    }
    kept[set].count = static_cast<uint8_t>(n);
  }
  return kept;
}();

// Each lead byte of a chunk of plain pairs whose lead bytes are all one even
// byte and the odd one after it (Cyrillic, Greek, most accented Latin)
// replaced in `bytes` by its character's byte, those that show nothing taken
// out of `kept`: the 128 bytes of the pair's characters (PageAnswers) are
// looked up for 32 places at once, 16 by one shuffle (a shuffle looks in 16
// bytes, and a place outside them gives 0), where looking up each character
// costs several steps a character. False, with nothing done, for a chunk of
// other lead bytes.
[[gnu::target("avx2,popcnt")]] bool LookUpPairs(const uint8_t* s, uint64_t leads, int page,
                                                uint8_t (&bytes)[64], uint64_t& kept) {
  const uint8_t even = s[__builtin_ctzll(leads)] & 0xFE;
  const __m256i one = _mm256_set1_epi8(1);
  static_assert(PageAnswers::Pairs.first == 0x80, "the pairs' answers start at C2h 80h");
  const uint8_t* const table = Answers[page].bytes + (((even & 0x1Fu) << 6) - 0x80);
  __m256i sixteens[8];
  for (int k = 0; k < 8; ++k) {
    sixteens[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  }
  __m256i replaced[2];
  uint64_t none = 0, pair = 0;
  for (int half = 0; half < 2; ++half) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * half));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * half + 1));
    pair |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                _mm256_andnot_si256(one, b), _mm256_set1_epi8(static_cast<char>(even))))))
            << (32 * half);
    // The place among the 128: the lead byte's low bit, then the second's six.
    const __m256i place = _mm256_or_si256(_mm256_and_si256(second, _mm256_set1_epi8(0x3F)),
                                          _mm256_slli_epi16(_mm256_and_si256(b, one), 6));
    __m256i byte = _mm256_setzero_si256();
    for (int k = 0; k < 8; ++k) {
      // 70h-7Fh for the places of these sixteen, 80h or more (a shuffle's 0) for the rest
      const __m256i at = _mm256_adds_epu8(
          _mm256_sub_epi8(place, _mm256_set1_epi8(static_cast<char>(16 * k))),
          _mm256_set1_epi8(0x70));
      byte = _mm256_or_si256(byte, _mm256_shuffle_epi8(sixteens[k], at));
    }
    none |= static_cast<uint64_t>(static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(byte, _mm256_setzero_si256()))))
            << (32 * half);
    // Lead bytes are from -64 to -1 as signed bytes.
    const __m256i isLead = _mm256_and_si256(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(-65)),
                                            _mm256_cmpgt_epi8(_mm256_setzero_si256(), b));
    replaced[half] = _mm256_blendv_epi8(b, byte, isLead);
  }
  if ((leads & ~pair) != 0) return false;
  std::memcpy(bytes, replaced, 64);
  kept &= ~(none & leads);
  return true;
}

// A chunk of plain pairs (OnlyPlainPairsIn64) dense with them, as Cyrillic
// and Greek text is, where the processor has AVX2 (cpu.h): each lead byte is
// replaced by its character's byte in a copy of the chunk, and then the bytes
// to keep (all but the continuations, and a character that shows nothing) go
// out eight at a time, packed by one shuffle. That leaves a character only its
// look-up, where copying the ASCII before each character costs a branch and a
// copy a character. Takes the chunk's bytes below `stop` (at most 64); gives
// how many went out, or nothing (false) where the chunk holds too few
// characters beyond ASCII to gain from it. (Every processor with AVX2 has
// POPCNT.)
[[gnu::target("avx2,popcnt")]] bool MapPlainPairs(const uint8_t* s, uint64_t leads, size_t stop,
                                                  int page, uint8_t* destination, size_t& written) {
  if (_mm_popcnt_u64(leads) < 8) return false;
  uint8_t bytes[64];
  std::memcpy(bytes, s, 64);
  uint64_t kept = 0;
  for (int i = 0; i < 4; ++i) {  // continuations are below -64 as signed bytes
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    kept |= static_cast<uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(b, _mm_set1_epi8(-64)))))
            << (16 * i);
  }
  kept = ~kept & (stop < 64 ? (uint64_t{1} << stop) - 1 : ~uint64_t{0});
  if (!LookUpPairs(s, leads, page, bytes, kept)) {
    uint16_t codes[64];
    PairCodesIn64(s, codes);
    for (; leads != 0; leads &= leads - 1) {
      const auto i = static_cast<unsigned>(__builtin_ctzll(leads));
      // (a mapping made for each character: its page is then plainly the same
      // for all, and its table's row is found once)
      const int byte = Utf8ToPage(page).Single(s + i, 2, codes[i]);
      bytes[i] = static_cast<uint8_t>(byte);
      if (byte == NoByte) [[unlikely]] {
        kept &= ~(uint64_t{1} << i);
      }
    }
  }
  size_t out = 0;
  for (int group = 0; group < 8; ++group) {
    const Kept& k = KeptBytes[kept >> (8 * group) & 0xFF];
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * group));
    const __m128i packed =
        _mm_shuffle_epi8(eight, _mm_cvtsi64_si128(static_cast<long long>(k.places)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + out), packed);
    out += k.count;
  }
  written = out;
  return true;
}
#endif

}  // namespace

Snapshot& Snapshot::operator=(Snapshot&& other) noexcept {
  if (this != &other) {
    GiveBack();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    borrowed_ = std::exchange(other.borrowed_, false);
  }
  return *this;
}

Snapshot::~Snapshot() {
  GiveBack();
}

void Snapshot::GiveBack() {
  if (!borrowed_) g_pageMemory.GiveRoom(bytes_, capacity_);
}

// Room for `capacity` bytes, the bytes held kept.
void Snapshot::Reserve(size_t capacity, bool populate) {
  if (capacity <= capacity_) return;
  uint8_t* bigger = g_pageMemory.TakeRoom(capacity, populate);
  if (size_ > 0) std::memcpy(bigger, bytes_, size_);
  GiveBack();
  bytes_ = bigger;
  capacity_ = capacity;
  borrowed_ = false;
}

void Snapshot::Borrow(uint8_t* bytes, size_t size, size_t capacity) {
  GiveBack();
  bytes_ = bytes;
  size_ = size;
  capacity_ = capacity;
  borrowed_ = true;
}

int Snapshot::Append(int fd, size_t expected, size_t limit, bool wait, void (*grown)(size_t held)) {
  // The buffer grows to the limit rounded up to whole pages, and what is read
  // past the limit is dropped: some files of the kernel (a process's page map)
  // refuse a read that is not of whole entries, and the limit is odd.
  constexpr size_t Page = 4096;
  const size_t room = (limit + Page - 1) / Page * Page;
  // One byte beyond the expected size, so that the read that finds the end
  // needs no second buffer. A text of no known size (a pipe, /proc) gets room
  // for the most it may hold at once, none of it populated: a pipe's pages are
  // then filled while its writer is still writing, and no buffer is copied
  // into a bigger one as the text grows.
  if (expected > 0) {
    Reserve(std::min(std::max(size_, expected) + 1, room), true);
  } else {
    Reserve(room, false);
  }
  while (size_ < limit) {
    if (size_ == capacity_) Reserve(std::min(room, capacity_ * 2), true);
    const ssize_t n = ::read(fd, bytes_ + size_, capacity_ - size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !wait) break;
    if (n < 0 && errno == EAGAIN) {  // a pipe left non-blocking: wait for it
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) break;
    size_ += static_cast<size_t>(n);
    if (grown != nullptr) grown(std::min(size_, limit));
  }
  size_ = std::min(size_, limit);
  return 0;
}

void Snapshot::Append(const uint8_t* bytes, size_t size) {
  Reserve(size_ + size, true);
  std::memcpy(bytes_ + size_, bytes, size);
  size_ += size;
}

void Snapshot::Assign(const uint8_t* bytes, size_t size, size_t capacity) {
  size_ = 0;
  Reserve(std::max(size, capacity), true);
  if (size > 0) std::memcpy(bytes_, bytes, size);
  size_ = size;
}

namespace {

// The line-feed mapping of the blocks of `Width` bytes from the end of the
// bytes down to the first `end` of them (at least one byte before the blocks
// is left); every byte ORed into `seen`. From the end to the start with no
// branch for each line feed: a call of memchr for each line costs a call a
// line, and short lines are the common case. Going backwards, the byte before
// each block is still as stored when the block is judged, so a carriage return
// made of a line feed counts for nothing.
template <size_t Width>
[[gnu::always_inline]] inline void MapLineFeedBlocks(uint8_t* bytes, size_t& end, uint8_t& seen) {
  typedef uint8_t Block __attribute__((vector_size(Width)));
  Block all{}, markup{};
  for (; end > Width; end -= Width) {
    Block here, previous;
    std::memcpy(&here, bytes + end - Width, Width);
    std::memcpy(&previous, bytes + end - Width - 1, Width);
    all |= here;
    markup |= reinterpret_cast<Block>(here == Escape) | reinterpret_cast<Block>(here == Backspace);
    const Block lone = reinterpret_cast<Block>(here == DosText::LineFeed) &
                       ~reinterpret_cast<Block>(previous == DosText::CarriageReturn);
    here ^= lone & (DosText::LineFeed ^ DosText::CarriageReturn);
    std::memcpy(bytes + end - Width, &here, Width);
  }
  uint8_t lanes[Width], marks[Width];
  std::memcpy(lanes, &all, Width);
  std::memcpy(marks, &markup, Width);
  for (size_t i = 0; i < Width; ++i) {
    seen |= static_cast<uint8_t>((lanes[i] >> 7) * BeyondAscii | (marks[i] & EscapeOrBackspace));
  }
}

void MapLineFeedBlocks16(uint8_t* bytes, size_t& end, uint8_t& seen) {
  MapLineFeedBlocks<16>(bytes, end, seen);
}

#if SKIM_HAS_AVX2_FORMS
// Thirty-two bytes a step where the processor has AVX2 (cpu.h): a megabyte of
// ASCII is mapped before its first screen.
[[gnu::target("avx2")]] void MapLineFeedBlocks32(uint8_t* bytes, size_t& end, uint8_t& seen) {
  MapLineFeedBlocks<32>(bytes, end, seen);
}
#endif

}  // namespace

uint8_t MapLineFeeds(uint8_t* bytes, size_t size, uint8_t before) {
  uint8_t seen = 0;
  size_t end = size;
#if SKIM_HAS_AVX2_FORMS
  if (HasAvx2()) MapLineFeedBlocks32(bytes, end, seen);
#endif
  MapLineFeedBlocks16(bytes, end, seen);
  for (size_t i = end; i-- > 0;) {
    seen |= SeenIn(bytes[i]);
    const uint8_t previous = i > 0 ? bytes[i - 1] : before;
    if (bytes[i] == DosText::LineFeed && previous != DosText::CarriageReturn) {
      bytes[i] = DosText::CarriageReturn;
    }
  }
  return seen;
}

FilteredFile::FilteredFile(int fd, size_t expected, ReadMappings mappings)
    : mappings_(mappings), fd_(fd), expected_(expected) {
  codepage::SetShown(codepage::g_loaded.base);  // until it proves to be UTF-8
}

FilteredFile::FilteredFile(Snapshot snapshot, ReadMappings mappings, int error)
    : mappings_(mappings), snapshot_(std::move(snapshot)), snapshotError_(error) {
  Decide(0, 0, 0);
}

Snapshot FilteredFile::Release() {
  if (inBlock_ != nullptr) LeaveBlock();
  at_ = 0;
  utf8_ = false;
  strict_ = true;
  return std::move(snapshot_);
}

FilteredFile::~FilteredFile() {
  if (fd_ >= 0) ::close(fd_);
  if (inBlock_ != nullptr && g_pageMemory.Holds(block_)) {
    std::memset(inBlock_, 0, static_cast<size_t>(blockEnd_ - inBlock_));
  }
}

// The snapshot's unread bytes out of the PC's block into memory of its own,
// and the block past the bytes the reads gave as fresh memory is again.
void FilteredFile::LeaveBlock() {
  Snapshot rest;
  if (at_ < snapshot_.Size()) rest.Assign(snapshot_.Bytes() + at_, snapshot_.Size() - at_);
  std::memset(inBlock_, 0, static_cast<size_t>(blockEnd_ - inBlock_));
  snapshot_ = std::move(rest);
  at_ = 0;
  inBlock_ = nullptr;
}

// The snapshot is whole: its line feeds are mapped from `from` on (those
// before it are mapped already, and what they hold is `seenBefore`), `before`
// being the file's byte before that place as stored; then its markup is taken
// out, and whether it is UTF-8, and in which page, is decided. The line ends
// are judged on the file's own bytes, as they are in a file read byte for
// byte: CR, a colour, LF is two.
void FilteredFile::Decide(size_t from, uint8_t before, uint8_t seenBefore) {
  uint8_t* const bytes = snapshot_.Bytes();
  size_t size = snapshot_.Size();
  uint8_t seen = seenBefore;
  seen |= mappings_.lineFeeds ? MapLineFeeds(bytes + from, size - from, before)
                              : SeenIn(bytes + from, size - from);
  if (mappings_.markup && (seen & EscapeOrBackspace) != 0) {
    size = StripMarkup(bytes, size);
    snapshot_.Shorten(size);
  }
  if (mappings_.utf8 && (seen & BeyondAscii) != 0 && ReadsAsUtf8(bytes, size, strict_)) {
    utf8_ = true;
    page_ = codepage::g_loaded.chosenByUser ? codepage::g_loaded.base
                                            : ChoosePage(bytes, size, strict_);
  }
  codepage::SetShown(utf8_ ? page_ : codepage::g_loaded.base);
}

bool FilteredFile::Read(uint8_t* destination, size_t count, size_t& got) {
  got = 0;
  if (fd_ < 0) {
    if (inBlock_ != nullptr && !g_pageMemory.Holds(block_)) {
      // The block went back with the rest of the file in it.
      snapshot_ = Snapshot();
      at_ = 0;
      inBlock_ = nullptr;
      error_ = EIO;
      return false;
    }
    // A read elsewhere than after the last may write where the rest is held.
    if (inBlock_ != nullptr && destination != inBlock_) LeaveBlock();
    got = Serve(destination, count);
    if (got == 0 && count > 0 && snapshotError_ != 0) {
      error_ = snapshotError_;
      return false;
    }
    return true;
  }
  // Straight into the program's memory, and one byte ahead, in the same call:
  // whether a combining mark follows the last byte decides what that byte is.
  if (ahead_ && count > 0) {
    destination[got++] = next_;
    ahead_ = false;
  }
  bool end = false;
  while (got < count || (!ahead_ && !end && count > 0)) {
    // (a read of one byte that the byte read ahead filled still looks ahead)
    iovec parts[2] = {{destination + got, count - got}, {&next_, 1}};
    const ssize_t n = ::readv(fd_, parts, 2);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      got = 0;
      return false;
    }
    if (n == 0) {
      end = true;
      break;
    }
    if (static_cast<size_t>(n) > count - got) {
      got = count;
      ahead_ = true;
      break;
    }
    got += static_cast<size_t>(n);
  }
  // The line feeds first, in the same pass that looks for a byte beyond ASCII
  // and for markup.
  const uint8_t before = last_;
  if (got > 0) last_ = destination[got - 1];
  uint8_t seen =
      mappings_.lineFeeds ? MapLineFeeds(destination, got, before) : SeenIn(destination, got);
  if (ahead_) seen |= SeenIn(next_);
  if ((mappings_.utf8 && (seen & BeyondAscii) != 0) ||
      (mappings_.markup && (seen & EscapeOrBackspace) != 0)) {
    // The first byte beyond ASCII, or the first markup: the rest of the file
    // from these bytes on is the snapshot that the decision is taken on and
    // that the reads come from.
    const size_t held = got + (ahead_ ? 1 : 0);
    const size_t limit =
        std::max(SnapshotLimit > streamed_ ? SnapshotLimit - streamed_ : held, held);
    const size_t rest = expected_ > streamed_ ? expected_ - streamed_ : 0;
    // Room at once for the rest of the file and the byte that finds its end:
    // the bytes in hand are copied once, and the reads fill populated pages.
    // Where the read goes into a large block of the PC with that room after
    // it (as a text is loaded into a block of its file's size), the room is
    // there: what the reads give of the file is never longer than the file,
    // so that the snapshot, held a few chunks after the place of this read,
    // is mapped into the same memory ahead of itself, and a text costs the
    // block's fresh pages alone.
    const size_t room = std::max(held, std::min(rest + 1, limit));
    if (g_pageMemory.RoomAfter(destination, block_) >= BlockGap + room) {
      uint8_t* const at = destination + BlockGap;
      std::memmove(at, destination, got);
      snapshot_.Borrow(at, got, room);
      inBlock_ = destination;
      blockEnd_ = at + room;
    } else {
      snapshot_.Assign(destination, got, room);
    }
    if (ahead_) snapshot_.Append(&next_, 1);
    ahead_ = false;
    snapshotError_ = snapshot_.Append(fd_, rest, limit);
    ::close(fd_);
    fd_ = -1;
    if (inBlock_ != nullptr && !snapshot_.Borrowed()) {  // the file grew past the room
      std::memset(destination, 0, static_cast<size_t>(blockEnd_ - destination));
      inBlock_ = nullptr;
    }
    Decide(got, last_, seen);  // these bytes' line feeds are mapped, the rest's not yet
    got = Serve(destination, count);
    return true;
  }
  streamed_ += got;
  return true;
}

// A read from the snapshot, which leaves the PC's block once it is read whole.
size_t FilteredFile::Serve(uint8_t* destination, size_t count) {
  const size_t got = FromSnapshot(destination, count);
  if (inBlock_ != nullptr) {
    inBlock_ += got;
    if (at_ == snapshot_.Size()) LeaveBlock();
  }
  return got;
}

size_t FilteredFile::FromSnapshot(uint8_t* destination, size_t count) {
  const uint8_t* const s = snapshot_.Bytes();
  const size_t size = snapshot_.Size();
  if (!utf8_) {  // every byte as it stands (in the PC's block, from a little after)
    const size_t n = std::min(count, size - at_);
    if (n > 0) std::memmove(destination, s + at_, n);
    at_ += n;
    return n;
  }
  // The place is held in a local: a store through `destination` may alias
  // any member, and the compiler would read it again after each.
  Utf8ToPage characters(page_);
  const size_t start = at_;
  size_t at = start, out = 0;
  // A text is mostly ASCII, with a letter or a quote beyond it here and there,
  // and it comes before the first screen. It goes in chunks of 64 bytes: the
  // first bytes of the characters beyond ASCII are found in a chunk at once, as
  // the bits of a word, and each such character is looked up, the ASCII before
  // it going out in one copy. Where the next character starts is then known
  // from that word alone, not from the text's bytes, and no branch depends on
  // the kind of a character, nor on the length of the ASCII before it, nor (up
  // to four characters a chunk) on how many a chunk has: a step that found
  // each character from the one before it would wait on that chain of loads,
  // and in a text that mixes kinds, or has a character here and there, such a
  // branch is as good as random and mispredicted half the time. A copy goes
  // out 64 bytes long, and what follows its ASCII bytes is written over. A
  // character with a combining mark before or after it takes the long way.
  // The chunks go on while the most that a chunk's copies may read (from its
  // last byte on, a copy's length) lies in the text and the most that they may
  // write still fits the read.
  // A text with bytes that are no UTF-8 goes the long way.
  const size_t chunksEnd = strict_ && size > 2 * Chunk + 8 ? size - (2 * Chunk + 8) : 0;
  while (at < chunksEnd && out + 2 * Chunk + 8 <= count) {
    const size_t base = at;
    uint64_t leads = LeadsIn64(s + base);
    // A chunk dense with plain two-byte letters (Cyrillic, Greek) asks
    // nothing of each character but its code point, when the character after
    // its last (in the chunk: ASCII) is no mark either.
    if (CountOf(leads) >= 8 && OnlyPlainPairsIn64(s + base)) {
      const size_t last = base + 63 - static_cast<size_t>(__builtin_clzll(leads));
      const size_t after = last + 2;
      if (!MayBeMark(s[after], s[after + 1]) && !IsJoiner(s + after)) {
#if SKIM_HAS_AVX2_FORMS
        // The chunk's last byte, when it is ASCII, waits when a mark follows.
        const size_t end = base + Chunk;
        const size_t stop = after >= end ? after : end - MayBeMark(s[end], s[end + 1]);
        size_t written = 0;
        if (HasAvx2() &&
            MapPlainPairs(s + base, leads, stop - base, page_, destination + out, written)) {
          out += written;
          at = stop;
          continue;
        }
#endif
        for (; leads != 0; leads &= leads - 1) {
          const size_t p = base + static_cast<size_t>(__builtin_ctzll(leads));
          std::memcpy(destination + out, s + at, 16);
          if (p - at > 16) std::memcpy(destination + out + 16, s + at + 16, Chunk - 16);
          out += p - at;
          const int byte = characters.Single(s + p, 2, (s[p] & 0x1Fu) << 6 | (s[p + 1] & 0x3Fu));
          destination[out] = static_cast<uint8_t>(byte);  // written over when it is no byte
          out += static_cast<size_t>(byte != NoByte);
          at = p + 2;
        }
      }
    }
    // The next character and the ASCII before it; with `here` 0, where the
    // chunk has no more, nothing. In bits, not in conditions, which the
    // compiler makes branches of. False after the long way.
    const auto step = [&](size_t here) {
      const size_t found = base + static_cast<size_t>(__builtin_ctzll(leads | uint64_t{1} << 63));
      const size_t p = at + ((found - at) & -here);
      leads &= leads - 1;
      std::memcpy(destination + out, s + at, Chunk);
      out += p - at;
      const uint8_t* const q = s + p;
      const uint8_t lead = q[0];
      const size_t length = LengthOf[lead >> 4];
      // (both asked, with no branch between)
      if ((static_cast<size_t>(MayBeMark(lead, q[1])) |
           static_cast<size_t>(MayBeMark(q[length], q[length + 1])) |
           static_cast<size_t>(IsJoiner(q + length))) &
          here) [[unlikely]] {
        // A mark here belongs to the ASCII byte before it, which went out in
        // this read; a character that only may have been one is taken after
        // that byte. (A read never ends before a mark: one that starts at a
        // character that only may have been one follows a byte that is done.)
        const bool onAscii = p > start && s[p - 1] < 0x80 && MayBeMark(lead, q[1]);
        // (a place of its own: one whose address is taken lives in memory)
        size_t next = p - onAscii;
        out -= onAscii;
        while (next <= p) {
          const int byte = characters.Next(s, size, next);
          if (byte != NoByte) destination[out++] = static_cast<uint8_t>(byte);
        }
        at = next;
        // The marks taken with it are no characters of their own.
        leads &= at - base < Chunk ? ~uint64_t{0} << (at - base) : 0;
        return false;
      }
      // The bits of up to four bytes as a four-byte sequence has them, less
      // those of the bytes after the character.
      const char32_t bits = (lead & LeadBits[length]) << 18 | (q[1] & 0x3Fu) << 12 |
                            (q[2] & 0x3Fu) << 6 | (q[3] & 0x3Fu);
      // (with nothing here, U+0080, whose answer is made)
      const auto any = static_cast<char32_t>(here);
      const char32_t c = (bits >> (6 * (4 - length)) & -any) | (0x80 & (any - 1));
      const int byte = characters.Single(q, length, c);
      destination[out] = static_cast<uint8_t>(byte);  // written over when it is no byte
      out += static_cast<size_t>(byte != NoByte) & here;
      at = p + (length & -here);
      return true;
    };
    bool plain = true;
    for (int k = 0; k < 4 && plain; ++k) plain = step(leads != 0 ? 1 : 0);
    while (leads != 0) step(1);
    // The rest of the chunk is ASCII. Its last byte waits when a mark follows.
    const size_t end = base + Chunk;
    if (at < end) {
      const size_t stop = end - MayBeMark(s[end], s[end + 1]);
      std::memcpy(destination + out, s + at, Chunk);
      out += stop - at;
      at = stop;
    }
  }
  // The last bytes one at a time.
  while (out < count && at < size) {
    if (s[at] < 0x80 && !MarkMayStart(s, size, at + 1)) {
      destination[out++] = s[at++];
      continue;
    }
    const int byte = characters.Next(s, size, at);
    if (byte != NoByte) destination[out++] = static_cast<uint8_t>(byte);
  }
  at_ = at;
  return out;
}

}  // namespace host
