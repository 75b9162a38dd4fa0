#include "app/cli/cli.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/cli/sha256.h"
#include "resource/group_export.h"
#include "resource/icon_extract.h"
#include "resource/icon_group.h"
#include "resource/png_encode.h"
#include "resource/png_image.h"
#include "resource/resource_file.h"
#include "iconfile/output_name.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/file_pattern.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

constexpr std::u16string_view kProgram = u"nemivar-cli";

constexpr std::u16string_view kUsage =
    u"Usage: nemivar-cli [OPTION]... [--output-dir DIR] [--list] FILE...\n"
    u"\n"
    u"Takes the icons of each program or library FILE as the window's extract command\n"
    u"does and saves icon n as a 766-byte 16-colour 32x32 icon file named by the\n"
    u"window's rule (the first six characters of the file name in front of any comma,\n"
    u"the icon number, \".ico\"; notepad.exe -> notepa1.ico).\n"
    u"\n"
    u"  --output-dir DIR     write the icon files into DIR (default: the current folder)\n"
    u"  --format FORMAT      what is written of each icon: ico16 (the 16-colour save,\n"
    u"                       the default), group (the icon's group as the file\n"
    u"                       stores it, every size and depth, PNG images kept:\n"
    u"                       NAME.group.ico), png (images with full alpha:\n"
    u"                       NAME.SIDE.png, or NAME.WIDTHxHEIGHT.png where not\n"
    u"                       square), cur (the same as --cursors)\n"
    u"  --size SIZE          for png: largest (the default: the largest side, then\n"
    u"                       the deepest colour), N (the N x N image; without one,\n"
    u"                       the next larger scaled down by area averaging in\n"
    u"                       premultiplied alpha), all (every image, each named\n"
    u"                       NAME.SIDE.BITSbpp.png)\n"
    u"  --index N            take only icon N (numbered from 1, as the output names\n"
    u"                       count them); N-M for a range; may be given again\n"
    u"  --cursors            take the cursor groups in place of the icon groups, as\n"
    u"                       cursor files with their hot spots (NAME.cur) or with\n"
    u"                       --format png as PNG files (NAME.cur.SIDE.png)\n"
    u"  --list               write nothing; print each FILE's icon count and per icon\n"
    u"                       its output names (with --name-rule hash \"icon N\": those\n"
    u"                       names come from the bytes) and its group as stored: the\n"
    u"                       resource's id or \"name\" and its images (size, bits, PNG)\n"
    u"  --name-rule RULE     how the icon files are named: window (the window's rule,\n"
    u"                       the default), full (the whole file name, a hyphen, the\n"
    u"                       number: shell32.dll-1.ico), hash (the SHA-256 of the\n"
    u"                       file's bytes: identical icons are stored once)\n"
    u"  --files-from LIST    also take the FILEs named in LIST, one a line (- : standard\n"
    u"                       input)\n"
    u"  -0                   the names in LIST end with NUL, not with a line break\n"
    u"  -r, --recursive      a FILE that is a folder gives every file below it that\n"
    u"                       carries icons (.exe .dll .cpl .ocx .scr .icl .mun);\n"
    u"                       folders reached through symbolic links are not entered\n"
    u"  --json               print one JSON object a line (JSON Lines) on standard\n"
    u"                       output in place of the paths: one per icon written or\n"
    u"                       listed, one per failure\n"
    u"  --jobs N             read, draw and write the icons on N threads (default:\n"
    u"                       one per processor, at most 4; one on Windows); the\n"
    u"                       output is the same, in the same order, as with --jobs 1\n"
    u"                       (the other formats are read on one thread, written on N)\n"
    u"  -q, --quiet          print no paths and no progress; failures still go to\n"
    u"                       standard error\n"
    u"  --version            show the version\n"
    u"  --help               show this text\n"
    u"  --                   every later argument is a FILE\n"
    u"\n"
    u"NAME is the name of icon n's 16-colour file without its \".ico\" (shell31,\n"
    u"shell32.dll-1, or the SHA-256 of the file written), so no other format can take\n"
    u"the name of a 16-colour file: shell31.ico, shell31.group.ico, shell31.256.png,\n"
    u"shell31.256x128.png, shell31.32.8bpp.png, user321.cur, user321.cur.32.png.\n"
    u"Every file is written as the save writes it: a temporary file beside it, then\n"
    u"renamed into place.\n"
    u"\n"
    u"Each written path goes to standard output. A failed icon gives one line on\n"
    u"standard error with the file, the icon number and the failure's number and\n"
    u"description, as the window's error box shows them; so does a FILE that is\n"
    u"missing, unreadable or without icons.\n"
    u"\n"
    u"JSON objects: {\"file\", \"icon\", \"resource\", \"images\", \"output\", \"sha256\",\n"
    u"\"bytes\"} for a file written: \"resource\" is the group's id or name in the file,\n"
    u"\"images\" its stored images ({\"width\", \"height\", \"bits\", \"png\"}), both null\n"
    u"where the stored group cannot be read; a PNG file has \"image\" too, the number\n"
    u"(from 1) of the image it was made of. With --list the same without \"sha256\" and\n"
    u"\"bytes\" (and without \"output\" under --name-rule hash),\n"
    u"and {\"file\", \"icons\"} for each FILE's count; {\"file\", \"icon\", \"failure\",\n"
    u"\"description\"} for a failure (\"icon\" and \"failure\" are null where the whole\n"
    u"FILE failed). Names are UTF-8. A name holding bytes that are not UTF-8 has each\n"
    u"such byte as U+FFFD in \"file\" or \"output\", and its exact bytes in hexadecimal\n"
    u"digits beside it in \"file_bytes\" or \"output_bytes\".\n"
    u"\n"
    u"A file that was there before the run is replaced. A file that this run wrote\n"
    u"itself is never replaced: different files can share output names (shell32.dll\n"
    u"and shell32.exe both give shell321.ico); such a clash is reported and skipped\n"
    u"(with --name-rule hash the same name means the same bytes, so it is no clash).\n"
    u"Icon numbers are 16-bit, as in the window: icons past number 32767 have no\n"
    u"output name and are reported and skipped.\n"
    u"\n"
    u"Exit status: 0 when every icon was written (or listed), 1 when anything failed\n"
    u"or was skipped (standard output that cannot be written to ends the run), 2 for\n"
    u"bad usage.\n";

// The files that a folder gives with --recursive: the window's pattern and
// the other kinds of file that carry icons.
constexpr std::u16string_view kRecursivePattern = u"*.exe;*.dll;*.cpl;*.ocx;*.scr;*.icl;*.mun";

enum class NameRule { Window, Full, Hash };

