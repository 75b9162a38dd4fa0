// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/resource_file.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "resource/file_source.h"
#include "resource/version_info.h"

namespace nemivar::resource {
namespace {

// Works out what kind of resource file a byte source holds, indexes it once, and answers later
// queries from that index. Open classifies the first bytes, then for a PE, NE or animated cursor
// fills the matching optional in State or records the reason in damage. The queries go by kind and
// must test damage before they dereference that optional. For PE and NE a caller counts groups,
// takes one group's bytes, then resolves the image ids in them to file ranges. Icon and cursor
// files are read through their directory instead, and animated cursors frame by frame.
struct Kind {
  FileKind kind = FileKind::Other;
  std::uint32_t header_offset = 0;  // of the PE or NE header
};

// The kind of file, from its first bytes; why it is of none.
Result<Kind> KindOf(CachedReader& reader) {
  auto word0 = reader.U16(0);
  if (!word0) return Fail("not a PE, NE, icon or cursor file (" + std::to_string(reader.size()) + " bytes)");
  if (LooksLikeAni(reader)) return Kind{FileKind::AnimatedCursor, 0};
  if (*word0 == 0x5A4D) {  // "MZ": the new header's offset is at 0x3C
    auto offset = reader.U32(0x3C);
    if (!offset) return Fail("mz: the offset of the new header is past the end of the file");
    auto signature = reader.U16(*offset);
    if (!signature) return Fail("mz: new header at " + HexText(*offset) + " past the end of the file");
    // Words are little-endian, so the bytes 'P' 0x50 and 'E' 0x45 read as 0x4550.
    if (*signature == 0x4550) {  // "PE", then two zero bytes
      // The offset is widened before the addition: 0xFFFFFFFF + 2 becomes 0x100000001, past the
      // end, where 32 bits would wrap to 1 and read inside the file. If the two bytes are missing
      // or not zero, control falls through to the failure that names the offset.
      auto rest = reader.U16(std::uint64_t{*offset} + 2);
      if (rest && *rest == 0) return Kind{FileKind::Pe, *offset};
    }
    if (*signature == 0x454E) return Kind{FileKind::Ne, *offset};  // "NE"
    return Fail("mz: no PE or NE header at " + HexText(*offset));
  }
  // An icon file: reserved 0, type 1, a count that is not 0; a cursor file
  // has type 2.
  auto type = reader.U16(2);
  auto count = reader.U16(4);
  // A file of two to five bytes gets here with type or count failed, so both are tested before
  // they are dereferenced. The bytes 00 00 01 00 03 00 give type 1 and count 3, an icon file.
  if (*word0 == 0 && type && count && *count != 0) {
    if (*type == 1) return Kind{FileKind::IconFile, 0};
    if (*type == 2) return Kind{FileKind::CursorFile, 0};
  }
  return Fail("not a PE, NE, icon or cursor file");
}

// The PE index: the view, and the type directories of the groups and images.
struct PeIndex {
  // Must stay the first member: Open builds the index with a single initializer, which goes to
  // this one.
  PeResources pe;
  // Result has no default constructor, so each slot starts as a failure until Open assigns it.
  // Slot gives the position in both arrays.
  Result<ResourceDirectory> groups[2] = {Fail(""), Fail("")};  // icons, cursors
  Result<ResourceDirectory> images[2] = {Fail(""), Fail("")};
};

// The directory of one resource type: missing when the file has no resources
// of the type, or the reason it cannot be read.
Result<ResourceDirectory> TypeIndex(const PeResources& pe, std::uint16_t type, const std::string& what) {
  auto entry = pe.FindId(pe.root(), type);
  if (!entry) {
    // An empty root means the file has no resources whatever; otherwise only this type is absent.
    // Either text replaces the reason FindId gave.
    if (pe.root().size() == 0) return Fail("pe: no resources");
    return Fail("pe: no " + what);
  }
  return WithContext(pe.Subdirectory(*entry), "pe: the directory of the " + what);
}

// Has to agree with the order in which Open fills groups and images.
std::size_t Slot(GroupKind kind) { return kind == GroupKind::Icon ? 0 : 1; }
const char* Noun(GroupKind kind) { return kind == GroupKind::Icon ? "icon" : "cursor"; }
// The group type comes first and the type of its images second.
NeTypes TypesOf(GroupKind kind) {
  if (kind == GroupKind::Icon) return {kNeTypeGroupIcon, kNeTypeIcon};
  return {kNeTypeGroupCursor, kNeTypeCursor};
}

}  // namespace

struct ResourceFile::State {
  std::unique_ptr<ByteSource> source;
  CachedReader reader;
  FileKind kind = FileKind::Other;
  // Why the index could not be read, when it could not.
  std::optional<FormatError> damage;
  std::optional<PeIndex> pe;
  std::optional<NeResources> ne;
  std::optional<AniFile> ani;

