#include "app/cli/cli.h"

#include <unordered_map>
#include <utility>
#include <memory>
#include <optional>

#include "iconfile/output_name.h"
#include "iconfile/save_icon_file.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

constexpr std::u16string_view kProgram = u"nemivar-cli";

constexpr std::u16string_view kUsage =
    u"Usage: nemivar-cli [--output-dir DIR] [--list] FILE...\n"
    u"\n"
    u"Takes the icons of each program or library FILE as the window's extract command\n"
    u"does and saves icon n as a 766-byte 16-colour 32x32 icon file named by the\n"
    u"window's rule (the first six characters of the file name in front of any comma,\n"
    u"the icon number, \".ico\"; notepad.exe -> notepa1.ico).\n"
    u"\n"
    u"  --output-dir DIR  write the icon files into DIR (default: the current folder)\n"
    u"  --list            write nothing; print each FILE's icon count and the output\n"
    u"                    name of each icon\n"
    u"  --help            show this text\n"
    u"  --                every later argument is a FILE\n"
    u"\n"
    u"Each written path goes to standard output. A failed icon gives one line on\n"
    u"standard error with the file, the icon number and the failure's number and\n"
    u"description, as the window's error box shows them; so does a FILE that is\n"
    u"missing, unreadable or without icons.\n"
    u"\n"
    u"A file that was there before the run is replaced. A file that this run wrote\n"
    u"itself is never replaced: different files can share output names (shell32.dll\n"
    u"and shell32.exe both give shell321.ico); such a clash is reported and skipped.\n"
    u"Icon numbers are 16-bit, as in the window: icons past number 32767 have no\n"
    u"output name and are reported and skipped.\n"
    u"\n"
    u"Exit status: 0 when every icon was written (or listed), 1 when anything failed\n"
    u"or was skipped (standard output that cannot be written to ends the run), 2 for\n"
    u"bad usage.\n";

// The services of the platform, with the error box caught: the batch program
// turns it into a line on standard error.
class CapturingServices final : public Services {
 public:
  explicit CapturingServices(Services& inner) : inner_(inner) {}

  std::u16string TakeMessage() { return std::exchange(message_, {}); }

  void ShowMessage(const std::u16string& text, std::int32_t, const std::u16string&) override {
    message_ = text;
  }
  Handle MainWindowDeviceContext() override { return inner_.MainWindowDeviceContext(); }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override {
    return inner_.CreateOutputFile(path);
  }
  std::u16string FindNormalFile(const std::u16string& path) override {
    return inner_.FindNormalFile(path);
  }
  void RemoveFile(const std::u16string& path) override { inner_.RemoveFile(path); }
  void SetCurrentFolder(const std::u16string& path) override { inner_.SetCurrentFolder(path); }
  std::u16string ProgramFolder() override { return inner_.ProgramFolder(); }
  Handle ProgramInstance() override { return inner_.ProgramInstance(); }
  char16_t PathSeparator() const override { return inner_.PathSeparator(); }
  PictureRef LoadPicture(const std::u16string& path) override { return inner_.LoadPicture(path); }

 private:
  Services& inner_;
  std::u16string message_;
};

// The last line of the error box: "エラー番号 " + number + " " + description.
std::u16string FailureLine(const std::u16string& box_text) {
  const auto cut = box_text.rfind(u'\n');
  return cut == std::u16string::npos ? box_text : box_text.substr(cut + 1);
}

struct Options {
  std::optional<std::u16string> output_dir;
  bool list = false;
  bool help = false;
  std::vector<std::u16string> files;
};

