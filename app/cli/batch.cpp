// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/batch.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "engine/group_exports.h"
#include "engine/ico16.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/join_path.h"
#include "platform/mun_file.h"
#include "platform/text.h"
#include "resource/group_export.h"
#include "resource/icon_extract.h"
#include "resource/icon_group.h"
#include "resource/icon_png.h"
#include "resource/resource_file.h"

namespace nemivar::cli {

namespace {

constexpr std::size_t kProgressFromFiles = 8;
constexpr std::size_t kIconFileBytes = 766;

std::u16string Reason(const resource::FormatError& error) { return Utf8ToUtf16(error.reason); }

// The output folder and its separator, that a name is put after; nothing
// for the current folder.
std::u16string PrefixOf(const Options& options, Platform& platform) {
  return options.output_dir ? JoinPath(*options.output_dir, u"", platform.files().FolderSeparators()) : u"";
}

}  // namespace

Batch::Batch(const Options& options, const Inputs& inputs, Platform& platform, const Resume& resume)
    : options_(options),
      inputs_(inputs),
      platform_(platform),
      prefix_(PrefixOf(options, platform)),
      threads_(std::min(options.jobs != 0 ? options.jobs : platform.Processors(), platform.MostThreads())),
      report_(platform, Report::Settings{options.json, options.quiet, options.cursors,
                                         !options.quiet && inputs.files.size() >= kProgressFromFiles &&
                                             platform.ErrIsTerminal(),
                                         inputs.files.size()}),
      names_(options.name_rule, platform, prefix_, inputs.files, resume),
      writer_(platform, names_, threads_, [this] { return report_.output_lost(); }),
      first_file_(resume.first_file) {}

int Batch::Run() {
  if (!options_.list && options_.output_dir && !platform_.files().IsFolder(*options_.output_dir)) {
    report_.RunFailed(u"output folder " + *options_.output_dir + u" does not exist");
    return kExitSomethingFailed;
  }
  for (std::size_t k = first_file_; k < inputs_.files.size() && !report_.output_lost() && !usage_failed_; ++k)
    DoFile(k);
  writer_.Flush();
  report_.Finish();
  if (usage_failed_) return kExitBadUsage;
  return report_.all_done() ? kExitAllWritten : kExitSomethingFailed;
}

void Batch::DoFile(std::size_t k) {
  const std::u16string& file = inputs_.files[k];
  const std::u16string name = FileNameOf(file, platform_.files().FolderSeparators());
  report_.Progress(k + 1, name);
  platform_.FileStarted(k, file);
  file_number_ = k;
  switch (platform_.files().Probe(file)) {
    case FileState::Readable: break;
    case FileState::Missing: return FileProblem(file, u"no such file");
    case FileState::NotAFile:
      return FileProblem(file, platform_.files().IsFolder(file) ? u"is a folder (use -r)" : u"not a file");
    case FileState::Unreadable: return FileProblem(file, u"cannot be read");
  }
  std::u16string problem;
  std::optional<std::u16string> reader_path = platform_.ReaderPath(platform_.files().FullPath(file), &problem);
  if (!reader_path) return FileProblem(file, problem);
  reader_path = IconSource(file, *reader_path);
  if (options_.format != Format::Ico16) return DoExports(file, name, *reader_path);
  // As the window's extract command: the count, then the icons in order.
  auto count = static_cast<std::int32_t>(
      platform_.calls().ExtractIconA(platform_.services().ProgramInstance(), *reader_path, -1));
  bool beyond_the_calls = false;
  if (count < 1) {
    // Why, as the file-format reader sees it ("pe: no icon groups"); nothing
    // where that reader finds icons that the system's reader did not give.
    // Cursor files and animated cursors, of which the calls take no icon,
    // have the icons of their groups (engine::IconsBeyondTheCalls).
    std::optional<resource::ResourceFile> opened;
    std::u16string why;
    if (const resource::ResourceFile* stored = StoredFile(*reader_path, opened, &why)) {
      if (engine::IconsBeyondTheCalls(*stored)) {
        const auto grouped = stored->GroupCount(resource::GroupKind::Icon);
        if (grouped && *grouped > 0) {
          count = static_cast<std::int32_t>(std::min<std::uint32_t>(*grouped, 0x7FFF'FFFF));
          beyond_the_calls = true;
        } else if (!grouped) {
          why = Reason(grouped.error());
        }
      } else if (const auto counted = resource::CountIcons(*stored); !counted) {
        why = Reason(counted.error());
      }
    }
    if (!beyond_the_calls) return NothingToTake(file, why.empty() ? u"has no icons" : u"has no icons: " + why);
  }
  if (options_.list) return ListIcons(file, name, *reader_path, count);
  if (options_.output_file && !OneResult(file, count)) return;
  SaveIcons(file, name, *reader_path, count, beyond_the_calls);
}

// Each icon taken, drawn and laid out by the writer's threads, each through
// calls of its own, then written and reported in order.
void Batch::SaveIcons(const std::u16string& file, const std::u16string& name, const std::u16string& full_path,
                      std::int32_t count, bool beyond_the_calls) {
  const std::int32_t named = std::min(count, kLastNamedIcon);
  // With --json the report says what the stored group holds.
  std::shared_ptr<const resource::ResourceFile> stored;
  if (options_.json) {
    auto opened = resource::ResourceFile::OpenPath(NativePath(full_path));
    if (opened) stored = std::make_shared<const resource::ResourceFile>(std::move(*opened));
  }
  const Handle instance = platform_.services().ProgramInstance();
  for (std::int32_t n = 1; n <= named && !report_.output_lost(); ++n) {
    if (!IsSelected(options_, n)) continue;
    OutputJob job;
    job.file_number = file_number_;
    job.icon = n;
    job.weight = kIconFileBytes;
    job.target = options_.output_file;
    if (options_.name_rule != NameRule::Hash) job.name = names_.NameOf(name, n, {}, {});
    job.make = [this, instance, full_path, name, n, beyond_the_calls](WindowsCalls& calls, OutputJob& made) {
      try {
        if (beyond_the_calls) {
          // The group read as an icon on this thread, made by calls of its own.
          auto group = [&]() -> resource::Result<resource::IconGroup> {
            NEMIVAR_TRY(const resource::ResourceFile own, resource::ResourceFile::OpenPath(NativePath(full_path)));
            return resource::ReadIconGroup(own, resource::GroupKind::Icon, static_cast<std::uint32_t>(n - 1));
          }();
          if (!group) throw Failure(FailureKind::BadPicture, Reason(group.error()));
          made.bytes = engine::Ico16OfGroup(*group);
        } else {
          made.bytes =
              engine::Ico16Of(calls, instance, platform_.services().MainWindowDeviceContext(), full_path, n - 1);
        }
      } catch (const Failure& failure) {
        made.failure = ResultFailure{failure.number(), failure.description()};
        return;
      }
      if (made.name.empty()) made.name = names_.NameOf(name, n, {}, made.bytes);
    };
    job.settle = [this, &file, stored](const OutputJob& done) {
      std::optional<resource::IconGroup> group;
      if (stored && !done.failure) {
        auto read = resource::ReadIconGroup(*stored, resource::GroupKind::Icon, static_cast<std::uint32_t>(done.icon - 1));
        if (read) group = std::move(read).value();
      }
      Settled(done, file, group ? &*group : nullptr);
    };
    writer_.Add(std::move(job));
  }
  AfterIcons(file, count, u"icons");
}

void Batch::ListIcons(const std::u16string& file, const std::u16string& name, const std::u16string& full_path,
                      std::int32_t count) {
  report_.FileCount(file, count);
  std::optional<resource::ResourceFile> opened;
  std::u16string why;
  const resource::ResourceFile* stored = StoredFile(full_path, opened, &why);
  const std::int32_t named = std::min(count, kLastNamedIcon);
  for (std::int32_t n = 1; n <= named && !report_.output_lost(); ++n) {
    if (!IsSelected(options_, n)) continue;
    std::optional<resource::IconGroup> group;
    if (stored != nullptr) {
      auto read = resource::ReadIconGroup(*stored, resource::GroupKind::Icon, static_cast<std::uint32_t>(n - 1));
      if (read) group = std::move(read).value();
    }
    std::vector<std::u16string> outputs;
    if (options_.name_rule != NameRule::Hash) outputs.push_back(names_.PathOf(names_.NameOf(name, n, {}, {})));
    report_.ListedIcon(file, n, group ? &*group : nullptr, outputs, {});
  }
  AfterIcons(file, count, u"icons");
}

// The groups as stored, read through the file-format layer on this thread;
// each export made and written by the writer.
void Batch::DoExports(const std::u16string& file, const std::u16string& name, const std::u16string& full_path) {
  const resource::GroupKind kind = options_.cursors ? resource::GroupKind::Cursor : resource::GroupKind::Icon;
  const std::u16string what = options_.cursors ? u"cursors" : u"icons";
  std::optional<resource::ResourceFile> opened;
  std::u16string why;
  const resource::ResourceFile* stored = StoredFile(full_path, opened, &why);
  if (stored == nullptr) return NothingToTake(file, u"cannot be read: " + why);
  const auto counted = stored->GroupCount(kind);
  if (!counted) return NothingToTake(file, u"has no " + what + u": " + Reason(counted.error()));
  if (*counted == 0) return NothingToTake(file, u"has no " + what);
  const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(*counted, 0x7FFFFFFF));
  if (options_.list) report_.FileCount(file, count);
  if (options_.output_file && !OneResult(file, count)) return;
  const std::int32_t named = std::min(count, kLastNamedIcon);
  for (std::int32_t n = 1; n <= named && !report_.output_lost(); ++n) {
    if (!IsSelected(options_, n)) continue;
    auto group = resource::ReadIconGroup(*stored, kind, static_cast<std::uint32_t>(n - 1));
    if (group) {
      ExportGroup(file, name, n, std::make_shared<const resource::IconGroup>(std::move(group).value()));
    } else if (options_.list) {
      report_.ListedIcon(file, n, nullptr, {}, {});
    } else {
      IconProblem(file, n, Reason(group.error()));
    }
  }
  AfterIcons(file, count, what);
}

void Batch::ExportGroup(const std::u16string& file, const std::u16string& name, std::int32_t n,
                        std::shared_ptr<const resource::IconGroup> group) {
  std::vector<std::u16string> listed;
  std::vector<std::size_t> images;
  if (options_.format == Format::Png) {
    const PngSize size = options_.size.value_or(PngSize{});
    if (size.kind == PngSize::Kind::All) {
      // Groups may store two images of one size and depth: each is kept,
      // the second and later under a number of their own.
      std::map<std::tuple<int, int, int>, int> seen;
      for (std::size_t k = 0; k < group->images.size(); ++k) {
        const auto plan = resource::PlanPng(*group, engine::PngOfImage(k));
        const int repeat = plan ? ++seen[{plan->width, plan->height, plan->bits}] : 1;
        AddPng(file, name, n, group, engine::PngOfImage(k), true, repeat, &listed, &images);
      }
    } else {
      const resource::PngRequest request =
          size.kind == PngSize::Kind::Side ? engine::PngOfSide(size.side) : engine::LargestPng();
      AddPng(file, name, n, group, request, false, 1, &listed, &images);
    }
  } else {
    const ResultKind kind{options_.format, options_.cursors};
    if (options_.list) {
      if (options_.name_rule != NameRule::Hash) listed.push_back(names_.PathOf(names_.NameOf(name, n, kind, {})));
    } else {
      OutputJob job;
      job.icon = n;
      if (options_.name_rule != NameRule::Hash) job.name = names_.NameOf(name, n, kind, {});
      job.make = [this, group, name, n, kind](WindowsCalls&, OutputJob& made) {
        auto bytes = engine::GroupFileBytes(
            *group, kind.format == Format::Cur ? engine::GroupFileForm::Cursor : engine::GroupFileForm::Group);
        if (!bytes) return void(made.failure = ResultFailure{std::nullopt, Reason(bytes.error())});
        made.bytes = std::move(bytes).value();
        if (made.name.empty()) made.name = names_.NameOf(name, n, kind, made.bytes);
      };
      AddExport(std::move(job), file, group);
    }
  }
  if (options_.list) report_.ListedIcon(file, n, group.get(), listed, images);
}

// One PNG file of a group: planned here (its name comes from the plan), made
// on the writer's threads. With --list only the name and image are noted.
void Batch::AddPng(const std::u16string& file, const std::u16string& name, std::int32_t n,
                   const std::shared_ptr<const resource::IconGroup>& group, const resource::PngRequest& request,
                   bool with_depth, int repeat, std::vector<std::u16string>* listed,
                   std::vector<std::size_t>* images) {
  const auto plan = resource::PlanPng(*group, request);
  if (!plan) return options_.list ? void() : IconProblem(file, n, Reason(plan.error()));
  const ResultKind kind{Format::Png, options_.cursors, plan->width, plan->height, plan->bits, with_depth, repeat};
  if (options_.list) {
    if (options_.name_rule != NameRule::Hash) listed->push_back(names_.PathOf(names_.NameOf(name, n, kind, {})));
    images->push_back(plan->image + 1);
    return;
  }
  OutputJob job;
  job.icon = n;
  job.image = plan->image;
  if (options_.name_rule != NameRule::Hash) job.name = names_.NameOf(name, n, kind, {});
  job.make = [this, group, request, name, n, kind](WindowsCalls&, OutputJob& made) {
    auto png = resource::IconImageAsPngFile(*group, request);
    if (!png) return void(made.failure = ResultFailure{std::nullopt, Reason(png.error())});
    made.bytes = std::move(png->bytes);
    // A damaged image gives way to another, which names the file anew.
    made.image = png->plan.image;
    ResultKind made_kind = kind;
    made_kind.width = png->plan.width, made_kind.height = png->plan.height, made_kind.bits = png->plan.bits;
    made.name = names_.NameOf(name, n, made_kind, made.bytes);
  };
  AddExport(std::move(job), file, group);
}

void Batch::AddExport(OutputJob job, const std::u16string& file,
                      const std::shared_ptr<const resource::IconGroup>& group) {
  job.file_number = file_number_;
  for (const resource::StoredImage& stored : group->images) job.weight += stored.bytes.size();
  job.target = options_.output_file;
  job.settle = [this, &file, group](const OutputJob& done) { Settled(done, file, group.get()); };
  writer_.Add(std::move(job));
}

// A result settled: its failure, or the file written (nothing is said of a
// file written to standard output).
void Batch::Settled(const OutputJob& done, const std::u16string& file, const resource::IconGroup* group) {
  if (done.failure) return report_.IconFailed(file, done.icon, done.failure->number, done.failure->description);
  if (done.target && *done.target == u"-") return;
  const std::optional<std::size_t> image = done.image ? std::optional<std::size_t>(*done.image + 1) : std::nullopt;
  report_.FileWritten({file, done.icon, group, image, done.path, done.bytes});
}

void Batch::AfterIcons(const std::u16string& file, std::int32_t count, std::u16string_view what) {
  if (count > kLastNamedIcon && options_.indexes.empty()) FileProblem(file, OutputNames::PastLastNamed(what, count));
  // Icons asked for by --index that the file does not have: one failure.
  std::optional<std::int32_t> missing;
  for (const IconRange& range : options_.indexes)
    if (range.last > count && (!missing || std::max(range.first, count + 1) < *missing))
      missing = std::max(range.first, count + 1);
  if (missing)
    FileProblem(file, u"has " + DecimalText(count) + u" " + std::u16string(what) + u": no icon " +
                          DecimalText(*missing));
}

void Batch::NothingToTake(const std::u16string& file, const std::u16string& why) {
  if (!inputs_.walked[file_number_]) return FileProblem(file, why);
  writer_.AddNote([this, &file, why] { report_.FileSkipped(file, why); });
}

void Batch::FileProblem(const std::u16string& file, const std::u16string& what) {
  writer_.AddNote([this, &file, what] { report_.FileFailed(file, what); });
}

void Batch::IconProblem(const std::u16string& file, std::int32_t n, const std::u16string& reason) {
  writer_.AddNote([this, &file, n, reason] { report_.IconFailed(file, n, std::nullopt, reason); });
}

// -o takes one result: a file with more icons than one (of those asked for)
// is bad usage, said before anything is written.
bool Batch::OneResult(const std::u16string& file, std::int32_t count) {
  std::int32_t selected = 0;
  for (std::int32_t n = 1; n <= std::min(count, kLastNamedIcon) && selected < 2; ++n)
    selected += IsSelected(options_, n) ? 1 : 0;
  if (selected == 1) return true;
  platform_.WriteErr(u"nemivar-cli: -o writes one result: " + file + u" has " + DecimalText(count) +
                     (options_.cursors ? u" cursors" : u" icons") +
                     (selected == 0 ? u" and none of them is asked for" : u" (choose one with --index)") + u"\n" +
                     std::u16string(kUsageLine));
  usage_failed_ = true;
  return false;
}

std::u16string Batch::IconSource(const std::u16string& file, const std::u16string& reader_path) {
  const std::optional<std::u16string> mun = MunFileFor(platform_.files(), platform_.files().FullPath(file));
  if (!mun) return reader_path;
  {
    // A file with icon groups of its own keeps them.
    std::optional<resource::ResourceFile> opened;
    std::u16string why;
    const resource::ResourceFile* stored = StoredFile(reader_path, opened, &why);
    const auto counted = stored ? stored->GroupCount(resource::GroupKind::Icon) : resource::Fail("");
    if (stored == nullptr || (counted && *counted > 0)) return reader_path;
  }
  std::u16string problem;
  const std::optional<std::u16string> mun_reader = platform_.ReaderPath(platform_.files().FullPath(*mun), &problem);
  if (!mun_reader) return reader_path;
  report_.IconsFrom(file, *mun);
  return *mun_reader;
}

const resource::ResourceFile* Batch::StoredFile(const std::u16string& full_path,
                                                std::optional<resource::ResourceFile>& opened, std::u16string* why) {
  if (const resource::ResourceFile* held = platform_.FileHeldByCalls(full_path)) return held;
  auto file = resource::ResourceFile::OpenPath(NativePath(full_path));
  if (!file) {
    *why = Reason(file.error());
    return nullptr;
  }
  opened = std::move(file).value();
  return &*opened;
}

}  // namespace nemivar::cli
