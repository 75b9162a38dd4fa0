// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/batch.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>

#include "app/cli/desktop_entry.h"
#include "engine/engine_error.h"
#include "engine/group_exports.h"
#include "engine/ico16.h"
#include "engine/icon_theme.h"
#include "engine/program_info.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/icon_handles.h"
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

// Reading ahead: one reading thread for every two of the writer's, each
// input read at most kReadAheadPerReader inputs ahead of its turn (and at
// most kMostReadAhead), so that the inputs held do not grow with the run;
// at most kReadAheadBytes of the stored images and groups of one input (the
// rest is read in its turn), and while those read and not yet taken hold
// less than kMostBytesAhead. A run at the thread count it chose itself
// reads ahead only from input kReadAheadFromFile on: a small run starts no
// thread. (An input of the group export holds some 250 KB of stored images:
// within 1 MiB and one reading thread for four, the settling thread read
// most inputs itself.)
constexpr unsigned kWriterThreadsPerReader = 2;
constexpr std::size_t kReadAheadPerReader = 16;
constexpr std::size_t kMostReadAhead = 32;
constexpr std::size_t kReadAheadBytes = std::size_t{1} << 20;
constexpr std::size_t kMostBytesAhead = std::size_t{1} << 22;
constexpr std::size_t kReadAheadFromFile = 8;

std::u16string Reason(const resource::FormatError& error) { return Utf8ToUtf16(error.reason); }

// The output folder and its separator, that a name is put after; nothing
// for the current folder.
std::u16string PrefixOf(const Options& options, Platform& platform) {
  return options.output_dir ? JoinPath(*options.output_dir, u"", platform.files().FolderSeparators()) : u"";
}

// The report's settings: the progress line is shown on a terminal for a run
// of at least kProgressFromFiles FILEs, which are then all read first, to
// know their count.
Report::Settings ReportSettings(const Options& options, Inputs& inputs, Platform& platform) {
  const bool progress = !options.quiet && platform.ErrIsTerminal() && inputs.AtLeast(kProgressFromFiles);
  return Report::Settings{options.json, options.quiet, options.cursors, progress,
                          progress ? inputs.CountRest() : 0, options.format == Format::Hicolor ? 3 : 1};
}

// The registry of names is told each FILE as the run reaches it.
const std::vector<std::u16string> kNoFiles;

// Makes one size of an icon theme (engine::ThemePng) from the group.
std::function<void(WindowsCalls&, OutputJob&)> ThemeSizeMaker(std::shared_ptr<const resource::IconGroup> group,
                                                              engine::ThemeSize size) {
  return [group = std::move(group), size](WindowsCalls&, OutputJob& made) {
    auto png = engine::ThemePng(*group, size);
    if (!png) return void(made.failure = ResultFailure{std::nullopt, Reason(png.error())});
    made.bytes = std::move(png->bytes);
    made.image = png->plan.image;
  };
}

}  // namespace

Batch::Batch(const Options& options, Inputs& inputs, Platform& platform, const Resume& resume)
    : options_(options),
      inputs_(inputs),
      platform_(platform),
      prefix_(PrefixOf(options, platform)),
      threads_(std::min(options.jobs != 0 ? options.jobs : platform.Processors(), platform.MostThreads())),
      report_(platform, ReportSettings(options, inputs, platform)),
      names_(options.name_rule, platform, prefix_, kNoFiles, resume),
      writer_(platform, names_, threads_, [this] { return report_.output_lost(); },
              options.jobs != 0 ? ThreadStart::FirstRound : ThreadStart::SecondRound),
      first_file_(resume.first_file) {
  if (ReadAhead::Open open = platform_.InputOpener()) {
    // (On one thread, each input is read in its turn, on that thread.)
    const unsigned readers = threads_ > 1 ? std::max(1u, threads_ / kWriterThreadsPerReader) : 0;
    ahead_ = std::min(readers * kReadAheadPerReader, kMostReadAhead);
    ahead_from_ = options_.jobs != 0 ? 0 : kReadAheadFromFile;
    read_ahead_ = std::make_unique<ReadAhead>(readers, ahead_ / 2, kMostBytesAhead, std::move(open),
                                              [this](ReadInput& input) { PlanReads(input); });
  }
}

