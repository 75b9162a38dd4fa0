// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli --format hicolor and --best, end to end: the theme's files
// read back by ImageMagick and found by the desktop's own tools
// (gtk-update-icon-cache, xdg-icon-resource), the names, the registry of
// names written, the folders a person would pick the icon of, and the
// Windows build under Wine against this one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/best.h"
#include "engine/icon_theme.h"
#include "platform/text.h"
#include "resource/icon_group.h"
#include "resource/resource_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
namespace test = nemivar::test;
namespace resource = nemivar::resource;
using nemivar::Utf8ToUtf16;
using test::Lines;
using test::ReadText;
using test::ShellQuote;

fs::path FixtureDir() { return fs::path(NEMIVAR_BINARY_DIR) / "fixtures"; }
const fs::path kWine = test::kWineSystemFolder;

using Result = test::ProgramResult;

// The pixels ImageMagick reads from an image file, after `operations`.
std::string MagickPixels(const fs::path& image, const std::string& operations = "") {
  // Raw RGBA is four bytes a pixel with no header, so two results compare byte for byte and the
  // length gives the pixel count. The operations go into the shell command unquoted and must be
  // valid shell words. Error output is dropped, so a caller has to check the length to notice a
  // failed read.
  return test::RunCommand("convert " + ShellQuote(image.string()) + " " + operations + " -depth 8 rgba:- 2>/dev/null");
}
std::string MagickSize(const fs::path& image) {
  // A 48-pixel square gives "48x48", the form that the theme's folder names have.
  return test::RunCommand("identify -format '%wx%h' " + ShellQuote(image.string()) + " 2>/dev/null");
}

std::string WindowsPath(const fs::path& path) {
  // Wine maps drive Z: to the root of the Linux file system, so the path must be absolute: /tmp/a
  // becomes Z:\tmp\a.
  std::string out = "Z:" + path.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Every file below a folder, by its path inside it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  // The directory iterator would throw on a missing folder; the empty set lets a test compare it
  // like any other.
  if (!fs::is_directory(folder)) return files;
  // Only regular files count, so folders left without files do not show in the result.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

// The files a theme should hold, in the form FilesBelow returns: side 16 and "notepad" give
// "16x16/apps/notepad.png". The two sets can then be compared whole, which catches a file too many
// as well as one missing.
std::set<std::string> ThemeFiles(std::initializer_list<int> sides, const std::string& name) {
  std::set<std::string> files;
  for (int side : sides)
    files.insert(std::to_string(side) + "x" + std::to_string(side) + "/apps/" + name + ".png");
  return files;
}

// Gives each test a scratch folder of its own, with helpers that fill it and run programs against
// it. Run is for the command-line program of this build and Shell for a whole command line; both
// go through RunProgram, so they share its handling of the folder and the environment.
class Theme : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so missing programs or fixtures are
  // reported as such and not as wrong output.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kWine / "notepad.exe")) << "Wine's 32-bit programs are missing";
    ASSERT_TRUE(fs::exists(FixtureDir() / "g_s20.ico")) << "the fixtures are missing";
  }

  // The program is a piece of command line, not a bare path: Run quotes its path first, and the
  // Wine test puts "env -u DISPLAY" before the script it calls.
  Result RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& environment = "") {
    return test::RunProgram(program, arguments, root_, environment);
  }
  Result Run(const std::vector<std::string>& arguments, const std::string& environment = "") {
    return RunProgram(ShellQuote(NEMIVAR_CLI), arguments, environment);
  }
  Result Shell(const std::string& command) { return RunProgram(command, {}); }

  // Makes the parents too and accepts a folder that exists already, so a nested name such as
  // "out/48x48/apps" works in one call.
  fs::path Folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    return folder;
  }
  void Copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }

  // Must stay above root_: members are initialised in the order of their declaration, and root_
  // takes its path from this one.
  test::ScratchFolder scratch_{"cli-theme"};
  fs::path root_ = scratch_.path();
};

// ---------------------------------------------------------------------------
// --format hicolor

