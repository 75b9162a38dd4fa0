// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The thumbnail of a Windows file for a desktop's file manager: the icon the
// shell shows for the file (its first icon group: icon 0 in the numbering of
// the extract call; an icon file is its own group; a cursor file is drawn as
// its images, an animated cursor as its first frame) as a PNG with alpha of
// at most `size` x `size` pixels.
//
// The image for a size is resource/icon_png.h's Fit rule: one of exactly
// that size, else the smallest one larger than it (the deepest colour among
// equals, as ChooseImageOfSize picks), scaled down with area averaging;
// where every image is smaller, the largest one (largest side, then deepest
// colour) at its own size: a thumbnail is never scaled up. An image that is
// not square keeps its proportions: its longer side becomes the thumbnail's
// side. An image whose pixels cannot be decoded gives way to the next best.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "resource/icon_png.h"
#include "resource/resource_file.h"

namespace nemivar::thumbnailer {

// The request for a thumbnail of `size` x `size` pixels at most.
inline resource::PngRequest ThumbnailRequest(int size) { return {resource::PngRequest::Kind::Fit, size, 0}; }

// The whole thumbnail of the file as PNG bytes, or why there is none ("pe:
// no icon groups"). Reads only the first icon group's images.
resource::Result<std::vector<std::byte>> ThumbnailOf(const resource::ResourceFile& file, int size);

// The thumbnailer's arguments: -s SIZE INPUT OUTPUT, --help, --version.
struct Arguments {
  bool help = false;
  bool version = false;
  int size = 0;
  std::string input;   // as given: a path or a file:// URI
  std::string output;
};
// A failure says what is wrong with the arguments ("-s: 'x' is not a size").
resource::Result<Arguments> ParseArguments(const std::vector<std::string_view>& arguments);

// The local path that INPUT names: a path as it is, or a file:// URI
// (file:///path or file://localhost/path) with its %XX escapes decoded to
// bytes, whatever they are (a Linux name need not be UTF-8). Other schemes,
// other hosts, a bad escape or an escaped NUL are failures.
resource::Result<std::string> LocalPathOf(std::string_view input);

}  // namespace nemivar::thumbnailer
