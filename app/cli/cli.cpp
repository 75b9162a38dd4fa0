// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/cli.h"

#include "app/cli/batch.h"
#include "app/cli/best.h"
#include "app/cli/inputs.h"
#include "app/cli/options.h"
#include "app/cli/report.h"
#include "engine/icon_theme.h"
#include "platform/file_pattern.h"
#include "platform/join_path.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

// Turns an argument list into an exit code. Arguments are parsed first; help and version text are
// answered at once, and otherwise the inputs are opened and a Batch runs over them, its result
// becoming the program's. With --best a folder's candidates are ranked first, and the same Inputs
// and Batch steps then run on the winner alone. Inputs must be open before a Batch is built on
// them.
constexpr std::u16string_view kProgram = u"nemivar-cli";

// The best icon of the one folder: the candidates said (with --json or
// --list), then, unless --list, the best written as any FILE's icon is.
int RunBest(const Options& options, Platform& platform, const Resume& resume) {
  const std::u16string& folder = options.files.front();
  Report report(platform, Report::Settings{options.json, options.quiet, false, false, 1});
  if (!platform.files().IsFolder(folder)) {
    report.FileFailed(folder, u"is no folder (--best takes a folder)");
    report.Finish();
    return kExitSomethingFailed;
  }
  const std::vector<Candidate> candidates = FindCandidates(folder, platform);
  if (candidates.empty()) report.FileFailed(folder, u"has no .ico file, shortcut or .exe file with an icon below it");
  if (options.json || options.list)
    for (std::size_t k = 0; k < candidates.size() && !report.output_lost(); ++k) report.Candidate(k + 1, candidates[k]);
  // Finished before the Batch below starts, because the Batch reports through a Report of its own.
  report.Finish();
  // The empty test also guards front() below, which needs at least one candidate.
  if (candidates.empty() || !report.all_done()) return kExitSomethingFailed;
  if (options.list) return kExitAllWritten;
  // A copy, since the caller's options are const. It must outlive the Batch, which keeps a
  // reference to it. Icon 1 becomes the range 1 to 1, so one icon of one file is taken.
  Options chosen = options;
  chosen.best = false;
  chosen.files = {candidates.front().file};
  chosen.indexes = {IconRange{candidates.front().icon, candidates.front().icon}};
  Inputs inputs(chosen, platform);
  if (!inputs.Open()) return kExitBadUsage;
  return Batch(chosen, inputs, platform, resume).Run();
}

}  // namespace

void WalkFolder(const std::u16string& folder, std::u16string_view pattern, Platform& platform,
                const std::function<void(const std::u16string& path)>& take) {
  std::vector<FolderEntry> entries = platform.files().ListFolder(folder);
  // Names compare by UTF-16 code unit, so "B.exe" comes before "a.exe". FindCandidates sorts
  // stably, so this order settles ties between equally ranked candidates.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  const std::u16string_view separators = platform.files().FolderSeparators();
  for (const FolderEntry& entry : entries) {
    // The pattern is tested on file names only, so a folder is entered whatever its name. Entries
    // of any other kind are passed over.
    if (entry.kind == FolderEntry::Kind::Folder) {
      WalkFolder(JoinPath(folder, entry.name, separators), pattern, platform, take);
    } else if (entry.kind == FolderEntry::Kind::File && MatchesFilePattern(entry.name, pattern, FoldAsciiCase)) {
      take(JoinPath(folder, entry.name, separators));
    }
  }
}

// The qualifier is needed: a bare MakeFolders would find this member and call itself without end.
std::optional<std::u16string> Platform::MakeFolders(const std::u16string& path) { return nemivar::MakeFolders(path); }

resource::Result<resource::IconGroup> Platform::ReadGroup(const resource::ResourceFile& file, resource::GroupKind kind,
                                                          std::uint32_t index) {
  return resource::ReadIconGroup(file, kind, index);
}

std::u16string FileNameOf(const std::u16string& path, std::u16string_view separators) {
  const auto cut = path.find_last_of(separators);
  // With separator "/", "a/b.ico" gives "b.ico" and "a/" gives an empty name, so FindCandidates
  // strips trailing separators first.
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

int Run(const std::vector<std::u16string>& arguments, Platform& platform, const Resume& resume) {
  std::u16string problem;
  const std::optional<Options> options = ParseOptions(arguments, &problem);
  if (!options) {
    platform.WriteErr(std::u16string(kProgram) + u": " + problem + u"\n" + std::u16string(kUsageLine));
    return kExitBadUsage;
  }
  if (options->help || options->version) {
    // Help wins when both are asked for.
    const std::u16string text = options->help ? std::u16string(UsageText())
                                              : u"nemivar-cli " + Utf8ToUtf16(NEMIVAR_VERSION) + u"\n";
    // Success needs the flush too, as buffered text can still fail to be written.
    if (platform.WriteOut(text) && platform.FlushOut()) return kExitAllWritten;
    platform.WriteErr(std::u16string(kProgram) + u": cannot write to standard output: " +
                      platform.LastWriteProblem() + u"\n");
    return kExitSomethingFailed;
  }
  if (options->best) return RunBest(*options, platform, resume);
  Inputs inputs(*options, platform);
  if (!inputs.Open()) return kExitBadUsage;
  return Batch(*options, inputs, platform, resume).Run();
}

}  // namespace nemivar::cli
