// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli's exports of the groups as stored, end to end: the group and
// cursor files of every group of Wine's DLL folders against icoutils'
// wrestool byte for byte, the PNG files against ImageMagick's pixels, the
// names, the selection of icons and images, failures, and the Windows build
// under Wine against this one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "resource/icon_group.h"
#include "resource/resource_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/wrestool.h"

namespace {

namespace fs = std::filesystem;
namespace test = nemivar::test;
namespace resource = nemivar::resource;

using test::FileNames;
using test::Lines;
using test::ReadText;
using test::ShellQuote;

const fs::path kWine64Folder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
fs::path FixtureDir() { return fs::path(NEMIVAR_BINARY_DIR) / "fixtures"; }

struct Result {
  int status = -1;
  std::string out, err;
};

// The pixels ImageMagick reads from an image file ("x.ico[3]", "x.png").
std::string MagickPixels(const std::string& image) {
  return test::RunCommand("convert " + ShellQuote(image) + " -depth 8 rgba:- 2>/dev/null");
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::kWineSystemFolder / "shell32.dll")) << "Wine's 32-bit DLLs are missing";
  }

  Result RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = program;
    for (const auto& a : arguments) command += " " + ShellQuote(a);
    command += " </dev/null >" + ShellQuote((root_ / "stdout").string()) + " 2>" + ShellQuote((root_ / "stderr").string());
    Result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(root_ / "stdout");
    for (const auto& line : Lines(ReadText(root_ / "stderr")))
      if (line.rfind("X connection to", 0) != 0) r.err += line + "\n";  // Wine's own
    return r;
  }
  Result Run(const std::vector<std::string>& arguments) { return RunProgram(ShellQuote(NEMIVAR_CLI), arguments); }

  fs::path Folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    return folder;
  }

  // Every regular file of a folder, by name.
  static std::vector<std::string> FilesOf(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }

  // One run of the program over every file of `folder` with --name-rule
  // full (names stay apart), then each group it wrote against the file
  // wrestool writes for the same group. Returns the groups compared.
  int CompareFolder(const fs::path& folder, bool cursors) {
    return CompareFiles(folder.filename().string(), folder, FilesOf(folder), cursors);
  }
  int CompareFiles(const std::string& tag, const fs::path& folder, const std::vector<std::string>& files,
                   bool cursors) {
    const int type = cursors ? 12 : 14;
    const std::string ending = cursors ? ".cur" : ".group.ico";
    const std::string label = tag + (cursors ? "-cursors" : "-icons");
    const fs::path out = Folder("ours-" + label);
    std::string list;
    for (const auto& name : files) list += (folder / name).string() + "\n";
    std::ofstream(root_ / "list.txt", std::ios::binary) << list;
    const Result r = Run({cursors ? "--cursors" : "--format=group", "--name-rule", "full", "--quiet", "--output-dir",
                          out.string(), "--files-from", (root_ / "list.txt").string()});
    // Files without groups are reported; nothing else fails.
    for (const auto& line : Lines(r.err)) {
      EXPECT_NE(line.find(cursors ? ": has no cursors" : ": has no icons"), std::string::npos) << line;
    }
    int compared = 0;
    std::set<std::string> expected_names;
    for (const auto& name : files) {
      const fs::path path = folder / name;
      const auto listed = test::WrestoolGroups(path.string(), type);
      if (listed.empty()) continue;
      SCOPED_TRACE(path.string());
      const fs::path theirs = Folder("wrestool-" + label + "/" + name);
      EXPECT_EQ(std::system(("wrestool -x --type=" + std::to_string(type) + " -o " + ShellQuote(theirs.string()) + " " +
                             ShellQuote(path.string()) + " 2>/dev/null").c_str()),
                0);
      auto file = resource::ResourceFile::OpenPath(path);
      EXPECT_TRUE(file);
      if (!file) continue;
      for (std::uint32_t i = 0; i < listed.size(); ++i) {
        const std::string ours_name = name + "-" + std::to_string(i + 1) + ending;
        expected_names.insert(ours_name);
        // wrestool names its files FILE_TYPE_NAME_LANGUAGE, without the
        // language for US English (1033) and in NE files, which have none.
        const std::string extension = cursors ? ".cur" : ".ico";
        std::string wrestool_name = name + "_" + std::to_string(type) + "_" + listed[i].first;
        if (!listed[i].second.empty() && fs::exists(theirs / (wrestool_name + "_" + listed[i].second + extension)))
          wrestool_name += "_" + listed[i].second;
        wrestool_name += extension;
        const std::string ours = ReadText(out / ours_name);
        const std::string wrestools = ReadText(theirs / wrestool_name);
        const auto group = resource::ReadIconGroup(*file, cursors ? resource::GroupKind::Cursor
                                                                  : resource::GroupKind::Icon, i);
        EXPECT_TRUE(group) << ours_name;
        if (!group) continue;
        const std::size_t slack = test::WrestoolSlack(*file, cursors ? resource::GroupKind::Cursor
                                                                     : resource::GroupKind::Icon, i, *group);
        EXPECT_FALSE(ours.empty()) << ours_name;
        EXPECT_EQ(wrestools.size(), ours.size() + slack) << wrestool_name;
        if (cursors) {
          EXPECT_TRUE(test::SameCursorFileButEntrySizes(ours, wrestools)) << ours_name << " against " << wrestool_name;
        } else {
          EXPECT_TRUE(wrestools.compare(0, ours.size(), ours) == 0) << ours_name << " against " << wrestool_name;
        }
        ++compared;
      }
    }
    // Nothing more was written than the groups wrestool lists.
    EXPECT_EQ(FileNames(out), expected_names);
    return compared;
  }

  test::ScratchFolder scratch_{"cli-export"};
  fs::path root_ = scratch_.path();
};

