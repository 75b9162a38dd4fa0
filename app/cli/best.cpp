// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/best.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "app/cli/edit_distance.h"
#include "engine/engine_error.h"
#include "engine/engine_file.h"
#include "engine/program_info.h"
#include "platform/file_pattern.h"
#include "resource/group_export.h"
#include "resource/version_info.h"

namespace nemivar::cli {

namespace {

constexpr std::u16string_view kCandidatePattern = u"*.exe;*.ico;*.lnk";

// The parts of names that mark a program nobody launches to use: "setup"
// (dxsetup), "install" (uninstall, installer), "unins" (unins000),
// "crash", "report" (bugreport), "helper", "update" (updater), "redist"
// (vcredist, vc_redist).
constexpr std::array<std::u16string_view, 8> kLastMarks = {u"setup",  u"install", u"unins",  u"crash",
                                                           u"report", u"helper",  u"update", u"redist"};

// Letters in lower case (ASCII), digits and every other letter as they are;
// spaces and ASCII punctuation dropped.
std::u16string Folded(std::u16string_view text) {
  std::u16string folded;
  for (char16_t c : text) {
    if (c >= u'A' && c <= u'Z') folded += static_cast<char16_t>(c - u'A' + u'a');
    else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c >= 0x80) folded += c;
  }
  return folded;
}

std::u16string StemOf(const std::u16string& name) {
  const auto dot = name.find_last_of(u'.');
  return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

Candidate::Kind KindOf(const std::u16string& name) {
  if (MatchesFilePattern(name, u"*.lnk", FoldAsciiCase)) return Candidate::Kind::Shortcut;
  if (MatchesFilePattern(name, u"*.ico", FoldAsciiCase)) return Candidate::Kind::IconFile;
  return Candidate::Kind::Executable;
}

// What a program says it is in its version information: its description
// and the names it was built under (an installer renamed "MyGame.exe" still
// says "MyGame Setup"). Not its ProductName: an installer names the product
// it installs. Nothing where the resource is missing or damaged.
std::vector<std::u16string> VersionTexts(engine::EngineFile& file) {
  std::vector<std::u16string> texts;
  try {
    const engine::ProgramInfo info = file.Info();
    const resource::StringTable* table = info.version ? info.version->Chosen() : nullptr;
    if (table == nullptr) return texts;
    for (const std::u16string_view key : {u"FileDescription", u"InternalName"})
      if (const std::u16string* value = table->Find(key)) texts.push_back(*value);
    if (const std::u16string* value = table->Find(u"OriginalFilename")) texts.push_back(StemOf(*value));
  } catch (const engine::EngineError&) {
  }
  return texts;
}

// The candidate of one file: its first icon's largest image; nothing where
// it has none that can be read.
std::optional<Candidate> CandidateOf(const std::u16string& path, const std::u16string& name,
                                     const std::u16string& folder_name) {
  try {
    engine::EngineFile file = engine::EngineFile::OpenPath(path);
    if (file.Count(resource::GroupKind::Icon) == 0) return std::nullopt;
    const auto group = file.Group(resource::GroupKind::Icon, 0);
    const resource::ImageShapes shapes = resource::ShapesOfStoredImages(*group);
    const auto largest = resource::LargestImage(shapes);
    if (!largest) return std::nullopt;
    Candidate candidate;
    candidate.file = path;
    candidate.kind = KindOf(name);
    candidate.width = shapes[*largest]->width;
    candidate.height = shapes[*largest]->height;
    candidate.bits = shapes[*largest]->bits;
    const std::u16string stem = StemOf(name);
    candidate.ranked_last = RankedLast(stem, candidate.kind == Candidate::Kind::Executable ? VersionTexts(file)
                                                                                          : std::vector<std::u16string>{});
    candidate.name_closeness = NameCloseness(stem, folder_name);
    return candidate;
  } catch (const engine::EngineError&) {
    return std::nullopt;
  }
}

}  // namespace

bool RankedLast(std::u16string_view file_stem, std::span<const std::u16string> version_texts) {
  const auto marked = [](std::u16string_view text) {
    const std::u16string folded = Folded(text);
    return std::any_of(kLastMarks.begin(), kLastMarks.end(),
                       [&](std::u16string_view mark) { return folded.find(mark) != std::u16string::npos; });
  };
  return marked(file_stem) || std::any_of(version_texts.begin(), version_texts.end(), marked);
}

int NameCloseness(std::u16string_view a, std::u16string_view b) {
  const std::u16string x = Folded(a), y = Folded(b);
  const std::size_t longer = std::max(x.size(), y.size());
  if (x.empty() || y.empty()) return 0;
  return static_cast<int>(1000 - EditDistance(x, y) * 1000 / longer);
}

bool RanksBefore(const Candidate& a, const Candidate& b) {
  const auto key = [](const Candidate& c) {
    return std::make_tuple(!c.ranked_last, std::max(c.width, c.height), c.width * c.height, c.bits,
                           static_cast<int>(c.kind), c.name_closeness);
  };
  return key(a) > key(b);
}

std::vector<Candidate> FindCandidates(const std::u16string& folder, Platform& platform) {
  std::u16string full = platform.files().FullPath(folder);
  const std::u16string_view separators = platform.files().FolderSeparators();
  while (full.size() > 1 && separators.find(full.back()) != std::u16string_view::npos) full.pop_back();
  const std::u16string folder_name = FileNameOf(full, separators);
  std::vector<Candidate> candidates;
  WalkFolder(folder, kCandidatePattern, platform, [&](const std::u16string& path) {
    if (auto candidate = CandidateOf(path, FileNameOf(path, separators), folder_name))
      candidates.push_back(std::move(*candidate));
  });
  std::stable_sort(candidates.begin(), candidates.end(), RanksBefore);
  return candidates;
}

}  // namespace nemivar::cli
