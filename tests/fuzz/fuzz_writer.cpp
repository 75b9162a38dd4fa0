// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: the batch program's ordered writer and output names over
// a real folder. The input is a run: a name rule, a number of threads, then
// results (an input file, an icon number, a kind of result, bytes; some fail
// to be made, some are named anew by what is made (another size), some name a folder that
// is not there, some weigh enough to end a round) and notes between them.
// The run is written once on one thread and once on many, each into a
// folder of its own, and both must be what a plain sequential reading of the
// rules gives: in order, the first result of a name is written, a later one
// clashes (under the hash rule it is the same file, and not written again),
// a failed one leaves the name free. The settled lines must be the same for
// both, and each folder must hold exactly the files written, with the bytes
// of the result that wrote each, and no temporary file.
//
// The folder is $TMPDIR/nemivar-fuzz-writer-PID, made for each input and
// removed after it (an input that breaks the target leaves it to be seen).

#include <cstdio>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/output_names.h"
#include "app/cli/writer.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/posix/posix_file_system.h"
#include "platform/text.h"

namespace {

using namespace nemivar;
using namespace nemivar::cli;

// A check that must hold: the line of the one that fails is said first.
void Require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: a check failed\n", __FILE__, line);
  std::abort();
}

// The platform of the batch program on Linux, with nothing printed.
class QuietPlatform final : public Platform {
 public:
  WindowsCalls& calls() override { return calls_; }
  std::unique_ptr<WindowsCalls> NewCalls() override { return std::make_unique<portable::PortableCalls>(); }
  unsigned Processors() override { return 4; }
  Services& services() override { return services_; }
  FileSystem& files() override { return files_; }
  bool WriteOut(std::u16string_view) override { return true; }
  bool FlushOut() override { return true; }
  std::u16string LastWriteProblem() override { return {}; }
  bool WriteOutBytes(std::span<const std::byte>) override { return true; }
  void WriteErr(std::u16string_view) override {}
  bool ErrIsTerminal() override { return false; }
  bool WritesHeldPiecesAtOnce() const override { return true; }  // as the Linux program's

 private:
  portable::PortableCalls calls_;
  portable::PortableServices services_;
  posix::PosixFileSystem files_;
};

// The input's bytes one at a time, 0 past the end.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  unsigned Next() { return at_ < size_ ? data_[at_++] : 0u; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// FILE arguments whose names clash under the window's rule (shell32.dll,
// shell32.exe), with a comma, in other scripts, and empty.
const std::vector<std::u16string> kFiles = {u"in/shell32.dll", u"in/shell32.exe", u"in/ｱｲｺﾝ,ﾌｧｲﾙ.exe",
                                            u"in/a.b.c.dll", u"in/x", u"in/"};

struct Planned {
  bool note = false;
  std::size_t file = 0;
  std::int32_t icon = 1;
  ResultKind kind;
  std::vector<std::byte> bytes;
  bool fails = false;    // making it fails
  // What is made names it anew, as a PNG of another image than planned (a
  // damaged one's place taken by the next best) is: as `made_kind`.
  bool renamed = false;
  ResultKind made_kind;
  bool missing = false;  // its name is in a folder that is not there
  std::size_t weight = 0;
};

struct RunPlan {
  NameRule rule = NameRule::Window;
  unsigned threads = 2;
  std::vector<Planned> plan;
};

constexpr std::size_t kMostResults = 100;

RunPlan ReadRun(Script& script) {
  RunPlan run;
  const unsigned head = script.Next();
  run.rule = static_cast<NameRule>(head % 3);
  run.threads = 2 + (head >> 2) % 7;
  while (!script.done() && run.plan.size() < kMostResults) {
    Planned p;
    const unsigned op = script.Next();
    if (op % 8 == 7) {
      p.note = true;
      run.plan.push_back(p);
      continue;
    }
    p.file = script.Next() % kFiles.size();
    p.icon = 1 + static_cast<std::int32_t>(script.Next() % 8);
    const unsigned kind = script.Next();
    p.kind.format = static_cast<Format>(kind % 4);
    p.kind.cursors = (kind & 4) != 0;
    p.kind.with_depth = (kind & 8) != 0;
    p.kind.width = 1 + static_cast<int>(kind >> 4) * 17;
    p.kind.height = (kind & 0x10) != 0 ? p.kind.width : 2 * p.kind.width;
    p.kind.bits = 1 << (kind % 6);
    p.kind.repeat = 1 + static_cast<int>(kind >> 6);
    // Few different bytes: under the hash rule names repeat.
    p.bytes.assign(op >> 3, static_cast<std::byte>('a' + script.Next() % 4));
    const unsigned flags = script.Next();
    p.fails = (flags & 1) != 0;
    p.renamed = (flags & 2) != 0 && run.rule != NameRule::Hash;
    p.made_kind = p.kind;
    p.made_kind.width = p.made_kind.height = 1 + static_cast<int>(flags >> 4) * 17;
    p.missing = (flags & 4) != 0;
    p.weight = (flags & 8) != 0 ? OrderedWriter::kWeightAtOnce / 2 : p.bytes.size();
    run.plan.push_back(std::move(p));
  }
  return run;
}

