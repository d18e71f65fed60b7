// The first settled screen of a program in a pseudo-terminal, as the
// benchmarks that set skim beside a peer time it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pty_terminal.h"

// Output quiet for this long: the screen has settled.
constexpr int SettledQuietMs = 100;

// Starts the program and waits until `complete` holds of the screen and the
// output has been quiet for SettledQuietMs; the milliseconds from just before
// the start to the last byte before the quiet, or a negative number if the
// screen never came.
inline double FirstSettledScreen(PtyTerminal& t, const std::vector<std::string>& argv,
                                 const std::string& folder, const std::function<bool()>& complete) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  t.Start(argv, folder);
  size_t seen = 0;
  bool done = false;
  Clock::time_point last = start;
  const bool settled = t.WaitFor(
      [&] {
        const Clock::time_point now = Clock::now();
        if (t.BytesReceived() != seen) {
          seen = t.BytesReceived();
          last = now;
          done = complete();
        }
        return done && now - last >= std::chrono::milliseconds(SettledQuietMs);
      },
      10000);
  if (!settled) return -1;
  return std::chrono::duration<double, std::milli>(last - start).count();
}