// Nothing, with the reason in *problem, for bad usage.
std::optional<Options> ParseArguments(const std::vector<std::u16string>& arguments,
                                      std::u16string* problem) {
  Options options;
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    if (only_files || argument.empty() || argument[0] != u'-' || argument == u"-") {
      options.files.push_back(argument);
    } else if (argument == u"--") {
      only_files = true;
    } else if (argument == u"--help" || argument == u"-h") {
      options.help = true;
    } else if (argument == u"--list") {
      options.list = true;
    } else if (argument == u"--output-dir") {
      if (i + 1 >= arguments.size()) {
        *problem = u"--output-dir needs a folder";
        return std::nullopt;
      }
      options.output_dir = arguments[++i];
    } else if (argument.starts_with(u"--output-dir=")) {
      options.output_dir = argument.substr(13);
    } else {
      *problem = u"unknown option " + argument;
      return std::nullopt;
    }
  }
  if (options.output_dir && options.output_dir->empty()) {
    *problem = u"--output-dir needs a folder";
    return std::nullopt;
  }
  if (!options.help && options.files.empty()) {
    *problem = u"no FILE given";
    return std::nullopt;
  }
  return options;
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
      if (platform.FolderSeparators().find(prefix_.back()) == std::u16string_view::npos)
        prefix_ += services_.PathSeparator();
    }
    show_progress_ = options.files.size() >= kProgressFromFiles && platform.ErrIsTerminal();
  }

  int Run() {
    if (!options_.list && options_.output_dir && !platform_.IsFolder(*options_.output_dir)) {
      Error(u"output folder " + *options_.output_dir + u" does not exist");
      return kExitSomethingFailed;
    }
    for (std::size_t k = first_file_; k < options_.files.size() && !output_lost_; ++k) {
      if (show_progress_) Progress(k + 1, options_.files[k]);
      platform_.FileStarted(k, options_.files[k]);
      file_number_ = k;
      DoFile(options_.files[k]);
    }
    ClearProgress();
    if (!output_lost_ && !platform_.FlushOut()) OutputLost();
    return all_done_ ? kExitAllWritten : kExitSomethingFailed;
  }

 private:
  static constexpr std::size_t kProgressFromFiles = 8;

  void DoFile(const std::u16string& file) {
    switch (platform_.Probe(file)) {
      case FileState::Readable: break;
      case FileState::Missing: return FileProblem(file, u"no such file");
      case FileState::NotAFile: return FileProblem(file, u"not a file");
      case FileState::Unreadable: return FileProblem(file, u"cannot be read");
    }
    std::u16string problem;
    const std::optional<std::u16string> reader_path = platform_.ReaderPath(platform_.FullPath(file), &problem);
    if (!reader_path) return FileProblem(file, problem);
    const std::u16string& full_path = *reader_path;
    const std::u16string name = FileNameOf(file, platform_.FolderSeparators());
    WindowsCalls& calls = platform_.calls();
    const Handle instance = services_.ProgramInstance();

    // As the window's extract command: the count, then the icons in order,
    // each taken, saved and released before the next, up to the last icon
    // that has a name.
    const auto count = static_cast<std::int32_t>(calls.ExtractIconA(instance, full_path, -1));
    if (count < 1) return FileProblem(file, u"has no icons");
    const std::int32_t named = count < kLastNamedIcon ? count : kLastNamedIcon;
    if (options_.list) {
      if (!Out(file + u": " + DecimalText(count) + (count == 1 ? u" icon\n" : u" icons\n"))) return;
      for (std::int32_t n = 1; n <= named; ++n)
        if (!Out(u"  " + MakeOutputFileName(name, static_cast<std::int16_t>(n)) + u"\n")) return;
    } else {
      for (std::int32_t n = 1; n <= named && !output_lost_; ++n) {
        const Handle icon = calls.ExtractIconA(instance, full_path, n - 1);
        SaveOne(file, name, n, icon);
        if (icon != 0) calls.DestroyIcon(icon);
      }
    }
    if (count > named) {
      Error(file + u": icons " + DecimalText(kLastNamedIcon + 1) + u" to " + DecimalText(count) +
            u" skipped: icon numbers above " + DecimalText(kLastNamedIcon) +
            u" have no output name");
      all_done_ = false;
    }
  }

  void SaveOne(const std::u16string& file, const std::u16string& name, std::int32_t n, Handle icon) {
    const std::u16string icon_name = MakeOutputFileName(name, static_cast<std::int16_t>(n));
    const std::u16string output = prefix_ + icon_name;
    const std::u16string where = file + u": icon " + DecimalText(n) + u": ";
    // Every output goes into the one folder, so the name alone tells files apart.
    std::string key = Utf16ToUtf8(platform_.PathKey(icon_name));
    if (const auto earlier = written_.find(key); earlier != written_.end()) {
      Error(where + u"not saved: " + output + u" was already written by this run (" +
            options_.files[earlier->second.file] + u" icon " + DecimalText(earlier->second.icon) + u")");
      all_done_ = false;
      return;
    }
    CapturingServices services(services_);
    const std::int32_t result = SaveIconFile(platform_.calls(), services, icon, output);
    if (result != 0) {
      Error(where + FailureLine(services.TakeMessage()));
      all_done_ = false;
      return;
    }
    platform_.NameWritten(key, file_number_, n);
    written_.emplace(std::move(key), Origin{file_number_, n});
    Out(output + u"\n");
  }

  void FileProblem(const std::u16string& file, std::u16string_view what) {
    Error(file + u": " + std::u16string(what));
    all_done_ = false;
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
                          FileNameOf(file, platform_.FolderSeparators());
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
  std::size_t first_file_ = 0;
  std::size_t file_number_ = 0;
};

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
                      u"Usage: nemivar-cli [--output-dir DIR] [--list] FILE...  (--help for more)\n");
    return kExitBadUsage;
  }
  if (options->help) {
    if (platform.WriteOut(kUsage) && platform.FlushOut()) return kExitAllWritten;
    platform.WriteErr(std::u16string(kProgram) + u": cannot write to standard output: " +
                      platform.LastWriteProblem() + u"\n");
    return kExitSomethingFailed;
  }
  return Batch(*options, platform, resume).Run();
}

}  // namespace nemivar::cli
