// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The batch program's parts on their own: the options, the name registry and
// the ordered writer, through a fake platform that keeps its files in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/output_names.h"
#include "app/cli/report.h"
#include "app/cli/writer.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/text.h"

namespace nemivar::cli {
namespace {

std::vector<std::u16string> Words(std::initializer_list<const char*> words) {
  std::vector<std::u16string> out;
  for (const char* word : words) out.push_back(Utf8ToUtf16(word));
  return out;
}

// ---------------------------------------------------------------------------
// The options.

TEST(Options, TheTableReadsEveryFormOfAnOption) {
  struct Case {
    const char* label;
    std::initializer_list<const char*> arguments;
    bool (*check)(const Options&);
  };
  const Case cases[] = {
      {"short options together", {"-rq0", "a"},
       [](const Options& o) { return o.recursive && o.quiet && o.nul_separated && o.files == Words({"a"}); }},
      {"long value after =", {"--format=png", "--size=all", "a"},
       [](const Options& o) { return o.format == Format::Png && o.size->kind == PngSize::Kind::All; }},
      {"long value apart", {"--jobs", "3", "--name-rule", "hash", "a"},
       [](const Options& o) { return o.jobs == 3 && o.name_rule == NameRule::Hash; }},
      {"short value joined", {"-oicon.ico", "a"}, [](const Options& o) { return *o.output_file == u"icon.ico"; }},
      {"short value apart, after flags", {"-qo", "-", "a"},
       [](const Options& o) { return o.quiet && *o.output_file == u"-"; }},
      {"--output", {"--output=x.png", "--format", "png", "a"},
       [](const Options& o) { return *o.output_file == u"x.png" && o.format == Format::Png; }},
      {"an output folder that looks like an option", {"--output-dir", "--list", "a"},
       [](const Options& o) { return *o.output_dir == u"--list" && !o.list; }},
      {"-- and -", {"-", "--", "-q", "--json"},
       [](const Options& o) { return !o.quiet && !o.json && o.files == Words({"-", "-q", "--json"}); }},
      {"index ranges", {"--index", "3-7", "--index=9", "a"},
       [](const Options& o) { return IsSelected(o, 3) && IsSelected(o, 7) && !IsSelected(o, 8) && IsSelected(o, 9); }},
      {"--cursors writes cursor files", {"--cursors", "a"},
       [](const Options& o) { return o.cursors && o.format == Format::Cur; }},
      {"--format cur takes cursors", {"--format", "cur", "a"}, [](const Options& o) { return o.cursors; }},
      {"help needs no file", {"-h"}, [](const Options& o) { return o.help; }},
      {"--sandbox", {"--sandbox", "a"}, [](const Options& o) { return o.sandbox && !o.list; }},
      {"no sandbox unless asked", {"a"}, [](const Options& o) { return !o.sandbox; }},
      {"the icon theme and its name", {"--format=hicolor", "--icon-name", "org.example.App", "a"},
       [](const Options& o) { return o.format == Format::Hicolor && *o.icon_name == u"org.example.App"; }},
      {"the icon theme of icon 3", {"--format", "hicolor", "--index", "3", "a", "b"},
       [](const Options& o) { return !o.icon_name && IsSelected(o, 3) && !IsSelected(o, 1); }},
      {"--best", {"--best", "--format", "png", "a"}, [](const Options& o) { return o.best && o.files == Words({"a"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string problem;
    const auto options = ParseOptions(Words(c.arguments), &problem);
    ASSERT_TRUE(options) << Utf16ToUtf8(problem);
    EXPECT_TRUE(c.check(*options));
  }
}

TEST(Options, BadUsageSaysWhatIsWrong) {
  struct Case {
    std::initializer_list<const char*> arguments;
    const char* problem;
  };
  const Case cases[] = {
      {{}, "no FILE given"},
      {{"--frobnicate", "a"}, "unknown option --frobnicate"},
      {{"--formt", "png", "a"}, "unknown option --formt (did you mean --format?)"},
      {{"--recursve", "a"}, "unknown option --recursve (did you mean --recursive?)"},
      {{"--jsno", "a"}, "unknown option --jsno (did you mean --json?)"},
      {{"-rx", "a"}, "unknown option -x"},
      {{"--list=yes", "a"}, "--list takes no value"},
      {{"--output-dir"}, "--output-dir needs a folder"},
      {{"--files-from="}, "--files-from needs a file (- for standard input)"},
      {{"--jobs", "0", "a"}, "--jobs takes a number from 1 to 9999"},
      {{"--jobs", "00001", "a"}, "--jobs takes a number from 1 to 9999"},
      {{"--jobs"}, "--jobs takes a number from 1 to 9999"},
      {{"--format", "bmp", "a"}, "--format takes ico16, group, png, cur or hicolor, not \"bmp\""},
      {{"--size", "4097", "--format", "png", "a"}, "--size takes a side from 1 to 4096, largest or all, not \"4097\""},
      {{"--size", "32", "a"}, "--size goes with --format png"},
      {{"--index", "7-3", "a"}, "--index takes an icon number from 1 to 32767 or a range such as 3-7, not \"7-3\""},
      {{"--name-rule", "short", "a"}, "--name-rule takes window, full or hash, not \"short\""},
      {{"--cursors", "--format", "group", "a"}, "--cursors writes cursor files (--format cur) or PNG files (--format png)"},
      {{"-o", "x.ico", "a", "b"}, "-o takes the one result of one FILE"},
      {{"-o", "x.ico", "-r", "a"}, "-o takes the one result of one FILE"},
      {{"-o", "x.ico", "--list", "a"}, "-o writes a file, --list writes none"},
      {{"-o", "x.ico", "--output-dir", "d", "a"}, "-o names the file itself: no --output-dir with it"},
      {{"-o", "-", "--json", "a"}, "-o - writes the file to standard output, where --json would go"},
      {{"-o", "x", "--format", "png", "--size", "all", "a"}, "-o takes one image, not --size all"},
      {{"-o"}, "-o needs a file (- for standard output)"},
  };
  for (const Case& c : cases) {
    std::u16string problem;
    EXPECT_FALSE(ParseOptions(Words(c.arguments), &problem));
    EXPECT_EQ(Utf16ToUtf8(problem), c.problem);
  }
}

// An unknown option as long as an argument can be is refused as a short
// one is: nothing suggested for a long name, the nearest option for a near
// one, whatever its value's length.
TEST(Options, AnUnknownOptionOfAMegabyteIsRefusedAsAShortOneIs) {
  const std::u16string megabyte(1 << 20, u'y');
  struct Case {
    std::u16string argument;
    std::u16string problem;
  };
  const Case cases[] = {
      {u"--" + megabyte, u"unknown option --" + megabyte},
      {u"-x" + megabyte, u"unknown option -x" + megabyte},
      {u"--formatx=" + megabyte, u"unknown option --formatx=" + megabyte + u" (did you mean --format?)"},
  };
  for (const Case& c : cases) {
    std::u16string problem;
    EXPECT_FALSE(ParseOptions({c.argument, u"a"}, &problem));
    EXPECT_TRUE(problem == c.problem) << Utf16ToUtf8(problem.substr(0, 40));
  }
}

TEST(Options, HelpFitsEightyColumns) {
  const std::u16string_view text = UsageText();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    EXPECT_LE(end - start, 80u) << Utf16ToUtf8(text.substr(start, end - start));
    start = end + 1;
  }
}

// ---------------------------------------------------------------------------
// A platform whose files are kept in memory.

class MemoryServices final : public Services {
 public:
  // What was written, by path, and how many times each path was written.
  std::map<std::u16string, std::vector<std::byte>> files;
  std::map<std::u16string, int> writes;
  std::set<std::u16string> refused;  // paths whose next write fails
  std::mutex mutex;

  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (refused.erase(path) != 0) throw Failure(FailureKind::PermissionDenied);
    return std::make_unique<File>(*this, path);
  }
  void ShowMessage(const std::u16string&, std::int32_t, const std::u16string&) override {}
  Handle MainWindowDeviceContext() override { return 0; }
  std::u16string FindNormalFile(const std::u16string&) override { return {}; }
  bool EntryExists(const std::u16string&) override { return false; }
  void RemoveFile(const std::u16string&) override {}
  void SetCurrentFolder(const std::u16string&) override {}
  std::u16string ProgramFolder() override { return u"/"; }
  std::u16string SaveFolder() override { return u"/"; }
  Handle ProgramInstance() override { return 0; }
  char16_t PathSeparator() const override { return u'/'; }
  PictureRef LoadPicture(const std::u16string&) override { return nullptr; }

 private:
  class File final : public OutputFile {
   public:
    File(MemoryServices& owner, std::u16string path) : owner_(owner), path_(std::move(path)) {}
    void Write(std::span<const std::byte> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Commit() override {
      std::lock_guard<std::mutex> lock(owner_.mutex);
      owner_.files[path_] = bytes_;
      ++owner_.writes[path_];
    }

   private:
    MemoryServices& owner_;
    std::u16string path_;
    std::vector<std::byte> bytes_;
  };
};

class MemoryPlatform final : public Platform {
 public:
  MemoryServices memory;
  std::vector<std::string> names_written;  // as the platform hears of them

  WindowsCalls& calls() override { return calls_; }
  std::size_t thread_calls = 0;  // calls made for threads
  std::unique_ptr<WindowsCalls> NewCalls() override {
    ++thread_calls;
    return std::make_unique<portable::PortableCalls>();
  }
  unsigned Processors() override { return 4; }
  Services& services() override { return memory; }
  FileSystem& files() override { return files_; }
  bool WriteOut(std::u16string_view) override { return true; }
  bool WriteOutBytes(std::span<const std::byte>) override { return true; }
  bool FlushOut() override { return true; }
  std::u16string LastWriteProblem() override { return {}; }
  std::u16string err;
  std::size_t columns = 80;
  void WriteErr(std::u16string_view text) override { err += text; }
  bool ErrIsTerminal() override { return false; }
  std::size_t ErrColumns() override { return columns; }
  void NameWritten(const std::string& key, std::size_t, std::int32_t) override { names_written.push_back(key); }
  bool WritesHeldPiecesAtOnce() const override { return true; }  // group files from their images, as on Linux

 private:
  // Names that differ in case only are one file, as on Windows.
  class CaseFoldingFiles final : public FileSystem {
   public:
    FileState Probe(const std::u16string&) override { return FileState::Missing; }
    PathKind KindOf(const std::u16string&) override { return PathKind::Missing; }
    std::vector<FolderEntry> ReadFolder(const std::u16string&) override { return {}; }
    bool ReadList(const std::u16string&, std::string*, std::u16string*) override { return false; }
    std::u16string FullPath(const std::u16string& path) override { return path; }
    std::u16string PathKey(const std::u16string& name) const override {
      std::u16string key = name;
      for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      return key;
    }
    std::u16string_view FolderSeparators() const override { return u"/"; }
  };
  CaseFoldingFiles files_;
  portable::PortableCalls calls_;
};

// ---------------------------------------------------------------------------
// The name registry.

TEST(OutputNames, TheRuleNamesEachKindOfResult) {
  MemoryPlatform platform;
  const std::vector<std::u16string> files = {u"/in/shell32.dll"};
  const std::vector<std::byte> bytes(3, std::byte{0x61});  // "aaa"
  struct Case {
    NameRule rule;
    ResultKind kind;
    const char* name;
  };
  const Case cases[] = {
      {NameRule::Window, {}, "shell37.ico"},
      {NameRule::Full, {}, "shell32.dll-7.ico"},
      {NameRule::Hash, {}, "9834876dcfb05cb167a5c24953eba58c4ac89b1adf57f28f2f9d09af107ee8f0.ico"},
      {NameRule::Window, {Format::Group}, "shell37.group.ico"},
      {NameRule::Window, {Format::Cur, true}, "shell37.cur"},
      {NameRule::Window, {Format::Png, false, 256, 256, 32}, "shell37.256.png"},
      {NameRule::Window, {Format::Png, false, 48, 32, 8}, "shell37.48x32.png"},
      {NameRule::Full, {Format::Png, false, 32, 32, 8, true}, "shell32.dll-7.32.8bpp.png"},
      {NameRule::Window, {Format::Png, false, 16, 16, 1, true, 3}, "shell37.16.1bpp.3.png"},
      {NameRule::Window, {Format::Png, true, 32, 32, 1}, "shell37.cur.32.png"},
  };
  for (const Case& c : cases) {
    const OutputNames names(c.rule, platform, u"out/", files);
    EXPECT_EQ(Utf16ToUtf8(names.NameOf(u"shell32.dll", 7, c.kind, bytes)), c.name);
  }
}

TEST(OutputNames, ANameWrittenOnceClashesAfterwardsWhateverItsCase) {
  MemoryPlatform platform;
  const std::vector<std::u16string> files = {u"a/shell32.dll", u"b/SHELL32.exe"};
  OutputNames names(NameRule::Window, platform, u"out/", files);
  const std::string key = names.KeyOf(u"shell31.ico");
  EXPECT_FALSE(names.Clash(key, u"shell31.ico"));
  names.Record(key, 0, 1);
  EXPECT_EQ(platform.names_written, std::vector<std::string>{"shell31.ico"});
  const auto clash = names.Clash(names.KeyOf(u"SHELL31.ico"), u"SHELL31.ico");
  ASSERT_TRUE(clash);
  EXPECT_EQ(Utf16ToUtf8(*clash),
            "not saved: out/SHELL31.ico was already written by this run (a/shell32.dll icon 1); "
            "--name-rule full names each file's icons apart");
  // A claim in a later round finds the name taken.
  EXPECT_FALSE(names.Claim(key));
  // Under the full rule the hint is left out; under the hash rule the same
  // name is the same file, so no clash at all.
  OutputNames full(NameRule::Full, platform, u"", files);
  full.Record("x", 1, 2);
  EXPECT_EQ(Utf16ToUtf8(*full.Clash("x", u"x")), "not saved: x was already written by this run (b/SHELL32.exe icon 2)");
  OutputNames hash(NameRule::Hash, platform, u"", files);
  hash.Record("x", 0, 1);
  EXPECT_FALSE(hash.Clash("x", u"x"));
  // What a resumed run was told was written counts as written.
  OutputNames resumed(NameRule::Window, platform, u"", files, Resume{1, {{"shell31.ico", 0, 1}}});
  EXPECT_TRUE(resumed.IsWritten("shell31.ico"));
  EXPECT_EQ(Utf16ToUtf8(OutputNames::PastLastNamed(u"icons", 40000)),
            "icons 32768 to 40000 skipped: icon numbers above 32767 have no output name");
}

TEST(OutputNames, OneClaimOfANameWinsAmongManyThreads) {
  MemoryPlatform platform;
  const std::vector<std::u16string> files;
  for (int round = 0; round < 20; ++round) {
    OutputNames names(NameRule::Hash, platform, u"", files);
    std::atomic<int> wins = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int k = 0; k < 200; ++k) wins += names.Claim("name" + std::to_string(k)) ? 1 : 0;
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wins, 200);
  }
}

// ---------------------------------------------------------------------------
// The report.

TEST(Report, TheProgressLineIsCutToTheTerminalByDisplayWidth) {
  struct Case {
    const char* text;
    std::size_t width;
  };
  const Case widths[] = {{"notepad.exe", 11}, {"メモ帳.exe", 10}, {"ｱｲｺﾝ", 4}, {"が", 2}, {"\xF0\x9F\x98\x80", 2}, {"", 0}};
  for (const Case& c : widths) EXPECT_EQ(DisplayWidth(Utf8ToUtf16(c.text)), c.width) << c.text;
  // A wide character that does not fit is left out whole.
  EXPECT_EQ(Utf16ToUtf8(CutToWidth(u"[1/9] 漢字", 9)), "[1/9] 漢");

  MemoryPlatform platform;
  platform.columns = 30;
  Report report(platform, Report::Settings{false, false, false, true, 12});
  const std::u16string name = u"日本語の長いファイルの名前のプログラム.exe";
  report.Progress(3, name);
  report.Progress(4, u"b.exe");
  report.Finish();
  // Each line starts at the line's start, fits in 29 columns (the cursor
  // stays on the line) and is blanked by as many spaces as it took.
  std::vector<std::u16string> parts;
  std::u16string part;
  for (char16_t c : platform.err + u"\r") {
    if (c != u'\r') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(std::exchange(part, {}));
    }
  }
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(Utf16ToUtf8(parts[0]), "[3/12] 日本語の長いファイルの");
  EXPECT_EQ(DisplayWidth(parts[0]), 29u);
  EXPECT_EQ(parts[1], std::u16string(29, u' '));
  EXPECT_EQ(Utf16ToUtf8(parts[2]), "[4/12] b.exe");
  EXPECT_EQ(parts[3], std::u16string(12, u' '));
}

// ---------------------------------------------------------------------------
// The ordered writer.

// One result for the writer: its bytes (or a failure to make them), and the
// name it is planned under (the hash rule: none; the bytes name it).
struct Planned {
  std::int32_t icon;
  std::string bytes;
  std::string name;     // "" : named by the bytes
  bool fails = false;   // making it fails
  bool renamed = false; // what is made names it anew: name + ".new"
};

struct Settled {
  std::int32_t icon;
  std::string path;
  std::string failure;
  bool operator==(const Settled&) const = default;
};

struct Outcome {
  std::vector<std::string> order;  // settled results and notes, in order
  std::map<std::u16string, std::vector<std::byte>> files;
  std::map<std::u16string, int> writes;
  std::size_t thread_calls = 0;
};

Outcome RunWriter(NameRule rule, unsigned threads, const std::vector<Planned>& plan,
                  const std::set<std::u16string>& refused = {}, ThreadStart start = ThreadStart::FirstRound) {
  MemoryPlatform platform;
  platform.memory.refused = refused;
  const std::vector<std::u16string> files = {u"in.dll"};
  OutputNames names(rule, platform, u"out/", files);
  Outcome outcome;
  {
    OrderedWriter writer(platform, names, threads, [] { return false; }, start);
    for (const Planned& p : plan) {
      if (p.icon == 0) {
        writer.AddNote([&outcome, p] { outcome.order.push_back("note " + p.bytes); });
        continue;
      }
      OutputJob job;
      job.icon = p.icon;
      job.weight = p.bytes.size();
      job.name = Utf8ToUtf16(p.name);
      job.make = [p, &names](WindowsCalls&, OutputJob& made) {
        // A little work, so that the threads overtake each other.
        std::this_thread::sleep_for(std::chrono::microseconds((p.icon * 7919) % 300));
        if (p.fails) return void(made.failure = ResultFailure{std::nullopt, u"cannot be made"});
        for (char c : p.bytes) made.bytes.push_back(static_cast<std::byte>(c));
        if (p.renamed) made.name += u".new";
        if (made.name.empty()) made.name = names.NameOf(u"in.dll", p.icon, {}, made.bytes);
      };
      job.settle = [&outcome](const OutputJob& done) {
        std::string line = std::to_string(done.icon) + " ";
        line += done.failure ? "failed: " + Utf16ToUtf8(done.failure->description) : Utf16ToUtf8(done.path);
        outcome.order.push_back(line);
      };
      writer.Add(std::move(job));
    }
    writer.Flush();
  }
  outcome.files = platform.memory.files;
  outcome.writes = platform.memory.writes;
  outcome.thread_calls = platform.thread_calls;
  return outcome;
}

// Many results over several rounds, with names that clash (within a round
// and across rounds, in other case), failures in the middle of a round, a
// write that fails and a later result of the same name, and notes.
std::vector<Planned> MixedPlan() {
  std::vector<Planned> plan;
  for (int k = 1; k <= 300; ++k) {
    Planned p{k, "bytes of " + std::to_string(k), "icon" + std::to_string(k % 97) + ".ico"};
    if (k % 97 == 5) p.name = "ICON5.ICO";  // the same file as icon5.ico
    p.fails = k % 13 == 0;
    p.renamed = k % 41 == 0;
    plan.push_back(p);
    if (k % 50 == 0) plan.push_back({0, "after " + std::to_string(k), ""});
  }
  plan.push_back({301, "refused", "refused.ico"});
  plan.push_back({302, "after the refusal", "refused.ico"});
  return plan;
}

TEST(OrderedWriter, EveryThreadCountGivesTheSameFilesAndReports) {
  const std::set<std::u16string> refused = {u"out/icon3.ico", u"out/refused.ico"};
  const Outcome one = RunWriter(NameRule::Window, 1, MixedPlan(), refused);
  // The first of each name is written; later ones clash, fail or take a
  // name a failed one left free.
  EXPECT_EQ(one.order[0], "1 out/icon1.ico");
  EXPECT_EQ(one.order[2], "3 failed: " + Utf16ToUtf8(Failure(FailureKind::PermissionDenied).description()));
  EXPECT_EQ(one.order[12], "13 failed: cannot be made");
  EXPECT_EQ(one.order[41 - 1], "41 out/icon41.ico.new");
  const auto clash = std::find(one.order.begin(), one.order.end(),
                               "102 failed: not saved: out/ICON5.ICO was already written by this run (in.dll icon 5); "
                               "--name-rule full names each file's icons apart");
  EXPECT_NE(clash, one.order.end());
  EXPECT_EQ(one.order[one.order.size() - 2], "301" + one.order[2].substr(1));
  EXPECT_EQ(one.order.back(), "302 out/refused.ico");
  EXPECT_NE(std::find(one.order.begin(), one.order.end(), "100 out/icon3.ico"), one.order.end());
  EXPECT_EQ(std::count(one.order.begin(), one.order.end(), "note after 100"), 1);
  // The first result of a name is the file's content, not a later one's.
  const std::vector<std::byte>& first = one.files.at(u"out/icon1.ico");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), first.size()), "bytes of 1");
  for (const auto& [path, count] : one.writes) EXPECT_EQ(count, 1) << Utf16ToUtf8(path);

  for (unsigned threads : {2u, 8u, 15u, 64u}) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(threads);
      const Outcome many = RunWriter(NameRule::Window, threads, MixedPlan(), refused);
      EXPECT_EQ(many.order, one.order);
      EXPECT_EQ(many.files, one.files);
    }
  }
}