// What is written of each icon: the 16-colour save, or an export of the
// group as the file stores it.
enum class Format { Ico16, Group, Png, Cur };

// Which images of a group --format png writes.
struct PngSize {
  enum class Kind { Largest, Side, All };
  Kind kind = Kind::Largest;
  int side = 0;  // for Side
};

// A range of icon numbers, both ends included.
struct IconRange {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

struct Options {
  std::optional<std::u16string> output_dir;
  bool list = false;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool json = false;
  bool recursive = false;
  bool nul_separated = false;
  NameRule name_rule = NameRule::Window;
  Format format = Format::Ico16;
  bool format_given = false;
  bool cursors = false;
  std::optional<PngSize> size;
  std::vector<IconRange> indexes;  // empty: every icon
  unsigned jobs = 0;  // 0: as many as the platform offers
  std::vector<std::u16string> files_from;
  std::vector<std::u16string> files;
};

// A decimal number of at most `most`, digits only.
std::optional<std::int32_t> NumberOf(std::u16string_view text, std::int32_t most) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (char16_t digit : text) {
    if (digit < u'0' || digit > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::int32_t>(digit - u'0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// "N" or "N-M": icon numbers from 1, as the window and the output names
// count them.
std::optional<IconRange> IconRangeOf(std::u16string_view text) {
  const auto dash = text.find(u'-');
  const auto first = NumberOf(text.substr(0, dash), kLastNamedIcon);
  const auto last = dash == std::u16string_view::npos ? first : NumberOf(text.substr(dash + 1), kLastNamedIcon);
  if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
  return IconRange{*first, *last};
}

// Nothing, with the reason in *problem, for bad usage.
std::optional<Options> ParseArguments(const std::vector<std::u16string>& arguments,
                                      std::u16string* problem) {
  Options options;
  bool only_files = false;
  // The value of an option: "--name VALUE" or "--name=VALUE".
  const auto value_of = [&](std::size_t& i, std::u16string_view name) -> std::optional<std::u16string> {
    const std::u16string& argument = arguments[i];
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == u'=')
      return argument.substr(name.size() + 1);
    if (argument != name) return std::nullopt;
    if (i + 1 >= arguments.size()) return std::u16string();
    return arguments[++i];
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    if (only_files || argument.empty() || argument[0] != u'-' || argument == u"-") {
      options.files.push_back(argument);
    } else if (argument == u"--") {
      only_files = true;
    } else if (argument == u"--help" || argument == u"-h") {
      options.help = true;
    } else if (argument == u"--version") {
      options.version = true;
    } else if (argument == u"--list") {
      options.list = true;
    } else if (argument == u"--quiet" || argument == u"-q") {
      options.quiet = true;
    } else if (argument == u"--json") {
      options.json = true;
    } else if (argument == u"--recursive" || argument == u"-r") {
      options.recursive = true;
    } else if (argument == u"-0" || argument == u"--null") {
      options.nul_separated = true;
    } else if (auto dir = value_of(i, u"--output-dir")) {
      if (dir->empty()) {
        *problem = u"--output-dir needs a folder";
        return std::nullopt;
      }
      options.output_dir = *dir;
    } else if (auto list = value_of(i, u"--files-from")) {
      if (list->empty()) {
        *problem = u"--files-from needs a file (- for standard input)";
        return std::nullopt;
      }
      options.files_from.push_back(*list);
    } else if (auto jobs = value_of(i, u"--jobs")) {
      // At most four digits: "00001" is no number of threads.
      const auto value = jobs->size() <= 4 ? NumberOf(*jobs, 9999) : std::nullopt;
      if (!value || *value == 0) {
        *problem = u"--jobs takes a number from 1 to 9999";
        return std::nullopt;
      }
      options.jobs = static_cast<unsigned>(*value);
    } else if (argument == u"--cursors") {
      options.cursors = true;
    } else if (auto format = value_of(i, u"--format")) {
      if (*format == u"ico16") {
        options.format = Format::Ico16;
      } else if (*format == u"group") {
        options.format = Format::Group;
      } else if (*format == u"png") {
        options.format = Format::Png;
      } else if (*format == u"cur") {
        options.format = Format::Cur;
      } else {
        *problem = u"--format takes ico16, group, png or cur, not \"" + *format + u"\"";
        return std::nullopt;
      }
      options.format_given = true;
    } else if (auto size = value_of(i, u"--size")) {
      if (*size == u"largest") {
        options.size = PngSize{PngSize::Kind::Largest, 0};
      } else if (*size == u"all") {
        options.size = PngSize{PngSize::Kind::All, 0};
      } else if (const auto side = NumberOf(*size, 4096); side && *side > 0) {
        options.size = PngSize{PngSize::Kind::Side, *side};
      } else {
        *problem = u"--size takes a side from 1 to 4096, largest or all, not \"" + *size + u"\"";
        return std::nullopt;
      }
    } else if (auto index = value_of(i, u"--index")) {
      const auto range = IconRangeOf(*index);
      if (!range) {
        *problem = u"--index takes an icon number from 1 to " + DecimalText(kLastNamedIcon) +
                   u" or a range such as 3-7, not \"" + *index + u"\"";
        return std::nullopt;
      }
      options.indexes.push_back(*range);
    } else if (auto rule = value_of(i, u"--name-rule")) {
      if (*rule == u"window") {
        options.name_rule = NameRule::Window;
      } else if (*rule == u"full") {
        options.name_rule = NameRule::Full;
      } else if (*rule == u"hash") {
        options.name_rule = NameRule::Hash;
      } else {
        *problem = u"--name-rule takes window, full or hash, not \"" + *rule + u"\"";
        return std::nullopt;
      }
    } else {
      *problem = u"unknown option " + argument;
      return std::nullopt;
    }
  }
  // --cursors writes cursor files unless PNG files are asked for; --format
  // cur takes the cursor groups.
  if (options.format == Format::Cur) options.cursors = true;
  if (options.cursors && !options.format_given) options.format = Format::Cur;
  if (options.cursors && options.format != Format::Cur && options.format != Format::Png) {
    *problem = u"--cursors writes cursor files (--format cur) or PNG files (--format png)";
    return std::nullopt;
  }
  if (options.size && options.format != Format::Png) {
    *problem = u"--size goes with --format png";
    return std::nullopt;
  }
  if (!options.help && !options.version && options.files.empty() && options.files_from.empty()) {
    *problem = u"no FILE given";
    return std::nullopt;
  }
  return options;
}

// The names in a --files-from list, each handed to `take`: one a line (a CR
// in front of the line break is part of the line break), or each ended by
// NUL. Empty names are skipped. (No list of the names is made in between: a
// list of 100,000 names would hold them three times at once.)
template <typename Take>
void SplitNames(std::string_view bytes, bool nul_separated, Take take) {
  const char end = nul_separated ? '\0' : '\n';
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t stop = bytes.find(end, start);
    if (stop == std::string_view::npos) stop = bytes.size();
    std::string_view name = bytes.substr(start, stop - start);
    if (!nul_separated && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!name.empty()) take(std::string(name));
    start = stop + 1;
  }
}

// Text for a JSON string: UTF-8, and where the name holds bytes that are not
// UTF-8, each such byte as U+FFFD.
std::string JsonText(const std::u16string& text) {
  std::u16string shown = text;
  for (char16_t& unit : shown)
    if (IsEscapedByte(unit)) unit = u'\uFFFD';
  return Utf16ToUtf8(shown);
}

void PutName(nlohmann::ordered_json& object, const std::string& key, const std::u16string& name) {
  object[key] = JsonText(name);
  bool exact = true;
  for (char16_t unit : name) exact = exact && !IsEscapedByte(unit);
  if (exact) return;
  const std::string bytes = Utf16ToUtf8(name);
  object[key + "_bytes"] = HexDigits(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

class Batch {
 public:
  Batch(const Options& options, Platform& platform, const Resume& resume)
      : options_(options), platform_(platform), services_(platform.services()),
        first_file_(resume.first_file) {
    for (const WrittenName& earlier : resume.written)
      if (earlier.file_number < options.files.size())
        written_.emplace(earlier.key, Origin{earlier.file_number, earlier.icon});
    if (options.output_dir) {
      prefix_ = *options.output_dir;
      if (platform.files().FolderSeparators().find(prefix_.back()) == std::u16string_view::npos)
        prefix_ += services_.PathSeparator();
    }
    jobs_ = std::min(options.jobs != 0 ? options.jobs : platform.Processors(), platform.MostThreads());
    show_progress_ = !options.quiet && options.files.size() >= kProgressFromFiles && platform.ErrIsTerminal();
  }

  int Run() {
    if (!options_.list && options_.output_dir && !platform_.files().IsFolder(*options_.output_dir)) {
      Error(u"output folder " + *options_.output_dir + u" does not exist");
      return kExitSomethingFailed;
    }
    for (std::size_t k = first_file_; k < options_.files.size() && !output_lost_; ++k) {
      if (show_progress_) Progress(k + 1, options_.files[k]);
      // On one thread nothing is gained by reading ahead, and each file is
      // done before the platform hears of the next.
      if (jobs_ == 1) Flush();
      platform_.FileStarted(k, options_.files[k]);
      file_number_ = k;
      DoFile(options_.files[k]);
    }
    Flush();
    ClearProgress();
    if (!output_lost_ && !platform_.FlushOut()) OutputLost();
    return all_done_ ? kExitAllWritten : kExitSomethingFailed;
  }

 private:
  static constexpr std::size_t kProgressFromFiles = 8;

  // One icon to save: taken, laid out in memory and, where no icon before
  // it in the run can claim its name, written, on any thread; then checked
  // (and written, if not yet) and reported in order on this one.
  struct IconTask {
    std::size_t file_number;
    const std::u16string* file;
    std::u16string name;
    std::u16string reader_path;
    std::int32_t n;
    std::vector<std::byte> bytes;
    bool laid_out;
    std::int32_t failure_number;  // when the layout failed
    std::u16string failure_description;
    // The file's resources as stored, for what --json says of the group.
    std::shared_ptr<const resource::ResourceFile> stored;
    // The output name (by the hash rule, known once the bytes are) and
    // whether it may be written as soon as it is laid out.
    std::u16string icon_name = {};
    bool write_early = false;
    // The write done with the layout, if one was.
    bool written = false;
    std::optional<Failure> write_failure = {};
  };
  static constexpr std::size_t kIconsAtOnce = 64;

  // Takes and lays out every pending icon, on as many threads as asked, then
  // saves them in order. Whatever is reported later waits for this first, so
  // each stream keeps the order of a run on one thread.
  void Flush() {
    if (pending_.empty()) return;
    if (jobs_ <= 1 || pending_.size() == 1) {
      for (IconTask& task : pending_) LayOut(platform_.calls(), task);
    } else {
      // The round's tasks only: the list itself changes between rounds.
      Threads().Run(pending_.size(), [this](WindowsCalls& calls, std::size_t k) { LayOut(calls, pending_[k]); });
    }
    for (IconTask& task : pending_)
      if (!output_lost_) SaveOne(task);
    pending_.clear();
    pending_keys_.clear();
    claimed_.clear();
  }

  // Threads that lay out the pending icons, each through calls of its own,
  // and write the pending exports; they live as long as the run and wait
  // between rounds.
  class Pool {
   public:
    Pool(Batch& batch, unsigned threads) {
      for (unsigned t = 0; t < threads; ++t) calls_.push_back(batch.platform_.NewCalls());
      for (unsigned t = 0; t < threads; ++t) {
        WindowsCalls* calls = calls_[t].get();
        workers_.emplace_back([this, calls] { Work(*calls); });
      }
    }
    ~Pool() {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      wake_.notify_all();
      for (std::thread& worker : workers_) worker.join();
    }
    // One round: work(calls, k) once for each k below count, on the
    // threads; returns when all are done.
    void Run(std::size_t count, std::function<void(WindowsCalls&, std::size_t)> work) {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ = std::move(work);
      next_ = 0;
      count_ = left_ = count;
      ++round_;
      wake_.notify_all();
      done_.wait(lock, [this] { return left_ == 0; });
    }

   private:
    void Work(WindowsCalls& calls) {
      std::uint64_t seen = 0;
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        while (next_ < count_) {
          const std::size_t k = next_++;
          lock.unlock();
          work_(calls, k);
          lock.lock();
          if (--left_ == 0) done_.notify_one();
        }
      }
    }

    std::vector<std::unique_ptr<WindowsCalls>> calls_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(WindowsCalls&, std::size_t)> work_;
    std::size_t next_ = 0, count_ = 0, left_ = 0;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
  };
  Pool& Threads() {
    if (!pool_) pool_ = std::make_unique<Pool>(*this, jobs_);
    return *pool_;
  }

  // On any thread: the icon taken and laid out, and written when nothing
  // before it in the run can have claimed its name. Reads written_ (which
  // changes only while no layout runs) and the claims of this round.
  void LayOut(WindowsCalls& calls, IconTask& task) {
    const OwnedIcon icon(calls, calls.ExtractIconA(services_.ProgramInstance(), task.reader_path, task.n - 1));
    try {
      task.bytes = IconFileBytes(calls, services_.MainWindowDeviceContext(), icon.get());
      task.laid_out = true;
    } catch (const Failure& failure) {
      task.failure_number = failure.number();
      task.failure_description = failure.description();
    }
    // On one thread nothing is gained by writing early, and a file whose
    // reading ends the process (a platform that then resumes past it) has
    // written none of its icons.
    if (!task.laid_out || options_.list || jobs_ <= 1) return;
    if (options_.name_rule == NameRule::Hash) {
      // The same name means the same bytes: whichever icon claims it first
      // writes it, the others of the round find it written.
      task.icon_name = NameFor(task.name, task.n, task.bytes);
      const std::string key = Utf16ToUtf8(platform_.files().PathKey(task.icon_name));
      {
        std::lock_guard<std::mutex> lock(claims_mutex_);
        if (written_.contains(key) || !claimed_.emplace(key, false).second) return;
      }
      WriteNow(task);
      std::lock_guard<std::mutex> lock(claims_mutex_);
      claimed_[key] = !task.write_failure;
    } else if (task.write_early) {
      WriteNow(task);
    }
  }

  void WriteNow(IconTask& task) {
    task.written = true;
    try {
      const std::unique_ptr<OutputFile> output = services_.CreateOutputFile(prefix_ + task.icon_name);
      output->Write(task.bytes);
      output->Commit();
    } catch (const Failure& failure) {
      task.write_failure = failure;
    }
  }

  // Why a file has no icons, as the file-format reader sees it: ": " and
  // its reason ("pe: no icon groups"), or nothing where that reader finds
  // icons that the system's reader did not give.
  std::u16string WhyNoIcons(const std::u16string& path) {
    std::optional<resource::ResourceFile> opened;
    const auto stored = StoredFile(path, opened);
    if (!stored) return u": " + Utf8ToUtf16(stored.error().reason);
    const auto counted = resource::CountIcons(**stored);
    if (!counted) return u": " + Utf8ToUtf16(counted.error().reason);
    return {};
  }

  // A file's resources as stored: those the calls hold for it where they
  // hold them (it is not opened again), else the file opened now into
  // `opened`.
  resource::Result<const resource::ResourceFile*> StoredFile(const std::u16string& full_path,
                                                   std::optional<resource::ResourceFile>& opened) {
    if (const resource::ResourceFile* held = platform_.FileHeldByCalls(full_path)) return held;
    NEMIVAR_TRY(resource::ResourceFile file, resource::ResourceFile::OpenPath(NativePath(full_path)));
    opened = std::move(file);
    return &*opened;
  }

  void DoFile(const std::u16string& file) {
    switch (platform_.files().Probe(file)) {
      case FileState::Readable: break;
      case FileState::Missing: return FileProblem(file, u"no such file");
      case FileState::NotAFile: return FileProblem(file, u"not a file");
      case FileState::Unreadable: return FileProblem(file, u"cannot be read");
    }
    std::u16string problem;
    const std::optional<std::u16string> reader_path = platform_.ReaderPath(platform_.files().FullPath(file), &problem);
    if (!reader_path) return FileProblem(file, problem);
    const std::u16string& full_path = *reader_path;
    const std::u16string name = FileNameOf(file, platform_.files().FolderSeparators());
    if (options_.format != Format::Ico16) return DoExports(file, name, full_path);
    WindowsCalls& calls = platform_.calls();
    const Handle instance = services_.ProgramInstance();

    // As the window's extract command: the count, then the icons in order,
    // each taken, saved and released before the next, up to the last icon
    // that has a name.
    const auto count = static_cast<std::int32_t>(calls.ExtractIconA(instance, full_path, -1));
    if (count < 1) return FileProblem(file, u"has no icons" + WhyNoIcons(full_path));
    const std::int32_t named = count < kLastNamedIcon ? count : kLastNamedIcon;
    if (options_.list) {
      if (!ListHead(file, count)) return;
      std::optional<resource::ResourceFile> opened;
      const auto found = StoredFile(full_path, opened);
      const resource::ResourceFile* stored = found ? *found : nullptr;
      for (std::int32_t n = 1; n <= named; ++n) {
        if (!Selected(n)) continue;
        std::optional<resource::IconGroup> group;
        if (stored != nullptr) {
          auto read = resource::ReadIconGroup(*stored, resource::GroupKind::Icon, static_cast<std::uint32_t>(n - 1));
          if (read) group = std::move(read).value();
        }
        std::vector<std::u16string> outputs;
        if (options_.name_rule != NameRule::Hash) outputs.push_back(NameFor(name, n, {}));
        if (!ListIcon(file, n, group ? &*group : nullptr, outputs, {})) return;
      }
    } else {
      std::shared_ptr<const resource::ResourceFile> stored;
      if (options_.json) {
        auto opened = resource::ResourceFile::OpenPath(NativePath(full_path));
        if (opened) stored = std::make_shared<const resource::ResourceFile>(std::move(*opened));
      }
      for (std::int32_t n = 1; n <= named && !output_lost_; ++n) {
        if (!Selected(n)) continue;
        IconTask task{file_number_, &file, name, full_path, n, {}, false, 0, {}, stored};
        if (options_.name_rule != NameRule::Hash) {
          // A name that no earlier icon of the run has or may get is this
          // icon's alone: it is written as soon as it is laid out.
          task.icon_name = NameFor(name, n, {});
          std::string key = Utf16ToUtf8(platform_.files().PathKey(task.icon_name));
          task.write_early = !written_.contains(key) && pending_keys_.insert(std::move(key)).second;
        }
        pending_.push_back(std::move(task));
        if (pending_.size() >= kIconsAtOnce) Flush();
      }
    }
    if (count > named && options_.indexes.empty())
      FileProblem(file, u"icons " + DecimalText(kLastNamedIcon + 1) + u" to " + DecimalText(count) +
                            u" skipped: icon numbers above " + DecimalText(kLastNamedIcon) +
                            u" have no output name");
    MissingSelected(file, count, u"icons");
  }

  // --index: whether icon n is asked for.
  bool Selected(std::int32_t n) const {
    if (options_.indexes.empty()) return true;
    return std::any_of(options_.indexes.begin(), options_.indexes.end(),
                       [n](const IconRange& range) { return n >= range.first && n <= range.last; });
  }

  // Icons asked for by --index that the file does not have: one failure.
  void MissingSelected(const std::u16string& file, std::int32_t count, std::u16string_view what) {
    std::optional<std::int32_t> missing;
    for (const IconRange& range : options_.indexes)
      if (range.last > count && (!missing || std::max(range.first, count + 1) < *missing))
        missing = std::max(range.first, count + 1);
    if (missing)
      FileProblem(file, u"has " + DecimalText(count) + u" " + std::u16string(what) + u": no icon " +
                            DecimalText(*missing));
  }

  // --list: the head line of a file.
  bool ListHead(const std::u16string& file, std::int32_t count) {
    if (options_.json) {
      nlohmann::ordered_json head;
      PutName(head, "file", file);
      head["icons"] = count;
      return OutJson(head);
    }
    const bool cursors = options_.cursors;
    return Say(file + u": " + DecimalText(count) +
               (count == 1 ? (cursors ? u" cursor\n" : u" icon\n") : (cursors ? u" cursors\n" : u" icons\n")));
  }

  // --list: one icon, its output names (none with the hash rule), its group
  // as stored (where it can be read) and, for PNG files, the image each
  // comes from (1-based; 0 for none).
  bool ListIcon(const std::u16string& file, std::int32_t n, const resource::IconGroup* group,
                const std::vector<std::u16string>& outputs, const std::vector<std::size_t>& images) {
    if (options_.json) {
      const std::size_t lines = std::max<std::size_t>({1, outputs.size(), images.size()});
      for (std::size_t k = 0; k < lines; ++k) {
        nlohmann::ordered_json line;
        PutName(line, "file", file);
        line["icon"] = n;
        PutStoredGroup(line, group);
        if (k < images.size()) line["image"] = images[k];
        if (k < outputs.size()) PutName(line, "output", prefix_ + outputs[k]);
        if (!OutJson(line)) return false;
      }
      return true;
    }
    std::u16string text = u"  ";
    if (outputs.empty()) text += u"icon " + DecimalText(n);
    for (std::size_t k = 0; k < outputs.size(); ++k) text += (k == 0 ? u"" : u", ") + outputs[k];
    return Say(text + u"  " + GroupText(group) + u"\n");
  }

  // The group as stored, for --list: "group 1: 16x16 4 bits, 256x256 32
  // bits PNG" (a named group: group "NAME").
  static std::u16string GroupText(const resource::IconGroup* group) {
    if (group == nullptr) return u"(the group as stored cannot be read)";
    std::u16string text = u"group ";
    text += group->name.id ? DecimalText(*group->name.id) : u"\"" + group->name.name + u"\"";
    text += u":";
    for (std::size_t k = 0; k < group->images.size(); ++k) {
      const ImageFacts facts = FactsOf(*group, k);
      text += (k == 0 ? u" " : u", ") + DecimalText(facts.width) + u"x" + DecimalText(facts.height) + u" " +
              DecimalText(facts.bits) + (facts.bits == 1 ? u" bit" : u" bits") + (facts.png ? u" PNG" : u"");
    }
    return text;
  }

  // What the directory says of an image: its side (an icon group's sides are
  // bytes, 0 standing for 256), its depth, and whether it is a PNG.
  struct ImageFacts {
    int width = 0, height = 0, bits = 0;
    bool png = false;
  };
  static ImageFacts FactsOf(const resource::IconGroup& group, std::size_t k) {
    const resource::StoredImage& image = group.images[k];
    const auto& bytes = image.bytes;
    ImageFacts facts;
    facts.png = resource::HasPngSignature(bytes);
    if (group.kind == resource::GroupKind::Cursor) {
      // Cursor groups' entries are not to be trusted for the side (Wine's
      // give the image's height where the colour and mask rows are meant):
      // the image's own header says it.
      const auto shape = resource::ShapeOfStoredImage(group, k);
      facts.width = shape ? shape->width : image.entry.width;
      facts.height = shape ? shape->height : image.entry.height / 2;
    } else {
      facts.width = image.entry.width == 0 ? 256 : image.entry.width;
      facts.height = image.entry.height == 0 ? 256 : image.entry.height;
    }
    facts.bits = image.entry.bit_count;
    return facts;
  }

  // ---------------------------------------------------------------------
  // The exports of the groups as stored: read through the file-format
  // layer, on this thread, each file written as the save writes it.

  void DoExports(const std::u16string& file, const std::u16string& name, const std::u16string& full_path) {
    Flush();
    const resource::GroupKind kind = options_.cursors ? resource::GroupKind::Cursor : resource::GroupKind::Icon;
    const std::u16string_view what = options_.cursors ? u"cursors" : u"icons";
    std::optional<resource::ResourceFile> opened_here;
    const auto found = StoredFile(full_path, opened_here);
    if (!found) return FileProblem(file, u"cannot be read: " + Utf8ToUtf16(found.error().reason));
    const resource::ResourceFile& stored = **found;
    const auto counted = stored.GroupCount(kind);
    if (!counted)
      return FileProblem(file, u"has no " + std::u16string(what) + u": " + Utf8ToUtf16(counted.error().reason));
    const std::uint32_t count_read = *counted;
    if (count_read == 0) return FileProblem(file, u"has no " + std::u16string(what));
    const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(count_read, 0x7FFFFFFF));
    const std::int32_t named = count < kLastNamedIcon ? count : kLastNamedIcon;
    if (options_.list && !ListHead(file, count)) return;
    for (std::int32_t n = 1; n <= named && !output_lost_; ++n) {
      if (!Selected(n)) continue;
      auto group = resource::ReadIconGroup(stored, kind, static_cast<std::uint32_t>(n - 1));
      if (!group) {
        if (options_.list) {
          if (!ListIcon(file, n, nullptr, {}, {})) return;
        } else {
          ExportFailed(file, n, Utf8ToUtf16(group.error().reason));
        }
        continue;
      }
      ExportGroup(file, name, n, *group);
    }
    FlushExports();
    if (count > named && options_.indexes.empty())
      FileProblem(file, std::u16string(what) + u" " + DecimalText(kLastNamedIcon + 1) + u" to " + DecimalText(count) +
                            u" skipped: icon numbers above " + DecimalText(kLastNamedIcon) +
                            u" have no output name");
    MissingSelected(file, count, what);
  }

  // One file to write of a group: its bytes, how its name ends, and for a
  // PNG the image it comes from (0-based).
  struct Export {
    std::vector<std::byte> bytes;
    std::optional<std::size_t> image;
    int width = 0, height = 0, bits = 0;
    bool with_depth = false;
  };

  void ExportGroup(const std::u16string& file, const std::u16string& name, std::int32_t n,
                   const resource::IconGroup& group) {
    std::vector<Export> exports;
    switch (options_.format) {
      case Format::Ico16: return;
      case Format::Group:
        exports.push_back({resource::IconFileOfGroup(group), std::nullopt, 0, 0, 0, false});
        break;
      case Format::Cur: {
        if (options_.list) {
          exports.push_back({});
          break;
        }
        auto bytes = resource::CursorFileOfGroup(group);
        if (!bytes) return ExportFailed(file, n, Utf8ToUtf16(bytes.error().reason));
        exports.push_back({std::move(bytes).value(), std::nullopt, 0, 0, 0, false});
        break;
      }
      case Format::Png:
        if (!PngExports(file, n, group, exports)) return;
        break;
    }
    if (options_.list) {
      std::vector<std::u16string> outputs;
      std::vector<std::size_t> images;
      for (const Export& one : exports) {
        if (options_.name_rule != NameRule::Hash) outputs.push_back(ExportName(name, n, one));
        if (one.image) images.push_back(*one.image + 1);
      }
      ListIcon(file, n, &group, outputs, images);
      return;
    }
    for (Export& one : exports) {
      if (output_lost_) return;
      WriteExport(file, n, group, ExportName(name, n, one), one);
    }
  }

  // The PNG files of a group for --size; with --list only their shapes.
  bool PngExports(const std::u16string& file, std::int32_t n, const resource::IconGroup& group,
                  std::vector<Export>& exports) {
    const PngSize size = options_.size.value_or(PngSize{});
    // Image k as a PNG at its own size, or scaled down to side x side.
    const auto add = [&](std::size_t k, std::optional<int> side, bool with_depth) -> bool {
      Export one;
      one.image = k;
      one.with_depth = with_depth;
      auto shape = resource::ShapeOfStoredImage(group, k);
      if (!shape) {
        ExportFailed(file, n, Utf8ToUtf16(shape.error().reason));
        return false;
      }
      one.width = side.value_or(shape->width);
      one.height = side.value_or(shape->height);
      one.bits = shape->bits;
      if (!options_.list) {
        auto image = resource::DecodeStoredImage(group, k);
        if (!image) {
          ExportFailed(file, n, Utf8ToUtf16(image.error().reason));
          return false;
        }
        if (side) *image = resource::ScaleDown(*image, *side, *side);
        auto png = resource::EncodePng(*image);
        if (!png) {
          ExportFailed(file, n, Utf8ToUtf16(png.error().reason));
          return false;
        }
        one.bytes = std::move(png).value();
      }
      exports.push_back(std::move(one));
      return true;
    };
    switch (size.kind) {
      case PngSize::Kind::Largest: {
        const auto largest = resource::LargestImage(group);
        if (!largest) {
          ExportFailed(file, n, Utf8ToUtf16(largest.error().reason));
          return false;
        }
        return add(*largest, std::nullopt, false);
      }
      case PngSize::Kind::Side: {
        const auto choice = resource::ChooseImageOfSize(group, size.side);
        if (!choice) {
          ExportFailed(file, n,
                       u"no image of " + DecimalText(size.side) + u"x" + DecimalText(size.side) + u" or larger");
          return false;
        }
        return add(choice->index, choice->exact ? std::nullopt : std::optional<int>(size.side), false);
      }
      case PngSize::Kind::All: {
        bool all = true;
        for (std::size_t k = 0; k < group.images.size(); ++k) all = add(k, std::nullopt, true) && all;
        return all || !exports.empty();
      }
    }
    return false;
  }

  // The name of an export by the chosen rule: the 16-colour file's name (the
  // hash rule: the export's SHA-256) with its ending.
  std::u16string ExportName(const std::u16string& name, std::int32_t n, const Export& one) const {
    std::u16string base = NameFor(name, n, one.bytes);
    if (options_.cursors) base = CursorFileName(base);
    if (options_.format == Format::Group) return GroupFileName(base);
    if (options_.format == Format::Cur) return base;
    std::u16string png = PngFileName(base, one.width, one.height);
    // Every image of a group: sizes repeat, so the depth goes in front of
    // ".png" (shell31.32.8bpp.png).
    if (one.with_depth) png.insert(png.size() - 4, u"." + DecimalText(one.bits) + u"bpp");
    return png;
  }

  // One export to write and report, or a failure to report among them: on
  // more than one thread the exports of a file are written together, a
  // round at a time, and reported in order afterwards.
  struct PendingExport {
    std::u16string file;
    std::int32_t n = 0;
    std::size_t file_number = 0;
    std::optional<std::u16string> failure;  // the reader's reason; nothing to write
    std::u16string output_name;
    std::string key;
    std::vector<std::byte> bytes;
    nlohmann::ordered_json line;  // with --json: what is said once it is written
    bool written = false;
    std::optional<Failure> write_failure = {};
  };
  // A round ends at this many exports or bytes, whichever comes first: the
  // bytes waiting are all the memory a round adds.
  static constexpr std::size_t kExportBytesAtOnce = std::size_t{1} << 19;

  // Writes one export as the save writes its file, never over a file that
  // this run wrote.
  void WriteExport(const std::u16string& file, std::int32_t n, const resource::IconGroup& group,
                   const std::u16string& output_name, Export& one) {
    PendingExport task;
    task.file = file;
    task.n = n;
    task.file_number = file_number_;
    task.output_name = output_name;
    task.key = Utf16ToUtf8(platform_.files().PathKey(output_name));
    if (options_.json) {
      PutName(task.line, "file", file);
      task.line["icon"] = n;
      PutStoredGroup(task.line, &group);
      if (one.image) task.line["image"] = *one.image + 1;
      PutName(task.line, "output", prefix_ + output_name);
      task.line["sha256"] = Sha256Hex(one.bytes);
      task.line["bytes"] = one.bytes.size();
    }
    task.bytes = std::move(one.bytes);
    if (jobs_ <= 1) return Settle(task);
    queued_bytes_ += task.bytes.size();
    export_queue_.push_back(std::move(task));
    if (export_queue_.size() >= kIconsAtOnce || queued_bytes_ >= kExportBytesAtOnce) FlushExports();
  }

  // The round of exports: each name that no export before it can have
  // claimed is written on the threads, then all are settled in order, so
  // what is written and said is what one thread would write and say.
  void FlushExports() {
    if (export_queue_.empty()) return;
    std::unordered_set<std::string> claimed;
    std::vector<std::size_t> writes;
    for (std::size_t k = 0; k < export_queue_.size(); ++k) {
      const PendingExport& task = export_queue_[k];
      if (!task.failure && !written_.contains(task.key) && claimed.insert(task.key).second) writes.push_back(k);
    }
    if (writes.size() == 1) {
      WriteExportNow(export_queue_[writes.front()]);
    } else if (!writes.empty()) {
      Threads().Run(writes.size(), [&](WindowsCalls&, std::size_t j) { WriteExportNow(export_queue_[writes[j]]); });
    }
    // Reported in order; an export whose name an earlier one of the round
    // claimed is written here if that one failed.
    std::vector<PendingExport> round = std::move(export_queue_);
    export_queue_.clear();
    queued_bytes_ = 0;
    for (PendingExport& task : round)
      if (!output_lost_) Settle(task);
  }

  void WriteExportNow(PendingExport& task) {
    task.written = true;
    try {
      const std::unique_ptr<OutputFile> output = services_.CreateOutputFile(prefix_ + task.output_name);
      output->Write(task.bytes);
      output->Commit();
    } catch (const Failure& failure) {
      task.write_failure = failure;
    }
  }

  // One export settled: written if it has not been and its name is free,
  // then reported.
  void Settle(PendingExport& task) {
    if (task.failure) return ReportExportFailed(task.file, task.n, *task.failure);
    const bool known = written_.contains(task.key);
    if (known && options_.name_rule != NameRule::Hash) {
      const Origin& earlier = written_.at(task.key);
      const std::u16string text = u"not saved: " + prefix_ + task.output_name + u" was already written by this run (" +
                                  options_.files[earlier.file] + u" icon " + DecimalText(earlier.icon) + u")";
      Error(task.file + u": icon " + DecimalText(task.n) + u": " + text);
      Json(FailureObject(task.file, task.n, std::nullopt, text));
      all_done_ = false;
      return;
    }
    if (!known) {
      if (!task.written) WriteExportNow(task);
      if (task.write_failure)
        return SaveFailed(task.file, task.n, task.write_failure->number(), task.write_failure->description());
      platform_.NameWritten(task.key, task.file_number, task.n);
      written_.emplace(task.key, Origin{task.file_number, task.n});
    }
    if (!options_.json) {
      Say(prefix_ + task.output_name + u"\n");
      return;
    }
    OutJson(task.line);
  }

  // An export that cannot be made of a group: the reader's reason, said in
  // its place among the exports still to be reported.
  void ExportFailed(const std::u16string& file, std::int32_t n, const std::u16string& reason) {
    if (export_queue_.empty()) return ReportExportFailed(file, n, reason);
    PendingExport task;
    task.file = file;
    task.n = n;
    task.failure = reason;
    export_queue_.push_back(std::move(task));
  }
  void ReportExportFailed(const std::u16string& file, std::int32_t n, const std::u16string& reason) {
    Error(file + u": icon " + DecimalText(n) + u": " + reason);
    Json(FailureObject(file, n, std::nullopt, reason));
    all_done_ = false;
  }

  // The output file name of icon n by the chosen rule; the hash rule names
  // the bytes.
  std::u16string NameFor(const std::u16string& name, std::int32_t n, std::span<const std::byte> bytes) const {
    switch (options_.name_rule) {
      case NameRule::Window: break;
      case NameRule::Full: return name + u"-" + DecimalText(n) + u".ico";
      case NameRule::Hash: {
        const std::string hex = Sha256Hex(bytes);
        return std::u16string(hex.begin(), hex.end()) + u".ico";
      }
    }
    return MakeOutputFileName(name, static_cast<std::int16_t>(n));
  }

  void SaveOne(IconTask& task) {
    const std::u16string& file = *task.file;
    const std::int32_t n = task.n;
    if (task.laid_out && task.icon_name.empty()) task.icon_name = NameFor(task.name, n, task.bytes);
    const std::u16string& icon_name = task.icon_name.empty() ? NameFor(task.name, n, {}) : task.icon_name;
    // Every output goes into the one folder, so the name alone tells files apart.
    std::string key = Utf16ToUtf8(platform_.files().PathKey(icon_name));
    if (options_.name_rule != NameRule::Hash) {
      if (const auto earlier = written_.find(key); earlier != written_.end()) {
        const std::u16string text = u"not saved: " + prefix_ + icon_name + u" was already written by this run (" +
                                    options_.files[earlier->second.file] + u" icon " +
                                    DecimalText(earlier->second.icon) + u")";
        Error(file + u": icon " + DecimalText(n) + u": " + text);
        Json(FailureObject(file, n, std::nullopt, text));
        all_done_ = false;
        return;
      }
    }
    if (!task.laid_out) return SaveFailed(file, n, task.failure_number, task.failure_description);
    // With the hash rule the same name means the same bytes: written once
    // (perhaps by a later icon of the same round).
    if (options_.name_rule != NameRule::Hash || !written_.contains(key)) {
      const auto claim = claimed_.find(key);
      const bool written_by_other = !task.written && claim != claimed_.end() && claim->second;
      if (!task.written && !written_by_other) WriteNow(task);
      if (task.write_failure)
        return SaveFailed(file, n, task.write_failure->number(), task.write_failure->description());
      platform_.NameWritten(key, task.file_number, n);
      written_.emplace(std::move(key), Origin{task.file_number, n});
    }
    Saved(task, prefix_ + icon_name);
  }

  void Saved(const IconTask& task, const std::u16string& output) {
    if (!options_.json) {
      Say(output + u"\n");
      return;
    }
    nlohmann::ordered_json line;
    PutName(line, "file", *task.file);
    line["icon"] = task.n;
    PutGroup(line, task);
    PutName(line, "output", output);
    line["sha256"] = Sha256Hex(task.bytes);
    line["bytes"] = task.bytes.size();
    OutJson(line);
  }

  // The group as the file stores it: its resource name or id, and its images
  // (side, bits, PNG or not). Null where the stored group cannot be read.
  static void PutGroup(nlohmann::ordered_json& line, const IconTask& task) {
    if (!task.stored) return PutStoredGroup(line, nullptr);
    const auto group = resource::ReadIconGroup(*task.stored, resource::GroupKind::Icon,
                                               static_cast<std::uint32_t>(task.n - 1));
    PutStoredGroup(line, group ? &*group : nullptr);
  }
  static void PutStoredGroup(nlohmann::ordered_json& line, const resource::IconGroup* group) {
    line["resource"] = nullptr;
    line["images"] = nullptr;
    if (group == nullptr) return;
    if (group->name.id) {
      line["resource"] = *group->name.id;
    } else {
      line["resource"] = JsonText(group->name.name);
    }
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < group->images.size(); ++k) {
      const ImageFacts facts = FactsOf(*group, k);
      nlohmann::ordered_json one;
      one["width"] = facts.width;
      one["height"] = facts.height;
      one["bits"] = facts.bits;
      one["png"] = facts.png;
      images.push_back(std::move(one));
    }
    line["images"] = std::move(images);
  }

  // A failed save, as the window's error box ends: "エラー番号 " + the
  // number + " " + the description.
  void SaveFailed(const std::u16string& file, std::int32_t n, std::int32_t number,
                  const std::u16string& description) {
    Error(file + u": icon " + DecimalText(n) + u": エラー番号 " + DecimalText(number) + u" " + description);
    Json(FailureObject(file, n, number, description));
    all_done_ = false;
  }

  static nlohmann::ordered_json FailureObject(const std::u16string& file, std::optional<std::int32_t> icon,
                                              std::optional<std::int32_t> number,
                                              const std::u16string& description) {
    nlohmann::ordered_json line;
    PutName(line, "file", file);
    line["icon"] = icon ? nlohmann::ordered_json(*icon) : nlohmann::ordered_json(nullptr);
    line["failure"] = number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
    line["description"] = JsonText(description);
    return line;
  }

  void FileProblem(const std::u16string& file, const std::u16string& what) {
    Flush();
    FlushExports();
    Error(file + u": " + what);
    Json(FailureObject(file, std::nullopt, std::nullopt, what));
    all_done_ = false;
  }

  // A line of the plain output, which --quiet and --json leave out.
  bool Say(const std::u16string& text) {
    if (options_.quiet || options_.json) return !output_lost_;
    return Out(text);
  }
  void Json(const nlohmann::ordered_json& object) {
    if (options_.json) OutJson(object);
  }
  bool OutJson(const nlohmann::ordered_json& object) {
    const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return Out(Utf8ToUtf16(text) + u"\n");
  }

  // False once standard output is lost; the run then stops (what it would
  // write could not be seen), reported once.
  bool Out(const std::u16string& text) {
    if (output_lost_) return false;
    ClearProgress();
    if (platform_.WriteOut(text)) return true;
    OutputLost();
    return false;
  }
  void OutputLost() {
    output_lost_ = true;
    all_done_ = false;
    Error(u"cannot write to standard output: " + platform_.LastWriteProblem());
  }
  void Error(const std::u16string& text) {
    ClearProgress();
    platform_.WriteErr(std::u16string(kProgram) + u": " + text + u"\n");
  }
  void Progress(std::size_t k, const std::u16string& file) {
    std::u16string line = u"[" + DecimalText(static_cast<long long>(k)) + u"/" +
                          DecimalText(static_cast<long long>(options_.files.size())) + u"] " +
                          FileNameOf(file, platform_.files().FolderSeparators());
    if (line.size() > 70) line.resize(70);
    ClearProgress();
    platform_.WriteErr(u"\r" + line);
    progress_width_ = line.size();
  }
  void ClearProgress() {
    if (progress_width_ == 0) return;
    std::u16string blank(progress_width_ + 2, u' ');
    blank.front() = blank.back() = u'\r';
    platform_.WriteErr(blank);
    progress_width_ = 0;
  }

  const Options& options_;
  Platform& platform_;
  Services& services_;
  std::u16string prefix_;
  bool show_progress_ = false;
  std::size_t progress_width_ = 0;
  bool all_done_ = true;
  bool output_lost_ = false;
  // Every file written by this run, by its name's key, with where it came
  // from: kept small, as a run can write many thousands.
  struct Origin {
    std::size_t file;  // its number among the FILE arguments
    std::int32_t icon;
  };
  std::unordered_map<std::string, Origin> written_;
  // The names of this round's pending icons (all rules but hash), and the
  // names claimed by a write during the layout (hash rule; true once
  // written).
  std::unordered_set<std::string> pending_keys_;
  std::mutex claims_mutex_;
  std::unordered_map<std::string, bool> claimed_;
  std::size_t first_file_ = 0;
  std::size_t file_number_ = 0;
  unsigned jobs_ = 1;
  std::unique_ptr<Pool> pool_;  // last: its threads end before the rest goes
  std::vector<IconTask> pending_;
  std::vector<PendingExport> export_queue_;
  std::size_t queued_bytes_ = 0;
};

// Every file below a folder that carries icons, in name order, files and
// folders mixed as they sort; links to folders are not entered.
void AddFolder(const std::u16string& folder, Platform& platform, std::vector<std::u16string>& files) {
  std::vector<FolderEntry> entries = platform.files().ListFolder(folder);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  std::u16string prefix = folder;
  if (prefix.empty() || platform.files().FolderSeparators().find(prefix.back()) == std::u16string_view::npos)
    prefix += platform.services().PathSeparator();
  for (const FolderEntry& entry : entries) {
    if (entry.kind == FolderEntry::Kind::Folder) {
      AddFolder(prefix + entry.name, platform, files);
    } else if (entry.kind == FolderEntry::Kind::File &&
               MatchesFilePattern(entry.name, kRecursivePattern, FoldAsciiCase)) {
      files.push_back(prefix + entry.name);
    }
  }
}

// The FILEs: the arguments, the names in each --files-from list, and with
// --recursive the files below each folder among them.
bool ExpandFiles(Options& options, Platform& platform) {
  std::vector<std::u16string> given = std::move(options.files);
  for (const std::u16string& list : options.files_from) {
    std::string bytes;
    std::u16string problem;
    if (!platform.files().ReadList(list, &bytes, &problem)) {
      platform.WriteErr(std::u16string(kProgram) + u": --files-from " + list + u": " + problem + u"\n");
      return false;
    }
    SplitNames(bytes, options.nul_separated, [&](const std::string& name) { given.push_back(Utf8ToUtf16(name)); });
  }
  options.files.clear();
  for (std::u16string& file : given) {
    if (options.recursive && platform.files().IsFolder(file)) {
      AddFolder(file, platform, options.files);
    } else {
      options.files.push_back(std::move(file));
    }
  }
  return true;
}

}  // namespace

