// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// calls-timer: times ExtractAndDrawAll over Wine's shell32.dll with a plain
// steady clock (Google Benchmark does not build for MinGW), so that the
// Windows build under Wine and the Linux build run the same loop and the same
// harness. Usage: calls-timer [seconds] [file]. Prints the icons drawn per
// round and the mean, best and median time of one round. Each round starts
// from a new set of calls, as one run of the batch program does: nothing
// (file mapping, remembered colours) carries over from the round before.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/calls/calls_loop.h"
#include "platform/text.h"

#ifdef _WIN32
#include "platform/windows/win32_calls.h"
constexpr const char* kShell32 = "Z:\\usr\\lib\\i386-linux-gnu\\wine\\i386-windows\\shell32.dll";
#else
#include "platform/portable/portable_calls.h"
constexpr const char* kShell32 = "/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll";
#endif

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::u16string path = nemivar::Utf8ToUtf16(argc > 2 ? argv[2] : kShell32);
#ifdef _WIN32
  using Calls = nemivar::Win32Calls;
  const char* name = "real calls (Windows build)";
#else
  using Calls = nemivar::portable::PortableCalls;
  const char* name = "portable calls (Linux build)";
#endif
  const auto round = [&] {
    Calls calls;
    return nemivar::bench::ExtractAndDrawAll(calls, path);
  };
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  std::int32_t icons = round();  // warm-up
  const auto start = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds || rounds.size() < 3) {
    const auto t0 = Clock::now();
    icons = round();
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  double total = 0;
  for (const double r : rounds) total += r;
  std::sort(rounds.begin(), rounds.end());
  std::printf("%s: %d icons per round, %zu rounds, mean %.1f us, best %.1f us, median %.1f us\n", name, icons,
              rounds.size(), total / static_cast<double>(rounds.size()), rounds.front(), rounds[rounds.size() / 2]);
  return icons > 0 ? 0 : 1;
}