TEST_F(Export, EveryGroupOfWinesFoldersIsWhatWrestoolWrites) {
  if (!test::HaveWrestool()) GTEST_SKIP() << "needs icoutils";
  int icons = 0, cursors = 0;
  for (const fs::path& folder : {test::kWineSystemFolder, kWine64Folder}) {
    if (!fs::exists(folder)) continue;
    icons += CompareFolder(folder, false);
    cursors += CompareFolder(folder, true);
  }
  // The windres-built fixture (every depth, PNG and 256-pixel images, named
  // and numbered groups, a group in two languages) and the 16-bit NE ones.
  icons += CompareFiles("fixtures", FixtureDir(),
                        {"nemivar-fixture.dll", "nemivar-fixture-ne.exe", "nemivar-fixture-ne-small.exe"}, false);
  RecordProperty("icon_groups", icons);
  RecordProperty("cursor_groups", cursors);
  std::cout << "groups compared: " << icons << " icon groups, " << cursors << " cursor groups\n";
  EXPECT_GT(icons, 400);
  EXPECT_GT(cursors, 20);
}

// Every image of the fixture DLL's groups (every depth, PNG inside, 256
// pixels, named groups) as PNG: the pixels ImageMagick gives for the same
// image of the group file.
TEST_F(Export, PngFilesHaveThePixelsImageMagickReadsFromTheGroupFile) {
  if (test::RunCommand("command -v convert").empty()) GTEST_SKIP() << "needs ImageMagick";
  const fs::path dll = FixtureDir() / "nemivar-fixture.dll";
  const fs::path out = Folder("out");
  const Result groups = Run({"--format", "group", "--json", "--output-dir", out.string(), dll.string()});
  ASSERT_EQ(groups.status, 0) << groups.err;
  const Result pngs = Run({"--format", "png", "--size", "all", "--json", "--output-dir", out.string(), dll.string()});
  ASSERT_EQ(pngs.status, 0) << pngs.err;
  // The fixture's groups (by resource id) whose images ImageMagick 6 reads
  // (it reads no 16-bit image, no BITMAPCOREHEADER and no bit fields; the
  // pure decoder's tests cover those against the platform's reader).
  struct Case {
    int resource;
    const char* label;
  };
  const Case cases[] = {
      {1, "1 bpp black and white"}, {3, "1 bpp with a colour table"}, {4, "4 bpp"}, {5, "8 bpp"},
      {8, "24 bpp"}, {9, "32 bpp without alpha"}, {11, "32 bpp with alpha and an AND mask"},
      {12, "32 bpp with alpha, no AND mask"}, {17, "48 pixels, alpha only"}, {19, "1 bpp of 48 pixels"},
      {20, "PNG of 256 pixels"}, {21, "PNG without alpha"}, {22, "PNG with alpha"}, {23, "not square"},
      {24, "several sizes and depths"}, {25, "two of a size"},
  };
  std::map<int, int> images_of;  // resource -> images compared
  for (const auto& line : Lines(pngs.out)) {
    const auto png = nlohmann::json::parse(line);
    if (!png["resource"].is_number()) continue;
    const int resource_id = png["resource"];
    const auto c = std::find_if(std::begin(cases), std::end(cases),
                                [&](const Case& one) { return one.resource == resource_id; });
    if (c == std::end(cases)) continue;
    const int icon = png["icon"];
    const std::size_t image = png["image"];
    const auto& facts = png["images"][image - 1];
    SCOPED_TRACE(std::string(c->label) + ": icon " + std::to_string(icon) + " image " + std::to_string(image));
    const std::string group_file = (out / ("nemiva" + std::to_string(icon) + ".group.ico")).string();
    ASSERT_TRUE(fs::exists(group_file));
    const std::string ours = MagickPixels(png["output"].get<std::string>());
    const std::string magick = MagickPixels(group_file + "[" + std::to_string(image - 1) + "]");
    ASSERT_EQ(ours.size(), magick.size());
    ASSERT_EQ(ours.size(), 4u * static_cast<std::size_t>(facts["width"].get<int>()) * facts["height"].get<int>());
    bool magick_alpha_all_0 = true;
    std::size_t colour_differs = 0, alpha_differs = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (i % 4 == 3) {
        alpha_differs += ours[i] != magick[i];
        magick_alpha_all_0 = magick_alpha_all_0 && magick[i] == 0;
      } else {
        colour_differs += ours[i] != magick[i];
      }
    }
    EXPECT_EQ(colour_differs, 0u);
    // A 32-bit DIB whose alpha bytes are all 0 takes its alpha from the AND
    // mask, as the platform draws it; ImageMagick takes the 0s.
    if (!(facts["bits"] == 32 && !facts["png"].get<bool>() && magick_alpha_all_0)) {
      EXPECT_EQ(alpha_differs, 0u);
    }
    ++images_of[resource_id];
  }
  for (const Case& c : cases) EXPECT_GT(images_of[c.resource], 0) << c.label;
  EXPECT_EQ(images_of[24], 5);  // every image of the group, each a file of its own
}

}  // namespace

