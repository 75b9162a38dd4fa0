// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/engine_file.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/ico16.h"
#include "engine/icon_calls.h"
#include "engine/icon_theme.h"
#include "platform/file_system.h"
#include "platform/join_path.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "resource/icon_extract.h"
#include "resource/resource_file.h"

namespace nemivar::engine {

namespace {

// Opens a file by path or from memory, keeps it parsed in a State, and answers requests from that
// State. Group is the way to the stored groups, and GroupFile, Png and WriteTheme build on it.
// Ico16 goes through the IconCalls that the State makes on first use, except for the cursor kinds,
// whose group is first rewritten as an icon file. For a shortcut the State holds the target, and
// index 0 stands for the group the shortcut names. A reader's reason ends up in an EngineError,
// whereas Count answers 0.
std::u16string Reason(const resource::FormatError& error) { return Utf8ToUtf16(error.reason); }

std::u16string Noun(resource::GroupKind kind) {
  return kind == resource::GroupKind::Cursor ? u"cursors" : u"icons";
}

// The reader's reasons that say a file has none of the kind ("pe: no icon
// groups", "pe: no resources"), not that its index cannot be read.
bool SaysNone(std::string_view reason) {
  // A reason matches whole or after a ": " prefix, so "pe: no resources" counts as none, while a
  // longer sentence that merely ends in those words does not.
  for (const std::string_view none : {"no icon groups", "no cursor groups", "no resources"})
    if (reason == none || reason.ends_with(": " + std::string(none))) return true;
  return false;
}

// The file holds none of the kind: a file of no known kind, or one whose
// index cannot be read, is a failure of the format; any other has no such
// group. `reason` is the reader's, empty where it gave none.
[[noreturn]] void NothingToTake(const resource::ResourceFile& file, resource::GroupKind kind, const std::string& reason) {
  // With an empty reason the file's kind alone decides. A known kind with "pe: no icon groups"
  // gives NoIcons and the text "has no icons: pe: no icon groups"; another reason gives Format.
  const bool format = file.kind() == resource::FileKind::Other || (!reason.empty() && !SaysNone(reason));
  const std::u16string what = u"has no " + Noun(kind);
  throw EngineError(format ? Problem::Format : Problem::NoIcons,
                    reason.empty() ? what : what + u": " + Utf8ToUtf16(reason));
}

// As the batch program says an index past the count: "has 3 icons: no icon 5".
[[noreturn]] void PastCount(resource::GroupKind kind, std::size_t count, std::size_t index) {
  // The index counts from 0 and the text from 1: index 4 of 3 icons reads "no icon 5".
  throw EngineError(Problem::Argument, u"has " + DecimalText(static_cast<long long>(count)) + u" " + Noun(kind) +
                                           u": no icon " + DecimalText(static_cast<long long>(index) + 1));
}

}  // namespace

// what_ is made from the member, since the parameter has been moved from by then. This relies on
// description_ being declared before what_, because members are initialised in declaration order.
EngineError::EngineError(Problem problem, std::u16string description, std::optional<std::int32_t> number)
    : problem_(problem), number_(number), description_(std::move(description)), what_(Utf16ToUtf8(description_)) {}

// Members are destroyed in reverse order, so the calls go before the file and bytes they were made
// from, and the file before the buffer its source reads. Keep bytes first and calls after file.
struct EngineFile::State {
  std::vector<std::byte> bytes;  // for a file opened as bytes
  std::optional<std::u16string> path;
  resource::ResourceFile file;
  std::unique_ptr<IconCalls> calls;  // made when first needed
  // Empty until counted, so that a count of 0 is remembered too.
  std::optional<std::int32_t> icons;
  std::optional<ShortcutOrigin> origin;  // a shortcut: its one icon