int Batch::Run() {
  // The theme's folder is made where it is missing (a new account has no
  // ~/.local/share/icons/hicolor).
  if (!options_.list && options_.output_dir && options_.format != Format::Hicolor && !options_.desktop_entry &&
      !platform_.files().IsFolder(*options_.output_dir)) {
    report_.RunFailed(u"output folder " + *options_.output_dir + u" does not exist");
    return kExitSomethingFailed;
  }
  // The inputs taken from the list ahead of their turn, each handed to the
  // reading threads.
  std::deque<Input> coming;
  bool listed_all = false;
  for (std::size_t k = 0; !report_.output_lost() && !usage_failed_; ++k) {
    std::optional<Input> input;
    if (!coming.empty()) {
      input = std::move(coming.front());
      coming.pop_front();
    } else if (!listed_all) {
      input = inputs_.Next();
    }
    if (!input) break;
    while (k + 1 >= ahead_from_ && coming.size() < ahead_ && !listed_all) {
      std::optional<Input> next = inputs_.Next();
      if (!next) {
        listed_all = true;
        break;
      }
      const std::size_t number = k + 1 + coming.size();
      if (number >= first_file_) read_ahead_->Add(number, next->file);
      coming.push_back(std::move(*next));
    }
    names_.FileSeen(k, input->file);
    if (k >= first_file_) DoFile(k, *input);
  }
  // (Inputs read ahead past a run that stops are dropped.)
  read_ahead_.reset();
  writer_.Flush();
  report_.Finish();
  // (A --files-from list that could not be read on is said already.)
  if (usage_failed_ || inputs_.failed()) return kExitBadUsage;
  return report_.all_done() ? kExitAllWritten : kExitSomethingFailed;
}

