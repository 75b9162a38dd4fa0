// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/icon_group.h"

#include <algorithm>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "resource/byte_reader.h"
#include "resource/icon_directory.h"
#include "resource/icon_image.h"

namespace nemivar::resource {
namespace {

const char* Noun(GroupKind kind) { return kind == GroupKind::Icon ? "icon" : "cursor"; }

// The head and the 14-byte entries of a group resource.
Result<IconGroup> ReadGroupResource(GroupKind kind, const GroupResource& resource) {
  IconGroup group;
  group.kind = kind;
  group.name = resource.name;
  NEMIVAR_TRY(const DirectoryHead head, ReadDirectoryHead(resource.bytes, kGroupEntrySize, "group directory"));
  group.reserved = head.reserved;
  group.type = head.type;
  ByteReader reader(resource.bytes, kDirectoryHeadSize);
  group.images.resize(head.count);
  for (StoredImage& image : group.images) {
    NEMIVAR_TRY(image.entry, ReadGroupEntry(reader, kind));
  }
  return group;
}

// Every image of a group is held as its own copy of the bytes the file
// stores for it, so entries that name one image (or overlapping ranges) many
// times would copy the file's bytes once per entry: 65,535 entries of a
// 1 MB file would ask for 64 GB. A group may hold at most as many image
// bytes as the file has, which no group of distinct images exceeds (a cursor
// file's hot spots, 4 bytes an image, come out of its 16-byte entries); a
// group that asks for more is refused before any image is read. The same
// bound keeps the icon file of the group (its images side by side, 16 bytes
// of entry each) within the file's size and 16 bytes an entry, and so within
// the 32-bit offsets an icon file has when the file is below 4 GiB.
constexpr std::uint64_t kMostFileBytes = 0xFFFF'FFFFu;
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t file_bytes) {
  return offset <= file_bytes && size <= file_bytes - offset;
}
Status CheckFitsTheFile(std::uint64_t image_bytes, std::size_t count, std::uint64_t file_bytes) {
  if (image_bytes > file_bytes) {
    return Fail("its images take more than the file holds (" + std::to_string(image_bytes) + " bytes of " +
                std::to_string(count) + " images, in a file of " + std::to_string(file_bytes) + ")");
  }
  if (kDirectoryHeadSize + std::uint64_t{kFileEntrySize} * count + image_bytes > kMostFileBytes) {
    return Fail(std::to_string(count) + " images of more than 4 GiB together");
  }
  return Done{};
}

// A group whose images are all unread is no group: the first reason is its
// failure. One with any image read is the group of those.
Result<IconGroup> WithoutUnread(IconGroup group) {
  if (group.images.empty() && !group.unread.empty()) return Fail(group.unread.front().reason);
  return group;
}

// Where an image of a group lies in the file. NE lengths count whole
// alignment units, and a resource may carry more bytes than its group says:
// the image is as long as its entry says.
Result<FileRange> ImageRange(const ResourceFile& file, GroupKind kind, const GroupEntry& entry) {
  NEMIVAR_TRY(FileRange range, file.Image(kind, entry.id));
  if (entry.bytes_in_res != 0 && range.size > entry.bytes_in_res) range.size = entry.bytes_in_res;
  return range;
}

// The images of a group usually lie side by side in the file: where every
// one is found and the stretch from the first to the last is at most this
// long, with little room between them, it is read at once.
constexpr std::uint64_t kMostReadTogether = std::uint64_t{1} << 20;
constexpr std::uint64_t kMostGapsReadTogether = 4096;
struct Stretch {
  std::uint64_t offset = 0;
  std::vector<std::byte> bytes;
};
std::optional<Stretch> ReadStretch(const ResourceFile& file, const std::vector<Result<FileRange>>& ranges) {
  if (ranges.size() < 2) return std::nullopt;
  std::uint64_t first = ~std::uint64_t{0}, end = 0, total = 0;
  for (const Result<FileRange>& range : ranges) {
    if (!range) return std::nullopt;
    if (range->size == 0) continue;
    first = std::min(first, range->offset);
    end = std::max(end, range->offset + range->size);
    total += range->size;
  }
  if (end <= first || end - first > kMostReadTogether || end - first > total + kMostGapsReadTogether)
    return std::nullopt;
  auto bytes = file.reader().ReadRange(first, end - first);
  if (!bytes) return std::nullopt;
  return Stretch{first, std::move(bytes).value()};
}

// Where the images of the stretch lie one after the other (in any order of
// the group), none over another, they are read straight into their own
// bytes, with one read: the room between them goes to a buffer of its own
// (at most kMostGapsReadTogether). False, and no image's bytes set, where
// they do not lie so or the read fails.
bool ReadSideBySide(const ResourceFile& file, const std::vector<Result<FileRange>>& ranges,
                    std::vector<StoredImage>& images) {
  if (ranges.size() < 2) return false;
  std::vector<std::size_t> order;  // of the images with bytes, by offset
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    if (!ranges[k]) return false;
    if (ranges[k]->size == 0) continue;
    order.push_back(k);
    total += ranges[k]->size;
  }
  if (order.empty()) return false;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return ranges[a]->offset < ranges[b]->offset; });
  const std::uint64_t first = ranges[order.front()]->offset;
  std::uint64_t end = first;
  for (const std::size_t k : order) {
    if (ranges[k]->offset < end) return false;  // over the one before
    end = ranges[k]->offset + ranges[k]->size;
  }
  if (end - first > kMostReadTogether || end - first > total + kMostGapsReadTogether) return false;
  if (end > file.reader().size()) return false;  // each image is read alone, and its failure said
  std::vector<std::byte> gaps(static_cast<std::size_t>(end - first - total));
  std::vector<std::span<std::byte>> pieces;
  pieces.reserve(2 * order.size());
  std::uint64_t at = first;
  std::size_t gap_used = 0;
  for (const std::size_t k : order) {
    const FileRange& range = *ranges[k];
    if (range.offset > at) {
      const auto gap = static_cast<std::size_t>(range.offset - at);
      pieces.push_back(std::span<std::byte>(gaps).subspan(gap_used, gap));
      gap_used += gap;
    }
    images[k].bytes.resize(static_cast<std::size_t>(range.size));
    pieces.push_back(images[k].bytes);
    at = range.offset + range.size;
  }
  if (file.reader().ReadPieces(first, pieces)) return true;
  for (const std::size_t k : order) images[k].bytes = {};
  return false;
}