namespace {

std::string Sha256Sum(const fs::path& file) {
  const std::string line = test::RunCommand("sha256sum " + ShellQuote(file.string()));
  return line.substr(0, line.find(' '));
}

// The names, the selection of icons and of images, and the exports beside
// the 16-colour files in one folder.
TEST_F(Export, NamesIndexesAndSizesBesideThe16ColourFiles) {
  const std::string shell32 = (test::kWineSystemFolder / "shell32.dll").string();
  const fs::path out = Folder("out");
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--output-dir", out.string()});
    return Run(arguments);
  };
  ASSERT_EQ(run({"--index", "1-2", "--index=5", shell32}).status, 0);
  ASSERT_EQ(run({"--format", "group", "--index", "1-2", "--index", "5", shell32}).status, 0);
  // Group 3: PNG 256, then 48, 32 and 16 pixels at 32, 8 and 4 bits.
  const Result largest = run({"--format", "png", "--index", "3", "--json", shell32});
  const Result exact = run({"--format", "png", "--size", "48", "--index", "3", "--json", shell32});
  const Result scaled = run({"--format", "png", "--size=20", "--index", "3", "--json", shell32});
  for (const Result* r : {&largest, &exact, &scaled}) ASSERT_EQ(r->status, 0) << r->err;
  const auto image_of = [](const Result& r) { return nlohmann::json::parse(Lines(r.out).at(0))["image"].get<int>(); };
  EXPECT_EQ(image_of(largest), 1);  // the 256-pixel PNG
  EXPECT_EQ(image_of(exact), 2);    // of the 48-pixel images the deepest
  EXPECT_EQ(image_of(scaled), 5);   // the next larger one, 32 pixels at 32 bits, scaled down
  EXPECT_EQ(MagickPixels((out / "shell33.20.png").string()).size(), 20u * 20u * 4u);
  const Result too_large = run({"--format", "png", "--size", "300", "--index", "3", shell32});
  EXPECT_EQ(too_large.status, 1);
  EXPECT_EQ(too_large.err, "nemivar-cli: " + shell32 + ": icon 3: no image of 300x300 or larger\n");

