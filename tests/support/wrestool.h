// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// icoutils' wrestool as a peer: the groups it lists and the files it writes
// for them, and the bytes at the end of those files that it never fills.

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "resource/icon_group.h"
#include "resource/resource_file.h"
#include "tests/support/shell.h"

namespace nemivar::test {

inline bool HaveWrestool() { return !RunCommand("command -v wrestool").empty(); }

// Groups of a type (14 icons, 12 cursors) as wrestool lists them: (name,
// first language; empty in NE files, which have none) in directory order.
inline std::vector<std::pair<std::string, std::string>> WrestoolGroups(const std::string& path, int type) {
  const std::string listing = RunCommand("wrestool -l --type=" + std::to_string(type) + " " + ShellQuote(path) + " 2>/dev/null");
  const std::regex entry(R"(--name='?([^' ]+)'?(?: --language=(\d+))?)");
  std::vector<std::pair<std::string, std::string>> groups;
  std::set<std::string> seen;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), entry); it != std::sregex_iterator(); ++it) {
    if (seen.insert((*it)[1]).second) groups.emplace_back((*it)[1], (*it)[2]);
  }
  return groups;
}

// wrestool (icoutils 0.32) counts the group resource's own size (6 bytes
// and 14 per entry, in NE files padded to its alignment) into the size of
// the file it writes, and each image at the larger of its resource's size
// and its entry's (NE files pad resources to their alignment) while it
// copies only the entry's size: its file ends in that many bytes that no
// entry points at and that it never fills (whatever the memory held). The
// count of those bytes for group `index`.
inline std::size_t WrestoolSlack(const resource::ResourceFile& file, resource::GroupKind kind, std::uint32_t index,
                                 const resource::IconGroup& group) {
  const auto stored = file.Group(kind, index);
  std::size_t slack = stored ? stored->bytes.size() : 0;
  for (const resource::StoredImage& image : group.images) {
    const auto range = file.Image(kind, image.entry.id);
    if (range && range->size > image.entry.bytes_in_res) slack += range->size - image.entry.bytes_in_res;
  }
  return slack;
}

// wrestool copies a cursor group's sizes into the cursor file's entries (the
// group's height, which Wine's and many linkers' cursors store undoubled,
// halved; the resource's size, hot spot included), where our entries say
// the image's own sides and bytes, as icotool, ImageMagick and Windows' own
// loader read them (tests/cli/cursor_readers_test.cpp). Every other byte,
// the hot spots and offsets among them, is wrestool's: true when `ours` is
// the first `ours.size()` bytes of `wrestools` but for the width, height and
// size of each entry.
template <typename Ours, typename Theirs>
bool SameCursorFileButEntrySizes(const Ours& ours, const Theirs& wrestools) {
  if (ours.size() < 6 || wrestools.size() < ours.size()) return false;
  const auto byte_at = [](const auto& bytes, std::size_t i) { return static_cast<unsigned>(bytes[i]) & 0xFFu; };
  const std::size_t count = byte_at(ours, 4) | (byte_at(ours, 5) << 8);
  const std::size_t entries_end = 6 + 16 * count;
  if (entries_end > ours.size()) return false;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (i >= 6 && i < entries_end) {
      const std::size_t field = (i - 6) % 16;
      if (field == 0 || field == 1 || (field >= 8 && field < 12)) continue;  // width, height, bytes in the image
    }
    if (byte_at(ours, i) != byte_at(wrestools, i)) return false;
  }
  return true;
}

}  // namespace nemivar::test
