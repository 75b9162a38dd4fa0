// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Extraction from real files: the fixture DLL that MinGW's windres built from
// nemivar-fixture.rc, the 16-bit NE fixture, icon files, and Wine's own DLLs
// read back through icoutils' wrestool as an independent resource reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/posix/file_source.h"
#include "resource/resource_file.h"
#include "tests/portable_extract/test_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wrestool.h"

namespace nemivar::portable {
namespace {

using test::ExpectWellFormed;
using test::FixtureDir;
using test::ReadWholeFile;
using test::SameIcon;

std::optional<DecodedIcon> IconOfFile(const std::filesystem::path& path, std::int32_t index) {
  const std::vector<std::byte> bytes = ReadWholeFile(path);
  return ExtractIcon(bytes, index);
}

// The groups of the resource script in resource-directory order (named ones
// first, both sorted, as windres stores them), each with the icon file of its
// lowest language id.
struct ScriptGroup {
  std::string name;
  std::string file;
};
std::vector<ScriptGroup> GroupsOfScript() {
  std::ifstream in(std::string(NEMIVAR_SOURCE_DIR) + "/tests/fixtures/nemivar-fixture.rc");
  const std::regex language(R"(^LANGUAGE\s+(\w+)\s*,\s*(\w+))");
  const std::regex icon(R"(^(\w+)\s+ICON\s+\"([^\"]+)\")");
  std::map<std::string, std::map<unsigned, std::string>> by_name;  // name -> language -> file
  unsigned current = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, language)) {
      current = static_cast<unsigned>(std::stoul(m[1], nullptr, 0) | (std::stoul(m[2], nullptr, 0) << 10));
    } else if (std::regex_search(line, m, icon)) {
      by_name[m[1]][current] = m[2];
    }
  }
  const auto numeric = [](const std::string& s) { return std::all_of(s.begin(), s.end(), ::isdigit); };
  std::vector<ScriptGroup> groups;
  for (const auto& [name, languages] : by_name) groups.push_back({name, languages.begin()->second});
  std::stable_sort(groups.begin(), groups.end(), [&](const ScriptGroup& a, const ScriptGroup& b) {
    if (numeric(a.name) != numeric(b.name)) return !numeric(a.name);
    if (numeric(a.name)) return std::stoul(a.name) < std::stoul(b.name);
    return a.name < b.name;
  });
  return groups;
}

TEST(FixtureDll, GroupsComeInDirectoryOrderWithTheirFirstLanguage) {
  const std::vector<std::byte> dll_bytes = ReadWholeFile(FixtureDir() / "nemivar-fixture.dll");
  ASSERT_FALSE(dll_bytes.empty()) << "build the nemivar_fixture_dll target first";
  const std::span<const std::byte> dll(dll_bytes);
  const std::vector<ScriptGroup> groups = GroupsOfScript();
  ASSERT_GT(groups.size(), 20u);
  ASSERT_EQ(CountIcons(dll), static_cast<std::int32_t>(groups.size()));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE("group " + groups[i].name);
    const auto from_dll = ExtractIcon(dll, static_cast<std::int32_t>(i));
    const auto from_file = IconOfFile(FixtureDir() / groups[i].file, 0);
    ASSERT_TRUE(from_dll);
    ASSERT_TRUE(from_file);
    ExpectWellFormed(*from_dll);
    EXPECT_TRUE(SameIcon(*from_dll, *from_file));
  }
  EXPECT_FALSE(ExtractIcon(dll, static_cast<std::int32_t>(groups.size())));
  EXPECT_FALSE(ExtractIcon(dll, -2));
}

TEST(FixtureNe, CountsGroupsAndFindsTheirImagesByOrdinal) {
  const std::vector<std::byte> ne = ReadWholeFile(FixtureDir() / "nemivar-fixture-ne.exe");
  ASSERT_FALSE(ne.empty());
  ASSERT_EQ(CountIcons(ne), 3);
  const char* files[] = {"g_mono.ico", "g_bpp4.ico", "g_multi.ico"};  // the generator's group order
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    const auto icon = ExtractIcon(ne, i);
    const auto expected = IconOfFile(FixtureDir() / files[i], 0);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SameIcon(*icon, *expected));
  }
  EXPECT_FALSE(ExtractIcon(ne, 3));
}

TEST(IconFiles, CountOneWhateverTheImagesAndOnlyIndexZero) {
  for (const char* name : {"g_multi.ico", "g_mono.ico", "g_png256.ico"}) {
    SCOPED_TRACE(name);
    const std::vector<std::byte> file = ReadWholeFile(FixtureDir() / name);
    EXPECT_EQ(CountIcons(file), 1);
    const auto icon = ExtractIcon(file, 0);
    ASSERT_TRUE(icon);
    ExpectWellFormed(*icon);
    EXPECT_FALSE(ExtractIcon(file, 1));
  }
}