std::u16string FileNameOfPlanned(const Planned& p) { return FileNameOf(kFiles[p.file], u"/"); }

struct Outcome {
  std::vector<std::string> lines;          // settled results and notes, in order
  std::map<std::string, std::string> files;  // name: bytes
};

// The name a result ends up with.
std::u16string FinalName(const OutputNames& names, const Planned& p, std::u16string planned) {
  if (planned.empty()) planned = names.NameOf(FileNameOfPlanned(p), p.icon, p.kind, p.bytes);
  if (p.renamed) planned = names.NameOf(FileNameOfPlanned(p), p.icon, p.made_kind, {});
  if (p.missing) planned = u"missing/" + planned;
  return planned;
}

// The files a folder holds, by name (a folder inside would be a fault).
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    Require(entry.is_regular_file());
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

Outcome WriteRun(const RunPlan& run, unsigned threads, const std::filesystem::path& folder) {
  QuietPlatform platform;
  const std::u16string prefix = Utf8ToUtf16(folder.string()) + u"/";
  OutputNames names(run.rule, platform, prefix, kFiles);
  Outcome outcome;
  {
    OrderedWriter writer(platform, names, threads, [] { return false; });
    std::size_t k = 0;
    for (const Planned& p : run.plan) {
      ++k;
      if (p.note) {
        writer.AddNote([&outcome, k] { outcome.lines.push_back("note " + std::to_string(k)); });
        continue;
      }
      OutputJob job;
      job.file_number = p.file;
      job.icon = p.icon;
      job.weight = p.weight;
      // Under the hash rule the bytes name it; else the planned name (in the
      // missing folder where it is to be there).
      const std::u16string base = run.rule == NameRule::Hash ? u"" : names.NameOf(FileNameOfPlanned(p), p.icon, p.kind, {});
      if (!base.empty()) job.name = p.missing ? u"missing/" + base : base;
      job.make = [&p, &names, base](WindowsCalls&, OutputJob& made) {
        if (p.fails) return void(made.failure = ResultFailure{std::nullopt, u"cannot be made"});
        made.bytes = p.bytes;
        made.name = FinalName(names, p, base);
      };
      // The lines name the folder "out/", so that the runs compare.
      job.settle = [&outcome, k, &prefix](const OutputJob& done) {
        if (!done.failure) Require(done.path.starts_with(prefix));
        std::u16string line = done.failure ? u"failed: " + done.failure->description : done.path;
        for (auto at = line.find(prefix); at != std::u16string::npos; at = line.find(prefix, at))
          line.replace(at, prefix.size(), u"out/");
        outcome.lines.push_back(std::to_string(k) + " " + Utf16ToUtf8(line));
      };
      writer.Add(std::move(job));
    }
    writer.Flush();
  }
  outcome.files = FolderFiles(folder);
  return outcome;
}

// The same run read as the rules say, one result after the other. Lines
// of failures keep only "failed", as their texts come from the platform.
Outcome Expected(const RunPlan& run, const std::filesystem::path& folder) {
  QuietPlatform platform;
  const std::u16string prefix = Utf8ToUtf16(folder.string()) + u"/";
  const OutputNames names(run.rule, platform, prefix, kFiles);
  Outcome outcome;
  std::size_t k = 0;
  for (const Planned& p : run.plan) {
    ++k;
    if (p.note) {
      outcome.lines.push_back("note " + std::to_string(k));
      continue;
    }
    const std::string number = std::to_string(k) + " ";
    if (p.fails) {
      outcome.lines.push_back(number + "failed");
      continue;
    }
    const std::u16string planned = run.rule == NameRule::Hash ? u"" : names.NameOf(FileNameOfPlanned(p), p.icon, p.kind, {});
    const std::string name = Utf16ToUtf8(FinalName(names, p, planned));
    const std::string path = "out/" + name;
    if (outcome.files.contains(name)) {
      outcome.lines.push_back(number + (run.rule == NameRule::Hash ? path : "failed"));
    } else if (p.missing) {
      outcome.lines.push_back(number + "failed");
    } else {
      outcome.files[name] = std::string(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size());
      outcome.lines.push_back(number + path);
    }
  }
  return outcome;
}

std::vector<std::string> WithoutFailureTexts(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    const auto at = line.find(" failed: ");
    if (at != std::string::npos) line.resize(at + 7);
  }
  return lines;
}

// Made for each input and removed after it: nothing is left when the
// process ends, however it ends, but after an input that broke it.
std::filesystem::path ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
         ("nemivar-fuzz-writer-" + std::to_string(::getpid()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  const RunPlan run = ReadRun(script);
  const std::filesystem::path scratch = ScratchFolder();
  const std::filesystem::path one = scratch / "one";
  const std::filesystem::path many = scratch / "many";
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(one);
  std::filesystem::create_directory(many);
  const Outcome by_one = WriteRun(run, 1, one);
  const Outcome by_many = WriteRun(run, run.threads, many);
  Require(by_one.lines == by_many.lines);
  const Outcome expected = Expected(run, one);
  Require(WithoutFailureTexts(by_one.lines) == expected.lines);
  Require(by_one.files == expected.files);
  Require(Expected(run, many).files == by_many.files);
  std::filesystem::remove_all(scratch);
  return 0;
}
