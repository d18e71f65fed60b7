// Counting the lines of a 1 MiB text and drawing a page of 49 rows, beside a
// memchr pass that does the same count over the same buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/services.h"
#include "platform/testpc/test_machine.h"
#include "textbuf/render_line.h"
#include "textbuf/step_lines.h"
#include "textbuf/text_buffer.h"

namespace {

// Just under 1 MiB: the largest text one block can hold is 1,048,542 bytes.
constexpr size_t TextBytes = 1048000;

// Lines of 0 to 120 printable bytes with the odd tab, ended by CR LF, between the
// two sentinels, in a platform block as the program holds it.
struct Text {
  TextBuffer buffer;
  std::vector<uint8_t> copy;  // the same bytes, for memchr

  Text() {
    testpc::Start();
    // Nothing watched, as on Linux: the block services at memory speed, where
    // the test machine's watcher would take them byte by byte.
    pc::Watch(nullptr);
    std::mt19937 random(1993);
    copy.push_back(26);
    while (copy.size() < TextBytes + 1) {
      const int length = static_cast<int>(random() % 121);
      for (int i = 0; i < length; ++i) {
        copy.push_back(random() % 16 == 0 ? '\t' : static_cast<uint8_t>(' ' + random() % 95));
      }
      copy.push_back('\r');
      copy.push_back('\n');
    }
    copy.resize(TextBytes + 1);
    copy.push_back(26);
    uint16_t error = 0;
    AllocBlock(TextBytes + 2, buffer.block, error);
    if (error != 0) std::abort();
    for (size_t i = 0; i < copy.size(); ++i)
      BlockPoke(buffer.block, static_cast<uint32_t>(i), copy[i]);
  }
};

Text& SharedText() {
  static Text text;
  return text;
}

void CountLines(benchmark::State& state) {
  Text& text = SharedText();
  for (auto _ : state) {
    TextPos position = 0;
    uint16_t left = 0xFFFF;
    StepLines(text.buffer, position, left, LineEnd, Sentinel, Forwards);
    benchmark::DoNotOptimize(position);
    benchmark::DoNotOptimize(left);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TextBytes));
}
BENCHMARK(CountLines);

// The same count done with memchr: the end of text is the first 26, and the
// carriage returns before it are found one memchr call at a time.
void CountLinesWithMemchr(benchmark::State& state) {
  Text& text = SharedText();
  const uint8_t* begin = text.copy.data() + 1;
  for (auto _ : state) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(begin, 26, text.copy.size() - 1));
    uint32_t lines = 0;
    for (const uint8_t* p = begin; lines < 65535;) {
      p = static_cast<const uint8_t*>(std::memchr(p, 13, static_cast<size_t>(end - p)));
      if (p == nullptr) break;
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TextBytes));
}
BENCHMARK(CountLinesWithMemchr);

// One redraw of a 49-row page as the viewer does it: render each row, step on.
void RenderAndStepPage(benchmark::State& state) {
  Text& text = SharedText();
  static uint8_t page[49 * 80];
  TextPos top = 0;
  for (auto _ : state) {
    std::memset(page, ' ', sizeof page);
    TextPos row = top;
    for (int r = 0; r < 49; ++r) {
      RenderLine(page, static_cast<uint16_t>(r * 80), 80, static_cast<uint8_t>(state.range(0)), 8,
                 text.buffer, row);
      uint16_t count = 1;
      StepLines(text.buffer, row, count, LineEnd, Sentinel, Forwards);
      if (count != 0) break;  // the text has ended: the rows below stay blank
    }
    benchmark::DoNotOptimize(page);
    uint16_t count = 49;
    StepLines(text.buffer, top, count, LineEnd, Sentinel, Forwards);  // the next page
    if (count != 0) top = 0;
  }
}
BENCHMARK(RenderAndStepPage)->Arg(1)->Arg(160);

}  // namespace

BENCHMARK_MAIN();
