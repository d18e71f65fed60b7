// The read filter on arbitrary bytes: a file read in reads of any size gives
// the same bytes as read whole, from a descriptor as from a snapshot, into a
// block of the PC's memory as into any memory; never more bytes than the file
// has; and a file gives its own bytes with its lone line feeds made carriage
// returns and its markup taken out, and then, when it reads as UTF-8, what its
// characters give one at a time in its page.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input.h"
#include "platform/host/text/markup.h"
#include "platform/host/text/page_choice.h"
#include "platform/host/text/page_memory.h"
#include "platform/host/text/read_filter.h"
#include "platform/host/text/utf8_page.h"

namespace {

constexpr host::ReadMappings All = {.markup = true, .lineFeeds = true, .utf8 = true};

std::string ReadAll(host::FilteredFile& file, size_t chunk) {
  std::string bytes;
  std::vector<uint8_t> buffer(chunk);
  for (size_t got = chunk; got == chunk;) {
    if (!file.Read(buffer.data(), chunk, got)) std::abort();
    bytes.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return bytes;
}

std::string FromSnapshot(const std::string& text, size_t chunk) {
  host::Snapshot s;
  s.Assign(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  host::FilteredFile file(std::move(s), All);
  return ReadAll(file, chunk);
}

std::string FromFile(const std::string& text, size_t chunk) {
  const int fd = memfd_create("text", 0);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::abort();
  }
  lseek(fd, 0, SEEK_SET);
  host::FilteredFile file(fd, text.size(), All);
  return ReadAll(file, chunk);
}

// The same read into a large block of the PC's memory from its start, as a
// text is loaded, which then holds the rest of the file ahead of the reads;
// the block past the bytes read must be zeros, as fresh memory is.
std::string IntoBlock(const std::string& text, size_t chunk) {
  const int fd = memfd_create("text", 0);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::abort();
  }
  lseek(fd, 0, SEEK_SET);
  const auto size = static_cast<uint32_t>(host::PageMemory::MappedBytes + text.size());
  uint8_t* block = host::g_pageMemory.Take(size);
  size_t at = 0;
  {
    host::FilteredFile file(fd, text.size(), All);
    for (size_t got = chunk; got == chunk; at += got) {
      if (!file.Read(block + at, chunk, got)) std::abort();
    }
  }
  const std::string bytes(reinterpret_cast<const char*>(block), at);
  for (size_t i = at; i < size; ++i) {
    if (block[i] != 0) std::abort();
  }
  host::g_pageMemory.Give(block, size);
  return bytes;
}

// The characters of a UTF-8 text one at a time, with none of the reads'
// shortcuts.
std::string OneByOne(const std::string& text, int page) {
  host::Utf8ToPage characters(page);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const int byte = characters.Next(bytes, text.size(), at);
    if (byte != host::NoByte) out += static_cast<char>(byte);
  }
  return out;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "read filter: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  // Reads of a few bytes, or of a few hundred: the long ones run the reads'
  // shortcuts up to near their ends.
  const uint8_t pick = in.Byte();
  const size_t chunk = pick < 128 ? 1 + pick % 40 : 137 + (pick - 128) * 13u;
  const std::string text = in.Rest();
  const std::string whole = FromSnapshot(text, text.size() + 1);
  Check(FromSnapshot(text, chunk) == whole, "the reads' size changed the bytes");
  Check(FromFile(text, chunk) == whole, "a descriptor gave other bytes than a snapshot");
  Check(IntoBlock(text, chunk) == whole, "a file held in its block gave other bytes");
  Check(whole.size() <= text.size(), "more bytes than the file has");
  std::string plain = text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) plain[i] = '\r';
  }
  plain.resize(host::StripMarkup(reinterpret_cast<uint8_t*>(plain.data()), plain.size()));
  const auto* bytes = reinterpret_cast<const uint8_t*>(plain.data());
  bool strict = false;
  if (!host::ReadsAsUtf8(bytes, plain.size(), strict)) {
    Check(whole == plain, "a file that is no UTF-8 changed beyond its line feeds and markup");
  } else {
    Check(whole == OneByOne(plain, host::ChoosePage(bytes, plain.size(), strict)),
          "the reads gave other bytes than the characters one by one");
  }
  return 0;
}
