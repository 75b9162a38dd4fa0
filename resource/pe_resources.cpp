// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/pe_resources.h"

#include <string>

#include "resource/byte_reader.h"

namespace nemivar::resource {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Each data directory is an address and a size of 4 bytes each, and the one for resources is the
// third.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kDirectoryHeaderSize = 16;  // characteristics, time, version, two counts
constexpr std::uint32_t kEntrySize = 8;
constexpr std::uint32_t kSectionHeaderSize = 40;

// The reason of the first of two reads that failed.
template <typename A, typename B>
const std::string& ReasonOf(const A& a, const B& b) {
  // At least one of the two must have failed: when `a` holds a value, the error is taken from `b`
  // without a test.
  return !a ? a.error().reason : b.error().reason;
}

// A failure of a read inside the tree, with where it was.
FormatError InTree(const char* what, std::uint64_t offset, const std::string& reason) {
  return Fail(std::string("pe: ") + what + " at tree offset " + HexText(offset) + ": " + reason);
}

}  // namespace

// Reads the headers in file order, because each one tells where the next lies. The sections must
// be loaded before the root directory is looked up, since FileOffsetOf searches them to turn its
// address into a file offset.
Result<PeResources> PeResources::Open(CachedReader& reader, std::uint32_t header_offset) {
  PeResources pe;
  pe.reader_ = &reader;
  const auto header_fail = [](const char* what, const std::string& reason) {
    return Fail(std::string("pe: ") + what + ": " + reason);
  };
  const std::uint64_t coff = std::uint64_t{header_offset} + 4;  // past "PE\0\0"

  // COFF file header: machine, section count, time, symbols (2), optional header size, flags.
  auto section_count = reader.U16(coff + 2);
  auto optional_size = reader.U16(coff + 16);
  if (!section_count || !optional_size) return header_fail("file header", ReasonOf(section_count, optional_size));
  const std::uint64_t optional_offset = coff + 20;

  // The optional header differs between PE32 and PE32+ only in where the
  // data directories start (96 or 112 bytes in).
  auto magic = reader.U16(optional_offset);
  if (!magic) return header_fail("optional header", magic.error().reason);
  std::uint32_t directories_at = 0;
  if (*magic == kPe32Magic) {
    directories_at = 96;
  } else if (*magic == kPe32PlusMagic) {
    directories_at = 112;
  } else {
    return Fail("pe: unknown optional header magic " + HexText(*magic));
  }
  // The count is the 4 bytes just before the first directory: 92 bytes into a PE32 optional
  // header, 108 bytes into a PE32+ one.
  auto directory_count = reader.U32(optional_offset + directories_at - 4);
  if (!directory_count) return header_fail("data directory count", directory_count.error().reason);
  // Both stay 0 when the header has no room for a third directory, and the test after the section
  // table then takes the file as one without resources. For PE32+ that room is 112 + 3 * 8 = 136
  // bytes.
  std::uint32_t resource_rva = 0;
  std::uint32_t resource_size = 0;
  // Data directories past the optional header's stated size do not exist.
  if (*directory_count > kResourceDirectoryIndex &&
      directories_at + (kResourceDirectoryIndex + 1) * 8 <= *optional_size) {
    const std::uint64_t at = optional_offset + directories_at + kResourceDirectoryIndex * 8;
    auto rva = reader.U32(at);
    auto size = reader.U32(at + 4);
    if (!rva || !size) return header_fail("resource data directory", ReasonOf(rva, size));
    resource_rva = *rva;
    resource_size = *size;
  }

  // Section table; each header: name (8), virtual size, virtual address,
  // raw size, raw offset, and 16 bytes we do not need.
  const std::uint64_t table = optional_offset + *optional_size;
  // The start is tested first so that the subtraction cannot wrap. Checking the whole table here
  // also bounds the read below by the size of the file.
  if (table > reader.size() || std::uint64_t{*section_count} * kSectionHeaderSize > reader.size() - table) {
    return Fail("pe: section table of " + std::to_string(*section_count) + " sections at " + HexText(table) +
                " past the end of the file");
  }
  NEMIVAR_TRY(const std::vector<std::byte> headers,
              reader.ReadRange(table, std::uint64_t{*section_count} * kSectionHeaderSize));
  pe.sections_.reserve(*section_count);
  for (std::uint16_t i = 0; i < *section_count; ++i) {
    const std::byte* header = headers.data() + std::size_t{i} * kSectionHeaderSize;
    // The virtual size at offset 8 is left out, because FileOffsetOf goes by the bytes a section
    // has in the file.
    pe.sections_.push_back(
        {ByteReader::Le32(header + 12), ByteReader::Le32(header + 16), ByteReader::Le32(header + 20)});
  }

  if (resource_rva == 0 || resource_size == 0) return pe;  // no resources: an empty root
  // Just the 16-byte header of the root is asked for here; ReadDirectory then checks that the
  // entries fit. The directory's stated size serves only to tell whether there are resources.
  NEMIVAR_TRY(pe.tree_offset_, pe.FileOffsetOf(resource_rva, kDirectoryHeaderSize));
  // Offsets inside the tree count from its root and may reach anywhere in
  // the file after it.
  NEMIVAR_TRY(pe.root_, pe.ReadDirectory(0));
  return pe;
}