std::u16string FileNameOf(const std::u16string& path, std::u16string_view separators) {
  const auto cut = path.find_last_of(separators);
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

int Run(const std::vector<std::u16string>& arguments, Platform& platform, const Resume& resume) {
  std::u16string problem;
  const std::optional<Options> options = ParseArguments(arguments, &problem);
  if (!options) {
    platform.WriteErr(std::u16string(kProgram) + u": " + problem + u"\n" +
                      u"Usage: nemivar-cli [OPTION]... [--output-dir DIR] [--list] FILE...  (--help for more)\n");
    return kExitBadUsage;
  }
  if (options->help || options->version) {
    const std::u16string text = options->help ? std::u16string(kUsage)
                                              : u"nemivar-cli " + Utf8ToUtf16(NEMIVAR_VERSION) + u"\n";
    if (platform.WriteOut(text) && platform.FlushOut()) return kExitAllWritten;
    platform.WriteErr(std::u16string(kProgram) + u": cannot write to standard output: " +
                      platform.LastWriteProblem() + u"\n");
    return kExitSomethingFailed;
  }
  Options expanded = *options;
  if (!ExpandFiles(expanded, platform)) return kExitBadUsage;
  return Batch(expanded, platform, resume).Run();
}

}  // namespace nemivar::cli
