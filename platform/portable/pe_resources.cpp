#include "platform/portable/pe_resources.h"

namespace nemivar::portable {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kDirectoryHeaderSize = 16;  // characteristics, time, version, two counts
constexpr std::uint32_t kEntrySize = 8;
constexpr std::uint32_t kSectionHeaderSize = 40;

}  // namespace

Result<PeResources> PeResources::Open(Bytes file) {
  PeResources pe;
  pe.file_ = file;
  ByteReader reader(file);
  NEMIVAR_CHECK(reader.Seek(0x3C));
  NEMIVAR_TRY(const std::uint32_t nt_offset, reader.ReadU32());
  NEMIVAR_CHECK(reader.Seek(std::uint64_t{nt_offset} + 4));  // past "PE\0\0"

  // COFF file header: machine, section count, time, symbols (2), optional header size, flags.
  NEMIVAR_CHECK(reader.Skip(2));
  NEMIVAR_TRY(const std::uint16_t section_count, reader.ReadU16());
  NEMIVAR_CHECK(reader.Skip(12));
  NEMIVAR_TRY(const std::uint16_t optional_size, reader.ReadU16());
  NEMIVAR_CHECK(reader.Skip(2));
  const std::uint64_t optional_offset = reader.offset();

  // The optional header differs between PE32 and PE32+ only in where the
  // data directories start (96 or 112 bytes in).
  NEMIVAR_TRY(const std::uint16_t magic, reader.ReadU16());
  std::uint32_t directories_at = 0;
  if (magic == kPe32Magic) {
    directories_at = 96;
  } else if (magic == kPe32PlusMagic) {
    directories_at = 112;
  } else {
    return Fail("pe: unknown optional header magic");
  }
  NEMIVAR_CHECK(reader.Seek(optional_offset + directories_at - 4));
  NEMIVAR_TRY(const std::uint32_t directory_count, reader.ReadU32());
  std::uint32_t resource_rva = 0;
  std::uint32_t resource_size = 0;
  // Data directories past the optional header's stated size do not exist.
  if (directory_count > kResourceDirectoryIndex &&
      directories_at + (kResourceDirectoryIndex + 1) * 8 <= optional_size) {
    NEMIVAR_CHECK(reader.Skip(kResourceDirectoryIndex * 8));
    NEMIVAR_TRY(resource_rva, reader.ReadU32());
    NEMIVAR_TRY(resource_size, reader.ReadU32());
  }

  // Section table; each header: name (8), virtual size, virtual address,
  // raw size, raw offset, and 16 bytes we do not need.
  NEMIVAR_CHECK(reader.Seek(optional_offset + optional_size));
  if (std::uint64_t{section_count} * kSectionHeaderSize > reader.remaining()) {
    return Fail("pe: section table past the end of the file");
  }
  pe.sections_.reserve(section_count);
  for (std::uint16_t i = 0; i < section_count; ++i) {
    Section section;
    NEMIVAR_CHECK(reader.Skip(12));
    NEMIVAR_TRY(section.virtual_address, reader.ReadU32());
    NEMIVAR_TRY(section.raw_size, reader.ReadU32());
    NEMIVAR_TRY(section.raw_offset, reader.ReadU32());
    NEMIVAR_CHECK(reader.Skip(16));
    pe.sections_.push_back(section);
  }

  if (resource_rva == 0 || resource_size == 0) return pe;  // no resources: an empty root
  NEMIVAR_TRY(const std::uint64_t tree_offset, pe.FileOffsetOf(resource_rva, kDirectoryHeaderSize));
  // Offsets inside the tree count from its root and may reach anywhere in
  // the file after it.
  NEMIVAR_TRY(pe.tree_, SliceFrom(file, tree_offset));
  NEMIVAR_TRY(pe.root_, pe.ReadDirectory(0));
  return pe;
}

Result<std::uint64_t> PeResources::FileOffsetOf(std::uint32_t rva, std::uint32_t size) const {
  for (const Section& section : sections_) {
    if (rva >= section.virtual_address && rva - section.virtual_address < section.raw_size) {
      const std::uint64_t offset = std::uint64_t{section.raw_offset} + (rva - section.virtual_address);
      if (size > file_.size() || offset > file_.size() - size) {
        return Fail("pe: resource data past the end of the file");
      }
      return offset;
    }
  }
  return Fail("pe: address in no section");
}

Result<ResourceDirectory> PeResources::ReadDirectory(std::uint64_t offset) const {
  ByteReader reader(tree_);
  NEMIVAR_CHECK(reader.Seek(offset));
  NEMIVAR_CHECK(reader.Skip(12));
  ResourceDirectory directory;
  directory.offset = static_cast<std::uint32_t>(offset);
  NEMIVAR_TRY(directory.named_count, reader.ReadU16());
  NEMIVAR_TRY(directory.id_count, reader.ReadU16());
  // The counts may not promise more entries than the bytes left can hold.
  if (std::uint64_t{directory.size()} * kEntrySize > reader.remaining()) {
    return Fail("pe: resource directory entries past the end of the file");
  }
  return directory;
}

Result<ResourceEntry> PeResources::Entry(const ResourceDirectory& directory, std::uint32_t index) const {
  if (index >= directory.size()) return Fail("pe: resource entry index out of range");
  ByteReader reader(tree_);
  NEMIVAR_CHECK(reader.Seek(std::uint64_t{directory.offset} + kDirectoryHeaderSize +
                            std::uint64_t{index} * kEntrySize));
  ResourceEntry entry;
  NEMIVAR_TRY(entry.name_or_id, reader.ReadU32());
  NEMIVAR_TRY(entry.target, reader.ReadU32());
  return entry;
}

Result<ResourceDirectory> PeResources::Subdirectory(const ResourceEntry& entry) const {
  if (!entry.is_directory()) return Fail("pe: resource entry is not a directory");
  return ReadDirectory(entry.target_offset());
}

Result<ResourceEntry> PeResources::FindId(const ResourceDirectory& directory, std::uint16_t id) const {
  std::uint32_t low = directory.named_count;
  std::uint32_t high = directory.size();  // search [low, high)
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    NEMIVAR_TRY(const ResourceEntry entry, Entry(directory, middle));
    if (entry.id() == id) return entry;
    if (entry.id() < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return Fail("pe: resource id not found");
}

Result<Bytes> PeResources::Data(const ResourceEntry& entry) const {
  if (entry.is_directory()) return Fail("pe: resource entry is a directory, not data");
  // Data entry: address (an RVA, not a tree offset), size, code page, reserved.
  ByteReader reader(tree_);
  NEMIVAR_CHECK(reader.Seek(entry.target_offset()));
  NEMIVAR_TRY(const std::uint32_t rva, reader.ReadU32());
  NEMIVAR_TRY(const std::uint32_t size, reader.ReadU32());
  NEMIVAR_TRY(const std::uint64_t offset, FileOffsetOf(rva, size));
  return Slice(file_, offset, size);
}

Result<ResourceDirectory> PeResources::TypeDirectory(std::uint16_t type) const {
  NEMIVAR_TRY(const ResourceEntry entry, FindId(root_, type));
  return Subdirectory(entry);
}

Result<Bytes> PeResources::FirstLanguageData(const ResourceEntry& name_entry) const {
  NEMIVAR_TRY(const ResourceDirectory languages, Subdirectory(name_entry));
  NEMIVAR_TRY(const ResourceEntry first, Entry(languages, 0));
  return Data(first);
}

}  // namespace nemivar::portable