  EXPECT_EQ(FileNames(out), (std::set<std::string>{"shell31.ico", "shell32.ico", "shell35.ico", "shell31.group.ico",
                                               "shell32.group.ico", "shell35.group.ico", "shell33.256.png",
                                               "shell33.48.png", "shell33.20.png"}));
  // The 16-colour files are the save's, untouched by the exports.
  const fs::path alone = Folder("alone");
  ASSERT_EQ(Run({"--output-dir", alone.string(), "--index", "1-5", shell32}).status, 0);
  for (const char* name : {"shell31.ico", "shell32.ico", "shell35.ico"}) {
    EXPECT_EQ(fs::file_size(out / name), 766u);
    EXPECT_EQ(ReadText(out / name), ReadText(alone / name)) << name;
  }

  // Every image of a group, by its depth where sizes repeat; a group that is
  // not square; the cursors; the other name rules.
  const fs::path all = Folder("all");
  ASSERT_EQ(Run({"--output-dir", all.string(), "--format", "png", "--size", "all", "--index", "3", shell32}).status, 0);
  EXPECT_EQ(FileNames(all), (std::set<std::string>{"shell33.256.32bpp.png", "shell33.48.32bpp.png", "shell33.48.8bpp.png",
                                               "shell33.48.4bpp.png", "shell33.32.32bpp.png", "shell33.32.8bpp.png",
                                               "shell33.32.4bpp.png", "shell33.16.32bpp.png", "shell33.16.8bpp.png",
                                               "shell33.16.4bpp.png"}));
  // A group that stores several images of one size and depth keeps each:
  // the second and later have their number.
  const fs::path repeats = Folder("repeats");
  const Result r119 = Run({"--output-dir", repeats.string(), "--format", "png", "--size", "all", "--index", "119", shell32});
  EXPECT_EQ(r119.status, 0) << r119.err;
  EXPECT_EQ(FileNames(repeats).count("shell3119.16.1bpp.png"), 1u);
  EXPECT_EQ(FileNames(repeats).count("shell3119.16.1bpp.2.png"), 1u);
  EXPECT_EQ(FileNames(repeats).count("shell3119.16.1bpp.3.png"), 1u);
  EXPECT_EQ(Lines(r119.out).size(), FileNames(repeats).size());
  const fs::path other = Folder("other");
  const std::string user32 = (test::kWineSystemFolder / "user32.dll").string();
  const std::string fixture = (FixtureDir() / "nemivar-fixture.dll").string();
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--format", "png", "--index", "25", fixture},
           {"--cursors", "--index", "1", user32},
           {"--format", "cur", "--index", "2", user32},
           {"--cursors", "--format", "png", "--index", "1", user32},
           {"--name-rule", "full", "--format", "group", "--index", "1", shell32},
           {"--name-rule", "full", "--cursors", "--index", "1", user32}}) {
    std::vector<std::string> with_folder = arguments;
    with_folder.insert(with_folder.begin(), {"--output-dir", other.string()});
    const Result r = Run(with_folder);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(FileNames(other), (std::set<std::string>{"nemiva25.40x20.png", "user321.cur", "user322.cur",
                                                 "user321.cur.64.png", "shell32.dll-1.group.ico",
                                                 "user32.dll-1.cur"}));
  EXPECT_TRUE(ReadText(other / "user321.cur") == ReadText(other / "user32.dll-1.cur"));
  const fs::path hashed = Folder("hashed");
  const Result by_hash = Run({"--output-dir", hashed.string(), "--name-rule", "hash", "--format", "group", "--index",
                              "3", shell32, shell32});
  EXPECT_EQ(by_hash.status, 0) << by_hash.err;
  ASSERT_EQ(FileNames(hashed).size(), 1u);  // the same bytes twice: one file
  const std::string name = *FileNames(hashed).begin();
  EXPECT_EQ(name, Sha256Sum(hashed / name) + ".group.ico");
  const fs::path by_window = Folder("by-window");
  ASSERT_EQ(Run({"--output-dir", by_window.string(), "--format", "group", "--index", "3", shell32}).status, 0);
  EXPECT_TRUE(ReadText(hashed / name) == ReadText(by_window / "shell33.group.ico"));
}