Result<IconGroup> ReadGroupOfResources(const ResourceFile& file, GroupKind kind, std::uint32_t index) {
  NEMIVAR_TRY(const GroupResource resource, file.Group(kind, index));
  NEMIVAR_TRY(IconGroup group, ReadGroupResource(kind, resource));
  std::vector<Result<FileRange>> ranges;
  ranges.reserve(group.images.size());
  std::uint64_t image_bytes = 0;
  for (const StoredImage& image : group.images) {
    ranges.push_back(ImageRange(file, kind, image.entry));
    // A range past the end of the file is not read: its read names it.
    const Result<FileRange>& range = ranges.back();
    if (range && Within(range->offset, range->size, file.reader().size())) image_bytes += range->size;
  }
  NEMIVAR_CHECK(CheckFitsTheFile(image_bytes, group.images.size(), file.reader().size()));
  // Without the stretch each image is read alone, and a failure names the
  // image it is in.
  const bool side_by_side = ReadSideBySide(file, ranges, group.images);
  const std::optional<Stretch> stretch = side_by_side ? std::nullopt : ReadStretch(file, ranges);
  std::vector<StoredImage> kept;
  kept.reserve(group.images.size());
  for (std::size_t k = 0; k < group.images.size(); ++k) {
    StoredImage& image = group.images[k];
    if (!ranges[k]) {
      group.unread.push_back({k, ranges[k].error().reason});
      continue;
    }
    const FileRange range = *ranges[k];
    if (range.size == 0) continue;
    if (side_by_side) {
      // Read already.
    } else if (stretch) {
      const auto from = stretch->bytes.begin() + static_cast<std::ptrdiff_t>(range.offset - stretch->offset);
      image.bytes.assign(from, from + range.size);
    } else {
      auto bytes = WithContext(file.reader().ReadRange(range.offset, range.size),
                               std::string(Noun(kind)) + " image " + std::to_string(image.entry.id));
      if (!bytes) {
        group.unread.push_back({k, bytes.error().reason});
        continue;
      }
      image.bytes = std::move(bytes).value();
    }
    kept.push_back(std::move(image));
  }
  group.images = std::move(kept);
  return WithoutUnread(std::move(group));
}

