// ExtractIconA over a file's bytes: the kind of file, its icon groups in
// directory order, the image chosen for 32 x 32, and its decoding.

#include "platform/portable/icon_extract.h"

#include "platform/portable/icon_directory.h"
#include "platform/portable/icon_image.h"
#include "platform/portable/ne_resources.h"
#include "platform/portable/pe_resources.h"

namespace nemivar::portable {
namespace {

enum class FileKind { Other, Pe, Ne, IconFile };

struct Kind {
  FileKind kind = FileKind::Other;
  std::uint32_t header_offset = 0;  // of the PE or NE header
};

Kind KindOf(Bytes file) {
  ByteReader reader(file);
  auto word0 = reader.ReadU16();
  if (!word0) return {};
  if (*word0 == 0x5A4D) {  // "MZ": the new header's offset is at 0x3C
    if (!reader.Seek(0x3C)) return {};
    auto offset = reader.ReadU32();
    if (!offset || !reader.Seek(*offset)) return {};
    auto signature = reader.ReadU16();
    if (!signature) return {};
    if (*signature == 0x4550) {  // "PE", then two zero bytes
      auto rest = reader.ReadU16();
      if (rest && *rest == 0) return {FileKind::Pe, *offset};
      return {};
    }
    if (*signature == 0x454E) return {FileKind::Ne, *offset};  // "NE"
    return {};
  }
  // An icon file: reserved 0, type 1, a count that is not 0. (Cursor files
  // have type 2 and are not taken.)
  auto type = reader.ReadU16();
  auto count = reader.ReadU16();
  if (*word0 == 0 && type && *type == 1 && count && *count != 0) return {FileKind::IconFile, 0};
  return {};
}

// The bytes of `part`, a slice of `file` that the readers have checked, as
// `read_part` gives them. Only the slice's place is used here: its bytes are
// not touched.
Result<Bytes> ReadPart(Bytes file, Bytes part, const ReadFilePart& read_part) {
  const auto offset = static_cast<std::uint64_t>(part.data() - file.data());
  NEMIVAR_TRY(const Bytes bytes, read_part(offset, part.size()));
  if (bytes.size() != part.size()) return Fail("file part cut short");
  return bytes;
}

// Decodes the image that a group directory chooses for 32 x 32.
template <typename FindImage>
Result<DecodedIcon> FromGroup(Bytes file, Bytes group_in_file, const ReadFilePart& read_part, FindImage find_image) {
  // The group is parsed before the image is read: the bytes of one read
  // last only until the next.
  NEMIVAR_TRY(const Bytes group, ReadPart(file, group_in_file, read_part));
  NEMIVAR_TRY(const std::vector<IconDirEntry> entries, ReadGroupDirectory(group));
  const IconDirEntry& chosen = entries[ChooseImageFor32(entries)];
  NEMIVAR_TRY(const Bytes image_in_file, find_image(static_cast<std::uint16_t>(chosen.image_id)));
  NEMIVAR_TRY(const Bytes image, ReadPart(file, image_in_file, read_part));
  return DecodeIconImage(image);
}

Result<DecodedIcon> ExtractFromPe(Bytes file, std::uint32_t index, const ReadFilePart& read_part) {
  NEMIVAR_TRY(const PeResources pe, PeResources::Open(file));
  NEMIVAR_TRY(const ResourceDirectory groups, pe.TypeDirectory(kRtGroupIcon));
  NEMIVAR_TRY(const ResourceEntry group_entry, pe.Entry(groups, index));
  NEMIVAR_TRY(const Bytes group, pe.FirstLanguageData(group_entry));
  NEMIVAR_TRY(const ResourceDirectory icons, pe.TypeDirectory(kRtIcon));
  return FromGroup(file, group, read_part, [&](std::uint16_t id) -> Result<Bytes> {
    NEMIVAR_TRY(const ResourceEntry icon_entry, pe.FindId(icons, id));
    return pe.FirstLanguageData(icon_entry);
  });
}

Result<DecodedIcon> ExtractFromNe(Bytes file, std::uint32_t header_offset, std::uint32_t index,
                                  const ReadFilePart& read_part) {
  NEMIVAR_TRY(const NeResources ne, NeResources::Open(file, header_offset));
  NEMIVAR_TRY(const Bytes group, ne.Group(index));
  return FromGroup(file, group, read_part, [&](std::uint16_t id) { return ne.Icon(id); });
}

Result<DecodedIcon> ExtractFromIconFile(Bytes file, const ReadFilePart& read_part) {
  NEMIVAR_TRY(const std::vector<IconDirEntry> entries, ReadIconFileDirectory(file));
  const IconDirEntry& chosen = entries[ChooseImageFor32(entries)];
  NEMIVAR_TRY(const Bytes image_in_file, Slice(file, chosen.image_id, chosen.bytes_in_res));
  NEMIVAR_TRY(const Bytes image, ReadPart(file, image_in_file, read_part));
  return DecodeIconImage(image);
}

}  // namespace

std::int32_t CountIcons(std::span<const std::byte> file) {
  const Kind kind = KindOf(file);
  switch (kind.kind) {
    case FileKind::Pe: {
      auto pe = PeResources::Open(file);
      if (!pe) return 0;
      auto groups = pe->TypeDirectory(kRtGroupIcon);
      // Each entry is one group, however many languages it has.
      return groups ? static_cast<std::int32_t>(groups->size()) : 0;
    }
    case FileKind::Ne: {
      auto ne = NeResources::Open(file, kind.header_offset);
      return ne ? static_cast<std::int32_t>(ne->GroupCount()) : 0;
    }
    case FileKind::IconFile:
      return 1;  // however many images it holds
    case FileKind::Other:
      break;
  }
  return 0;
}

std::optional<DecodedIcon> ExtractIcon(std::span<const std::byte> file, std::int32_t index) {
  return ExtractIcon(file, index,
                     [file](std::uint64_t offset, std::uint64_t size) { return Slice(file, offset, size); });
}

std::optional<DecodedIcon> ExtractIcon(std::span<const std::byte> file, std::int32_t index,
                                       const ReadFilePart& read_part) {
  // Negative indexes other than -1 name a group by resource id on Windows;
  // nothing here asks for that, and they give no icon.
  if (index < 0) return std::nullopt;
  const Kind kind = KindOf(file);
  Result<DecodedIcon> icon = Fail("not a file with icons");
  switch (kind.kind) {
    case FileKind::Pe:
      icon = ExtractFromPe(file, static_cast<std::uint32_t>(index), read_part);
      break;
    case FileKind::Ne:
      icon = ExtractFromNe(file, kind.header_offset, static_cast<std::uint32_t>(index), read_part);
      break;
    case FileKind::IconFile:
      if (index == 0) icon = ExtractFromIconFile(file, read_part);
      break;
    case FileKind::Other:
      break;
  }
  if (!icon) return std::nullopt;
  return std::move(icon).value();
}

}  // namespace nemivar::portable