TEST_F(Export, FailuresAndBadUsage) {
  const std::string shell32 = (test::kWineSystemFolder / "shell32.dll").string();
  const fs::path out = Folder("out");
  fs::create_directory(out / "shell31.group.ico");  // a folder in the way
  const Result blocked = Run({"--output-dir", out.string(), "--format", "group", "--index", "1-2", "--json", shell32});
  EXPECT_EQ(blocked.status, 1);
  ASSERT_EQ(Lines(blocked.out).size(), 2u);
  const auto failure = nlohmann::json::parse(Lines(blocked.out)[0]);
  EXPECT_EQ(failure["icon"], 1);
  EXPECT_EQ(failure["failure"], 75);
  EXPECT_EQ(nlohmann::json::parse(Lines(blocked.out)[1])["output"], (out / "shell32.group.ico").string());
  EXPECT_EQ(Lines(blocked.err).size(), 1u) << blocked.err;
  EXPECT_NE(blocked.err.find(": icon 1: エラー番号 75 "), std::string::npos) << blocked.err;
  EXPECT_TRUE(fs::is_directory(out / "shell31.group.ico"));
  EXPECT_EQ(FileNames(out), (std::set<std::string>{"shell31.group.ico", "shell32.group.ico"}));  // no temporary left

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // a part of standard error
  };
  const Case cases[] = {
      {"an index past the last icon", {"--format", "group", "--index", "183-190", shell32}, 1,
       shell32 + ": has 184 icons: no icon 185"},
      {"a file without cursors", {"--cursors", shell32}, 1, shell32 + ": has no cursors"},
      {"a file that is no program", {"--format", "png", (fs::path(NEMIVAR_SOURCE_DIR) / "README.md").string()}, 1,
       "README.md: has no icons"},
      {"an unknown format", {"--format", "bmp", shell32}, 2, "--format takes ico16, group, png, cur or hicolor, not \"bmp\""},
      {"a size of 0", {"--format", "png", "--size", "0", shell32}, 2, "--size takes a side from 1 to 4096"},
      {"a size without png", {"--format", "group", "--size", "48", shell32}, 2, "--size goes with --format png"},
      {"a size with the 16-colour save", {"--size", "largest", shell32}, 2, "--size goes with --format png"},
      {"index 0", {"--index", "0", shell32}, 2, "--index takes an icon number from 1 to 32767"},
      {"a range backwards", {"--index", "7-3", shell32}, 2, "or a range such as 3-7, not \"7-3\""},
      {"an index that is no number", {"--index", "x", shell32}, 2, "not \"x\""},
      {"an index past 32767", {"--index", "32768", shell32}, 2, "from 1 to 32767"},
      {"cursors as a group", {"--cursors", "--format", "group", shell32}, 2, "--cursors writes cursor files"},
      {"cursors as 16-colour files", {"--format", "ico16", "--cursors", shell32}, 2, "--cursors writes cursor files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = Folder(std::string("case ") + c.label);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), {"--output-dir", folder.string()});
    const Result r = Run(arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_TRUE(FileNames(folder).empty());
    }
  }
}