  IconCalls& Calls() {
    // Made only once the State is on the heap, where moving the EngineFile does not change the
    // addresses of file and bytes.
    if (!calls) calls = IconCallsFor(file, path, bytes);
    return *calls;
  }
  std::int32_t Icons() {
    if (origin) return 1;
    if (!icons) {
      if (IconsBeyondTheCalls()) {
        // A reader's error becomes 0 here, and Ico16 asks again for the reason. The cap keeps the
        // cast from going negative: 0x80000000 groups count as 0x7FFFFFFF.
        const auto counted = file.GroupCount(resource::GroupKind::Icon);
        icons = counted ? static_cast<std::int32_t>(std::min<std::uint32_t>(*counted, 0x7FFF'FFFF)) : 0;
      } else {
        // A negative count is raised to 0, as Count casts the result to an unsigned type, where -1
        // would be huge.
        icons = std::max<std::int32_t>(Calls().Count(), 0);
      }
    }
    return *icons;
  }
  // The engine:: is needed: inside the struct the plain name finds this member, which takes no
  // argument.
  bool IconsBeyondTheCalls() const { return engine::IconsBeyondTheCalls(file); }
};

// These members are defined here because unique_ptr can destroy a State only where the type is
// complete. After a move the source holds no State, so it may only be assigned to or destroyed.
EngineFile::EngineFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
EngineFile::EngineFile(EngineFile&&) noexcept = default;
EngineFile& EngineFile::operator=(EngineFile&&) noexcept = default;
EngineFile::~EngineFile() = default;

namespace {

// `path` opened, or the failure the batch program gives; `whose` is put
// before it ("shortcut's icon X: ") for a shortcut's target.
PathOpening Opened(const std::u16string& path, const std::u16string& whose) {
  PathOpening opening = OpenForReading(path);
  switch (opening.state) {
    case FileState::Readable: break;
    case FileState::Missing: throw EngineError(Problem::NoFile, whose + u"no such file");
    case FileState::NotAFile:
      throw EngineError(Problem::NotAFile, whose + (opening.folder ? u"is a folder" : u"not a file"));
    case FileState::Unreadable: throw EngineError(Problem::Unreadable, whose + u"cannot be read");
  }
  // The probe can find the file readable while opening it still fails; then there is no source,
  // and why holds the reason.
  if (!opening.source) throw EngineError(Problem::Unreadable, whose + u"cannot be read: " + opening.why);
  return opening;
}

}  // namespace

EngineFile EngineFile::OpenPath(const std::u16string& path) {
  PathOpening opening = Opened(path, u"");
  resource::ResourceFile file = resource::ResourceFile::Open(std::move(opening.source));
  // Needs full_path still in place, so the path is moved into the State only further down.
  std::optional<ShortcutOrigin> origin = FollowShortcut(EngineFileSystem(), opening.full_path, file);
  if (origin) {
    // Both the opening and the file are replaced, so the State keeps the target's path, and Info
    // names the target rather than the shortcut.
    opening = Opened(origin->target, u"shortcut's icon " + origin->written + u": ");
    file = resource::ResourceFile::Open(std::move(opening.source));
  }
  // The initialisers go by position: bytes, path, file, calls, icons, origin. A new field in State
  // must be added here and in OpenBytes.
  auto state = std::make_unique<State>(State{{}, std::move(opening.full_path), std::move(file), {}, {}, {}});
  state->origin = std::move(origin);
  return EngineFile(std::move(state));
}

const std::optional<ShortcutOrigin>& EngineFile::Origin() const { return state_->origin; }

EngineFile EngineFile::OpenBytes(std::vector<std::byte> bytes) {
  // The source reads the vector's buffer, which moves with the vector.
  resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(bytes));
  // Without a path the calls are given the bytes to read, and Info passes an empty name.
  return EngineFile(std::make_unique<State>(State{std::move(bytes), std::nullopt, std::move(file), {}, {}, {}}));
}

std::size_t EngineFile::Count(resource::GroupKind kind) {
  if (state_->origin) return kind == resource::GroupKind::Icon ? 1 : 0;
  if (kind == resource::GroupKind::Icon) return static_cast<std::size_t>(state_->Icons());
  // Damaged and absent groups both count as 0 here; Group tells them apart when it throws.
  const auto counted = state_->file.GroupCount(kind);
  return counted ? *counted : 0;
}

std::shared_ptr<const resource::IconGroup> EngineFile::Group(resource::GroupKind kind, std::size_t index) {
  const resource::ResourceFile& file = state_->file;
  if (state_->origin) {
    // The shortcut's one icon; it has no cursors.
    if (kind != resource::GroupKind::Icon) throw EngineError(Problem::NoIcons, u"has no " + Noun(kind));
    if (index != 0) PastCount(kind, 1, index);
    // From here on the index is one of the target's groups, and it is checked again below against
    // the target's own count.
    index = state_->origin->group;
  }
  const auto counted = file.GroupCount(kind);
  if (!counted) NothingToTake(file, kind, counted.error().reason);
  if (*counted == 0) NothingToTake(file, kind, "");
  if (index >= *counted) PastCount(kind, *counted, index);
  auto group = resource::ReadIconGroup(file, kind, static_cast<std::uint32_t>(index));
  if (!group) throw EngineError(Problem::Image, Reason(group.error()));
  return std::make_shared<const resource::IconGroup>(std::move(group).value());
}

std::vector<std::byte> EngineFile::Ico16(std::size_t index) {
  // As the window's extract command: the count, then the icon.
  const std::int32_t count = state_->Icons();
  if (count < 1) {
    // Why, as the file-format reader sees it ("pe: no icon groups"; for a
    // cursor or an animated cursor, why its groups cannot be read).
    const std::string why = [&]() -> std::string {
      if (state_->IconsBeyondTheCalls()) {
        const auto grouped = state_->file.GroupCount(resource::GroupKind::Icon);
        return grouped ? "" : grouped.error().reason;
      }
      // The count came back as a bare 0, so the reader is asked a second time, now for its reason.
      const auto counted = resource::CountIcons(state_->file);
      return counted ? "" : counted.error().reason;
    }();
    NothingToTake(state_->file, resource::GroupKind::Icon, why);
  }
  // A shortcut counts as one icon, so for it index 0 alone gets past this check, before the
  // target's group takes its place.
  if (index >= static_cast<std::size_t>(count)) PastCount(resource::GroupKind::Icon, static_cast<std::size_t>(count), index);
  if (state_->origin) index = state_->origin->group;
  try {
    if (state_->IconsBeyondTheCalls()) return Ico16OfGroup(*Group(resource::GroupKind::Icon, index));
    return state_->Calls().Ico16(static_cast<std::int32_t>(index));
  } catch (const Failure& failure) {
    // The number goes into the text and also on its own, so a caller need not parse it. Only
    // Failure is caught: an EngineError from Group passes through with its own kind.
    throw EngineError(Problem::Save, u"エラー番号 " + DecimalText(failure.number()) + u" " + failure.description(),
                      failure.number());
  }
}

std::vector<std::byte> EngineFile::GroupFile(resource::GroupKind kind, std::size_t index) {
  const auto group = Group(kind, index);
  auto bytes = GroupFileBytes(*group, kind == resource::GroupKind::Cursor ? GroupFileForm::Cursor : GroupFileForm::Group);
  if (!bytes) throw EngineError(Problem::Image, Reason(bytes.error()));
  return std::move(bytes).value();
}

resource::IconPngFile EngineFile::Png(resource::GroupKind kind, std::size_t index, const resource::PngRequest& request) {
  const auto group = Group(kind, index);
  // A request that no group could meet is the caller's mistake.
  const bool bad_request = (request.kind == resource::PngRequest::Kind::Side && request.side < 1) ||
                           (request.kind == resource::PngRequest::Kind::Image && request.image >= group->images.size());
  auto png = resource::IconImageAsPngFile(*group, request);
  // The request is judged only once the reader has refused it. Image 3 of a group of 3 gives
  // Argument; side 48 that fails on damaged data gives Image.
  if (!png) throw EngineError(bad_request ? Problem::Argument : Problem::Image, Reason(png.error()));
  return std::move(png).value();
}

std::vector<std::u16string> EngineFile::WriteTheme(std::size_t index, const std::u16string& folder,
                                                   const std::u16string& name) {
  if (auto bad = ThemeNameProblem(name)) throw EngineError(Problem::Argument, *bad);
  if (folder.empty()) throw EngineError(Problem::Argument, u"the theme's folder cannot be empty");
  const auto group = Group(resource::GroupKind::Icon, index);
  const std::vector<ThemeSize> plan = PlanTheme(*group);
  if (plan.empty()) throw EngineError(Problem::Image, u"no image of the group can be read");
  // Runs parallel to plan: files[k] holds the PNG for plan[k].
  std::vector<std::vector<std::byte>> files;
  for (const ThemeSize& size : plan) {
    auto png = ThemePng(*group, size);
    if (!png) throw EngineError(Problem::Image, Reason(png.error()));
    files.push_back(std::move(png->bytes));
  }
  const char16_t separator = FolderSeparator();
  const std::u16string separators(1, separator);
  std::vector<std::u16string> written;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const std::u16string size_folder = JoinPath(folder, ThemeFolderName(plan[k].side, separator), separators);
    // A value here is the reason for the failure; an empty result means the folder is there.
    if (auto problem = MakeFolders(size_folder))
      throw EngineError(Problem::Save, u"cannot make the folder " + size_folder + u": " + *problem);
    const std::u16string path = JoinPath(folder, ThemeFileName(plan[k].side, name, separator), separators);
    try {
      const std::unique_ptr<OutputFile> output = CreateOutputFileAt(path);
      output->Write(files[k]);
      // Each file is committed by itself, so sizes from earlier rounds stay on disk when a later
      // one fails.
      output->Commit();
    } catch (const Failure& failure) {
      throw EngineError(Problem::Save, path + u": " + failure.description(), failure.number());
    }
    written.push_back(path);
  }
  return written;
}

ProgramInfo EngineFile::Info() {
  std::u16string name;
  if (state_->path) {
#ifdef _WIN32
    // Windows takes both slashes as separators; elsewhere a backslash may be part of a file name.
    const auto cut = state_->path->find_last_of(u"\\/");
#else
    const auto cut = state_->path->find_last_of(u'/');
#endif
    // "/a/b.exe" is cut at 2 and gives "b.exe"; a path with no separator is the name itself.
    name = cut == std::u16string::npos ? *state_->path : state_->path->substr(cut + 1);
  }
  auto info = ProgramInfoOf(state_->file, name);
  if (!info) throw EngineError(Problem::Format, Reason(info.error()));
  return std::move(info).value();
}

}  // namespace nemivar::engine