// Finds the first section whose raw bytes cover `rva` and moves the address by that section's file
// offset. With a section at address 0x3000, raw offset 0x1A00 and raw size 0x800, address 0x3120
// becomes 0x1B20. An address past the raw size has no bytes in the file and matches no section.
// The end of the range is checked against the file, not the section.
Result<std::uint64_t> PeResources::FileOffsetOf(std::uint32_t rva, std::uint32_t size) const {
  for (const Section& section : sections_) {
    if (rva >= section.virtual_address && rva - section.virtual_address < section.raw_size) {
      const std::uint64_t offset = std::uint64_t{section.raw_offset} + (rva - section.virtual_address);
      // Comparing `size` with the file size first keeps the subtraction from wrapping.
      if (size > reader_->size() || offset > reader_->size() - size) {
        return Fail("pe: " + std::to_string(size) + " bytes at address " + HexText(rva) + " (file offset " +
                    HexText(offset) + ") past the end of the file");
      }
      return offset;
    }
  }
  return Fail("pe: address " + HexText(rva) + " in no section");
}

// `offset` counts from the root of the tree. The directory returned holds that offset and the two
// counts; Entry uses them later to find and bound its reads.
Result<ResourceDirectory> PeResources::ReadDirectory(std::uint64_t offset) const {
  const std::uint64_t at = tree_offset_ + offset;
  auto named = reader_->U16(at + 12);
  auto ids = reader_->U16(at + 14);
  if (!named || !ids) return InTree("resource directory", offset, ReasonOf(named, ids));
  ResourceDirectory directory;
  directory.offset = static_cast<std::uint32_t>(offset);
  directory.named_count = *named;
  directory.id_count = *ids;
  // The counts may not promise more entries than the bytes left can hold.
  const std::uint64_t entries = at + kDirectoryHeaderSize;
  // The read of the id count above reached the last byte of the header, so `entries` is at most
  // the file size and the subtraction cannot wrap. For example, 2 named and 3 numeric entries need
  // 40 bytes.
  if (std::uint64_t{directory.size()} * kEntrySize > reader_->size() - entries) {
    return Fail("pe: " + std::to_string(directory.size()) + " entries of the resource directory at tree offset " +
                HexText(offset) + " past the end of the file");
  }
  return directory;
}

Result<ResourceEntry> PeResources::Entry(const ResourceDirectory& directory, std::uint32_t index) const {
  if (index >= directory.size()) {
    return Fail("pe: entry " + std::to_string(index) + " of a resource directory of " +
                std::to_string(directory.size()));
  }
  // In a tree at 0x1A00, entry 2 of the directory at tree offset 0x30 lies at 0x1A00 + 0x30 + 16 +
  // 2 * 8 = 0x1A50.
  const std::uint64_t at = tree_offset_ + directory.offset + kDirectoryHeaderSize + std::uint64_t{index} * kEntrySize;
  auto name_or_id = reader_->U32(at);
  auto target = reader_->U32(at + 4);
  if (!name_or_id || !target) return InTree("resource entry", at - tree_offset_, ReasonOf(name_or_id, target));
  return ResourceEntry{*name_or_id, *target};
}

