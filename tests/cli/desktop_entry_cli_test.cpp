// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli --desktop-entry, end to end: the entries of Wine's programs
// and of a shortcut in a prefix, checked by desktop-file-validate, their
// icons against --format hicolor's files and found by gtk-update-icon-cache,
// an existing entry kept or replaced, names made safe, the usage rules, and
// the Windows build under Wine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/shortcuts/link_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
namespace test = nemivar::test;
namespace resource = nemivar::resource;
using test::LinkBuilder;
using test::Lines;
using test::ReadText;
using test::ShellQuote;

const fs::path kWine = test::kWineSystemFolder;

using Result = test::ProgramResult;

// Every file below a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path());
  return files;
}

// The keys of an entry's one group, and the group's header line.
std::map<std::string, std::string> EntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  for (const std::string& line : Lines(text)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) keys["header"] = line;
    else keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// One key's value, "(none)" where the entry lacks it.
std::string Key(const std::map<std::string, std::string>& keys, const std::string& key) {
  const auto found = keys.find(key);
  return found == keys.end() ? "(none)" : found->second;
}

class DesktopEntryCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kWine / "iexplore.exe")) << "Wine's 32-bit programs are missing";
    ASSERT_FALSE(test::RunCommand("command -v desktop-file-validate").empty())
        << "desktop-file-validate is missing (desktop-file-utils)";
  }

  Result RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& environment = "") {
    return test::RunProgram(program, arguments, root_, environment);
  }
  Result Run(const std::vector<std::string>& arguments) { return RunProgram(ShellQuote(NEMIVAR_CLI), arguments); }

  // desktop-file-validate has nothing to say of the entry.
  void ExpectValid(const fs::path& entry) {
    const Result checked = RunProgram("desktop-file-validate", {entry.string()});
    EXPECT_EQ(checked.status, 0) << entry;
    EXPECT_EQ(checked.out + checked.err, "") << entry;
  }

  // The icon files equal --format hicolor's for the same FILE and NAME, and
  // gtk-update-icon-cache, on a copy with the system's index.theme, lists
  // the name.
  void ExpectThemeOf(const fs::path& icons, const fs::path& file, const std::string& name) {
    const fs::path hicolor = Folder("hicolor-" + name);
    const Result theme = Run({"--format", "hicolor", "--icon-name", name, "--output-dir", hicolor.string(),
                              file.string()});
    ASSERT_EQ(theme.status, 0) << theme.err;
    const auto ours = FilesBelow(icons);
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == FilesBelow(hicolor)) << "the icon files differ from --format hicolor's";
    const fs::path copy = root_ / ("cache-" + name);
    fs::copy(icons, copy, fs::copy_options::recursive);
    fs::copy_file("/usr/share/icons/hicolor/index.theme", copy / "index.theme");
    const Result cache = RunProgram("gtk-update-icon-cache --force --quiet", {copy.string()});
    ASSERT_EQ(cache.status, 0) << cache.err;
    EXPECT_NE(ReadText(copy / "icon-theme.cache").find(name + '\0'), std::string::npos) << name;
  }

  fs::path Folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    return folder;
  }
  void Copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
  void WriteLink(const fs::path& path, const LinkBuilder& link) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(link.b.data.data()), static_cast<std::streamsize>(link.b.data.size()));
  }

  test::ScratchFolder scratch_{"cli-desktop-entry"};
  fs::path root_ = scratch_.path();
};