void Batch::DoFile(std::size_t k, const Input& input) {
  const std::u16string& file = input.file;
  const std::u16string name = FileNameOf(file, platform_.files().FolderSeparators());
  report_.Progress(k + 1, name);
  platform_.FileStarted(k, file);
  file_number_ = k;
  walked_ = input.walked;
  switch (ProbeInput(k, file)) {
    case FileState::Readable: break;
    case FileState::Missing: return FileProblem(file, u"no such file");
    case FileState::NotAFile:
      return FileProblem(file, platform_.files().IsFolder(file) ? u"is a folder (use -r)" : u"not a file");
    case FileState::Unreadable: return FileProblem(file, u"cannot be read");
  }
  const std::u16string full_path = platform_.files().FullPath(file);
  std::u16string problem;
  std::optional<std::u16string> reader_path = platform_.ReaderPath(full_path, &problem);
  if (!reader_path) return FileProblem(file, problem);
  if (options_.info) return DoInfo(file, name, *reader_path);
  if (options_.desktop_entry) return DoDesktopEntry(file, full_path, *reader_path);
  // A shortcut gives the one icon it shows, read from its target.
  shortcut_.reset();
  try {
    std::optional<resource::ResourceFile> opened;
    std::u16string why;
    if (const resource::ResourceFile* stored = StoredFile(*reader_path, opened, &why))
      shortcut_ = engine::FollowShortcut(platform_.files(), full_path, *stored);
  } catch (const engine::EngineError& failure) {
    if (failure.problem() == engine::Problem::NoIcons) return NothingToTake(file, failure.description());
    return FileProblem(file, failure.description());
  }
  if (shortcut_) {
    if (options_.list) {
      report_.Shortcut(file, *shortcut_);
    } else if (options_.json) {
      writer_.AddNote([this, file, origin = *shortcut_] { report_.Shortcut(file, origin); });
    }
    // The target probed in turn: the calls then read it, not the shortcut.
    const std::u16string whose = u"shortcut's icon " + shortcut_->written + u": ";
    switch (platform_.files().Probe(shortcut_->target)) {
      case FileState::Readable: break;
      case FileState::Missing: return FileProblem(file, whose + u"no such file");
      case FileState::NotAFile: return FileProblem(file, whose + u"not a file");
      case FileState::Unreadable: return FileProblem(file, whose + u"cannot be read");
    }
    reader_path = platform_.ReaderPath(shortcut_->target, &problem);
    if (!reader_path) return FileProblem(file, whose + problem);
  }
  // A file of a Windows installation's system folder may have its icons in
  // a .mun file beside that folder.
  if (!shortcut_) reader_path = IconSource(file, *reader_path);
  if (options_.format != Format::Ico16) return DoExports(file, name, *reader_path);
  // As the window's extract command: the count, then the icons in order.
  auto count = static_cast<std::int32_t>(
      platform_.calls().ExtractIconA(platform_.services().ProgramInstance(), *reader_path, -1));
  if (shortcut_ && count > 0) count = 1;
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

FileState Batch::ProbeInput(std::size_t k, const std::u16string& file) {
  if (!read_ahead_) return platform_.files().Probe(file);
  ReadInput read = read_ahead_->Take(k, file);
  const FileState state = read.state;
  platform_.UseReadInput(std::move(read));
  return state;
}

void Batch::PlanReads(ReadInput& input) const {
  // --info and --desktop-entry read what they need in their turn, and so
  // does a shortcut (a file of no kind with groups), for its target.
  if (options_.info || options_.desktop_entry || input.file->kind() == resource::FileKind::Other) return;
  const resource::ResourceFile& file = *input.file;
  std::size_t bytes = 0;
  const auto read_group = [&](resource::GroupKind kind, std::uint32_t index) {
    auto group = resource::ReadIconGroup(file, kind, index);
    if (group)
      for (const resource::StoredImage& image : group->images) bytes += image.bytes.size();
    input.groups.emplace(index, std::move(group));
  };
  if (options_.format == Format::Ico16) {
    // As DoFile and SaveIcons (or ListIcons) take them: the count, then
    // for each icon its group where the report or a cursor's icon needs it,
    // then its stored image.
    input.kind = resource::GroupKind::Icon;
    const auto counted = resource::CountIcons(file);
    std::uint32_t count = counted ? static_cast<std::uint32_t>(*counted) : 0;
    const bool beyond_the_calls = !counted && engine::IconsBeyondTheCalls(file);
    if (beyond_the_calls) {
      const auto grouped = file.GroupCount(resource::GroupKind::Icon);
      count = grouped ? *grouped : 0;
    }
    const auto named = static_cast<std::int32_t>(std::min<std::uint32_t>(count, kLastNamedIcon));
    for (std::int32_t n = 1; n <= named && bytes < kReadAheadBytes; ++n) {
      if (!IsSelected(options_, n)) continue;
      if (options_.json || options_.list || beyond_the_calls) read_group(resource::GroupKind::Icon, static_cast<std::uint32_t>(n - 1));
      if (options_.list || beyond_the_calls) continue;
      auto stored = resource::ReadStoredIcon(file, n - 1);
      if (stored) bytes += stored->image.size();
      input.icons.emplace(n - 1, std::move(stored));
    }
    input.bytes = bytes;
    return;
  }
  // As DoExports takes them.
  input.kind = options_.cursors ? resource::GroupKind::Cursor : resource::GroupKind::Icon;
  const auto counted = file.GroupCount(input.kind);
  if (!counted) return;
  const auto named = static_cast<std::int32_t>(std::min<std::uint32_t>(*counted, kLastNamedIcon));
  for (std::int32_t n = 1; n <= named && bytes < kReadAheadBytes; ++n)
    if (Wanted(n)) read_group(input.kind, static_cast<std::uint32_t>(n - 1));
  input.bytes = bytes;
}

// Each icon taken, drawn and laid out by the writer's threads, each through
// calls of its own, then written and reported in order.
void Batch::SaveIcons(const std::u16string& file, const std::u16string& name, const std::u16string& full_path,
                      std::int32_t count, bool beyond_the_calls) {
  const std::int32_t named = std::min(count, kLastNamedIcon);
  // With --json the report says what the stored group holds: read here,
  // from the file already open, and kept until the result is settled.
  std::optional<resource::ResourceFile> opened;
  const resource::ResourceFile* stored = nullptr;
  if (options_.json || beyond_the_calls) {
    std::u16string why;
    stored = StoredFile(full_path, opened, &why);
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
    std::shared_ptr<const resource::IconGroup> group;
    std::u16string unread = u"the file cannot be read again";
    if (stored != nullptr) {
      auto read = platform_.ReadGroup(*stored, resource::GroupKind::Icon, GroupOf(n));
      if (read) group = std::make_shared<const resource::IconGroup>(std::move(read).value());
      else unread = Reason(read.error());
    }
    if (group)
      for (const resource::StoredImage& image : group->images) job.weight += image.bytes.size();
    const auto group_index = static_cast<std::int32_t>(GroupOf(n));
    job.make = [this, take = platform_.IconTaker(instance, full_path, group_index), name, n, beyond_the_calls,
                group, unread](WindowsCalls& calls, OutputJob& made) {
      try {
        if (beyond_the_calls) {
          // Cursors and animated cursors: the group read as an icon.
          if (!group) throw Failure(FailureKind::BadPicture, unread);
          made.bytes = engine::Ico16OfGroup(*group);
        } else {
          const OwnedIcon icon(calls, take(calls));
          made.bytes = IconFileBytes(calls, platform_.services().MainWindowDeviceContext(), icon.get());
        }
      } catch (const Failure& failure) {
        made.failure = ResultFailure{failure.number(), failure.description()};
        return;
      }
      if (made.name.empty()) made.name = names_.NameOf(name, n, {}, made.bytes);
    };
    job.file = file;
    job.settle = [this, group](const OutputJob& done) { Settled(done, done.file, done.failure ? nullptr : group.get()); };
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
      auto read = platform_.ReadGroup(*stored, resource::GroupKind::Icon, GroupOf(n));
      if (read) group = std::move(read).value();
    }
    std::vector<std::u16string> outputs;
    if (options_.name_rule != NameRule::Hash) outputs.push_back(names_.PathOf(names_.NameOf(name, n, {}, {})));
    report_.ListedIcon(file, n, group ? &*group : nullptr, outputs, {});
  }
  AfterIcons(file, count, u"icons");
}

