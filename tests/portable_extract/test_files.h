// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Shared helpers of the extraction tests: reading files, and the shape every
// extracted icon must have.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/portable/icon_extract.h"

namespace nemivar::test {

using portable::DecodedIcon;

inline std::vector<std::byte> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

inline std::filesystem::path FixtureDir() { return std::filesystem::path(NEMIVAR_BINARY_DIR) / "fixtures"; }

// Every icon is 32 x 32: a colour image with a mask of the same size, or a
// monochrome one with a 32 x 64 mask of 0/1 values.
inline void ExpectWellFormed(const DecodedIcon& icon) {
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  if (icon.monochrome) {
    EXPECT_TRUE(icon.colour.empty());
    EXPECT_EQ(icon.mask.size(), 32u * 64u);
  } else {
    EXPECT_EQ(icon.colour.size(), 32u * 32u);
    EXPECT_EQ(icon.mask.size(), 32u * 32u);
  }
  for (std::uint8_t bit : icon.mask) ASSERT_LE(bit, 1);
}

inline bool SameIcon(const DecodedIcon& a, const DecodedIcon& b) {
  return a.monochrome == b.monochrome && a.has_alpha == b.has_alpha && a.colour == b.colour && a.mask == b.mask;
}

}  // namespace nemivar::test