Result<ResourceDirectory> PeResources::Subdirectory(const ResourceEntry& entry) const {
  // The high bit of the target decides what the offset leads to. Without this test, a data entry
  // would be read as a directory header.
  if (!entry.is_directory()) {
    return Fail("pe: resource entry at tree offset " + HexText(entry.target_offset()) + " is data, not a directory");
  }
  return ReadDirectory(entry.target_offset());
}

// For callers that need the id to exist: it turns the empty answer of LookupId into a failure.
Result<ResourceEntry> PeResources::FindId(const ResourceDirectory& directory, std::uint16_t id) const {
  NEMIVAR_TRY(const std::optional<ResourceEntry> found, LookupId(directory, id));
  if (!found) return Fail("pe: no resource with id " + std::to_string(id));
  return *found;
}

Result<std::optional<ResourceEntry>> PeResources::LookupId(const ResourceDirectory& directory, std::uint16_t id) const {
  // Named entries come first and are skipped, since their low 16 bits are part of a name offset,
  // not an id. With 2 named entries and then ids 1, 3 and 14, a search for 14 starts at [2, 5),
  // sees 3 at index 3, and finds 14 at index 4.
  std::uint32_t low = directory.named_count;
  std::uint32_t high = directory.size();  // search [low, high)
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    NEMIVAR_TRY(const ResourceEntry entry, Entry(directory, middle));
    if (entry.id() == id) return std::optional<ResourceEntry>(entry);
    // The half that is dropped is never looked at again, so an id stored out of ascending order
    // can be missed even though it is there.
    if (entry.id() < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::optional<ResourceEntry>();
}

Result<FileRange> PeResources::Data(const ResourceEntry& entry) const {
  if (entry.is_directory()) {
    return Fail("pe: resource entry at tree offset " + HexText(entry.target_offset()) + " is a directory, not data");
  }
  // Data entry: address (an RVA, not a tree offset), size, code page, reserved.
  const std::uint64_t at = tree_offset_ + entry.target_offset();
  auto rva = reader_->U32(at);
  auto size = reader_->U32(at + 4);
  if (!rva || !size) return InTree("resource data entry", entry.target_offset(), ReasonOf(rva, size));
  // This checks the full size against the file as well, so data that runs past the end is a
  // failure here and is not shortened.
  NEMIVAR_TRY(const std::uint64_t offset, FileOffsetOf(*rva, *size));
  return FileRange{offset, *size};
}

Result<std::u16string> PeResources::Name(const ResourceEntry& entry) const {
  if (!entry.is_named()) return Fail("pe: resource entry has an id, not a name");
  const std::uint64_t at = tree_offset_ + (entry.name_or_id & 0x7FFF'FFFFu);
  auto length = reader_->U16(at);
  if (!length) return InTree("resource name", at - tree_offset_, length.error().reason);
  // The length counts code units, not bytes: a length of 4 reads 8 bytes, starting after the 2
  // bytes of the length itself.
  NEMIVAR_TRY(const std::vector<std::byte> units, reader_->ReadRange(at + 2, std::uint64_t{*length} * 2));
  std::u16string name(*length, u'\0');
  // Units are copied one by one, so surrogate pairs stay as two units and unpaired ones are not
  // refused.
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char16_t>(ByteReader::Le16(units.data() + 2 * i));
  return name;
}

Result<FileRange> PeResources::FirstLanguageData(const ResourceEntry& name_entry) const {
  NEMIVAR_TRY(const ResourceDirectory languages, Subdirectory(name_entry));
  // Entry would refuse index 0 of an empty directory too, but this message says what is wrong with
  // the resource.
  if (languages.size() == 0) return Fail("pe: resource with no language");
  // The first entry in table order is taken, whatever its language. If it points at another
  // directory, Data refuses it, which ends the walk at the third level.
  NEMIVAR_TRY(const ResourceEntry first, Entry(languages, 0));
  return Data(first);
}

}  // namespace nemivar::resource
