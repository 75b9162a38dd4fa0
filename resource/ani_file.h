// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Animated cursors (.ani): a RIFF file of form "ACON" whose frames are icon
// or cursor files of their own. Read here and nowhere else.
//
//   offset  size  piece
//   0       4     "RIFF"
//   4       4     u32 size of what follows (the form and the chunks)
//   8       4     "ACON"
//   12      ...   chunks: a 4-byte id, a u32 size, that many bytes, and one
//                 byte of padding after an odd size
//
//   chunk         holds
//   "anih"        the header, 36 bytes: u32 its size (36), frames, steps,
//                 width, height, bit count, planes, display rate (in 1/60 s),
//                 flags (1: the frames are icon or cursor files, not raw
//                 bitmaps; 2: a "seq " chunk orders the steps)
//   "LIST"        u32 list type, then chunks: type "fram" holds one "icon"
//                 chunk per frame; other lists ("INFO": title, author) are
//                 skipped
//   "rate"        one u32 display rate per step
//   "seq "        one u32 frame number per step
//
// Other chunks are skipped. Every size is checked against the chunk that
// holds it before it is followed.

#include <cstdint>
#include <vector>

#include "resource/byte_source.h"
#include "resource/pe_resources.h"
#include "resource/result.h"

namespace nemivar::resource {

inline constexpr std::uint32_t kAniHeaderSize = 36;
inline constexpr std::uint32_t kAniFlagIconFrames = 1;
inline constexpr std::uint32_t kAniFlagSequence = 2;

struct AniHeader {
  std::uint32_t frames = 0;
  std::uint32_t steps = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bit_count = 0;
  std::uint32_t planes = 0;
  std::uint32_t display_rate = 0;
  std::uint32_t flags = 0;
};

struct AniFile {
  AniHeader header;
  std::vector<FileRange> frames;       // each "icon" chunk's bytes, in file order
  std::vector<std::uint32_t> rates;    // empty without a "rate" chunk
  std::vector<std::uint32_t> sequence;  // empty without a "seq " chunk
};

// True when the file starts as an animated cursor does ("RIFF", then "ACON").
bool LooksLikeAni(CachedReader& reader);

// The file's chunks, or why they cannot be read ("ani: chunk "LIST" at 0x4c
// of 900 bytes runs past the end of the file"). A file without frames, or
// whose frames are raw bitmaps rather than icon or cursor files, fails too.
// A frame's own bytes are not read here.
Result<AniFile> ReadAniFile(CachedReader& reader);

}  // namespace nemivar::resource