// An icon or cursor file: its head and 16-byte entries, the images at their
// offsets. A cursor file's entries hold the hot spot where a group has the
// planes and bit count; its images get the hot spot in front, as a cursor
// resource stores it.
Result<IconGroup> ReadFileAsGroup(const ResourceFile& file, GroupKind kind) {
  CachedReader& reader = file.reader();
  IconGroup group;
  group.kind = kind;
  group.name.id = 1;
  // The head as the cached reader reads it (the type is checked where the
  // file kind was told), then the entries together.
  NEMIVAR_TRY(group.reserved, reader.U16(0));
  NEMIVAR_TRY(group.type, reader.U16(2));
  NEMIVAR_TRY(const std::uint16_t count, reader.U16(4));
  NEMIVAR_TRY(const std::vector<std::byte> directory,
              WithContext(reader.ReadRange(kDirectoryHeadSize, std::uint64_t{count} * kFileEntrySize),
                          "icon file directory"));
  ByteReader entries(directory);
  std::vector<FileEntry> file_entries(count);
  for (FileEntry& e : file_entries) {
    NEMIVAR_TRY(e, ReadFileEntry(entries));
  }
  // How many bytes each image takes, all of them checked before any is read.
  // Cursor files as icoutils writes them (and we, to write the same bytes)
  // give each image the size of its resource, 4 bytes more than the image:
  // an image ends where the next begins, or the file ends.
  std::vector<std::uint32_t> starts;
  starts.reserve(count);
  for (const FileEntry& e : file_entries) starts.push_back(e.image_offset);
  std::sort(starts.begin(), starts.end());
  std::vector<std::uint64_t> sizes(count);
  std::uint64_t image_bytes = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint32_t offset = file_entries[i].image_offset;
    sizes[i] = file_entries[i].bytes_in_res;
    if (kind == GroupKind::Cursor) {
      const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
      const std::uint64_t end = next != starts.end() ? std::min<std::uint64_t>(*next, reader.size()) : reader.size();
      if (offset < end) sizes[i] = std::min<std::uint64_t>(sizes[i], end - offset);
      image_bytes += 4;
    }
    if (Within(offset, sizes[i], reader.size())) image_bytes += sizes[i];
  }
  NEMIVAR_CHECK(CheckFitsTheFile(image_bytes, count, reader.size()));
  for (std::uint16_t i = 0; i < count; ++i) {
    const FileEntry& e = file_entries[i];
    StoredImage image;
    GroupEntry& entry = image.entry;
    entry.width = e.width;
    entry.height = e.height;
    entry.colour_count = e.colour_count;
    entry.reserved = e.reserved;
    entry.planes = e.planes;
    entry.bit_count = e.bit_count;
    entry.id = static_cast<std::uint16_t>(i + 1);
    const std::uint32_t offset = e.image_offset;
    const std::uint64_t size = sizes[i];
    auto bytes = WithContext(reader.ReadRange(offset, size), "image " + std::to_string(i));
    if (!bytes) {
      group.unread.push_back({i, bytes.error().reason});
      continue;
    }
    image.bytes = std::move(bytes).value();
    entry.bytes_in_res = static_cast<std::uint32_t>(image.bytes.size());
    if (kind == GroupKind::Cursor) {
      // planes, bit count: the hot spot. The group form has the image's
      // side and twice its height (colour and mask rows), and the hot spot
      // in front of the image.
      const std::uint16_t x = entry.planes;
      const std::uint16_t y = entry.bit_count;
      entry.width = entry.width == 0 ? 256 : entry.width;
      entry.height = static_cast<std::uint16_t>((entry.height == 0 ? 256 : entry.height) * 2);
      entry.planes = 1;
      entry.bit_count = 0;
      const std::byte hot_spot[4] = {std::byte(x & 0xFF), std::byte(x >> 8), std::byte(y & 0xFF), std::byte(y >> 8)};
      image.bytes.insert(image.bytes.begin(), std::begin(hot_spot), std::end(hot_spot));
      entry.bytes_in_res += 4;
    }
    if (!image.bytes.empty()) group.images.push_back(std::move(image));
  }
  return WithoutUnread(std::move(group));
}

// Bytes a byte source owns (a frame of an animated cursor, read out of it).
class OwnedSource final : public ByteSource {
 public:
  explicit OwnedSource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)), view_(bytes_) {}
  std::uint64_t size() const override { return view_.size(); }
  Status ReadAt(std::uint64_t offset, std::span<std::byte> out) override { return view_.ReadAt(offset, out); }

 private:
  std::vector<std::byte> bytes_;
  MemorySource view_;
};

