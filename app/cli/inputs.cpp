// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/inputs.h"

#include <algorithm>
#include <utility>

#include "platform/file_pattern.h"
#include "platform/join_path.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

constexpr std::u16string_view kProgram = u"nemivar-cli";

// The files that a folder gives with --recursive: the window's pattern, the
// other kinds of file that carry icons, and icon and cursor files.
constexpr std::u16string_view kRecursivePattern =
    u"*.exe;*.dll;*.cpl;*.ocx;*.scr;*.icl;*.mun;*.ico;*.cur;*.ani";

}  // namespace

// One folder of the walk: its entries in name order, files and folders
// mixed as they sort, and the next one to look at.
struct Inputs::Folder {
  std::u16string path;
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
};

Inputs::Inputs(const Options& options, Platform& platform) : options_(options), platform_(platform) {}
Inputs::~Inputs() = default;

bool Inputs::Open() {
  for (const std::u16string& list : options_.files_from) {
    std::u16string problem;
    std::unique_ptr<ListReader> reader = platform_.files().OpenList(list, &problem);
    if (!reader) {
      ListProblem(list, problem);
      return false;
    }
    lists_.push_back(std::move(reader));
  }
  return true;
}

std::optional<Input> Inputs::Next() {
  if (!ahead_.empty()) {
    Input input = std::move(ahead_.front());
    ahead_.pop_front();
    return input;
  }
  return Produce();
}

bool Inputs::AtLeast(std::size_t count) {
  while (ahead_.size() < count) {
    std::optional<Input> input = Produce();
    if (!input) return false;
    ahead_.push_back(std::move(*input));
  }
  return true;
}

std::size_t Inputs::CountRest() {
  while (std::optional<Input> input = Produce()) ahead_.push_back(std::move(*input));
  return ahead_.size();
}

// The next FILE, walking into folders with --recursive: links to folders are
// not entered.
std::optional<Input> Inputs::Produce() {
  const std::u16string_view separators = platform_.files().FolderSeparators();
  for (;;) {
    while (!walk_.empty()) {
      Folder& folder = walk_.back();
      if (folder.next == folder.entries.size()) {
        walk_.pop_back();
        continue;
      }
      FolderEntry& entry = folder.entries[folder.next++];
      std::u16string path = JoinPath(folder.path, entry.name, separators);
      if (entry.kind == FolderEntry::Kind::Folder) {
        // (`folder` and `entry` are not used after this: the walk grows.)
        Enter(std::move(path));
      } else if (entry.kind == FolderEntry::Kind::File &&
                 MatchesFilePattern(entry.name, kRecursivePattern, FoldAsciiCase)) {
        return Input{std::move(path), true};
      }
    }
    std::optional<std::u16string> given = NextGiven();
    if (!given) return std::nullopt;
    if (options_.recursive && platform_.files().IsFolder(*given)) {
      Enter(std::move(*given));
      continue;
    }
    return Input{std::move(*given), false};
  }
}

void Inputs::Enter(std::u16string folder) {
  std::vector<FolderEntry> entries = platform_.files().ListFolder(folder);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  walk_.push_back(Folder{std::move(folder), std::move(entries), 0});
}

// The arguments, then the names of each list in turn.
std::optional<std::u16string> Inputs::NextGiven() {
  if (next_argument_ < options_.files.size()) return options_.files[next_argument_++];
  return NextListed();
}

// The names in a --files-from list: one a line (a CR in front of the line
// break is part of the line break), or each ended by NUL. Empty names are
// skipped.
std::optional<std::u16string> Inputs::NextListed() {
  const char end = options_.nul_separated ? '\0' : '\n';
  while (list_ < lists_.size() && !failed_) {
    const std::size_t stop = pending_.find(end, pending_start_);
    if (stop != std::string::npos || list_ended_) {
      std::string_view name(pending_);
      name = name.substr(pending_start_, (stop == std::string::npos ? pending_.size() : stop) - pending_start_);
      pending_start_ = stop == std::string::npos ? pending_.size() : stop + 1;
      if (!options_.nul_separated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
      if (!name.empty()) return Utf8ToUtf16(name);
      if (stop == std::string::npos) {
        // The list is done.
        lists_[list_].reset();
        ++list_;
        pending_.clear();
        pending_start_ = 0;
        list_ended_ = false;
      }
      continue;
    }
    // The rest of the name is in the next piece.
    pending_.erase(0, pending_start_);
    pending_start_ = 0;
    std::string piece;
    std::u16string problem;
    if (!lists_[list_]->Next(&piece, &problem)) {
      ListProblem(options_.files_from[list_], problem);
      return std::nullopt;
    }
    if (piece.empty()) {
      list_ended_ = true;
    } else {
      pending_ += piece;
    }
  }
  return std::nullopt;
}

void Inputs::ListProblem(const std::u16string& list, const std::u16string& problem) {
  failed_ = true;
  platform_.WriteErr(std::u16string(kProgram) + u": --files-from " + list + u": " + problem + u"\n");
}

}  // namespace nemivar::cli