TEST(FileSource, RefusesWhatIsNotARegularFile) {
  EXPECT_FALSE(resource::PosixFileSource::Open("/nonexistent/nemivar"));
  EXPECT_FALSE(resource::PosixFileSource::Open(NEMIVAR_SOURCE_DIR));  // a folder
  EXPECT_FALSE(resource::PosixFileSource::Open("/dev/null"));          // a device
  const auto source = resource::PosixFileSource::Open((FixtureDir() / "g_bpp4.ico").string());
  ASSERT_TRUE(source);
  const std::vector<std::byte> read = ReadWholeFile(FixtureDir() / "g_bpp4.ico");
  EXPECT_EQ((*source)->size(), read.size());
  std::vector<std::byte> all(read.size());
  ASSERT_TRUE((*source)->ReadAt(0, all));
  EXPECT_EQ(all, read);
}

TEST(FileSource, ReadsWhileTheFileHoldsTheBytesAndFailsCleanlyAfter) {
  const auto path = std::filesystem::temp_directory_path() / "nemivar-read-part.ico";
  std::filesystem::copy_file(FixtureDir() / "g_bpp4.ico", path, std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::byte> read = ReadWholeFile(path);
  ASSERT_GT(read.size(), 200u);
  auto opened = resource::PosixFileSource::Open(path.string());
  ASSERT_TRUE(opened);
  resource::ByteSource& source = **opened;
  std::vector<std::byte> part(read.size());
  const auto first = [&](std::size_t n) { return std::span<std::byte>(part).first(n); };
  ASSERT_TRUE(source.ReadAt(10, first(100)));
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 100, read.begin() + 10, read.begin() + 110));
  EXPECT_TRUE(source.ReadAt(read.size(), first(0)));
  EXPECT_FALSE(source.ReadAt(read.size() - 1, first(2)));
  EXPECT_FALSE(source.ReadAt(~std::uint64_t{0}, first(2)));
  // A file cut short after it was opened: the read fails and says where.
  std::filesystem::resize_file(path, 50);
  const auto cut = source.ReadAt(10, first(100));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().reason, "file: cut short at offset 50 while it was read");
  EXPECT_TRUE(source.ReadAt(10, first(40)));
  std::filesystem::remove(path);
}

// A read into pieces fills them one after the other, as a read of their
// whole range would: pieces of any size, empty ones among them, and more
// than one system call takes (IOV_MAX is 1024); checked against the end of
// the file, and a file cut short fails and says where.
TEST(FileSource, ReadsIntoPiecesAsIntoOneRange) {
  const auto path = std::filesystem::temp_directory_path() / "nemivar-read-pieces.dll";
  std::filesystem::copy_file(FixtureDir() / "nemivar-fixture.dll", path,
                             std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::byte> read = ReadWholeFile(path);
  ASSERT_GT(read.size(), 5000u);
  auto opened = resource::PosixFileSource::Open(path.string());
  ASSERT_TRUE(opened);
  resource::ByteSource& source = **opened;
  struct Case {
    const char* label;
    std::uint64_t offset;
    std::vector<std::size_t> sizes;
  };
  std::vector<std::size_t> many(2500, 1);
  for (std::size_t k = 0; k < many.size(); k += 7) many[k] = 0;
  for (std::size_t k = 3; k < many.size(); k += 11) many[k] = 2;
  const Case cases[] = {
      {"one piece", 100, {900}},
      {"pieces side by side", 7, {1, 4096, 0, 33, 0}},
      {"only empty pieces", 50, {0, 0}},
      {"up to the end", read.size() - 300, {100, 200}},
      {"more pieces than one call takes", 1, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::vector<std::byte>> buffers;
    for (const std::size_t size : c.sizes) buffers.emplace_back(size, std::byte{0xEE});
    std::vector<std::span<std::byte>> pieces(buffers.begin(), buffers.end());
    ASSERT_TRUE(source.ReadPieces(c.offset, pieces));
    std::vector<std::byte> joined;
    for (const auto& buffer : buffers) joined.insert(joined.end(), buffer.begin(), buffer.end());
    const auto from = read.begin() + static_cast<std::ptrdiff_t>(c.offset);
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), from, from + static_cast<std::ptrdiff_t>(joined.size())));
  }
  std::vector<std::byte> a(200), b(200);
  const std::span<std::byte> two[] = {a, b};
  EXPECT_FALSE(source.ReadPieces(read.size() - 399, two));  // one byte past the end
  EXPECT_FALSE(source.ReadPieces(~std::uint64_t{0}, two));
  // A file cut short after it was opened: the read fails and says where.
  std::filesystem::resize_file(path, 450);
  const auto cut = source.ReadPieces(100, two);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().reason, "file: cut short at offset 450 while it was read");
  EXPECT_TRUE(source.ReadPieces(50, two));
  std::filesystem::remove(path);
}

