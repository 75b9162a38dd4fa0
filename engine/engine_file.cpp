// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/engine_file.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/ico16.h"
#include "engine/icon_calls.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "resource/icon_extract.h"
#include "resource/resource_file.h"

namespace nemivar::engine {

namespace {

std::u16string Reason(const resource::FormatError& error) { return Utf8ToUtf16(error.reason); }

std::u16string Noun(resource::GroupKind kind) {
  return kind == resource::GroupKind::Cursor ? u"cursors" : u"icons";
}

// The reader's reasons that say a file has none of the kind ("pe: no icon
// groups", "pe: no resources"), not that its index cannot be read.
bool SaysNone(std::string_view reason) {
  for (const std::string_view none : {"no icon groups", "no cursor groups", "no resources"})
    if (reason == none || reason.ends_with(": " + std::string(none))) return true;
  return false;
}

// The file holds none of the kind: a file of no known kind, or one whose
// index cannot be read, is a failure of the format; any other has no such
// group. `reason` is the reader's, empty where it gave none.
[[noreturn]] void NothingToTake(const resource::ResourceFile& file, resource::GroupKind kind, const std::string& reason) {
  const bool format = file.kind() == resource::FileKind::Other || (!reason.empty() && !SaysNone(reason));
  const std::u16string what = u"has no " + Noun(kind);
  throw EngineError(format ? Problem::Format : Problem::NoIcons,
                    reason.empty() ? what : what + u": " + Utf8ToUtf16(reason));
}

// As the batch program says an index past the count: "has 3 icons: no icon 5".
[[noreturn]] void PastCount(resource::GroupKind kind, std::size_t count, std::size_t index) {
  throw EngineError(Problem::Argument, u"has " + DecimalText(static_cast<long long>(count)) + u" " + Noun(kind) +
                                           u": no icon " + DecimalText(static_cast<long long>(index) + 1));
}

}  // namespace

EngineError::EngineError(Problem problem, std::u16string description, std::optional<std::int32_t> number)
    : problem_(problem), number_(number), description_(std::move(description)), what_(Utf16ToUtf8(description_)) {}

struct EngineFile::State {
  std::vector<std::byte> bytes;  // for a file opened as bytes
  std::optional<std::u16string> path;
  resource::ResourceFile file;
  std::unique_ptr<IconCalls> calls;  // made when first needed
  std::optional<std::int32_t> icons;

  IconCalls& Calls() {
    if (!calls) calls = IconCallsFor(file, path, bytes);
    return *calls;
  }
  std::int32_t Icons() {
    if (!icons) {
      if (IconsBeyondTheCalls()) {
        const auto counted = file.GroupCount(resource::GroupKind::Icon);
        icons = counted ? static_cast<std::int32_t>(std::min<std::uint32_t>(*counted, 0x7FFF'FFFF)) : 0;
      } else {
        icons = std::max<std::int32_t>(Calls().Count(), 0);
      }
    }
    return *icons;
  }
  bool IconsBeyondTheCalls() const { return engine::IconsBeyondTheCalls(file); }
};

EngineFile::EngineFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
EngineFile::EngineFile(EngineFile&&) noexcept = default;
EngineFile& EngineFile::operator=(EngineFile&&) noexcept = default;
EngineFile::~EngineFile() = default;

EngineFile EngineFile::OpenPath(const std::u16string& path) {
  PathOpening opening = OpenForReading(path);
  switch (opening.state) {
    case FileState::Readable: break;
    case FileState::Missing: throw EngineError(Problem::NoFile, u"no such file");
    case FileState::NotAFile: throw EngineError(Problem::NotAFile, opening.folder ? u"is a folder" : u"not a file");
    case FileState::Unreadable: throw EngineError(Problem::Unreadable, u"cannot be read");
  }
  if (!opening.source) throw EngineError(Problem::Unreadable, u"cannot be read: " + opening.why);
  return EngineFile(std::make_unique<State>(State{{}, std::move(opening.full_path),
                                                  resource::ResourceFile::Open(std::move(opening.source)), {}, {}}));
}

EngineFile EngineFile::OpenBytes(std::vector<std::byte> bytes) {
  // The source reads the vector's buffer, which moves with the vector.
  resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(bytes));
  return EngineFile(std::make_unique<State>(State{std::move(bytes), std::nullopt, std::move(file), {}, {}}));
}

std::size_t EngineFile::Count(resource::GroupKind kind) {
  if (kind == resource::GroupKind::Icon) return static_cast<std::size_t>(state_->Icons());
  const auto counted = state_->file.GroupCount(kind);
  return counted ? *counted : 0;
}

std::shared_ptr<const resource::IconGroup> EngineFile::Group(resource::GroupKind kind, std::size_t index) {
  const resource::ResourceFile& file = state_->file;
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
      const auto counted = resource::CountIcons(state_->file);
      return counted ? "" : counted.error().reason;
    }();
    NothingToTake(state_->file, resource::GroupKind::Icon, why);
  }
  if (index >= static_cast<std::size_t>(count)) PastCount(resource::GroupKind::Icon, static_cast<std::size_t>(count), index);
  try {
    if (state_->IconsBeyondTheCalls()) return Ico16OfGroup(*Group(resource::GroupKind::Icon, index));
    return state_->Calls().Ico16(static_cast<std::int32_t>(index));
  } catch (const Failure& failure) {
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
  if (!png) throw EngineError(bad_request ? Problem::Argument : Problem::Image, Reason(png.error()));
  return std::move(png).value();
}

}  // namespace nemivar::engine
