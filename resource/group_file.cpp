// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/group_file.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "resource/icon_image.h"

namespace nemivar::resource {
namespace {

// Builds an icon or cursor file from a stored group in two stages. PlanGroupFile turns each image
// into a file entry, sets its offset from a running total and keeps a view of its bytes.
// LayOutGroupFileHead then writes the head and entries while adding up the same sizes again, and
// LayOutGroupFile appends the viewed bytes. IconFileOfGroup and CursorFileOfGroup run both stages
// and differ in how a failure reaches their caller.
constexpr std::size_t kHotSpotSize = 4;
constexpr std::uint64_t kMost32 = std::numeric_limits<std::uint32_t>::max();

// The size is that of the bytes held, not the group entry's own bytes_in_res. image_offset stays 0
// here, as only PlanGroupFile knows where the image will land.
FileEntry IconEntry(const StoredImage& image) {
  const GroupEntry& e = image.entry;
  return FileEntry{.width = static_cast<std::uint8_t>(e.width & 0xFF),
                   .height = static_cast<std::uint8_t>(e.height & 0xFF),
                   .colour_count = e.colour_count,
                   .reserved = e.reserved,
                   .planes = e.planes,
                   .bit_count = e.bit_count,
                   .bytes_in_res = static_cast<std::uint32_t>(image.bytes.size())};
}

// A side as an entry's byte holds it: 256 (or more) is 0.
std::uint8_t SideByte(int side) { return side >= 256 || side <= 0 ? 0 : static_cast<std::uint8_t>(side); }

Result<FileEntry> CursorEntry(const StoredImage& image) {
  const GroupEntry& e = image.entry;
  if (image.bytes.size() < kHotSpotSize) {
    return Fail("cursor image " + std::to_string(e.id) + ": " + std::to_string(image.bytes.size()) +
                " bytes, too short for its hot spot");
  }
  // Reads from the start of the resource, while `pixels` begins 4 bytes later: the two reads below
  // must stay in this order to take x from byte 0 and y from byte 2.
  ByteReader hot_spot(image.bytes);
  const Bytes pixels = Bytes(image.bytes).subspan(kHotSpotSize);
  // The entry describes the image that follows it: its own sides (a DIB's
  // height field counts the mask rows too), and its own bytes, the hot spot
  // not among them. The group's entry says what its linker wrote, which for
  // a 64 x 64 cursor is often 64 x 64 (and so half of it 64 x 32); only an
  // image whose header cannot be read keeps the group's sides.
  const auto shape = ShapeOfImage(pixels);
  // Without a shape, a group height of 64 gives 32, as the group counts the mask rows too.
  FileEntry out{.width = shape ? SideByte(shape->width) : static_cast<std::uint8_t>(e.width & 0xFF),
                .height = shape ? SideByte(shape->height) : static_cast<std::uint8_t>((e.height / 2) & 0xFF),
                .bytes_in_res = static_cast<std::uint32_t>(pixels.size())};
  NEMIVAR_TRY(out.planes, hot_spot.ReadU16());     // x
  NEMIVAR_TRY(out.bit_count, hot_spot.ReadU16());  // y
  return out;
}

}  // namespace

Result<GroupFilePlan> PlanGroupFile(const IconGroup& group, GroupFileKind kind) {
  if (group.images.size() > std::numeric_limits<std::uint16_t>::max()) {
    return Fail("a group of " + std::to_string(group.images.size()) + " images, more than a file's head counts");
  }
  GroupFilePlan plan;
  plan.head = {group.reserved, group.type, static_cast<std::uint16_t>(group.images.size())};
  plan.entries.reserve(group.images.size());
  plan.images.reserve(group.images.size());
  // Kept in 64 bits so that the sum can pass the 32-bit limit and be caught instead of wrapping.
  // With two images the first starts at 6 + 2 * 16 = 38.
  std::uint64_t offset = kDirectoryHeadSize + std::uint64_t{kFileEntrySize} * group.images.size();
  for (const StoredImage& image : group.images) {
    // Must come before the entry is made, which narrows this size to 32 bits.
    if (image.bytes.size() > kMost32) return Fail("an image of more than 4 GiB");
    FileEntry entry;
    Bytes bytes(image.bytes);
    if (kind == GroupFileKind::Icon) {
      entry = IconEntry(image);
    } else {
      NEMIVAR_TRY(entry, CursorEntry(image));
      // Drops the same 4 bytes that CursorEntry left out of bytes_in_res, so that offsets and
      // sizes agree: a resource of 748 bytes moves the offset on by 744.
      bytes = bytes.subspan(kHotSpotSize);
    }
    if (offset > kMost32) return Fail("images of more than 4 GiB together");
    entry.image_offset = static_cast<std::uint32_t>(offset);
    offset += bytes.size();
    plan.entries.push_back(entry);
    plan.images.push_back(bytes);
  }
  // The check in the loop sees only where each image starts; this one catches a last image that
  // starts below the limit and ends above it.
  if (offset > kMost32) return Fail("images of more than 4 GiB together");
  plan.file_bytes = static_cast<std::size_t>(offset);
  return plan;
}

Result<std::vector<std::byte>> LayOutGroupFileHead(const GroupFilePlan& plan) {
  if (plan.entries.size() != plan.images.size()) return Fail("the file's bytes are not the plan's");
  const std::size_t head_bytes = kDirectoryHeadSize + std::size_t{kFileEntrySize} * plan.entries.size();
  std::vector<std::byte> out(head_bytes);
  ByteWriter writer(out);
  NEMIVAR_CHECK(WriteDirectoryHead(writer, plan.head));
  for (const FileEntry& entry : plan.entries) NEMIVAR_CHECK(WriteFileEntry(writer, entry));
  // The images must follow as planned, to the byte.
  std::uint64_t offset = writer.offset();
  // For images of 744 and 100 bytes the entries must say 38 and 782, and the plan's file_bytes
  // 882.
  for (std::size_t i = 0; i < plan.images.size(); ++i) {
    if (offset != plan.entries[i].image_offset) return Fail("image " + std::to_string(i) + " off its plan");
    offset += plan.images[i].size();
  }
  if (writer.offset() != out.size() || offset != plan.file_bytes) return Fail("the file's bytes are not the plan's");
  return out;
}

Result<std::vector<std::byte>> LayOutGroupFile(const GroupFilePlan& plan) {
  NEMIVAR_TRY(std::vector<std::byte> out, LayOutGroupFileHead(plan));
  out.reserve(plan.file_bytes);
  for (const Bytes image : plan.images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::vector<std::byte> IconFileOfGroup(const IconGroup& group) {
  // The lambda gives NEMIVAR_TRY a function returning a Result to leave early from, as the outer
  // function returns a plain vector and reports failure by throwing.
  auto file = [&]() -> Result<std::vector<std::byte>> {
    NEMIVAR_TRY(const GroupFilePlan plan, PlanGroupFile(group, GroupFileKind::Icon));
    return LayOutGroupFile(plan);
  }();
  if (!file) throw std::length_error("icon file of a group: " + file.error().reason);
  return std::move(file).value();
}

Result<std::vector<std::byte>> CursorFileOfGroup(const IconGroup& group) {
  NEMIVAR_TRY(const GroupFilePlan plan, PlanGroupFile(group, GroupFileKind::Cursor));
  return LayOutGroupFile(plan);
}

}  // namespace nemivar::resource