// Threads that start only past the first round: a run that is all one
// round starts none, a longer one starts them all; both give what one
// thread gives.
TEST(OrderedWriter, ThreadsStartedPastTheFirstRoundOnlyForARunOfMoreRounds) {
  struct Case {
    std::string_view label;
    std::size_t results;
    std::size_t thread_calls;  // for 4 threads
  };
  const Case cases[] = {
      {"one result", 1, 0},
      {"one round", OrderedWriter::kResultsAtOnce - 1, 0},
      {"a full round and one more", OrderedWriter::kResultsAtOnce + 1, 4},
      {"many rounds", 300, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    std::vector<Planned> plan = MixedPlan();
    plan.resize(c.results);
    const Outcome one = RunWriter(NameRule::Window, 1, plan);
    const Outcome chosen = RunWriter(NameRule::Window, 4, plan, {}, ThreadStart::SecondRound);
    EXPECT_EQ(chosen.order, one.order);
    EXPECT_EQ(chosen.files, one.files);
    EXPECT_EQ(chosen.thread_calls, c.thread_calls);
    // Asked for, the threads start at the first round of more than one result.
    EXPECT_EQ(RunWriter(NameRule::Window, 4, plan).thread_calls, c.results > 1 ? 4u : 0u);
  }
}

TEST(OrderedWriter, UnderTheHashRuleTheSameBytesAreWrittenOnce) {
  std::vector<Planned> plan;
  for (int k = 1; k <= 200; ++k) plan.push_back({k, "bytes " + std::to_string(k % 7), "", k == 3});
  const Outcome one = RunWriter(NameRule::Hash, 1, plan);
  EXPECT_EQ(one.files.size(), 7u);
  for (unsigned threads : {4u, 8u}) {
    for (int run = 0; run < 5; ++run) {
      const Outcome many = RunWriter(NameRule::Hash, threads, plan);
      EXPECT_EQ(many.order, one.order);
      EXPECT_EQ(many.files, one.files);
      for (const auto& [path, count] : many.writes) EXPECT_EQ(count, 1) << Utf16ToUtf8(path);
    }
  }
}

// A result named anew by what is made (a PNG of the image that took a
// damaged one's place) can take the name that a later result of the same
// round planned, claimed and wrote first: the earlier result is written,
// the later one clashes, as on one thread.
TEST(OrderedWriter, AResultNamedAnewKeepsTheNameALaterOneWroteFirst) {
  const std::vector<Planned> plan = {{1, "first", "x.ico", false, true}, {2, "second", "x.ico.new"}};
  const Outcome one = RunWriter(NameRule::Window, 1, plan);
  ASSERT_EQ(one.order.size(), 2u);
  EXPECT_EQ(one.order[0], "1 out/x.ico.new");
  EXPECT_TRUE(one.order[1].starts_with("2 failed: not saved: out/x.ico.new was already written by this run"));
  const std::vector<std::byte>& file = one.files.at(u"out/x.ico.new");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), "first");
  for (unsigned threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    const Outcome many = RunWriter(NameRule::Window, threads, plan);
    EXPECT_EQ(many.order, one.order);
    EXPECT_EQ(many.files, one.files);
  }
}

