// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The batch itself: the per-file loop. Each FILE is probed, its icons (or
// groups) counted, and each icon asked for handed to the writer as one
// result or, with --list, said at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/inputs.h"
#include "app/cli/options.h"
#include "app/cli/output_names.h"
#include "app/cli/read_ahead.h"
#include "app/cli/report.h"
#include "app/cli/writer.h"
#include "engine/shortcut.h"

namespace nemivar::resource {
class ResourceFile;
struct IconGroup;
struct PngRequest;
}  // namespace nemivar::resource

namespace nemivar::cli {

class Batch {
 public:
  // `inputs` opened (Inputs::Open).
  Batch(const Options& options, Inputs& inputs, Platform& platform, const Resume& resume);
  int Run();

 private:
  void DoFile(std::size_t k, const Input& input);
  // Input k's probe: what was read of it ahead, or (where the platform reads
  // each input in its turn) the probe now.
  FileState ProbeInput(std::size_t k, const std::u16string& file);
  // What DoFile takes of a file opened Readable, read on a reading thread
  // ahead of its turn, in the order DoFile takes it. It reads the options
  // alone.
  void PlanReads(ReadInput& input) const;
  void SaveIcons(const std::u16string& file, const std::u16string& name, const std::u16string& full_path,
                 std::int32_t count, bool beyond_the_calls);
  void ListIcons(const std::u16string& file, const std::u16string& name, const std::u16string& full_path,
                 std::int32_t count);
  // --desktop-entry: the entry of the program (a shortcut's target), and
  // with --icon-dir its icon theme files.
  void DoDesktopEntry(const std::u16string& file, const std::u16string& full_path, const std::u16string& reader_path);
  // The icon theme files of the group into the folder, as --format hicolor
  // writes them; their paths are not said, their failures are.
  void AddThemeInto(const std::u16string& folder, const std::u16string& file, const std::u16string& icon_name,
                    const std::shared_ptr<const resource::IconGroup>& group);
  void DoInfo(const std::u16string& file, const std::u16string& name, const std::u16string& full_path);
  void DoExports(const std::u16string& file, const std::u16string& name, const std::u16string& full_path);
  void ExportGroup(const std::u16string& file, const std::u16string& name, std::int32_t n,
                   std::shared_ptr<const resource::IconGroup> group);
  void AddPng(const std::u16string& file, const std::u16string& name, std::int32_t n,
              const std::shared_ptr<const resource::IconGroup>& group, const resource::PngRequest& request,
              bool with_depth, int repeat, std::vector<std::u16string>* listed, std::vector<std::size_t>* images);
  // --format hicolor: the group's theme files, then the line that names it.
  void AddTheme(const std::u16string& file, const std::u16string& name, std::int32_t n,
                const std::shared_ptr<const resource::IconGroup>& group, std::vector<std::u16string>* listed,
                std::vector<std::size_t>* images);
  // Whether icon n is taken: --index, and for --format hicolor only one.
  bool Wanted(std::int32_t n) const;
  void AddExport(OutputJob job, const std::u16string& file, const std::shared_ptr<const resource::IconGroup>& group);
  void Settled(const OutputJob& done, const std::u16string& file, const resource::IconGroup* group);

  // What is said after a file's icons: icons past the last that has a name,
  // and icons asked for by --index that the file does not have.
  void AfterIcons(const std::u16string& file, std::int32_t count, std::u16string_view what);
  // A file that has nothing to take: a failure, or for a file that a folder
  // walk found, a skip.
  void NothingToTake(const std::u16string& file, const std::u16string& why);
  void FileProblem(const std::u16string& file, const std::u16string& what);
  void IconProblem(const std::u16string& file, std::int32_t n, const std::u16string& reason);
  // -o: the one result of the run, or the usage failure when there are more.
  bool OneResult(const std::u16string& file, std::int32_t count);
  // A file's resources as stored: those the calls hold for it where they
  // hold them, else the file opened now into `opened`.
  // Where the icons of `file` (at `reader_path`) are read from: the file, or
  // the .mun file of a Windows file that has none of its own, which the
  // report then names.
  std::u16string IconSource(const std::u16string& file, const std::u16string& reader_path);
  const resource::ResourceFile* StoredFile(const std::u16string& full_path,
                                           std::optional<resource::ResourceFile>& opened, std::u16string* why);

  // The group of the file read that icon n (from 1) is: n - 1, or for a
  // shortcut its one icon's group.
  std::uint32_t GroupOf(std::int32_t n) const;

  const Options& options_;
  Inputs& inputs_;
  Platform& platform_;
  std::u16string prefix_;
  unsigned threads_ = 1;
  Report report_;
  OutputNames names_;
  OrderedWriter writer_;
  std::size_t first_file_ = 0;
  std::size_t file_number_ = 0;
  bool walked_ = false;  // the FILE being read was found by a folder walk
  bool usage_failed_ = false;
  std::optional<engine::ShortcutOrigin> shortcut_;  // the file on hand is a shortcut
  // --desktop-entry: the entry paths this run has taken, each with its FILE.
  std::map<std::u16string, std::u16string> entries_;
  std::set<std::u16string> icon_names_;  // and the icon names written into --icon-dir
  std::weak_ptr<const resource::IconGroup> weighed_;  // the group whose bytes the writer counted last
  // Inputs read ahead: at most ahead_ of them past the one in hand, from
  // input ahead_from_ on. Last, so its threads end before the rest goes.
  std::size_t ahead_ = 0;
  std::size_t ahead_from_ = 0;
  std::unique_ptr<ReadAhead> read_ahead_;
};

}  // namespace nemivar::cli
