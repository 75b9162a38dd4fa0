// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Turns the text grid of the window's own icon into its 766-byte icon file:
//
//   make_icon <grid.txt> <out.ico>
//
// The grid holds 32 lines of 32 pixels, top row first: one hex digit per
// pixel (an index into the icon palette) or '.' for a transparent pixel;
// lines that start with '#' are comments. The rows are handed to the same
// layout code that SaveIconFile uses, as the platform would hand them over:
// colour rows and mask rows bottom row first, the mask at 16-bit padding.
// A transparent pixel has colour 0 under a mask bit of 1, so drawing it
// leaves the background as it was.

#include <cstddef>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "iconfile/icon_layout.h"

namespace {

constexpr int kSide = 32;
constexpr int kColourRowBytes = kSide / 2;   // two 4-bit pixels a byte
constexpr int kMaskRowBytes = kSide / 8;     // 32 bits: already whole 16-bit words

struct Grid {
  std::vector<std::string> rows;  // top row first
};

bool ReadGrid(const std::string& text, Grid& grid, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.size() != kSide) {
      error = "line " + std::to_string(number) + ": " + std::to_string(line.size()) +
              " pixels, expected 32";
      return false;
    }
    for (char c : line) {
      const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
      if (!digit && c != '.') {
        error = "line " + std::to_string(number) + ": '" + std::string(1, c) +
                "' is neither a hex digit nor '.'";
        return false;
      }
    }
    if (grid.rows.size() == kSide) {
      error = "line " + std::to_string(number) + ": more than 32 rows";
      return false;
    }
    grid.rows.push_back(line);
  }
  if (grid.rows.size() != kSide) {
    error = std::to_string(grid.rows.size()) + " rows, expected 32";
    return false;
  }
  return true;
}

unsigned PixelIndex(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return 0;  // '.': transparent, colour 0
}

std::vector<std::byte> IconFileOf(const Grid& grid) {
  std::vector<std::byte> colour(static_cast<std::size_t>(kColourRowBytes * kSide));
  std::vector<std::byte> mask(static_cast<std::size_t>(kMaskRowBytes * kSide));
  for (int y = 0; y < kSide; ++y) {
    const std::string& row = grid.rows[static_cast<std::size_t>(y)];
    const int stored = kSide - 1 - y;  // bottom row first
    for (int x = 0; x < kSide; ++x) {
      const char c = row[static_cast<std::size_t>(x)];
      const unsigned index = PixelIndex(c);
      std::byte& pair = colour[static_cast<std::size_t>(stored * kColourRowBytes + x / 2)];
      pair |= static_cast<std::byte>(x % 2 == 0 ? index << 4 : index);
      if (c == '.')
        mask[static_cast<std::size_t>(stored * kMaskRowBytes + x / 8)] |=
            static_cast<std::byte>(0x80u >> (x % 8));
    }
  }
  nemivar::IconImageRows rows;
  rows.width = kSide;
  rows.height = kSide;
  rows.planes = 1;
  rows.colour_row_bytes = kColourRowBytes;
  rows.colour_rows = colour;
  rows.mask_row_bytes = kMaskRowBytes;
  rows.mask_row_count = kSide;
  rows.mask_rows = mask;
  return nemivar::LayOutIconFile(rows);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon <grid.txt> <out.ico>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Grid grid;
  std::string error;
  if (!ReadGrid(text, grid, error)) {
    std::fprintf(stderr, "make_icon: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<std::byte> file;
  try {
    file = IconFileOf(grid);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_icon: %s\n", failure.what());
    return 1;
  }
  if (file.size() != 766) {
    std::fprintf(stderr, "make_icon: laid out %zu bytes, expected 766\n", file.size());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