// Which files a group gives: every square size it stores, and the launcher
// sizes it lacks; each file is a PNG of its size that ImageMagick reads.
TEST_F(Theme, EveryStoredSquareSizeAndEveryLauncherSizeIsWritten) {
  struct Case {
    const char* label;
    fs::path file;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"Wine's notepad: 256 (PNG), 48, 32 and 16 stored", kWine / "notepad.exe",
       ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "notepad")},
      {"20 pixels only: a size that no launcher uses is kept", FixtureDir() / "g_s20.ico",
       ThemeFiles({16, 20, 24, 32, 48, 64, 128, 256}, "g_s20")},
      {"64 pixels, 4 bits", FixtureDir() / "g_s64.ico", ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "g_s64")},
      {"several sizes and depths", FixtureDir() / "g_multi.ico",
       ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "g_multi")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A folder for each case keeps the files of an earlier case out of the comparison below.
    const fs::path out = Folder(std::string("out-") + c.file.stem().string());
    const Result r = Run({"--format", "hicolor", "--output-dir", out.string(), c.file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesBelow(out), c.files);
    // Each path written, then the name for a desktop entry.
    std::vector<std::string> expected;
    for (const std::string& file : c.files) expected.push_back((out / file).string());
    // The set is in text order, where "128x128" comes before "16x16", while the program prints by
    // rising side. Two parent_path() calls lead from 16x16/apps/NAME.png to the size folder, and
    // stoi reads its name up to the "x", giving 16.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(fs::path(a).parent_path().parent_path().filename()) <
             std::stoi(fs::path(b).parent_path().parent_path().filename());
    });
    // The name line comes once, after all the paths, so it is added after the sort.
    expected.push_back("Icon=" + c.file.stem().string());
    EXPECT_EQ(Lines(r.out), expected);
    for (const std::string& file : c.files) {
      const std::string side = file.substr(0, file.find('x'));
      EXPECT_EQ(MagickSize(out / file), side + "x" + side) << file;
    }
  }
}

// Where the pixels come from: a stored size is the image as --format png
// --size N gives it (a stored 8-bit RGBA PNG byte for byte as stored); a
// missing size below the largest is the next larger scaled down, as --size N
// scales; above the largest the largest enlarged, each pixel the source
// pixel under its centre (ImageMagick's -sample).
TEST_F(Theme, EachSizeIsTheStoredScaledOrEnlargedImage) {
  // The three fixtures share both folders; their stems differ, so no file of one takes the name of
  // another.
  const fs::path out = Folder("theme");
  const fs::path png = Folder("png");
  for (const char* fixture : {"g_s20.ico", "g_s64.ico", "g_png256.ico"}) {
    const fs::path file = FixtureDir() / fixture;
    SCOPED_TRACE(fixture);
    ASSERT_EQ(Run({"--format", "hicolor", "--output-dir", out.string(), file.string()}).status, 0);
    const std::string name = file.stem().string();
    const auto at = [&](int side) {
      return out / (std::to_string(side) + "x" + std::to_string(side)) / "apps" / (name + ".png");
    };
    auto stored = resource::ResourceFile::OpenPath(file);
    ASSERT_TRUE(stored);
    auto group = resource::ReadIconGroup(*stored, resource::GroupKind::Icon, 0);
    ASSERT_TRUE(group);
    // The plan is computed here from the same icon group the command reads, and tells which sizes
    // are stored, scaled or enlarged. It only selects the check; the expected pixels come from
    // ImageMagick or from a separate --format png run.
    const auto plan = nemivar::engine::PlanTheme(*group);
    ASSERT_FALSE(plan.empty());
    // The largest side that is not enlarged is the source of all enlarged ones. For g_s20.ico that
    // is 20: side 16 is scaled down, while 24 and up are enlarged from the 20-pixel file.
    int largest = 0;
    for (const auto& size : plan)
      if (size.source != nemivar::engine::ThemeSize::Source::Enlarged) largest = std::max(largest, size.side);
    for (const auto& size : plan) {
      SCOPED_TRACE(size.side);
      if (size.source == nemivar::engine::ThemeSize::Source::Enlarged) {
        EXPECT_GT(size.side, largest);
        const std::string sample = std::to_string(size.side) + "x" + std::to_string(size.side);
        // The "!" makes ImageMagick take the size exactly instead of fitting the image's
        // proportions into it.
        const std::string expected = MagickPixels(at(largest), "-sample " + sample + "!");
        // Without this check two failed reads would give two empty strings and pass as equal. Side
        // 24 needs 4 * 24 * 24 = 2304 bytes.
        ASSERT_EQ(expected.size(), 4u * size.side * size.side);
        // Comparing inside EXPECT_TRUE keeps the raw pixels out of the failure message, which
        // EXPECT_EQ would print.
        EXPECT_TRUE(MagickPixels(at(size.side)) == expected);
        continue;
      }
      EXPECT_LE(size.side, largest);
      const fs::path alone = png / (name + "." + std::to_string(size.side) + ".png");
      ASSERT_EQ(Run({"--format", "png", "--size", std::to_string(size.side), "-o", alone.string(), file.string()})
                    .status,
                0);
      // The whole files are compared, not just their pixels, so the compression and the chunks of
      // the PNG have to agree too.
      EXPECT_TRUE(ReadText(at(size.side)) == ReadText(alone));
    }
  }
  // The stored 256-pixel PNG is the 256 file as it is.
  auto stored = resource::ResourceFile::OpenPath(FixtureDir() / "g_png256.ico");
  ASSERT_TRUE(stored);
  auto group = resource::ReadIconGroup(*stored, resource::GroupKind::Icon, 0);
  ASSERT_TRUE(group);
  // Built from pointer and length, as PNG data holds zero bytes at which a plain C string would
  // end.
  const std::string as_stored(reinterpret_cast<const char*>(group->images[0].bytes.data()),
                              group->images[0].bytes.size());
  EXPECT_TRUE(ReadText(out / "256x256/apps/g_png256.png") == as_stored);
}