// A program with a version resource, in a folder whose name needs quoting in
// Exec: the keys, the JSON object, the entry valid, the icon in the theme.
TEST_F(DesktopEntryCli, AProgramGivesAValidEntryWithItsIconInTheTheme) {
  const fs::path program = Folder("Program Files/A$B") / "iexplore.exe";
  Copy(kWine / "iexplore.exe", program);
  const fs::path apps = root_ / "apps", icons = root_ / "icons";
  const Result r = Run({"--desktop-entry", "--json", "--output-dir", apps.string(), "--icon-dir", icons.string(),
                        "--categories", "Network;WebBrowser", program.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path entry = apps / "Wine_Internet_Explorer.desktop";
  ASSERT_TRUE(fs::exists(entry));
  ExpectValid(entry);
  const std::string exec = "wine \"" + (root_ / "Program Files/A\\\\$B/iexplore.exe").string() + "\"";
  const std::map<std::string, std::string> expected = {
      {"header", "[Desktop Entry]"},        {"Type", "Application"},
      {"Name", "Wine Internet Explorer"},   {"Comment", "Microsoft Corporation"},
      {"Icon", "iexplore"},                 {"Exec", exec},
      {"StartupWMClass", "iexplore.exe"},   {"Categories", "Network;WebBrowser;"}};
  EXPECT_EQ(EntryKeys(ReadText(entry)), expected);
  const auto line = nlohmann::json::parse(r.out);
  EXPECT_EQ(line, (nlohmann::json{{"file", program.string()},
                                  {"desktop_entry", entry.string()},
                                  {"name", "Wine Internet Explorer"},
                                  {"icon_name", "iexplore"},
                                  {"exec", exec}}));
  ExpectThemeOf(icons, program, "iexplore");
  // Without --icon-dir: the same entry, no icon written, the path said.
  const fs::path plain = root_ / "plain";
  const Result without = Run({"--desktop-entry", "--output-dir", plain.string(), "--categories", "Network;WebBrowser",
                              program.string()});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, (plain / "Wine_Internet_Explorer.desktop").string() + "\n");
  EXPECT_EQ(ReadText(plain / "Wine_Internet_Explorer.desktop"), ReadText(entry));
  EXPECT_EQ(FilesBelow(plain).size(), 1u);
}

// A shortcut in a prefix starts its target with its arguments in its working
// folder, and shows its own icon (another file's) in the theme.
TEST_F(DesktopEntryCli, AShortcutStartsItsTargetWithItsArgumentsInItsFolder) {
  const fs::path prefix = root_ / "prefix";
  const fs::path game = prefix / "drive_c/Program Files/Big Game";
  Copy(kWine / "iexplore.exe", game / "game.exe");
  Copy(kWine / "shell32.dll", prefix / "drive_c/windows/system32/shell32.dll");
  LinkBuilder link(resource::kLinkHasLinkInfo | resource::kLinkHasWorkingDir | resource::kLinkHasArguments |
                       resource::kLinkHasIconLocation,
                   3);
  link.LinkInfo(u"C:\\Program Files\\Big Game\\game.exe", u"", false);
  link.String(u"C:\\Program Files\\Big Game");
  link.String(u"-level \"two words\" C:\\saves\\");
  link.String(u"C:\\windows\\system32\\shell32.dll");
  link.End();
  const fs::path shortcut = prefix / "drive_c/users/someone/Desktop/Big Game.lnk";
  WriteLink(shortcut, link);

  const fs::path apps = root_ / "apps", icons = root_ / "icons";
  const Result r = Run({"--desktop-entry", "--output-dir", apps.string(), "--icon-dir", icons.string(),
                        "--exec", "env WINEPREFIX=" + prefix.string() + " wine %f", shortcut.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path entry = apps / "Wine_Internet_Explorer.desktop";
  EXPECT_EQ(r.out, entry.string() + "\n");
  ExpectValid(entry);
  SCOPED_TRACE(ReadText(entry));
  const auto keys = EntryKeys(ReadText(entry));
  EXPECT_EQ(Key(keys, "Name"), "Wine Internet Explorer");
  EXPECT_EQ(Key(keys, "Exec"), "env WINEPREFIX=" + prefix.string() + " wine \"" + (game / "game.exe").string() +
                                 "\"" + R"( -level "two words" "C:\\\\saves\\\\")");
  EXPECT_EQ(Key(keys, "Path"), game.string());
  EXPECT_EQ(Key(keys, "StartupWMClass"), "game.exe");
  EXPECT_EQ(Key(keys, "Icon"), "game");
  // The shortcut's icon, as --format hicolor takes it from the shortcut.
  ExpectThemeOf(icons, shortcut, "game");
  const auto theme = FilesBelow(icons);
  const fs::path of_target = Folder("of-target");
  ASSERT_EQ(Run({"--format", "hicolor", "--icon-name", "game", "--output-dir", of_target.string(),
                 (game / "game.exe").string()}).status,
            0);
  EXPECT_FALSE(theme == FilesBelow(of_target)) << "the icon is the target's, not the shortcut's";
}

// A shortcut whose target is not there gives no entry; a working folder that
// is not there gives no Path= key.
TEST_F(DesktopEntryCli, AShortcutsMissingPartsAreSaid) {
  const fs::path prefix = root_ / "prefix";
  Copy(kWine / "notepad.exe", prefix / "drive_c/windows/notepad.exe");
  const fs::path desktop = prefix / "drive_c/users/someone/Desktop";
  LinkBuilder gone(resource::kLinkHasLinkInfo);
  gone.LinkInfo(u"C:\\Games\\gone.exe", u"", false);
  gone.End();
  WriteLink(desktop / "gone.lnk", gone);
  LinkBuilder moved(resource::kLinkHasLinkInfo | resource::kLinkHasWorkingDir);
  moved.LinkInfo(u"C:\\windows\\NOTEPAD.EXE", u"", false);
  moved.String(u"C:\\Old Folder");
  moved.End();
  WriteLink(desktop / "moved.lnk", moved);

  const fs::path apps = root_ / "apps";
  const Result r =
      Run({"--desktop-entry", "--output-dir", apps.string(), (desktop / "gone.lnk").string(), (desktop / "moved.lnk").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nemivar-cli: " + (desktop / "gone.lnk").string() + ": shortcut's target C:\\Games\\gone.exe not found: "
                   "looked for " + (prefix / "drive_c/Games/gone.exe").string() + "\n");
  EXPECT_EQ(r.out, (apps / "notepad.desktop").string() + "\n");
  const auto keys = EntryKeys(ReadText(apps / "notepad.desktop"));
  EXPECT_EQ(Key(keys, "Exec"), "wine " + (prefix / "drive_c/windows/notepad.exe").string());
  EXPECT_EQ(Key(keys, "Path"), "(none)");
  ExpectValid(apps / "notepad.desktop");
}

// An entry there before the run is kept (status 1, the other FILEs go on)
// unless --force; a second FILE of the same name in one run is a clash.
TEST_F(DesktopEntryCli, AnExistingEntryIsKeptUnlessForced) {
  const fs::path apps = Folder("apps");
  const fs::path entry = apps / "Wine_Internet_Explorer.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nmine\n";
  const std::string iexplore = (kWine / "iexplore.exe").string(), notepad = (kWine / "notepad.exe").string();
  const Result kept = Run({"--desktop-entry", "--output-dir", apps.string(), iexplore, notepad});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "nemivar-cli: " + iexplore + ": " + entry.string() + " already exists (--force replaces it)\n");
  EXPECT_EQ(kept.out, (apps / "notepad.desktop").string() + "\n");
  EXPECT_EQ(ReadText(entry), "[Desktop Entry]\nmine\n");

  // A second FILE of the name is kept from it too.
  const fs::path copy = Folder("copy") / "other.exe";
  Copy(kWine / "iexplore.exe", copy);
  const Result both = Run({"--desktop-entry", "--output-dir", apps.string(), iexplore, copy.string()});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(Lines(both.err).size(), 2u) << both.err;
  EXPECT_EQ(ReadText(entry), "[Desktop Entry]\nmine\n");

  const Result forced = Run({"--desktop-entry", "--force", "--output-dir", apps.string(), iexplore});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Key(EntryKeys(ReadText(entry)), "Name"), "Wine Internet Explorer");
  ExpectValid(entry);

  // In one run, a second FILE of an entry's name writes no entry, and one of
  // an icon's name (another program of the same file name) no icon.
  const fs::path fresh = root_ / "fresh", icons = root_ / "icons";
  const fs::path same = Folder("same") / "iexplore.exe";
  Copy(kWine / "notepad.exe", same);
  const Result twice = Run({"--desktop-entry", "--output-dir", fresh.string(), "--icon-dir", icons.string(), iexplore,
                            same.string(), copy.string()});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(Lines(twice.out), (std::vector<std::string>{(fresh / "Wine_Internet_Explorer.desktop").string(),
                                                        (fresh / "iexplore.desktop").string()}));
  EXPECT_EQ(twice.err, "nemivar-cli: " + same.string() +
                           ": icon 1: not saved: the icon iexplore was already written by this run\n"
                           "nemivar-cli: " + copy.string() + ": not saved: " +
                           (fresh / "Wine_Internet_Explorer.desktop").string() +
                           " was already written by this run (" + iexplore + ")\n");
  EXPECT_EQ(Key(EntryKeys(ReadText(fresh / "Wine_Internet_Explorer.desktop")), "Exec"), "wine " + iexplore);
  ExpectThemeOf(icons, iexplore, "iexplore");
  // No temporary file is left beside the entries.
  EXPECT_EQ(FilesBelow(fresh).size(), 2u);
  EXPECT_EQ(FilesBelow(apps).size(), 2u);
}

// Names that a file name cannot carry well are made safe in the entry's
// file name and the icon's name; Name= keeps them.
TEST_F(DesktopEntryCli, NamesAreMadeSafeForFileNames) {
  struct Case {
    const char* label;
    fs::path program;
    std::string name, file, icon;
  };
  const Case cases[] = {
      {"spaces in the file name", root_ / "progs/My Note Pad.exe", "My Note Pad", "My_Note_Pad.desktop",
       "My_Note_Pad"},
      {"a slash, a colon and a dot in FileDescription", fs::path(NEMIVAR_NAMES_FIXTURE), "Notes / Drafts: 2.0",
       "Notes___Drafts__2.0.desktop", "nemivar-entry-names"},
  };
  Copy(kWine / "notepad.exe", root_ / "progs/My Note Pad.exe");
  for (const Case& c : cases) {
    const fs::path apps = root_ / "apps" / c.label;
    const Result r = Run({"--desktop-entry", "--output-dir", apps.string(), c.program.string()});
    ASSERT_EQ(r.status, 0) << c.label << ": " << r.err;
    const fs::path entry = apps / c.file;
    EXPECT_EQ(r.out, entry.string() + "\n") << c.label;
    ASSERT_TRUE(fs::exists(entry)) << c.label;
    ExpectValid(entry);
    const auto keys = EntryKeys(ReadText(entry));
    EXPECT_EQ(Key(keys, "Name"), c.name) << c.label;
    EXPECT_EQ(Key(keys, "Icon"), c.icon) << c.label;
  }
}

TEST_F(DesktopEntryCli, UsageProblemsAreStatusTwo) {
  const std::string file = (kWine / "iexplore.exe").string();
  const fs::path apps = root_ / "apps";
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const std::string together = "--desktop-entry writes entries: no --list, --info, --best, --format, --cursors, -o, "
                               "--size, --name-rule or --index with it";
  const Case cases[] = {
      {{"--desktop-entry", file}, "--desktop-entry needs --output-dir DIR (~/.local/share/applications)"},
      {{"--desktop-entry", "--list", "--output-dir", apps.string(), file}, together},
      {{"--desktop-entry", "--info", "--output-dir", apps.string(), file}, together},
      {{"--desktop-entry", "--format", "hicolor", "--output-dir", apps.string(), file}, together},
      {{"--desktop-entry", "--cursors", "--output-dir", apps.string(), file}, together},
      {{"--desktop-entry", "-o", "x.desktop", file}, together},
      {{"--desktop-entry", "--index", "2", "--output-dir", apps.string(), file}, together},
      {{"--force", file}, "--icon-dir, --exec, --categories and --force go with --desktop-entry"},
      {{"--icon-dir", apps.string(), file}, "--icon-dir, --exec, --categories and --force go with --desktop-entry"},
      {{"--desktop-entry", "--exec", "wine", "--output-dir", apps.string(), file},
       "--exec needs %f, once, where the program's path goes"},
      {{"--desktop-entry", "--icon-name", "x", "--output-dir", apps.string(), file, file},
       "--icon-name names the icon of one FILE: give one FILE with it"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.arguments);
    EXPECT_EQ(r.status, 2) << c.problem;
    EXPECT_EQ(Lines(r.err).at(0), "nemivar-cli: " + c.problem);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(apps));
}

// The Windows build has no Linux desktop to write entries for: it says so.
TEST_F(DesktopEntryCli, TheWindowsBuildRefusesDesktopEntries) {
  const std::string windows_dir = NEMIVAR_WINDOWS_BINARY_DIR;
  if (windows_dir.empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  const fs::path exe = fs::path(windows_dir) / "bin" / "nemivar-cli.exe";
  ASSERT_TRUE(fs::exists(exe)) << exe << " is missing: build the windows preset first";
  const std::string wine_run = ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
                               ShellQuote(exe.string());
  const Result r = RunProgram("env -u DISPLAY " + wine_run,
                              {"--desktop-entry", "--output-dir", "Z:\\tmp", "Z:" + (kWine / "iexplore.exe").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err).at(0), "nemivar-cli: --desktop-entry is for Linux desktops") << r.err;
}

}  // namespace