// What the file says of itself: said in order with the rest; a file without
// a version resource is no failure, a damaged one is.
void Batch::DoInfo(const std::u16string& file, const std::u16string& name, const std::u16string& full_path) {
  std::optional<resource::ResourceFile> opened;
  std::u16string why;
  const resource::ResourceFile* stored = StoredFile(full_path, opened, &why);
  if (stored == nullptr) return FileProblem(file, u"cannot be read: " + why);
  auto info = engine::ProgramInfoOf(*stored, name);
  if (!info) return FileProblem(file, Reason(info.error()));
  writer_.AddNote([this, &file, shown = std::make_shared<const engine::ProgramInfo>(std::move(info).value())] {
    report_.FileInfo(file, *shown);
  });
}

void Batch::DoDesktopEntry(const std::u16string& file, const std::u16string& full_path,
                           const std::u16string& reader_path) {
  const std::u16string separators(platform_.files().FolderSeparators());
  // A shortcut starts its target, and shows its own icon.
  std::optional<engine::ShortcutTarget> target;
  std::optional<engine::ShortcutOrigin> origin;
  try {
    target = engine::ShortcutTargetOf(platform_.files(), full_path);
    if (target) origin = engine::FollowShortcut(platform_.files(), full_path);
  } catch (const engine::EngineError& failure) {
    return FileProblem(file, failure.description());
  }
  DesktopEntryFacts facts;
  facts.program = target ? target->program : full_path;
  if (target) {
    facts.arguments = SplitWindowsArguments(target->arguments);
    facts.working_folder = target->working_folder.value_or(u"");
  }
  facts.exec_template = options_.exec_template.value_or(u"wine %f");
  facts.categories = options_.categories.value_or(u"");
  const std::u16string program_name = FileNameOf(facts.program, separators);
  std::u16string problem;
  const std::optional<std::u16string> program_reader =
      target ? platform_.ReaderPath(target->program, &problem) : reader_path;
  if (!program_reader) return FileProblem(file, u"shortcut's target " + target->written + u": " + problem);
  {
    std::optional<resource::ResourceFile> opened;
    std::u16string why;
    const resource::ResourceFile* stored = StoredFile(*program_reader, opened, &why);
    if (stored == nullptr) return FileProblem(file, u"cannot be read: " + why);
    auto info = engine::ProgramInfoOf(*stored, program_name);
    if (!info) return FileProblem(file, Reason(info.error()));
    facts.name = info->name;
    if (const resource::StringTable* table = info->version ? info->version->Chosen() : nullptr) {
      if (const std::u16string* product = table->Find(u"ProductName")) facts.product_name = *product;
      if (const std::u16string* company = table->Find(u"CompanyName")) facts.company_name = *company;
    }
  }
  const std::u16string icon_name = options_.icon_name ? *options_.icon_name : engine::ThemeIconName(program_name);
  facts.icon = icon_name;
  const DesktopEntryText entry = MakeDesktopEntry(facts);
  if (!entry.failure.empty()) return FileProblem(file, entry.failure);
  // The entry's file is named by the program's name, made safe as a theme
  // icon's name is (the ".desktop" keeps a dot in the name from being taken
  // for an extension).
  const std::u16string entry_name = engine::ThemeIconName(facts.name + u".desktop") + u".desktop";
  const std::u16string entry_path = names_.PathOf(entry_name);
  // A second FILE of the same name writes no entry; an entry that was there
  // before the run is kept unless --force.
  if (const auto first = entries_.find(entry_path); first != entries_.end())
    return FileProblem(file, u"not saved: " + entry_path + u" was already written by this run (" + first->second + u")");
  if (!options_.force && platform_.files().Probe(entry_path) != FileState::Missing)
    return FileProblem(file, entry_path + u" already exists (--force replaces it)");
  if (options_.icon_dir) {
    // The icon: a shortcut's own, else the file's first.
    const std::u16string icon_file = origin ? origin->target : reader_path;
    const std::optional<std::u16string> icon_reader =
        origin ? platform_.ReaderPath(icon_file, &problem) : reader_path;
    if (!icon_reader) return FileProblem(file, u"shortcut's icon " + origin->written + u": " + problem);
    std::optional<resource::ResourceFile> opened;
    std::u16string why;
    const resource::ResourceFile* stored = StoredFile(*icon_reader, opened, &why);
    if (stored == nullptr) return FileProblem(file, u"cannot be read: " + why);
    auto group = resource::ReadIconGroup(*stored, resource::GroupKind::Icon, origin ? origin->group : 0);
    if (!group) return FileProblem(file, u"has no icons: " + Reason(group.error()));
    // The theme's files are outside the run's names: a NAME is written once.
    if (icon_names_.insert(icon_name).second)
      AddThemeInto(*options_.icon_dir, file, icon_name,
                   std::make_shared<const resource::IconGroup>(std::move(group).value()));
    else
      IconProblem(file, 1, u"not saved: the icon " + icon_name + u" was already written by this run");
  }
  std::u16string exec;
  if (const auto at = entry.text.find("\nExec="); at != std::string::npos) {
    const auto from = at + 6;
    exec = Utf8ToUtf16(std::string_view(entry.text).substr(from, entry.text.find('\n', from) - from));
  }
  OutputJob job;
  job.file_number = file_number_;
  job.file = file;
  job.name = entry_name;
  job.folder = *options_.output_dir;
  for (const char unit : entry.text) job.bytes.push_back(static_cast<std::byte>(unit));
  job.weight = job.bytes.size();
  job.settle = [this, name = facts.name, icon_name, exec](const OutputJob& done) {
    if (done.failure) return report_.FileFailed(done.file, done.failure->description);
    report_.DesktopEntryWritten(done.file, done.path, name, icon_name, exec);
  };
  entries_.emplace(entry_path, file);
  writer_.Add(std::move(job));
}