// An icon file two of whose five entries lie past its end: every file that
// holds the group is written with the other three and says what it left out
// (standard error, and "left_out" on its JSON line), --size all fails each
// image it cannot make, and the run ends with status 1. The intact file says
// nothing of the kind.
TEST_F(Export, ImagesLeftOutOfAGroupAreSaid) {
  std::string bytes = ReadText(FixtureDir() / "g_multi.ico");
  ASSERT_EQ(bytes.size(), 17246u);
  ASSERT_EQ(bytes[4], 5);
  for (const int entry : {1, 3})  // the image offsets of entries 2 and 4
    for (int k = 0; k < 4; ++k) bytes[6 + 16 * entry + 12 + k] = static_cast<char>(k == 3 ? 0x7F : 0xF0);
  const std::string file = (root_ / "damaged.ico").string();
  std::ofstream(file, std::ios::binary) << bytes;
  bytes[2] = 2;  // the same as a cursor file
  const std::string cursor_file = (root_ / "damaged.cur").string();
  std::ofstream(cursor_file, std::ios::binary) << bytes;
  const auto reason = [](int k, int size) {
    return "image " + std::to_string(k) + ": range of " + std::to_string(size) +
           " bytes at offset 2146496752 past the end of the file (17246 bytes)";
  };
  const auto notes = [&reason](const std::string& name) {
    return "nemivar-cli: " + name + ": icon 1: image 2 left out: " + reason(1, 744) + "\nnemivar-cli: " + name +
           ": icon 1: image 4 left out: " + reason(3, 2216) + "\n";
  };
  const std::vector<std::vector<int>> kept = {{16, 16, 4}, {32, 32, 32}, {48, 48, 32}};  // width, height, bits

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::size_t written;  // files
  };
  const Case cases[] = {
      {"group", {"--format", "group"}, 1},
      {"cursor", {"--cursors", "--format", "cur"}, 1},
      {"every image as PNG", {"--format", "png", "--size", "all"}, 3},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (json ? " (JSON)" : ""));
      const fs::path out = Folder(std::string("left out ") + c.label + (json ? " json" : ""));
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"--output-dir", out.string()});
      if (json) arguments.push_back("--json");
      const bool cursor = c.arguments[0] == "--cursors";
      arguments.push_back(cursor ? cursor_file : file);
      const Result r = Run(arguments);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, notes(cursor ? cursor_file : file));
      ASSERT_EQ(FilesOf(out).size(), c.written);
      const std::vector<std::string> lines = Lines(r.out);
      if (c.written == 1) {
        // The file written holds the three images that can be read, in order.
        const fs::path written = out / FilesOf(out).front();
        auto read = resource::ResourceFile::OpenPath(written);
        ASSERT_TRUE(read);
        const auto group = resource::ReadIconGroup(
            *read, cursor ? resource::GroupKind::Cursor : resource::GroupKind::Icon, 0);
        ASSERT_TRUE(group);
        ASSERT_EQ(group->images.size(), 3u);
        EXPECT_TRUE(group->unread.empty());
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(group->images[k].entry.width, kept[k][0]);
        if (!json) {
          EXPECT_EQ(r.out, written.string() + "\n");
          continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        const auto line = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(line["output"], written.string());
        ASSERT_EQ(line["images"].size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_EQ(line["images"][k]["width"], kept[k][0]);
          EXPECT_EQ(line["images"][k]["height"], kept[k][1]);
          if (!cursor) {
            EXPECT_EQ(line["images"][k]["bits"], kept[k][2]);
          }
        }
        EXPECT_EQ(line["left_out"], nlohmann::json::parse(R"([{"image": 2, "description": ")" + reason(1, 744) +
                                                          R"("}, {"image": 4, "description": ")" + reason(3, 2216) +
                                                          R"("}])"));
      } else if (json) {
        // Three files written (no "left_out": a PNG file holds one image),
        // then the two images that make none, each a failure.
        ASSERT_EQ(lines.size(), 5u) << r.out;
        for (std::size_t k = 0; k < 3; ++k) {
          const auto line = nlohmann::json::parse(lines[k]);
          EXPECT_FALSE(line.contains("left_out"));
          EXPECT_EQ(line["images"].size(), 3u);
        }
        for (std::size_t k = 3; k < 5; ++k) {
          const auto line = nlohmann::json::parse(lines[k]);
          EXPECT_EQ(line["icon"], 1);
          EXPECT_NE(line["description"].get<std::string>().find(k == 3 ? "image 2 left out: " : "image 4 left out: "),
                    std::string::npos);
        }
      }
    }
  }

  // Written to standard output: the bytes there, the notes on standard error.
  const Result piped = Run({"--format", "group", "-o", "-", file});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, notes(file));
  EXPECT_EQ(piped.out.size(), 6u + 3 * 16 + 296 + 4264 + 9640);

  // The intact file: nothing left out, status 0.
  const fs::path intact = Folder("intact");
  const Result whole = Run({"--format", "group", "--json", "--output-dir", intact.string(),
                            (FixtureDir() / "g_multi.ico").string()});
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "");
  ASSERT_EQ(Lines(whole.out).size(), 1u);
  const auto line = nlohmann::json::parse(Lines(whole.out)[0]);
  EXPECT_EQ(line["images"].size(), 5u);
  EXPECT_FALSE(line.contains("left_out"));
}