TEST_F(Theme, TheNameComesFromTheFileOrIconNameAndIsPrintedForIconKey) {
  const fs::path games = Folder("games");
  // A space and a second dot in one name: the space becomes "_", and only the last extension is
  // cut, so ".v2" stays in "Mine_Sweeper.v2".
  Copy(kWine / "winemine.exe", games / "Mine Sweeper.v2.exe");
  struct Case {
    const char* label;
    std::vector<std::string> options;
    std::string name;
  };
  const Case cases[] = {
      {"the file name without its extension, the space as _", {}, "Mine_Sweeper.v2"},
      {"--icon-name", {"--icon-name", "org.example.Mines"}, "org.example.Mines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path out = Folder("out-" + c.name);
    std::vector<std::string> arguments = {"--format", "hicolor", "--json", "--output-dir", out.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back((games / "Mine Sweeper.v2.exe").string());
    const Result r = Run(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // Seven launcher sizes give seven lines with an output path, and the line with the icon name
    // makes eight.
    ASSERT_EQ(lines.size(), 8u);
    // Stops one short, since the last line has other keys and is checked after the loop.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
      const auto written = nlohmann::json::parse(lines[k]);
      EXPECT_EQ(written["icon"], 1);
      EXPECT_TRUE(fs::exists(written["output"].get<std::string>()));
      EXPECT_EQ(fs::path(written["output"].get<std::string>()).filename(), c.name + ".png");
    }
    const auto named = nlohmann::json::parse(lines.back());
    EXPECT_EQ(named["icon_name"], c.name);
    EXPECT_EQ(named["icon"], 1);
    EXPECT_EQ(named["file"], (games / "Mine Sweeper.v2.exe").string());
  }
}

// The first icon, unless --index names another: shell32.dll's icon 4 is
// another group than its first.
TEST_F(Theme, TheFirstIconOrTheOneIndexNames) {
  const fs::path shell32 = kWine / "shell32.dll";
  const fs::path first = Folder("first"), fourth = Folder("fourth"), png = Folder("png");
  ASSERT_EQ(Run({"--format", "hicolor", "--output-dir", first.string(), shell32.string()}).status, 0);
  ASSERT_EQ(Run({"--format", "hicolor", "--index", "4", "--output-dir", fourth.string(), shell32.string()}).status, 0);
  // The reference images come from a run in another format, so the theme is not compared with
  // itself.
  ASSERT_EQ(Run({"--format", "png", "--size", "32", "--index", "1-4", "--output-dir", png.string(), shell32.string()})
                .status,
            0);
  EXPECT_TRUE(ReadText(first / "32x32/apps/shell32.png") == ReadText(png / "shell31.32.png"));
  EXPECT_TRUE(ReadText(fourth / "32x32/apps/shell32.png") == ReadText(png / "shell34.32.png"));
  // Shows that the two icons do differ. If they were the same, a run that ignored --index would
  // pass the check of the fourth icon as well.
  EXPECT_FALSE(ReadText(first / "32x32/apps/shell32.png") == ReadText(fourth / "32x32/apps/shell32.png"));
}

// The names go through the run's registry: a name that this run wrote is
// not written again (two programs of one name), a file from before the run
// is replaced, --list writes nothing, and four threads write what one does.
TEST_F(Theme, NamesBehaveAsInEveryOtherFormat) {
  // Two programs with one stem but different icons: both ask for game.png in each size folder, and
  // their bytes tell which one was written.
  Copy(kWine / "notepad.exe", root_ / "a" / "game.exe");
  Copy(kWine / "winemine.exe", root_ / "b" / "game.exe");
  const fs::path out = Folder("out");
  // Folder has to make the path first, as a stream cannot create folders. If "old" were left in
  // place, the comparison with the notepad-only run below would fail.
  std::ofstream(Folder("out/48x48/apps") / "game.png") << "old";
  const Result r = Run({"--format", "hicolor", "--output-dir", out.string(), (root_ / "a" / "game.exe").string(),
                        (root_ / "b" / "game.exe").string()});
  // The second program's icon was not saved, which makes the status 1 although the first one's
  // files were all written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FilesBelow(out), ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "game"));
  const fs::path notepad_only = Folder("notepad");
  ASSERT_EQ(Run({"--format", "hicolor", "--output-dir", notepad_only.string(), (root_ / "a" / "game.exe").string()})
                .status,
            0);
  // The files must be the bytes of a/game.exe alone, so nothing of the refused second icon reached
  // the folder.
  for (const std::string& file : FilesBelow(out)) EXPECT_TRUE(ReadText(out / file) == ReadText(notepad_only / file));
  // The message has to name both sides: the file and icon that were refused, and the file and icon
  // of this run that took the name first. A search is used because other lines may stand around
  // it.
  EXPECT_NE(r.err.find("/b/game.exe: icon 1: not saved: " + out.string() + "/48x48/apps/game.png was already written "
                       "by this run (" + (root_ / "a" / "game.exe").string() + " icon 1)"),
            std::string::npos)
      << r.err;
  // One Icon= line: only the first file's icon was written.
  const auto lines = Lines(r.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Icon=game"), 1);

  // Only the path is formed, without Folder, so that its absence after the run proves that --list
  // made nothing.
  const fs::path listed = root_ / "listed";
  const Result list = Run({"--list", "--format", "hicolor", "--json", "--output-dir", listed.string(),
                           (root_ / "a" / "game.exe").string()});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_FALSE(fs::exists(listed));
  std::set<std::string> outputs;
  for (const auto& line : Lines(list.out)) {
    const auto object = nlohmann::json::parse(line);
    // Not every line carries an output path, so the others are passed over. Paths are made
    // relative to the folder that was never made, to match ThemeFiles.
    if (object.contains("output")) outputs.insert(fs::relative(object["output"].get<std::string>(), listed).string());
  }
  EXPECT_EQ(outputs, ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "game"));
  const Result listed_text = Run({"--list", "--format", "hicolor", "--output-dir", listed.string(),
                           (root_ / "a" / "game.exe").string()});
  ASSERT_EQ(Lines(listed_text.out).size(), 2u);
  // rfind with position 0 can match only at the start, so this asks whether the line begins with
  // these paths: relative to the output folder, by rising side, two spaces in front.
  EXPECT_EQ(Lines(listed_text.out)[1].rfind("  16x16/apps/game.png, 24x24/apps/game.png, 32x32/apps/game.png, ", 0), 0u)
      << listed_text.out;

  // Both runs take all the .exe files of Wine's folder and are then compared with each other:
  // output, status and files. No status is fixed in advance; the two only have to agree.
  std::map<int, Result> by_jobs;
  for (int jobs : {1, 4}) {
    const fs::path folder = Folder("jobs" + std::to_string(jobs));
    std::vector<std::string> arguments = {"--format", "hicolor", "--jobs", std::to_string(jobs), "--output-dir",
                                          folder.string()};
    for (const auto& entry : fs::directory_iterator(kWine))
      if (entry.path().extension() == ".exe") arguments.push_back(entry.path().string());
    by_jobs[jobs] = Run(arguments);
    EXPECT_FALSE(FilesBelow(folder).empty());
  }
  std::string one = by_jobs[1].out, four = by_jobs[4].out;
  // The output folders differ in name and appear in the printed paths, so both become "jobsN"
  // before the comparison. The search goes on behind the replaced text, so a replacement that
  // holds the searched text cannot loop.
  const auto replace_all = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  // The lines are compared in their order, so four threads must also report in the order that one
  // does.
  EXPECT_EQ(replace_all(one, "/jobs1/", "/jobsN/"), replace_all(four, "/jobs4/", "/jobsN/"));
  EXPECT_EQ(by_jobs[1].status, by_jobs[4].status);
  for (const std::string& file : FilesBelow(root_ / "jobs1"))
    EXPECT_TRUE(ReadText(root_ / "jobs1" / file) == ReadText(root_ / "jobs4" / file)) << file;
}

TEST_F(Theme, BadUsageOfTheNewOptions) {
  const std::string notepad = (kWine / "notepad.exe").string();
  struct Case {
    std::vector<std::string> arguments;
    const char* problem;
  };
  // Each row breaks one rule, and the message names the option at fault. Naming notepad twice
  // counts as two FILEs, and a folder walked with -r is not one FILE either, so those two rows
  // share a message.
  const Case cases[] = {
      {{"--format", "hicolor", "-o", "x.png", notepad}, "--format hicolor writes a folder of files: --output-dir, not -o"},
      {{"--format", "hicolor", "--index", "1-3", notepad},
       "--format hicolor writes one icon of each FILE: --index takes one icon number with it"},
      {{"--format", "hicolor", "--name-rule", "hash", notepad},
       "--format hicolor names its files SIZE/apps/NAME.png: no --name-rule with it"},
      {{"--format", "hicolor", "--icon-name", "x", notepad, notepad},
       "--icon-name names the icon of one FILE: give one FILE with it"},
      {{"--format", "hicolor", "--icon-name", "x", "-r", "."},
       "--icon-name names the icon of one FILE: give one FILE with it"},
      {{"--icon-name", "x", notepad}, "--icon-name goes with --format hicolor"},
      {{"--format", "hicolor", "--icon-name", "a/b", notepad},
       "--icon-name \"a/b\": an icon name has no spaces, control characters or / \\ : * ? \" < > |"},
      {{"--format", "hicolor", "--icon-name", ".hidden", notepad},
       "--icon-name \".hidden\": an icon name cannot start with \".\""},
      {{"--format", "hicolor", "--cursors", notepad},
       "--cursors writes cursor files (--format cur) or PNG files (--format png)"},
      {{"--best", "a", "b"}, "--best takes one folder"},
      {{"--best", "--index", "2", "a"}, "--best chooses the icon itself: no --index with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const Result r = Run(c.arguments);
    // Wrong usage is status 2, apart from the 1 of a run that could not save or find something,
    // and standard output stays empty for scripts that read it.
    EXPECT_EQ(r.status, 2);
    // Only the first line is compared; more may follow it. With no error output at() throws, which
    // fails the test instead of reading past the end.
    EXPECT_EQ(Lines(r.err).at(0), std::string("nemivar-cli: ") + c.problem);
    EXPECT_EQ(r.out, "");
  }
}

// The desktop's own tools find the icon: a theme written straight into
// ~/.local/share/icons/hicolor (which needs no index.theme: the system's
// hicolor theme has one) is where xdg-icon-resource puts and removes icons
// of those sizes and that name, and gtk-update-icon-cache, on a copy that
// has the system's index.theme, lists the name in the cache it writes.
TEST_F(Theme, TheDesktopsToolsFindTheIcon) {
  // "command -v" prints nothing for a tool that is not installed; the test then fails with the
  // tool's name and is not skipped.
  ASSERT_FALSE(test::RunCommand("command -v xdg-icon-resource").empty()) << "xdg-icon-resource is missing (xdg-utils)";
  ASSERT_FALSE(test::RunCommand("command -v gtk-update-icon-cache").empty()) << "gtk-update-icon-cache is missing";
  const fs::path home = Folder("home");
  const fs::path hicolor = home / ".local/share/icons/hicolor";
  // HOME points into the scratch folder, so the tools never touch the icons of whoever runs the
  // tests. An empty XDG_DATA_HOME counts as unset, which makes them fall back to .local/share
  // below that HOME.
  const std::string environment =
      "HOME=" + ShellQuote(home.string()) + " XDG_DATA_HOME= XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=X-Generic";
  // A fresh account: the theme's folder is made.
  const Result r = Run({"--format", "hicolor", "--output-dir", hicolor.string(), (kWine / "winemine.exe").string()},
                       environment);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::set<std::string> ours = FilesBelow(hicolor);
  ASSERT_EQ(ours, ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "winemine"));

  // xdg-icon-resource installs each of our files of its size into a second
  // account: the same paths.
  const fs::path other = Folder("other");
  const std::string other_environment =
      "HOME=" + ShellQuote(other.string()) + " XDG_DATA_HOME= XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=X-Generic";
  for (const std::string& file : ours) {
    const std::string side = file.substr(0, file.find('x'));
    // --novendor is needed because "winemine" lacks the vendor prefix and dash that the script
    // otherwise demands of a name. --noupdate leaves out the refresh of the icon cache, and the
    // apps context matches the apps folder of our paths.
    const Result installed = Shell(other_environment + " xdg-icon-resource install --noupdate --novendor --mode user "
                                   "--context apps --size " + side + " " + ShellQuote((hicolor / file).string()) +
                                   " winemine");
    EXPECT_EQ(installed.status, 0) << installed.err;
  }
  // The script chose these paths itself, so equal sets show that our layout is the one it uses.
  EXPECT_EQ(FilesBelow(other / ".local/share/icons/hicolor"), ours);

  // gtk-update-icon-cache on a copy with the system's index.theme.
  ASSERT_TRUE(fs::exists("/usr/share/icons/hicolor/index.theme"));
  // Works on a copy because the index and the cache would stay behind in the original, and the
  // last check here wants no file left there.
  const fs::path copy = root_ / "copy";
  fs::copy(hicolor, copy, fs::copy_options::recursive);
  fs::copy_file("/usr/share/icons/hicolor/index.theme", copy / "index.theme");
  const Result cache = Shell("gtk-update-icon-cache --force --quiet " + ShellQuote(copy.string()));
  ASSERT_EQ(cache.status, 0) << cache.err;
  const std::string cached = ReadText(copy / "icon-theme.cache");
  // The cache keeps its strings ended by a zero byte. Searching with that byte finds the name only
  // where it ends there, not as the start of a longer one; it is appended as a char, since in a
  // literal it would end the string.
  EXPECT_NE(cached.find(std::string("winemine") + '\0'), std::string::npos);
  for (const char* folder : {"16x16/apps", "48x48/apps", "256x256/apps"})
    EXPECT_NE(cached.find(std::string(folder) + '\0'), std::string::npos) << folder;
  EXPECT_EQ(Shell("gtk-update-icon-cache --validate --quiet " + ShellQuote(copy.string())).status, 0);

  // xdg-icon-resource removes our files of each size by the name printed.
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    // Runs with the first account's environment, so it removes the files our program wrote there,
    // not those the script installed in the second.
    const Result removed = Shell(environment + " xdg-icon-resource uninstall --noupdate --mode user --context apps "
                                 "--size " + std::to_string(side) + " winemine");
    EXPECT_EQ(removed.status, 0) << removed.err;
  }
  // An empty set means that the script found each file by size and name; folders it leaves behind
  // do not count.
  EXPECT_EQ(FilesBelow(hicolor), std::set<std::string>{});
}

// ---------------------------------------------------------------------------
// --best

TEST(BestRules, ProgramsNobodyLaunchesAreRankedLast) {
  struct Case {
    const char* stem;
    bool last;
  };
  // Case does not matter ("DXSETUP") and the word may stand inside a longer name ("GameUpdater").
  // A launcher or a settings program is not ranked last, so it still competes by image and name.
  const Case cases[] = {
      {"Setup", true},      {"unins000", true},        {"Uninstall MyGame", true}, {"UnityCrashHandler64", true},
      {"CrashReporter", true}, {"vc_redist.x64", true}, {"DXSETUP", true},          {"GameUpdater", true},
      {"install", true},    {"BsSndRpt", false},       {"MyGame", false},          {"Launcher", false},
      {"Settings", false},  {"game-Win64-Shipping", false},
  };
  for (const Case& c : cases) EXPECT_EQ(nemivar::cli::RankedLast(Utf8ToUtf16(c.stem)), c.last) << c.stem;
  // The texts of the version information count the same.
  const std::vector<std::u16string> texts = {u"MyGame", u"MyGame Setup Program"};
  EXPECT_TRUE(nemivar::cli::RankedLast(u"mg", texts));
}

TEST(BestRules, NameClosenessFoldsCaseSpacesAndPunctuation) {
  using nemivar::cli::NameCloseness;
  EXPECT_EQ(NameCloseness(u"MyGame", u"my game"), 1000);
  EXPECT_EQ(NameCloseness(u"My-Game!", u"MYGAME"), 1000);
  EXPECT_EQ(NameCloseness(u"", u"MyGame"), 0);
  EXPECT_EQ(NameCloseness(u"abc", u"xyz"), 0);
  // One character too many out of seven costs 1000 / 7, which is 142 in integers, so 858 is
  // expected.
  EXPECT_EQ(NameCloseness(u"MyGame2", u"MyGame"), 1000 - 1000 / 7);
  // Only the order is fixed here, not the scores: a name that contains the wanted one must come
  // out closer than one that shares just a few letters.
  EXPECT_GT(NameCloseness(u"MyGameLauncher", u"MyGame"), NameCloseness(u"Launcher", u"MyGame"));
}

// Game-like folders built from Wine's programs (every first icon has a
// 256-pixel PNG) and the fixtures (the fixture DLL's first icon is 32x32 at
// 8 bits): what a person would pick.
TEST_F(Theme, BestPicksWhatAPersonWould) {
  const fs::path fixture_dll = FixtureDir() / "nemivar-fixture.dll";
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, fs::path>> files;  // name in the folder, copied from
    std::string best;
  };
  // Taken together the cases fix how the criteria weigh. Being ranked last outweighs a larger
  // image, a larger or deeper image outweighs a closer name, an .ico wins over a program with the
  // same image, and among programs with equal images the name decides. A change to the ranking
  // should keep each of these outcomes.
  const Case cases[] = {
      {"the main program among setup, uninstaller, launcher, crash reporter and a smaller .ico",
       {{"Setup.exe", kWine / "notepad.exe"},
        {"unins000.exe", kWine / "winemine.exe"},
        {"Launcher.exe", kWine / "wordpad.exe"},
        {"MyGame.exe", kWine / "winemine.exe"},
        {"UnityCrashHandler.exe", kWine / "cmd.exe"},
        {"readme.exe", FixtureDir() / "icons.stamp"},
        {"data/MyGame.ico", FixtureDir() / "g_s48.ico"}},
       "MyGame.exe"},
      {"an .ico with a larger image than the programs'",
       {{"MyGame.exe", fixture_dll}, {"Launcher.exe", fixture_dll}, {"icons/big.ico", FixtureDir() / "g_png256.ico"}},
       "icons/big.ico"},
      {"an .ico of the same image as the program's",
       {{"MyGame.exe", fixture_dll}, {"MyGame.ico", FixtureDir() / "g_named_a.ico"}},
       "MyGame.ico"},
      {"the deeper of two images of one size",
       {{"MyGame.exe", FixtureDir() / "nemivar-fixture-ne.exe"}, {"Other.exe", fixture_dll}},
       "Other.exe"},
      {"only an installer and an uninstaller: the least bad, by its image",
       {{"unins000.exe", fixture_dll}, {"setup.exe", kWine / "notepad.exe"}},
       "setup.exe"},
      {"a larger uninstaller icon still ranks below the program",
       {{"Uninstall.exe", kWine / "notepad.exe"}, {"game.exe", fixture_dll}},
       "game.exe"},
      {"an installer that says so only in its version information ranks below the program",
       {{"MyGame.exe", FixtureDir() / "version" / "nemivar-version-setup.dll"}, {"Play.exe", fixture_dll}},
       "Play.exe"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The scanned folder is called MyGame in each case, as its name is what the candidates' names
    // are compared with; the numbered folder above it keeps the cases apart.
    const fs::path folder = Folder("case" + std::to_string(++k)) / "MyGame";
    for (const auto& [name, from] : c.files) Copy(from, folder / name);
    const fs::path out = Folder("out" + std::to_string(k));
    const Result r = Run({"--best", "--json", "--format", "hicolor", "--output-dir", out.string(), folder.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> candidates, written;
    for (const auto& line : Lines(r.out)) {
      // One output holds two kinds of line: the ranked candidates, and after the choice the files
      // written with the name. The "candidate" key tells them apart.
      const auto object = nlohmann::json::parse(line);
      (object.contains("candidate") ? candidates : written).push_back(object);
    }
    // Has to be an ASSERT, as front() on an empty vector is undefined.
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front()["file"], (folder / c.best).string());
    // Every file with an icon is a candidate, numbered best first.
    std::size_t with_icons = 0;
    // Adds 1 for each file except the stamp, which is no program despite its .exe name and must
    // not be listed. The first case copies seven files and expects six candidates.
    for (const auto& [name, from] : c.files) with_icons += from.filename() != "icons.stamp";
    EXPECT_EQ(candidates.size(), with_icons);
    for (std::size_t n = 0; n < candidates.size(); ++n) {
      EXPECT_EQ(candidates[n]["candidate"], n + 1);
      EXPECT_EQ(candidates[n]["icon"], 1);
      // The score goes by the longer side, so a 32x16 image would count as 32.
      EXPECT_EQ(candidates[n]["score"]["side"],
                std::max(candidates[n]["width"].get<int>(), candidates[n]["height"].get<int>()));
    }
    // The chosen icon written as the theme, under the chosen file's name.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back()["icon_name"], fs::path(c.best).stem().string());
    // The last line gives the icon name and was checked above; the lines before it stand for the
    // files written, and each must name the chosen file as its source.
    for (std::size_t n = 0; n + 1 < written.size(); ++n) EXPECT_EQ(written[n]["file"], (folder / c.best).string());
  }
}

TEST_F(Theme, BestWritesInEveryFormatAndListsWithoutWriting) {
  const fs::path folder = Folder("Mines");
  // Placed one folder down, so --best has to search below the folder it is given, and the name
  // must be compared with "Mines" and not with "bin".
  Copy(kWine / "winemine.exe", folder / "bin" / "mines.exe");
  Copy(kWine / "notepad.exe", folder / "uninst.exe");
  const fs::path out = Folder("out");
  const Result ico = Run({"--best", "--output-dir", out.string(), folder.string()});
  ASSERT_EQ(ico.status, 0) << ico.err;
  // Without --format the result is an .ico named after the program and its icon number, and the
  // path is all that is printed: the ranking stays out of a normal run.
  EXPECT_EQ(ico.out, (out / "mines.1.ico").string() + "\n");
  const fs::path alone = Folder("alone");
  // The same program converted without --best must give the same bytes, so the option changes
  // which icon is taken and not how it is written.
  ASSERT_EQ(Run({"--output-dir", alone.string(), (folder / "bin" / "mines.exe").string()}).status, 0);
  EXPECT_TRUE(ReadText(out / "mines.1.ico") == ReadText(alone / "mines.1.ico"));

  const Result list = Run({"--best", "--list", folder.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  // Both images are 256x256 at 32 bits, so size and depth cannot separate the two. The full name
  // score fits "mines" against "Mines" with case folded, and the uninstaller is marked as ranked
  // last.
  EXPECT_EQ(Lines(list.out),
            (std::vector<std::string>{
                "1. " + (folder / "bin" / "mines.exe").string() + ": icon 1, 256x256 32 bits, executable, name 1000/1000",
                "2. " + (folder / "uninst.exe").string() +
                    ": icon 1, 256x256 32 bits, executable, name 334/1000, ranked last"}));
  EXPECT_EQ(FilesBelow(out).size(), 1u);

  const Result empty = Run({"--best", Folder("empty").string()});
  // Status 1 and not 2: the command line is well formed, and it is what lies on the disk that
  // gives no icon. The same holds for the file passed as a folder below.
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "nemivar-cli: " + (root_ / "empty").string() +
                           ": has no .ico file, shortcut or .exe file with an icon below it\n");
  const Result not_folder = Run({"--best", (kWine / "notepad.exe").string()});
  EXPECT_EQ(not_folder.status, 1);
  EXPECT_EQ(not_folder.err,
            "nemivar-cli: " + (kWine / "notepad.exe").string() + ": is no folder (--best takes a folder)\n");
}

// The Windows build under Wine: the same candidates and the same files.
TEST_F(Theme, TheWindowsBuildWritesTheSameThemeAndPicksTheSameBest) {
  const std::string windows_dir = NEMIVAR_WINDOWS_BINARY_DIR;
  // An empty setting means that no Windows build was configured, and the test is skipped. Once a
  // folder is set, a missing program fails the test, so a forgotten build does not pass unseen.
  if (windows_dir.empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  const fs::path exe = fs::path(windows_dir) / "bin" / "nemivar-cli.exe";
  ASSERT_TRUE(fs::exists(exe)) << exe << " is missing: build the windows preset first";
  // Script and program are quoted one by one and joined by a space, so that the shell sees two
  // words even if a path has a space in it.
  const std::string wine_run = ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
                               ShellQuote(exe.string());
  const fs::path folder = Folder("MyGame");
  Copy(kWine / "winemine.exe", folder / "MyGame.exe");
  Copy(kWine / "notepad.exe", folder / "Setup.exe");
  Copy(FixtureDir() / "g_s20.ico", folder / "data" / "small.ico");
  const fs::path ours = Folder("ours"), theirs = Folder("theirs");
  const Result linux_run = Run({"--best", "--format", "hicolor", "--output-dir", ours.string(), folder.string()});
  ASSERT_EQ(linux_run.status, 0) << linux_run.err;
  // Dropping DISPLAY lets Wine run without an X server. The folders are handed over as Z: paths,
  // as the Windows program expects them.
  const Result windows_run = RunProgram(
      "env -u DISPLAY " + wine_run, {"--best", "--format", "hicolor", "--output-dir", WindowsPath(theirs),
                                     WindowsPath(folder)});
  ASSERT_EQ(windows_run.status, 0) << windows_run.err;
  // The Linux result is checked against the expected set first; otherwise two builds that both
  // wrote nothing would agree.
  EXPECT_EQ(FilesBelow(ours), ThemeFiles({16, 24, 32, 48, 64, 128, 256}, "MyGame"));
  EXPECT_EQ(FilesBelow(theirs), FilesBelow(ours));
  for (const std::string& file : FilesBelow(ours)) EXPECT_TRUE(ReadText(ours / file) == ReadText(theirs / file)) << file;
  // The path lines differ between the builds, so only the last line, the icon name, is compared.
  EXPECT_EQ(Lines(windows_run.out).back(), "Icon=MyGame");

  // --best took the 256-pixel program above, which needs no enlarging. The 20-pixel icon is run by
  // itself so that the enlarged sizes, 24 to 256, are compared between the builds as well.
  const fs::path small = Folder("small-ours"), small_theirs = Folder("small-theirs");
  ASSERT_EQ(Run({"--format", "hicolor", "--output-dir", small.string(), (folder / "data" / "small.ico").string()}).status,
            0);
  ASSERT_EQ(RunProgram("env -u DISPLAY " + wine_run, {"--format", "hicolor", "--output-dir", WindowsPath(small_theirs),
                                                     WindowsPath(folder / "data" / "small.ico")})
                .status,
            0);
  EXPECT_EQ(FilesBelow(small_theirs), FilesBelow(small));
  // Equal bytes are demanded here too, so scaling, enlarging and PNG writing must give one result
  // on both platforms.
  for (const std::string& file : FilesBelow(small))
    EXPECT_TRUE(ReadText(small / file) == ReadText(small_theirs / file)) << file;
}

}  // namespace
