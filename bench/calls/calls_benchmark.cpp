// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Google Benchmark of our own calls: ExtractAndDrawAll over Wine's shell32.dll.
// Compare with calls-timer.exe (the same loop over the real calls) run under
// Wine in the same session.

#include <benchmark/benchmark.h>

#include "bench/calls/calls_loop.h"
#include "platform/portable/portable_calls.h"

namespace {

void BM_ExtractAndDrawShell32(benchmark::State& state) {
  const std::u16string path = u"/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll";
  std::int32_t icons = 0;
  for (auto _ : state) {
    // A new set of calls each time, as calls-timer does: nothing carries over.
    nemivar::portable::PortableCalls calls;
    icons = nemivar::bench::ExtractAndDrawAll(calls, path);
    benchmark::DoNotOptimize(icons);
  }
  if (icons == 0) state.SkipWithError("no icons in shell32.dll");
  state.counters["icons"] = icons;
  state.SetItemsProcessed(state.iterations() * icons);
}
BENCHMARK(BM_ExtractAndDrawShell32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