// --list names what each format would write, with the group as stored.
TEST_F(Export, ListNamesTheExportsAndTheirImages) {
  const std::string shell32 = (test::kWineSystemFolder / "shell32.dll").string();
  const Result r = Run({"--list", "--format", "png", "--size", "all", "--index", "3", shell32});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              shell32 + ": 184 icons",
                              "  shell33.256.32bpp.png, shell33.48.32bpp.png, shell33.48.8bpp.png, "
                              "shell33.48.4bpp.png, shell33.32.32bpp.png, shell33.32.8bpp.png, shell33.32.4bpp.png, "
                              "shell33.16.32bpp.png, shell33.16.8bpp.png, shell33.16.4bpp.png  group 1: 256x256 32 "
                              "bits PNG, 48x48 32 bits, 48x48 8 bits, 48x48 4 bits, 32x32 32 bits, 32x32 8 bits, "
                              "32x32 4 bits, 16x16 32 bits, 16x16 8 bits, 16x16 4 bits"}));
  const std::string user32 = (test::kWineSystemFolder / "user32.dll").string();
  const Result cursors = Run({"--list", "--json", "--cursors", "--index", "1", user32});
  EXPECT_EQ(cursors.status, 0) << cursors.err;
  const auto lines = Lines(cursors.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["icons"], test::WrestoolGroups(user32, 12).size());
  const auto cursor = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(cursor["resource"], 32512);
  EXPECT_EQ(cursor["output"], "user321.cur");
  // The sides of the images as their own headers in the cursor file say
  // (BITMAPINFOHEADER: width, then the colour and mask rows together).
  // The directory's bytes cannot say 64 x 64: Wine's cursor groups give
  // the image's height where twice that is meant, and the file keeps it.
  const fs::path out = Folder("out");
  ASSERT_EQ(Run({"--output-dir", out.string(), "--cursors", "--index", "1", user32}).status, 0);
  const std::string cur = ReadText(out / "user321.cur");
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(cur.at(at + static_cast<std::size_t>(k)));
    return v;
  };
  ASSERT_EQ(cursor["images"].size(), static_cast<std::size_t>(static_cast<unsigned char>(cur.at(4))));
  for (std::size_t k = 0; k < cursor["images"].size(); ++k) {
    const std::size_t image = u32(6 + 16 * k + 12);
    EXPECT_EQ(cursor["images"][k]["width"], u32(image + 4)) << k;
    EXPECT_EQ(cursor["images"][k]["height"], u32(image + 8) / 2) << k;
  }
  EXPECT_EQ(cursor["images"][0]["width"], 64);
  EXPECT_TRUE(FileNames(fs::current_path()).count("user321.cur") == 0);
}


// ---------------------------------------------------------------------------
// The Windows build under Wine: the same group and cursor files byte for
// byte, and PNG files (written by WIC there, by libpng here) of the same
// pixels.

