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
#include "tests/support/wrestool.h"

namespace {

namespace fs = std::filesystem;
namespace test = nemivar::test;
namespace resource = nemivar::resource;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

const fs::path kWine64Folder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
fs::path FixtureDir() { return fs::path(NEMIVAR_BINARY_DIR) / "fixtures"; }

struct Result {
  int status = -1;
  std::string out, err;
};

// The pixels ImageMagick reads from an image file ("x.ico[3]", "x.png").
std::string MagickPixels(const std::string& image) {
  return test::RunCommand("convert " + Quote(image) + " -depth 8 rgba:- 2>/dev/null");
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::kWineSystemFolder / "shell32.dll")) << "Wine's 32-bit DLLs are missing";
  }

  Result RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = program;
    for (const auto& a : arguments) command += " " + Quote(a);
    command += " </dev/null >" + Quote((root_ / "stdout").string()) + " 2>" + Quote((root_ / "stderr").string());
    Result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(root_ / "stdout");
    for (const auto& line : Lines(ReadText(root_ / "stderr")))
      if (line.rfind("X connection to", 0) != 0) r.err += line + "\n";  // Wine's own
    return r;
  }
  Result Run(const std::vector<std::string>& arguments) { return RunProgram(Quote(NEMIVAR_CLI), arguments); }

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
    const int type = cursors ? 12 : 14;
    const std::string ending = cursors ? ".cur" : ".group.ico";
    const std::string label = folder.filename().string() + (cursors ? "-cursors" : "-icons");
    const fs::path out = Folder("ours-" + label);
    std::string list;
    const auto files = FilesOf(folder);
    for (const auto& name : files) list += (folder / name).string() + "\n";
    std::ofstream(root_ / "list.txt", std::ios::binary) << list;
    const Result r = Run({cursors ? "--cursors" : "--format=group", "--name-rule", "full", "--quiet", "--output-dir",
                          out.string(), "--files-from", (root_ / "list.txt").string()});
    // Files without groups are reported; nothing else fails.
    for (const auto& line : Lines(r.err)) {
      EXPECT_TRUE(line.ends_with(cursors ? ": has no cursors" : ": has no icons")) << line;
    }
    int compared = 0;
    std::set<std::string> expected_names;
    for (const auto& name : files) {
      const fs::path path = folder / name;
      const auto listed = test::WrestoolGroups(path.string(), type);
      if (listed.empty()) continue;
      SCOPED_TRACE(path.string());
      const fs::path theirs = Folder("wrestool-" + label + "/" + name);
      EXPECT_EQ(std::system(("wrestool -x --type=" + std::to_string(type) + " -o " + Quote(theirs.string()) + " " +
                             Quote(path.string()) + " 2>/dev/null").c_str()),
                0);
      auto file = resource::ResourceFile::OpenPath(path);
      EXPECT_TRUE(file);
      if (!file) continue;
      for (std::uint32_t i = 0; i < listed.size(); ++i) {
        const std::string ours_name = name + "-" + std::to_string(i + 1) + ending;
        expected_names.insert(ours_name);
        const std::string wrestool_name = name + "_" + std::to_string(type) + "_" + listed[i].first + "_" +
                                          listed[i].second + (cursors ? ".cur" : ".ico");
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
        EXPECT_TRUE(wrestools.compare(0, ours.size(), ours) == 0) << ours_name << " against " << wrestool_name;
        ++compared;
      }
    }
    // Nothing more was written than the groups wrestool lists.
    EXPECT_EQ(Names(out), expected_names);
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
