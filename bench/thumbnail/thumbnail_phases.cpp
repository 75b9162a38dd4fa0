// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Google Benchmark of the steps of a thumbnail of Wine's shell32.dll inside
// one process: opening the file and its resource index, reading the first
// icon group, decoding the image chosen for the size, scaling it down (and
// the two as the thumbnail does them, the rows decoded into the scaling) and
// encoding the PNG, and the whole of it. bench/thumbnail.sh times the
// program itself (process start and the write included) against icoutils.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/thumbnailer/thumbnail.h"
#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"

namespace {

using namespace nemivar;

const char* const kShell32 = "/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll";

resource::IconGroup FirstGroup(benchmark::State& state) {
  auto file = resource::ResourceFile::OpenPath(kShell32);
  if (!file) state.SkipWithError(file.error().reason.c_str());
  auto group = resource::ReadIconGroup(*file, resource::GroupKind::Icon, 0);
  if (!group) state.SkipWithError(group.error().reason.c_str());
  return group ? *group : resource::IconGroup{};
}

void BM_OpenFile(benchmark::State& state) {
  for (auto _ : state) {
    auto file = resource::ResourceFile::OpenPath(kShell32);
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMicrosecond);

void BM_ReadFirstGroup(benchmark::State& state) {
  auto file = resource::ResourceFile::OpenPath(kShell32);
  if (!file) return state.SkipWithError(file.error().reason.c_str());
  for (auto _ : state) {
    auto group = resource::ReadIconGroup(*file, resource::GroupKind::Icon, 0);
    benchmark::DoNotOptimize(group);
  }
}
BENCHMARK(BM_ReadFirstGroup)->Unit(benchmark::kMicrosecond);

void BM_DecodeChosenImage(benchmark::State& state) {
  const resource::IconGroup group = FirstGroup(state);
  const auto plan = resource::PlanPng(group, thumbnailer::ThumbnailRequest(static_cast<int>(state.range(0))));
  if (!plan) return state.SkipWithError(plan.error().reason.c_str());
  for (auto _ : state) {
    auto image = resource::DecodeStoredImage(group, plan->image);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_DecodeChosenImage)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_ScaleDown(benchmark::State& state) {
  const resource::IconGroup group = FirstGroup(state);
  const int size = static_cast<int>(state.range(0));
  const auto plan = resource::PlanPng(group, thumbnailer::ThumbnailRequest(size));
  if (!plan) return state.SkipWithError(plan.error().reason.c_str());
  const auto image = resource::DecodeStoredImage(group, plan->image);
  if (!image) return state.SkipWithError(image.error().reason.c_str());
  for (auto _ : state) {
    auto scaled = resource::ScaleDown(*image, plan->width, plan->height);
    benchmark::DoNotOptimize(scaled);
  }
}
BENCHMARK(BM_ScaleDown)->Arg(128)->Arg(48)->Unit(benchmark::kMicrosecond);

// What the thumbnail does instead of the two steps above: the chosen image
// decoded a row at a time straight into the scaling (StoredImageRows), every
// scaled row read, nothing held at the image's own size.
void BM_DecodeIntoScaleDown(benchmark::State& state) {
  const resource::IconGroup group = FirstGroup(state);
  const auto plan = resource::PlanPng(group, thumbnailer::ThumbnailRequest(static_cast<int>(state.range(0))));
  if (!plan) return state.SkipWithError(plan.error().reason.c_str());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(plan->width) * 4);
  for (auto _ : state) {
    auto rows = resource::StoredImageRows(group, plan->image, plan->width, plan->height);
    if (!rows) return state.SkipWithError(rows.error().reason.c_str());
    for (int y = 0; y < rows->height; ++y) rows->read(y, row);
    if (rows->finish) benchmark::DoNotOptimize(rows->finish());
    benchmark::DoNotOptimize(row.data());
  }
}
BENCHMARK(BM_DecodeIntoScaleDown)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_EncodePng(benchmark::State& state) {
  const resource::IconGroup group = FirstGroup(state);
  const auto image = resource::IconImage(group, thumbnailer::ThumbnailRequest(static_cast<int>(state.range(0))));
  if (!image) return state.SkipWithError(image.error().reason.c_str());
  for (auto _ : state) {
    auto png = resource::EncodePng(image->second, state.range(1) != 0 ? resource::PngEffort::Fastest
                                                                 : resource::PngEffort::Smallest);
    benchmark::DoNotOptimize(png);
  }
}
// The second argument: 1 the thumbnail's fast encoding, 0 the exports' small one.
BENCHMARK(BM_EncodePng)->Args({128, 1})->Args({128, 0})->Args({256, 1})->Args({256, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_WholeThumbnail(benchmark::State& state) {
  for (auto _ : state) {
    auto file = resource::ResourceFile::OpenPath(kShell32);
    if (!file) return state.SkipWithError(file.error().reason.c_str());
    auto png = thumbnailer::ThumbnailOf(*file, static_cast<int>(state.range(0)));
    if (!png) return state.SkipWithError(png.error().reason.c_str());
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_WholeThumbnail)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