TEST(OrderedWriter, NothingIsSettledOnceTheRunHasStopped) {
  MemoryPlatform platform;
  const std::vector<std::u16string> files = {u"in.dll"};
  OutputNames names(NameRule::Full, platform, u"", files);
  std::vector<std::int32_t> settled;
  bool stopped = false;
  OrderedWriter writer(platform, names, 4, [&] { return stopped; });
  for (std::int32_t k = 1; k <= 10; ++k) {
    OutputJob job;
    job.icon = k;
    job.name = u"icon" + DecimalText(k);
    job.bytes = {std::byte{1}};
    job.settle = [&](const OutputJob& done) {
      settled.push_back(done.icon);
      if (done.icon == 4) stopped = true;
    };
    writer.Add(std::move(job));
  }
  writer.Flush();
  EXPECT_EQ(settled, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

// Memory that runs out while a result is made, on whichever thread makes it,
// reaches the thread that runs the writer (and so the program's top, which
// reports it), with every thread ended and nothing of that result written.
TEST(OrderedWriter, MemoryRunningOutOnAThreadReachesTheCaller) {
  // In the first round, and in the third, while the threads let go of what
  // the round settled before it holds.
  const auto third_round = static_cast<std::int32_t>(2 * OrderedWriter::kResultsAtOnce + 7);
  for (const std::int32_t thrown_at : {7, third_round}) {
    for (unsigned threads : {1u, 4u, 15u, 64u}) {
      SCOPED_TRACE(threads);
      SCOPED_TRACE(thrown_at);
      MemoryPlatform platform;
      const std::vector<std::u16string> files = {u"in.dll"};
      OutputNames names(NameRule::Full, platform, u"", files);
      bool thrown = false;
      {
        OrderedWriter writer(platform, names, threads, [] { return false; });
        try {
          for (std::int32_t k = 1; k <= thrown_at + 40; ++k) {
            OutputJob job;
            job.icon = k;
            job.name = u"icon" + DecimalText(k);
            job.make = [k, thrown_at](WindowsCalls&, OutputJob& made) {
              if (k == thrown_at) throw std::bad_alloc();
              made.bytes = {std::byte{1}};
            };
            job.settle = [](const OutputJob&) {};
            writer.Add(std::move(job));
          }
          writer.Flush();
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
      }  // the writer's threads end here; a thread left running would hang or abort
      EXPECT_TRUE(thrown);
      EXPECT_EQ(platform.memory.files.count(u"icon" + DecimalText(thrown_at)), 0u);
      // The rounds before it were written.
      if (thrown_at == third_round) {
        EXPECT_EQ(platform.memory.files.count(u"icon" + DecimalText(thrown_at - 7)), 1u);
      }
    }
  }
}

// What a settled result holds (its bytes, the group its making shares) is
// let go on the writer's threads while they make the next round, not on the
// thread that adds and settles the results; only the last round, with no
// round after it, is let go there. Every result is let go once, by the end
// of the run.
TEST(OrderedWriter, TheThreadsLetGoOfTheSettledResults) {
  class Held {
   public:
    Held(std::mutex& mutex, std::vector<std::thread::id>& released) : mutex_(mutex), released_(released) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_.push_back(std::this_thread::get_id());
    }

   private:
    std::mutex& mutex_;
    std::vector<std::thread::id>& released_;
  };
  constexpr std::size_t kRounds = 5;
  const std::size_t count = kRounds * OrderedWriter::kResultsAtOnce;
  for (unsigned threads : {2u, 15u, 64u}) {
    SCOPED_TRACE(threads);
    MemoryPlatform platform;
    const std::vector<std::u16string> files = {u"in.dll"};
    OutputNames names(NameRule::Full, platform, u"", files);
    std::mutex mutex;
    std::vector<std::thread::id> released;
    std::size_t settled = 0;
    {
      OrderedWriter writer(platform, names, threads, [] { return false; });
      for (std::size_t k = 1; k <= count; ++k) {
        OutputJob job;
        job.icon = static_cast<std::int32_t>(k);
        job.name = u"icon" + DecimalText(static_cast<std::int32_t>(k));
        job.make = [held = std::make_shared<Held>(mutex, released)](WindowsCalls&, OutputJob& made) {
          made.bytes = {std::byte{1}};
        };
        job.settle = [&](const OutputJob& done) {
          ++settled;
          EXPECT_FALSE(done.failure);
        };
        writer.Add(std::move(job));
      }
      writer.Flush();
      EXPECT_EQ(released.size(), count);
    }
    EXPECT_EQ(settled, count);
    EXPECT_EQ(platform.memory.files.size(), count);
    ASSERT_EQ(released.size(), count);
    EXPECT_EQ(std::count(released.begin(), released.end(), std::this_thread::get_id()),
              static_cast<std::ptrdiff_t>(OrderedWriter::kResultsAtOnce));
  }
}

}  // namespace
}  // namespace nemivar::cli
