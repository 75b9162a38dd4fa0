// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Our ExtractIconA keeps the file it read last open with its resource index
// while the path names the same file, and reads the file afresh as soon as
// another file (or a rewritten one) stands at the path.

#include <gtest/gtest.h>

#include "platform/portable/portable_calls.h"
#include "platform/text.h"
#include "tests/portable_extract/test_files.h"
#include "tests/support/scratch_folder.h"

namespace nemivar::portable {
namespace {

TEST(CallsFile, ACountThenEveryIconAndAnotherFileAtThePath) {
  test::ScratchFolder scratch("calls-file");
  const std::filesystem::path path = scratch.path() / "icons.dll";
  std::filesystem::copy_file(test::kWineSystemFolder / "shell32.dll", path);
  PortableCalls calls;
  const std::u16string name = Utf8ToUtf16(path.string());
  const Handle count = calls.ExtractIconA(0, name, -1);
  ASSERT_GT(count, 100u);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(count); ++i) {
    const Handle icon = calls.ExtractIconA(0, name, i);
    ASSERT_NE(icon, 0u) << i;
    calls.DestroyIcon(icon);
  }
  // Another file renamed over the path: its count, not the old file's.
  const std::filesystem::path other = scratch.path() / "other.dll";
  std::filesystem::copy_file(test::FixtureDir() / "nemivar-fixture.dll", other);
  std::filesystem::rename(other, path);
  const Handle fixture_count = calls.ExtractIconA(0, name, -1);
  EXPECT_NE(fixture_count, count);
  EXPECT_GT(fixture_count, 20u);
  EXPECT_EQ(calls.ExtractIconA(0, name, static_cast<std::int32_t>(count) - 1), 0u);
  // The same file cut short in place: its new size is seen, no icon from the cut part.
  std::filesystem::resize_file(path, 4096);
  EXPECT_EQ(calls.ExtractIconA(0, name, 0), 0u);
  std::filesystem::remove(path);
  EXPECT_EQ(calls.ExtractIconA(0, name, -1), 0u);
  EXPECT_EQ(calls.LiveObjects(), 0u);
}

}  // namespace
}  // namespace nemivar::portable