  // The source must be declared before the reader: members are initialized in that order, so
  // *source is filled by then, while s has been moved from. Destruction runs the other way, so the
  // reader goes first. The source must not be null.
  explicit State(std::unique_ptr<ByteSource> s) : source(std::move(s)), reader(*source) {}
};

ResourceFile::ResourceFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The special members are defaulted here because unique_ptr needs the complete State to destroy
// it. After a move state_ is null, so the old object may only be assigned to or destroyed.
ResourceFile::ResourceFile(ResourceFile&&) noexcept = default;
ResourceFile& ResourceFile::operator=(ResourceFile&&) noexcept = default;
ResourceFile::~ResourceFile() = default;

ResourceFile ResourceFile::Open(std::unique_ptr<ByteSource> source) {
  auto state = std::make_unique<State>(std::move(source));
  const auto found = KindOf(state->reader);
  if (!found) state->damage = found.error();
  // An unknown file takes the default Kind, Other, so no branch below runs and the damage set
  // above stands.
  const Kind kind = found ? *found : Kind{};
  state->kind = kind.kind;
  if (kind.kind == FileKind::Pe) {
    auto pe = PeResources::Open(state->reader, kind.header_offset);
    if (pe) {
      PeIndex index{std::move(pe).value()};
      // A failure here stays in its own slot and does not become damage, so a file without cursor
      // groups still gives its icons.
      index.groups[0] = TypeIndex(index.pe, kRtGroupIcon, "icon groups");
      index.groups[1] = TypeIndex(index.pe, kRtGroupCursor, "cursor groups");
      index.images[0] = TypeIndex(index.pe, kRtIcon, "icon images");
      index.images[1] = TypeIndex(index.pe, kRtCursor, "cursor images");
      state->pe = std::move(index);
    } else {
      // The kind stays Pe, so kind() still tells what the file is when its index could not be
      // read.
      state->damage = pe.take_error();
    }
  } else if (kind.kind == FileKind::Ne) {
    auto ne = NeResources::Open(state->reader, kind.header_offset);
    if (ne) {
      state->ne = std::move(ne).value();
    } else {
      state->damage = ne.take_error();
    }
  } else if (kind.kind == FileKind::AnimatedCursor) {
    auto ani = ReadAniFile(state->reader);
    if (ani) {
      state->ani = std::move(ani).value();
    } else {
      state->damage = ani.take_error();
    }
  }
  return ResourceFile(std::move(state));
}

Result<ResourceFile> ResourceFile::OpenPath(const NativeFileName& path) {
  NEMIVAR_TRY(std::unique_ptr<ByteSource> source, OpenFileSource(path));
  return Open(std::move(source));
}

FileKind ResourceFile::kind() const { return state_->kind; }
ByteSource& ResourceFile::source() { return *state_->source; }
CachedReader& ResourceFile::reader() const { return state_->reader; }

Result<std::uint32_t> ResourceFile::GroupCount(GroupKind kind) const {
  const State& s = *state_;
  if (s.damage) return *s.damage;
  switch (s.kind) {
    case FileKind::Pe: {
      const auto& groups = s.pe->groups[Slot(kind)];
      if (!groups) return groups.error();
      return groups->size();
    }
    case FileKind::Ne:
      // Groups without images count as a failure, not as a number: "ne: icon groups, but no icon
      // images".
      if (s.ne->GroupsWithoutImages(TypesOf(kind))) {
        return Fail(std::string("ne: ") + Noun(kind) + " groups, but no " + Noun(kind) + " images");
      }
      return s.ne->GroupCount(TypesOf(kind));
    case FileKind::IconFile:
      return kind == GroupKind::Icon ? 1u : 0u;  // however many images it holds
    case FileKind::CursorFile:
      return 1u;  // as an icon: its images without the hot spot (ExtractIconA takes none)
    case FileKind::AnimatedCursor:
      return static_cast<std::uint32_t>(s.ani->frames.size());
    // Open records damage whenever the kind is Other, so the test at the top has already returned.
    case FileKind::Other:
      break;
  }
  return Fail("not a PE, NE, icon or cursor file");
}

Result<GroupResource> ResourceFile::Group(GroupKind kind, std::uint32_t index) const {
  const State& s = *state_;
  if (s.damage) return *s.damage;
  CachedReader& reader = state_->reader;
  GroupResource group;
  if (s.kind == FileKind::Pe) {
    const PeResources& pe = s.pe->pe;
    // The macro copies the stored result before it moves the value out, so the index stays whole
    // for the next call.
    NEMIVAR_TRY(const ResourceDirectory groups, s.pe->groups[Slot(kind)]);
    NEMIVAR_TRY(const ResourceEntry entry, pe.Entry(groups, index));
    if (entry.is_named()) {
      // A name that cannot be read leaves the group as it is: the calls
      // never read it.
      auto name = pe.Name(entry);
      if (name) group.name.name = std::move(name).value();
    } else {
      group.name.id = entry.id();
    }
    NEMIVAR_TRY(const FileRange range, pe.FirstLanguageData(entry));
    NEMIVAR_TRY(group.bytes, reader.ReadRange(range.offset, range.size));
    return group;
  }
  if (s.kind == FileKind::Ne) {
    const NeResources& ne = *s.ne;
    NEMIVAR_TRY(const std::uint16_t id, ne.GroupId(index, TypesOf(kind)));
    // In NE files the high bit marks an integer id: 0x8003 is id 3. Without it the resource has a
    // name, and one that cannot be read leaves both id and name empty.
    if ((id & 0x8000u) != 0) {
      group.name.id = static_cast<std::uint16_t>(id & 0x7FFFu);
    } else {
      const auto name = ne.GroupName(index, TypesOf(kind));
      for (char c : name ? *name : std::string()) {
        // Going through unsigned char keeps the byte 0xE9 as 0x00E9; a signed char would extend it
        // to 0xFFE9.
        group.name.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      }
    }
    NEMIVAR_TRY(const FileRange range, ne.Group(index, TypesOf(kind)));
    NEMIVAR_TRY(group.bytes, reader.ReadRange(range.offset, range.size));
    return group;
  }
  return Fail("no group resources in this kind of file");
}

Result<FileRange> ResourceFile::Image(GroupKind kind, std::uint16_t id) const {
  const State& s = *state_;
  if (s.damage) return *s.damage;
  const std::string missing = std::string(Noun(kind)) + " image " + std::to_string(id) + " is missing";
  if (s.kind == FileKind::Pe) {
    const PeResources& pe = s.pe->pe;
    const auto& images = s.pe->images[Slot(kind)];
    // The inner reason is kept in brackets, as in "icon image 7 is missing (pe: no icon images)".
    if (!images) return Fail(missing + " (" + images.error().reason + ")");
    auto entry = pe.FindId(*images, id);
    if (!entry) return Fail(missing + " (" + entry.error().reason + ")");
    return pe.FirstLanguageData(*entry);
  }
  if (s.kind == FileKind::Ne) {
    // Two outcomes are kept apart: a lookup that fails passes its error on with context, and one
    // that finds nothing is reported as missing.
    NEMIVAR_TRY(const std::optional<FileRange> range,
                WithContext(s.ne->Image(id, TypesOf(kind)), std::string(Noun(kind)) + " image " + std::to_string(id)));
    if (!range) return Fail(missing);
    return *range;
  }
  return Fail("no image resources in this kind of file");
}

Result<std::vector<IconDirEntry>> ResourceFile::FileDirectory() const {
  const State& s = *state_;
  // Damage needs no test, since Open reads no index for these two kinds and so never sets it.
  if (s.kind != FileKind::IconFile && s.kind != FileKind::CursorFile) return Fail("not an icon or cursor file");
  CachedReader& reader = state_->reader;
  NEMIVAR_TRY(const std::uint16_t count, reader.U16(4));
  // The directory is a 6-byte header and 16 bytes an entry: 3 images give 54 bytes. The file size
  // caps it, so with a count too large for the file the parser gets the bytes there are.
  const std::uint64_t size = std::min<std::uint64_t>(reader.size(), 6 + std::uint64_t{count} * 16);
  NEMIVAR_TRY(const std::vector<std::byte> head, reader.ReadRange(0, size));
  return ReadIconFileDirectory(head);
}

Result<std::optional<FileRange>> ResourceFile::VersionResource() const {
  const State& s = *state_;
  // Tested before damage, so an animated cursor whose index could not be read also gives nothing
  // rather than an error.
  if (s.kind == FileKind::IconFile || s.kind == FileKind::CursorFile || s.kind == FileKind::AnimatedCursor)
    return std::optional<FileRange>();
  if (s.damage) return *s.damage;
  if (s.kind == FileKind::Pe) {
    const PeResources& pe = s.pe->pe;
    // LookupId, unlike FindId, tells an absent entry (an empty optional) from a directory that
    // cannot be read (an error). The walk goes down three levels: type, id, language.
    NEMIVAR_TRY(const std::optional<ResourceEntry> type, pe.LookupId(pe.root(), kRtVersion));
    if (!type) return std::optional<FileRange>();
    NEMIVAR_TRY(const ResourceDirectory names,
                WithContext(pe.Subdirectory(*type), "pe: the directory of the versions"));
    NEMIVAR_TRY(const std::optional<ResourceEntry> entry,
                WithContext(pe.LookupId(names, kVersionResourceId), "pe: the directory of the versions"));
    if (!entry) return std::optional<FileRange>();
    NEMIVAR_TRY(const ResourceDirectory languages,
                WithContext(pe.Subdirectory(*entry), "pe: the languages of the version resource"));
    // The language the loader finds for a caller that asks for none, on a
    // system whose user language is US English: neutral, then English,
    // then the first stored (Wine's own DLLs store theirs in 40 languages,
    // Arabic first).
    std::optional<ResourceEntry> chosen;
    for (const std::uint16_t language : {std::uint16_t{0x0000}, std::uint16_t{0x0400}, std::uint16_t{0x0409},
                                         std::uint16_t{0x0009}}) {
      // A miss leaves chosen empty and the loop goes on; an error ends the search. With 0x0401 and
      // 0x0409 stored, the third try hits; with 0x0401 alone, all four miss and the first entry is
      // taken below.
      NEMIVAR_TRY(chosen, WithContext(pe.LookupId(languages, language), "pe: the languages of the version resource"));
      if (chosen) break;
    }
    if (!chosen) {
      // Without this test an empty directory would be asked for entry 0. It is a failure, not an
      // absence, because the resource itself is listed.
      if (languages.size() == 0) return Fail("pe: the version resource has no language");
      NEMIVAR_TRY(chosen, pe.Entry(languages, 0));
    }
    NEMIVAR_TRY(const FileRange range, WithContext(pe.Data(*chosen), "pe: the version resource"));
    return std::optional<FileRange>(range);
  }
  if (s.kind == FileKind::Ne)
    return WithContext(s.ne->Find(kNeTypeVersionInfo, kVersionResourceId), "ne: the version resource");
  return Fail("not a PE, NE, icon or cursor file");
}

Result<FileRange> ResourceFile::AniFrame(std::uint32_t index) const {
  const State& s = *state_;
  if (s.kind != FileKind::AnimatedCursor) return Fail("not an animated cursor");
  if (s.damage) return *s.damage;
  // Frames count from 0: of 8 frames the last is 7, and asking for 8 fails with "ani: frame 8 of
  // 8".
  if (index >= s.ani->frames.size()) {
    return Fail("ani: frame " + std::to_string(index) + " of " + std::to_string(s.ani->frames.size()));
  }
  return s.ani->frames[index];
}

}  // namespace nemivar::resource