TEST(WineDlls, GroupsMatchWrestoolAndDecode) {
  if (!test::HaveWrestool() || !std::filesystem::exists(test::kWineSystemFolder)) {
    GTEST_SKIP() << "needs icoutils and Wine's DLLs";
  }
  int files_with_icons = 0;
  int icons = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::kWineSystemFolder)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file()) continue;
    const std::vector<std::byte> file = ReadWholeFile(path);
    SCOPED_TRACE(path);
    const auto groups = test::WrestoolGroups(path, 14);
    ASSERT_EQ(CountIcons(file), static_cast<std::int32_t>(groups.size()));
    if (groups.empty()) continue;
    ++files_with_icons;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const auto icon = ExtractIcon(file, static_cast<std::int32_t>(i));
      ASSERT_TRUE(icon) << "group " << groups[i].first;
      ExpectWellFormed(*icon);
      ++icons;
      // Every fifth group (and the first): the same icon from the icon file
      // that wrestool rebuilds from the group and its images.
      if (i % 5 != 0) continue;
      const std::string ico = test::RunCommand("wrestool -x --type=14 --name=" + test::ShellQuote(groups[i].first) +
                                               " --language=" + groups[i].second + " " + test::ShellQuote(path) +
                                               " 2>/dev/null");
      std::vector<std::byte> bytes(ico.size());
      std::transform(ico.begin(), ico.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
      const auto rebuilt = ExtractIcon(bytes, 0);
      ASSERT_TRUE(rebuilt) << "group " << groups[i].first;
      EXPECT_TRUE(SameIcon(*icon, *rebuilt)) << "group " << groups[i].first;
    }
  }
  EXPECT_GT(files_with_icons, 5);
  EXPECT_GT(icons, 150);
}

// Every prefix of a real file is a damaged file: none may crash, give more
// groups than the whole file, or give an icon of the wrong shape.
TEST(Truncation, EveryPrefixFailsCleanly) {
  std::vector<std::filesystem::path> files = {FixtureDir() / "nemivar-fixture.dll",
                                              FixtureDir() / "nemivar-fixture-ne.exe",
                                              FixtureDir() / "g_multi.ico"};
  const std::filesystem::path shell32 = test::kWineSystemFolder / "shell32.dll";
  if (std::filesystem::exists(shell32)) files.push_back(shell32);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::vector<std::byte> whole = ReadWholeFile(path);
    ASSERT_FALSE(whole.empty());
    const std::int32_t full_count = CountIcons(whole);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < std::min<std::size_t>(whole.size(), 1024); ++n) lengths.push_back(n);
    for (std::size_t n = 1024; n < whole.size(); n += 1 + n / 97) lengths.push_back(n);
    // Around the end of the file, where the last images are cut.
    for (std::size_t back = 1; back < std::min<std::size_t>(whole.size(), 600); back += 3) {
      lengths.push_back(whole.size() - back);
    }
    for (std::size_t n : lengths) {
      const std::span<const std::byte> prefix(whole.data(), n);
      const std::int32_t count = CountIcons(prefix);
      ASSERT_GE(count, 0);
      ASSERT_LE(count, full_count) << "length " << n;
      for (std::int32_t i = 0; i < std::min(count, 12); ++i) {
        if (auto icon = ExtractIcon(prefix, i)) ExpectWellFormed(*icon);
      }
      // The stored groups and their exports, of the first few groups.
      const resource::ResourceFile file =
          resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(prefix));
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(std::min(count, 3)); ++i) {
        const auto group = resource::ReadIconGroup(file, resource::GroupKind::Icon, i);
        if (!group) {
          ASSERT_FALSE(group.error().reason.empty());
          continue;
        }
        ASSERT_FALSE(group->images.empty());
        EXPECT_GT(resource::IconFileOfGroup(*group).size(), 6u);
        for (std::size_t k = 0; k < group->images.size(); ++k) {
          const auto image = resource::DecodeStoredImage(*group, k);
          if (image) {
            ASSERT_EQ(image->rgba.size(), static_cast<std::size_t>(image->width) * image->height * 4);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace nemivar::portable