void Batch::AddThemeInto(const std::u16string& folder, const std::u16string& file, const std::u16string& icon_name,
                         const std::shared_ptr<const resource::IconGroup>& group) {
  const std::vector<engine::ThemeSize> plan = engine::PlanTheme(*group);
  if (plan.empty()) return IconProblem(file, 1, u"no image of the group can be read");
  const std::u16string separators(platform_.files().FolderSeparators());
  const char16_t separator = platform_.files().Separator();
  for (const engine::ThemeSize& size : plan) {
    OutputJob job;
    job.file_number = file_number_;
    job.file = file;
    job.icon = 1;
    job.target = JoinPath(folder, engine::ThemeFileName(size.side, icon_name, separator), separators);
    job.folder = JoinPath(folder, engine::ThemeFolderName(size.side, separator), separators);
    job.image = size.image;
    for (const resource::StoredImage& stored : group->images) job.weight += stored.bytes.size();
    job.make = ThemeSizeMaker(group, size);
    job.settle = [this, group](const OutputJob& done) {
      if (done.failure) report_.IconFailed(done.file, done.icon, done.failure->number, done.failure->description);
    };
    writer_.Add(std::move(job));
  }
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
  // A shortcut shows one icon, and no cursor.
  if (*counted == 0 || (shortcut_ && options_.cursors)) return NothingToTake(file, u"has no " + what);
  const auto count = shortcut_ ? 1 : static_cast<std::int32_t>(std::min<std::uint32_t>(*counted, 0x7FFFFFFF));
  if (options_.list) report_.FileCount(file, count);
  if (options_.output_file && !OneResult(file, count)) return;
  const std::int32_t named = std::min(count, kLastNamedIcon);
  for (std::int32_t n = 1; n <= named && !report_.output_lost(); ++n) {
    if (!Wanted(n)) continue;
    auto group = platform_.ReadGroup(*stored, kind, GroupOf(n));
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
  if (options_.format == Format::Hicolor) {
    AddTheme(file, name, n, group, &listed, &images);
  } else if (options_.format == Format::Png) {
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
      // The images that could not be read make no file: each a failure.
      if (!options_.list)
        for (const resource::UnreadImage& image : group->unread) IconProblem(file, n, Report::LeftOutText(image));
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
      // Where nothing takes the file's bytes whole (the hash rule names it
      // by them, --json gives their digest, standard output takes them
      // through the C library), the images are written from the group, after
      // the head and entries, and not copied, where the platform's output
      // files write such pieces at once.
      const bool in_pieces = platform_.WritesHeldPiecesAtOnce() && !options_.json && options_.name_rule != NameRule::Hash &&
                             !(options_.output_file && *options_.output_file == u"-");
      job.make = [this, group, name, n, kind, in_pieces](WindowsCalls&, OutputJob& made) {
        if (in_pieces) {
          auto plan = resource::PlanGroupFile(
              *group, kind.format == Format::Cur ? resource::GroupFileKind::Cursor : resource::GroupFileKind::Icon);
          if (plan) {
            if (auto head = resource::LayOutGroupFileHead(*plan)) {
              made.bytes = std::move(head).value();
              made.held.assign(plan->images.begin(), plan->images.end());
              return;
            }
          }
          // A group that cannot be planned fails as its whole file does.
        }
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

void Batch::AddTheme(const std::u16string& file, const std::u16string& name, std::int32_t n,
                     const std::shared_ptr<const resource::IconGroup>& group, std::vector<std::u16string>* listed,
                     std::vector<std::size_t>* images) {
  const std::vector<engine::ThemeSize> plan = engine::PlanTheme(*group);
  if (plan.empty()) {
    if (!options_.list) IconProblem(file, n, u"no image of the group can be read");
    return;
  }
  const std::u16string icon_name = options_.icon_name ? *options_.icon_name : engine::ThemeIconName(name);
  const char16_t separator = platform_.files().Separator();
  // The Icon= line follows the files when any of them was written.
  const auto written = std::make_shared<bool>(false);
  for (const engine::ThemeSize& size : plan) {
    const std::u16string output = engine::ThemeFileName(size.side, icon_name, separator);
    if (options_.list) {
      listed->push_back(names_.PathOf(output));
      images->push_back(size.image + 1);
      continue;
    }
    OutputJob job;
    job.icon = n;
    job.name = output;
    job.image = size.image;
    job.folder = names_.PathOf(engine::ThemeFolderName(size.side, separator));
    job.make = ThemeSizeMaker(group, size);
    job.settle = [this, group, written](const OutputJob& done) {
      if (!done.failure) *written = true;
      Settled(done, done.file, group.get());
    };
    AddExport(std::move(job), file, group);
  }
  if (!options_.list)
    writer_.AddNote([this, file, n, icon_name, written] {
      if (*written) report_.ThemeNamed(file, n, icon_name);
    });
}

bool Batch::Wanted(std::int32_t n) const {
  if (options_.format == Format::Hicolor && options_.indexes.empty()) return n == 1;
  return IsSelected(options_, n);
}

void Batch::AddExport(OutputJob job, const std::u16string& file,
                      const std::shared_ptr<const resource::IconGroup>& group) {
  job.file_number = file_number_;
  job.file = file;
  // The group's bytes are held once, however many results it makes (every
  // image of it with --size all): the first of them weighs them.
  if (weighed_.lock() != group) {
    for (const resource::StoredImage& stored : group->images) job.weight += stored.bytes.size();
    weighed_ = group;
  }
  job.target = options_.output_file;
  if (!job.settle) job.settle = [this, group](const OutputJob& done) { Settled(done, done.file, group.get()); };
  writer_.Add(std::move(job));
}

// A result settled: its failure, or the file written (nothing is said of a
// file written to standard output).
void Batch::Settled(const OutputJob& done, const std::u16string& file, const resource::IconGroup* group) {
  if (done.failure) return report_.IconFailed(file, done.icon, done.failure->number, done.failure->description);
  // An icon or cursor file holds the whole group: the images left out of it
  // are said.
  const bool whole_group = options_.format == Format::Group || options_.format == Format::Cur;
  if (done.target && *done.target == u"-") {
    if (whole_group && group != nullptr) report_.ImagesLeftOut(file, done.icon, group->unread);
    return;
  }
  const std::optional<std::size_t> image = done.image ? std::optional<std::size_t>(*done.image + 1) : std::nullopt;
  report_.FileWritten({file, done.icon, group, image, done.path, done.bytes,
                       whole_group && group != nullptr ? &group->unread : nullptr});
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
  if (!walked_) return FileProblem(file, why);
  writer_.AddNote([this, file, why] { report_.FileSkipped(file, why); });
}

void Batch::FileProblem(const std::u16string& file, const std::u16string& what) {
  writer_.AddNote([this, file, what] { report_.FileFailed(file, what); });
}

void Batch::IconProblem(const std::u16string& file, std::int32_t n, const std::u16string& reason) {
  writer_.AddNote([this, file, n, reason] { report_.IconFailed(file, n, std::nullopt, reason); });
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

std::uint32_t Batch::GroupOf(std::int32_t n) const {
  return shortcut_ ? shortcut_->group : static_cast<std::uint32_t>(n - 1);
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