// A cursor's group as an icon group: the images without their hot spots,
// each entry with the image's own sides (a cursor group's height counts the
// mask rows too), planes 1 and the image's bit count, from its header.
IconGroup CursorAsIcon(IconGroup group) {
  group.kind = GroupKind::Icon;
  group.type = 1;
  std::vector<StoredImage> kept;
  for (StoredImage& image : group.images) {
    if (image.bytes.size() <= 4) continue;  // nothing but a hot spot
    image.bytes.erase(image.bytes.begin(), image.bytes.begin() + 4);
    GroupEntry& e = image.entry;
    e.height = static_cast<std::uint16_t>(e.height / 2);
    e.planes = 1;
    e.bit_count = 0;
    if (const auto shape = ShapeOfImage(image.bytes)) {
      e.width = static_cast<std::uint16_t>(shape->width >= 256 ? 0 : shape->width);
      e.height = static_cast<std::uint16_t>(shape->height >= 256 ? 0 : shape->height);
      e.bit_count = static_cast<std::uint16_t>(shape->bits);
    }
    e.bytes_in_res = static_cast<std::uint32_t>(image.bytes.size());
    kept.push_back(std::move(image));
  }
  group.images = std::move(kept);
  return group;
}

// An icon's group as a cursor group: the hot spot in front of each image,
// at its centre (where Windows puts an icon's hot spot), and the cursor
// group's form of each entry (see ReadFileAsGroup).
IconGroup IconAsCursor(IconGroup group) {
  group.kind = GroupKind::Cursor;
  group.type = 2;
  for (StoredImage& image : group.images) {
    GroupEntry& e = image.entry;
    const std::uint16_t width = e.width == 0 ? 256 : e.width;
    const std::uint16_t height = e.height == 0 ? 256 : e.height;
    const std::uint16_t x = width / 2, y = height / 2;
    const std::byte hot_spot[4] = {std::byte(x & 0xFF), std::byte(x >> 8), std::byte(y & 0xFF), std::byte(y >> 8)};
    image.bytes.insert(image.bytes.begin(), std::begin(hot_spot), std::end(hot_spot));
    e = GroupEntry{.width = width, .height = static_cast<std::uint16_t>(height * 2), .planes = 1,
                   .bytes_in_res = static_cast<std::uint32_t>(image.bytes.size()), .id = e.id};
  }
  return group;
}

// Frame `index` of an animated cursor as a group of `kind`: the frame is an
// icon or cursor file of its own, read as one, and given the other form
// when it is of the other kind.
Result<IconGroup> ReadAniFrame(const ResourceFile& file, GroupKind kind, std::uint32_t index) {
  NEMIVAR_TRY(const FileRange range, file.AniFrame(index));
  NEMIVAR_TRY(std::vector<std::byte> bytes, file.reader().ReadRange(range.offset, range.size));
  const ResourceFile frame = ResourceFile::Open(std::make_unique<OwnedSource>(std::move(bytes)));
  if (frame.kind() != FileKind::IconFile && frame.kind() != FileKind::CursorFile) {
    return Fail("ani: frame " + std::to_string(index) + " is not an icon or cursor file");
  }
  const GroupKind own = frame.kind() == FileKind::IconFile ? GroupKind::Icon : GroupKind::Cursor;
  NEMIVAR_TRY(IconGroup group, WithContext(ReadFileAsGroup(frame, own), "ani: frame " + std::to_string(index)));
  group.name.id = static_cast<std::uint16_t>(index + 1);
  if (own == kind) return group;
  return kind == GroupKind::Icon ? CursorAsIcon(std::move(group)) : IconAsCursor(std::move(group));
}

}  // namespace

Result<IconGroup> ReadIconGroup(const ResourceFile& file, GroupKind kind, std::uint32_t index) {
  NEMIVAR_TRY(const std::uint32_t count, file.GroupCount(kind));
  const std::string context = std::string(Noun(kind)) + " group " + std::to_string(index);
  if (index >= count) return Fail(context + ": the file has " + std::to_string(count));
  switch (file.kind()) {
    case FileKind::IconFile:
      return WithContext(ReadFileAsGroup(file, kind), context);
    case FileKind::CursorFile: {
      if (kind == GroupKind::Cursor) return WithContext(ReadFileAsGroup(file, kind), context);
      NEMIVAR_TRY(IconGroup cursor, WithContext(ReadFileAsGroup(file, GroupKind::Cursor), context));
      return CursorAsIcon(std::move(cursor));
    }
    case FileKind::Pe:
    case FileKind::Ne:
      return WithContext(ReadGroupOfResources(file, kind, index), context);
    case FileKind::AnimatedCursor:
      return WithContext(ReadAniFrame(file, kind, index), context);
    case FileKind::Other:
      break;
  }
  return Fail("not a PE, NE, icon or cursor file");
}

}  // namespace nemivar::resource