std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

TEST_F(Export, TheWindowsBuildWritesTheSameGroupsCursorsAndPixels) {
  const std::string windows_dir = NEMIVAR_WINDOWS_BINARY_DIR;
  if (windows_dir.empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  const fs::path exe = fs::path(windows_dir) / "bin" / "nemivar-cli.exe";
  ASSERT_TRUE(fs::exists(exe)) << exe << " is missing: build the windows preset first";
  const std::string wine_run = ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
                               ShellQuote(exe.string());
  const fs::path fixture = FixtureDir() / "nemivar-fixture.dll";
  struct Case {
    const char* label;
    std::vector<std::string> options;
    fs::path file;
    bool png;
  };
  const Case cases[] = {
      {"every group of shell32.dll", {"--format", "group"}, test::kWineSystemFolder / "shell32.dll", false},
      {"every cursor group of user32.dll", {"--cursors"}, test::kWineSystemFolder / "user32.dll", false},
      {"every group of the fixture", {"--format", "group"}, fixture, false},
      {"every image of the fixture as PNG", {"--format", "png", "--size", "all"}, fixture, true},
      {"shell32.dll's largest images", {"--format", "png", "--index", "1-40"}, test::kWineSystemFolder / "shell32.dll",
       true},
      {"scaled down", {"--format", "png", "--size", "20", "--index", "1-40"}, test::kWineSystemFolder / "shell32.dll",
       true},
      {"cursors as PNG", {"--cursors", "--format", "png"}, test::kWineSystemFolder / "user32.dll", true},
  };
  int k = 0, files = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path ours = Folder("linux " + std::to_string(++k)), theirs = Folder("windows " + std::to_string(k));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--output-dir", ours.string(), c.file.string()});
    const Result linux_run = Run(arguments);
    arguments = c.options;
    arguments.insert(arguments.end(), {"--output-dir", WindowsPath(theirs), WindowsPath(c.file)});
    const Result windows_run = RunProgram(wine_run, arguments);
    EXPECT_EQ(windows_run.status, linux_run.status) << windows_run.err;
    EXPECT_EQ(Lines(windows_run.err).size(), Lines(linux_run.err).size()) << windows_run.err;
    ASSERT_EQ(FileNames(theirs), FileNames(ours));
    ASSERT_FALSE(FileNames(ours).empty());
    for (const auto& name : FileNames(ours)) {
      if (c.png) {
        const std::string pixels = MagickPixels((ours / name).string());
        EXPECT_FALSE(pixels.empty()) << name;
        EXPECT_TRUE(MagickPixels((theirs / name).string()) == pixels) << name;
      } else {
        EXPECT_TRUE(ReadText(theirs / name) == ReadText(ours / name)) << name;
      }
      ++files;
    }
  }
  std::cout << "files compared with the Windows build's: " << files << "\n";

  // --list says the same of each group, but for the path in the head line.
  const fs::path shell32 = test::kWineSystemFolder / "shell32.dll";
  const Result linux_list = Run({"--list", "--format", "png", "--size", "all", "--index", "1-9", shell32.string()});
  const Result windows_list =
      RunProgram(wine_run, {"--list", "--format", "png", "--size", "all", "--index", "1-9", WindowsPath(shell32)});
  ASSERT_EQ(linux_list.status, 0) << linux_list.err;
  EXPECT_EQ(windows_list.status, 0) << windows_list.err;
  auto linux_lines = Lines(linux_list.out), windows_lines = Lines(windows_list.out);
  ASSERT_EQ(linux_lines.size(), 10u);
  ASSERT_EQ(windows_lines.size(), 10u) << windows_list.out;
  EXPECT_EQ(windows_lines[0], WindowsPath(shell32) + ": 184 icons");
  for (std::size_t i = 1; i < linux_lines.size(); ++i) {
    std::string windows_line = windows_lines[i];
    if (!windows_line.empty() && windows_line.back() == '\r') windows_line.pop_back();
    EXPECT_EQ(windows_line, linux_lines[i]);
  }
}

}  // namespace
