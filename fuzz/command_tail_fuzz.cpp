// The start-up's command-tail rules on arbitrary tails of up to 127 bytes, on
// the test machine (the "/M" switch asks it for the adapter).
//
// Beyond no crash and no read past the tail, the rules must hold these: the
// file specification is one word of the upper-cased tail's bytes; help is chosen
// exactly when there is no word or a second one; an option is left at its
// default unless its switch is in the tail; and the result does not change when
// the tail's letters change case or blanks are added around it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "test_support.h"

namespace {

struct Outcome {
  DisplayOptions options;
  std::string fileSpec;
  Branch branch = Branch::HelpNoFile;
};

bool operator==(const Outcome& a, const Outcome& b) {
  const DisplayOptions &x = a.options, &y = b.options;
  return x.tabWidth == y.tabWidth && x.headingColour == y.headingColour &&
         x.textColour == y.textColour && x.maxLines == y.maxLines &&
         x.adapterCode == y.adapterCode && a.fileSpec == b.fileSpec && a.branch == b.branch;
}

// Reads the tail on a fresh machine with the adapter, from an exactly sized copy
// so that any read past its end is caught.
Outcome Read(const std::string& tail, int adapterCode) {
  StartPc(adapterCode);
  const std::vector<uint8_t> bytes(tail.begin(), tail.end());
  Outcome out;
  CommandLine line;
  ReadCommandLine(bytes.data(), static_cast<uint16_t>(bytes.size()), line);
  out.options = line.options;
  if (line.maxLinesAsked) AskForMaxLines(out.options);
  out.branch = line.branch;
  const CommandText& fileSpec = line.fileSpec;
  if (fileSpec.length > CommandLineBytes) {
    std::fprintf(stderr, "command tail: a file specification of %u bytes\n", fileSpec.length);
    std::abort();
  }
  out.fileSpec.assign(reinterpret_cast<const char*>(fileSpec.text), fileSpec.length);
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

std::string SwapCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return text;
}

[[noreturn]] void Fail(const std::string& tail, const char* what) {
  std::fprintf(stderr, "command tail \"");
  for (const unsigned char c : tail) {
    std::fprintf(stderr, c >= 32 && c < 127 && c != '\\' ? "%c" : "\\x%02x", c);
  }
  std::fprintf(stderr, "\": %s\n", what);
  std::abort();
}

}  // namespace

// The input: one byte for the adapter code, then the tail.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int adapterCode = data[0] % 11 + 1;
  const std::string tail(reinterpret_cast<const char*>(data + 1),
                         std::min<size_t>(size - 1, CommandLineBytes));
  const Outcome got = Read(tail, adapterCode);

  const std::string upper = Upper(tail);
  if (got.fileSpec.find(' ') != std::string::npos) Fail(tail, "a blank in the file name");
  if (Upper(got.fileSpec) != got.fileSpec) Fail(tail, "a lower-case letter in the file name");
  size_t counts[256] = {};
  for (const unsigned char c : upper) ++counts[c];
  for (const unsigned char c : got.fileSpec) {
    if (counts[c]-- == 0) Fail(tail, "a byte in the file name that is not in the tail");
  }
  if (got.fileSpec.empty() != (got.branch == Branch::HelpNoFile)) {
    Fail(tail, "no file name but not the help for none, or the other way");
  }

  // Taking a switch out can join the text around it into a later one ("/T/M:"
  // holds "/T:" once "/M" is out): an option keeps its default when neither its
  // switch nor one taken out before it is in the tail. "/M" goes first, then
  // "/T:", then "/C:".
  const DisplayOptions defaults;
  const bool noMax = upper.find("/M") == std::string::npos;
  const bool noTab = noMax && upper.find("/T:") == std::string::npos;
  const bool noColour = noTab && upper.find("/C:") == std::string::npos;
  if (noMax && (got.options.maxLines != 0 || got.options.adapterCode != 0)) {
    Fail(tail, "the line mode without /M");
  }
  if (noTab && got.options.tabWidth != defaults.tabWidth) Fail(tail, "a tab width without /T:");
  if (noColour && (got.options.headingColour != defaults.headingColour ||
                   got.options.textColour != defaults.textColour)) {
    Fail(tail, "colours without /C:");
  }
  // Without a switch taken out, the file name is a run of the tail's bytes.
  if (noColour && upper.find(got.fileSpec) == std::string::npos) {
    Fail(tail, "the file name is not a run of the tail's bytes");
  }

  if (!(Read(tail, adapterCode) == got)) Fail(tail, "a second reading differs");
  if (!(Read(SwapCase(tail), adapterCode) == got)) Fail(tail, "the case of a letter mattered");
  if (tail.size() + 2 <= CommandLineBytes && !(Read(" " + tail + " ", adapterCode) == got)) {
    Fail(tail, "blanks around the tail mattered");
  }
  return 0;
}
