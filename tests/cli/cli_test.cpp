// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-cli end to end on the files that Wine installs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "tests/support/ani_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
namespace test = nemivar::test;


using test::Lines;
using test::ReadText;
using test::RunCommand;
using test::Sha256Sum;
using test::FileNames;
using test::ShellQuote;

struct Result {
  int status = -1;
  std::string out, err;
};

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::kWineSystemFolder / "shell32.dll")) << "Wine's 32-bit DLLs are missing";
  }

  // With `input`, standard input reads it; otherwise it is empty.
  Result Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::ofstream(root_ / "stdin", std::ios::binary) << input;
    std::string command = ShellQuote(NEMIVAR_CLI);
    for (const auto& a : arguments) command += " " + ShellQuote(a);
    command += " <" + ShellQuote((root_ / "stdin").string());
    command += " >" + ShellQuote((root_ / "stdout").string()) + " 2>" + ShellQuote((root_ / "stderr").string());
    Result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(root_ / "stdout");
    r.err = ReadText(root_ / "stderr");
    fs::remove(root_ / "stdout");
    fs::remove(root_ / "stderr");
    return r;
  }

  fs::path Folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    return folder;
  }

  test::ScratchFolder scratch_{"cli"};
  fs::path root_ = scratch_.path();
};

// The count of group icons by an independent reader (icoutils).
int WrestoolGroupCount(const fs::path& file) {
  return static_cast<int>(Lines(RunCommand("wrestool -l -t14 " + ShellQuote(file.string()) + " 2>/dev/null")).size());
}

TEST_F(Cli, Shell32GivesOne766ByteFilePerIconUnderTheWindowsNames) {
  const int count = WrestoolGroupCount(test::kWineSystemFolder / "shell32.dll");
  ASSERT_EQ(count, 184);
  // A folder name with a blank and Japanese characters, on both sides.
  const fs::path in = Folder("入力 フォルダ");
  fs::copy_file(test::kWineSystemFolder / "shell32.dll", in / "shell32.dll");
  const fs::path out = Folder("出力 アイコン");

  const Result r = Run({"--output-dir", out.string(), (in / "shell32.dll").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected_lines;
  std::set<std::string> expected_names;
  for (int n = 1; n <= count; ++n) {
    expected_names.insert("shell3" + std::to_string(n) + ".ico");
    expected_lines.push_back((out / ("shell3" + std::to_string(n) + ".ico")).string());
  }
  EXPECT_EQ(Lines(r.out), expected_lines);
  EXPECT_EQ(FileNames(out), expected_names);
  for (const auto& name : expected_names) EXPECT_EQ(fs::file_size(out / name), 766u) << name;
}

TEST_F(Cli, JapaneseAndBlankFileNamesAndTheCurrentFolderAsDefault) {
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "メモ 帳.exe");
  const fs::path out = Folder("出力");
  const fs::path before = fs::current_path();
  fs::current_path(out);
  const Result r = Run({(in / "メモ 帳.exe").string()});
  fs::current_path(before);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "メモ 帳.e1.ico\n");  // six characters, then the number
  EXPECT_EQ(FileNames(out), std::set<std::string>{"メモ 帳.e1.ico"});
  EXPECT_EQ(fs::file_size(out / "メモ 帳.e1.ico"), 766u);
}

TEST_F(Cli, NeverOverwritesWhatTheSameRunWroteButReplacesOlderFiles) {
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "shell32.dll", in / "shell32.dll");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "shell32.exe");  // other icons, same names
  const fs::path out = Folder("out");
  {
    std::ofstream old(out / "shell31.ico", std::ios::binary);
    old << std::string(5000, 'x');  // there before the run: replaced
  }
  const Result alone = Run({"--output-dir", Folder("alone").string(), (in / "shell32.dll").string()});
  ASSERT_EQ(alone.status, 0);

  const Result r = Run({"--output-dir", out.string(), (in / "shell32.dll").string(),
                        (in / "shell32.exe").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).size(), 184u);
  const auto errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("shell32.exe: icon 1: not saved: "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("shell31.ico was already written by this run"), std::string::npos);
  EXPECT_EQ(FileNames(out).size(), 184u);
  for (const auto& name : FileNames(out))
    EXPECT_EQ(ReadText(out / name), ReadText(root_ / "alone" / name)) << name;
}

TEST_F(Cli, ListWritesNothingAndPrintsCountsAndNames) {
  const fs::path out = Folder("out");
  const Result r = Run({"--list", "--output-dir", out.string(), (test::kWineSystemFolder / "notepad.exe").string(),
                        (test::kWineSystemFolder / "shell32.dll").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u + 1u + 184u);
  EXPECT_EQ(lines[0], (test::kWineSystemFolder / "notepad.exe").string() + ": 1 icon");
  // Each icon's name, then its group as the file stores it: the resource's
  // name or id and its images (as icotool -l lists them for that group).
  EXPECT_EQ(lines[1].rfind("  notepa1.ico  group ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], (test::kWineSystemFolder / "shell32.dll").string() + ": 184 icons");
  EXPECT_EQ(lines[3], "  shell31.ico  group \"IDI_SHELL_OPTIONS\": 256x256 32 bits PNG, 48x48 32 bits, 48x48 8 bits, "
                      "48x48 4 bits, 32x32 32 bits, 32x32 8 bits, 32x32 4 bits, 16x16 32 bits, 16x16 8 bits, "
                      "16x16 4 bits");
  EXPECT_EQ(lines[2 + 12].rfind("  shell312.ico  group 10: ", 0), 0u) << lines[2 + 12];
  EXPECT_EQ(lines.back().rfind("  shell3184.ico  group ", 0), 0u) << lines.back();
  EXPECT_TRUE(FileNames(out).empty());
  EXPECT_TRUE(FileNames(fs::current_path()).count("notepa1.ico") == 0);
}

TEST_F(Cli, ExitStatusAndMessagesForBadUsageAndBadFiles) {
  const fs::path in = Folder("in");
  {
    // A damaged copy: shell32.dll cut in the middle of its resources.
    std::ifstream whole(test::kWineSystemFolder / "shell32.dll", std::ios::binary);
    std::string bytes(4096, '\0');
    whole.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(in / "damaged.dll", std::ios::binary) << bytes;
    std::ofstream(in / "text.exe") << "not a program\n";
  }
  const std::string good = (test::kWineSystemFolder / "notepad.exe").string();
  const fs::path out = Folder("out");
  const std::string o = out.string();
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string err_part;  // a part of standard error ("" : none at all)
  };
  const Case cases[] = {
      {"no arguments", {}, 2, "no FILE given"},
      {"unknown option", {"--frobnicate", good}, 2, "unknown option --frobnicate"},
      {"output dir without folder", {"--output-dir"}, 2, "--output-dir needs a folder"},
      {"help", {"--help"}, 0, ""},
      {"missing file", {"--output-dir", o, (in / "missing.exe").string()}, 1,
       "missing.exe: no such file"},
      {"folder as file", {"--output-dir", o, in.string()}, 1, "in: is a folder (use -r)"},
      {"damaged file", {"--output-dir", o, (in / "damaged.dll").string()}, 1,
       "damaged.dll: has no icons: pe: "},  // then where the cut file ends
      {"text file", {"--output-dir", o, (in / "text.exe").string()}, 1,
       "text.exe: has no icons: not a PE, NE, icon or cursor file"},
      {"no icon groups", {"--output-dir", o, (test::kWineSystemFolder / "kernel32.dll").string()}, 1,
       "kernel32.dll: has no icons: pe: no icon groups"},
      {"missing output folder", {"--output-dir", (root_ / "nope").string(), good}, 1,
       "output folder " + (root_ / "nope").string() + " does not exist"},
      {"good file", {"--output-dir", o, good}, 0, ""},
      {"good and missing", {"--output-dir", o, good, (in / "gone.dll").string()}, 1,
       "gone.dll: no such file"},
      {"-- before a name", {"--output-dir", o, "--", good}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result r = Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err_part.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
      EXPECT_EQ(r.err.rfind("nemivar-cli: ", 0), 0u) << r.err;
    }
  }
  EXPECT_NE(Run({"--help"}).out.find("Usage: nemivar-cli [OPTION]... [--output-dir DIR] [--list] FILE..."),
            std::string::npos);
}

TEST_F(Cli, AFailedSaveNamesFileIconAndTheErrorBoxNumber) {
  const fs::path out = Folder("out");
  fs::create_directory(out / "notepa1.ico");  // a folder where the file should go
  const Result r = Run({"--output-dir", out.string(), (test::kWineSystemFolder / "notepad.exe").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "nemivar-cli: " + (test::kWineSystemFolder / "notepad.exe").string() +
                       ": icon 1: エラー番号 75 パス名が無効です。\n");
  EXPECT_EQ(FileNames(out), std::set<std::string>{"notepa1.ico"});
}

// Linux names are bytes: a name that is not UTF-8 must open the file it names,
// and the output name made from it keeps its bytes.
TEST_F(Cli, NamesThatAreNotUtf8OpenTheFileTheyName) {
  const fs::path in = Folder("in");
  // "メモ帳.exe" in Shift-JIS, as an old archive leaves it.
  const std::string shift_jis = "\x83\x81\x83\x82\x92\xA0.exe";
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / shift_jis);
  const fs::path reference = Folder("reference");
  ASSERT_EQ(Run({"--output-dir", reference.string(),
                 (test::kWineSystemFolder / "notepad.exe").string()}).status, 0);
  const std::string notepad_icon = ReadText(reference / "notepa1.ico");
  ASSERT_EQ(notepad_icon.size(), 766u);

  const fs::path out = Folder("out");
  const Result r = Run({"--output-dir", out.string(), (in / shift_jis).string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each byte that is not UTF-8 counts as one character of the six.
  const std::string icon_name = "\x83\x81\x83\x82\x92\xA0" "1.ico";
  EXPECT_EQ(r.out, (out / icon_name).string() + "\n");
  EXPECT_EQ(FileNames(out), std::set<std::string>{icon_name});
  EXPECT_EQ(ReadText(out / icon_name), notepad_icon);

  const Result listed = Run({"--list", (in / shift_jis).string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind((in / shift_jis).string() + ": 1 icon\n  " + icon_name + "  group ", 0), 0u) << listed.out;
}

// "\xff.dll" and its U+FFFD spelling "\xef\xbf\xbd.dll" are two files: each
// name reads its own.
TEST_F(Cli, AByteThatIsNotUtf8IsNotTheReplacementCharacter) {
  const fs::path in = Folder("in");
  const std::string raw = "\xFF.dll";
  const std::string replaced = "\xEF\xBF\xBD.dll";
  const fs::path reference = Folder("reference");
  ASSERT_EQ(Run({"--output-dir", reference.string(), (test::kWineSystemFolder / "notepad.exe").string(),
                 (test::kWineSystemFolder / "winhlp32.exe").string()}).status, 0);
  const std::string notepad_icon = ReadText(reference / "notepa1.ico");
  const std::string winhlp_icon = ReadText(reference / "winhlp1.ico");
  ASSERT_NE(notepad_icon, winhlp_icon);

  struct Case {
    const char* label;
    bool raw_exists, replaced_exists;
    std::string asked;
    int status;
    std::string icon;  // the icon expected in the output ("" : none)
  };
  const Case cases[] = {
      {"only the raw byte exists", true, false, raw, 0, notepad_icon},
      {"both exist, the raw byte asked", true, true, raw, 0, notepad_icon},
      {"both exist, U+FFFD asked", true, true, replaced, 0, winhlp_icon},
      {"only U+FFFD exists, the raw byte asked", false, true, raw, 1, ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = Folder("pair" + std::to_string(++k));
    if (c.raw_exists) fs::copy_file(test::kWineSystemFolder / "notepad.exe", folder / raw);
    if (c.replaced_exists) fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", folder / replaced);
    const fs::path out = Folder("out" + std::to_string(k));
    const Result r = Run({"--output-dir", out.string(), (folder / c.asked).string()});
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string icon_name = c.asked + "1.ico";
    if (c.icon.empty()) {
      EXPECT_EQ(r.err, "nemivar-cli: " + (folder / c.asked).string() + ": no such file\n");
      EXPECT_TRUE(FileNames(out).empty());
    } else {
      EXPECT_EQ(r.out, (out / icon_name).string() + "\n");
      EXPECT_EQ(FileNames(out), std::set<std::string>{icon_name});
      EXPECT_EQ(ReadText(out / icon_name), c.icon);
    }
  }
}

// A PE file whose group icon directory holds `named` named and `numbered`
// numbered entries, all leading to one group of one 4-bit 32 x 32 image. The
// group claims `group_entries` images (more than one: a damaged group whose
// entries run past the end of the file).
std::string IconGroupsFile(std::uint32_t named, std::uint32_t numbered, std::uint16_t group_entries = 1) {
  std::string file;
  const auto put16 = [&](std::size_t at, std::uint32_t v) {
    file[at] = static_cast<char>(v & 0xFF);
    file[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  const std::uint32_t kNamed = named, kNumbered = numbered;
  constexpr std::uint32_t kDirectory = 0x80000000u, kName = 0x80000000u;
  // Offsets in the resource tree, which starts at file offset 0x200, RVA 0x1000.
  constexpr std::uint32_t kRoot = 0, kIconNames = 32, kIconLanguages = 56, kIconData = 80,
                          kGroupLanguages = 96, kGroupData = 120, kNameText = 136,
                          kGroup = 144, kImage = 168, kImageSize = 40 + 64 + 512 + 128,
                          kGroupNames = 912;
  const std::uint32_t tree_size = kGroupNames + 16 + (kNamed + kNumbered) * 8;
  const std::uint32_t raw_size = (tree_size + 0x1FF) & ~0x1FFu;
  file.assign(0x200 + raw_size, '\0');
  // DOS header: "MZ", the PE header's offset at 0x3C.
  file[0] = 'M';
  file[1] = 'Z';
  put32(0x3C, 0x40);
  // "PE\0\0"; COFF header: i386, one section, a PE32 optional header of 0xE0 bytes, a DLL.
  file.replace(0x40, 4, std::string("PE\0\0", 4));
  put16(0x44, 0x14C);
  put16(0x46, 1);
  put16(0x54, 0xE0);
  put16(0x56, 0x2102);
  // Optional header at 0x58.
  constexpr std::size_t o = 0x58;
  put16(o, 0x10B);                 // PE32
  put32(o + 28, 0x10000000);       // image base
  put32(o + 32, 0x1000);           // section alignment
  put32(o + 36, 0x200);            // file alignment
  put16(o + 40, 4);                // operating system version
  put16(o + 48, 4);                // subsystem version
  put32(o + 56, 0x1000 + ((tree_size + 0xFFF) & ~0xFFFu));  // image size
  put32(o + 60, 0x200);            // header size
  put16(o + 68, 2);                // GUI subsystem
  put32(o + 92, 16);               // data directories
  put32(o + 96 + 2 * 8, 0x1000);   // resources: RVA
  put32(o + 96 + 2 * 8 + 4, tree_size);
  // Section header ".rsrc" at 0x138.
  file.replace(0x138, 5, ".rsrc");
  put32(0x138 + 8, tree_size);
  put32(0x138 + 12, 0x1000);
  put32(0x138 + 16, raw_size);
  put32(0x138 + 20, 0x200);
  put32(0x138 + 36, 0x40000040);  // initialised, readable

  const std::size_t t = 0x200;
  const auto directory = [&](std::uint32_t at, std::uint32_t named_count, std::uint32_t numbered_count) {
    put16(t + at + 12, named_count);
    put16(t + at + 14, numbered_count);
  };
  const auto entry = [&](std::uint32_t directory_at, std::uint32_t k, std::uint32_t name_or_id,
                         std::uint32_t target) {
    put32(t + directory_at + 16 + 8 * k, name_or_id);
    put32(t + directory_at + 16 + 8 * k + 4, target);
  };
  directory(kRoot, 0, 2);
  entry(kRoot, 0, 3, kDirectory | kIconNames);    // RT_ICON
  entry(kRoot, 1, 14, kDirectory | kGroupNames);  // RT_GROUP_ICON
  directory(kIconNames, 0, 1);
  entry(kIconNames, 0, 1, kDirectory | kIconLanguages);
  directory(kIconLanguages, 0, 1);
  entry(kIconLanguages, 0, 0x409, kIconData);
  put32(t + kIconData, 0x1000 + kImage);
  put32(t + kIconData + 4, kImageSize);
  directory(kGroupLanguages, 0, 1);
  entry(kGroupLanguages, 0, 0x409, kGroupData);
  put32(t + kGroupData, 0x1000 + kGroup);
  put32(t + kGroupData + 4, 20);
  put16(t + kNameText, 1);  // the name "A", shared by every named group
  put16(t + kNameText + 2, 'A');
  // The group: reserved, type 1, one entry of 32 x 32, 16 colours, 1 plane, 4 bits, icon id 1.
  put16(t + kGroup + 2, 1);
  put16(t + kGroup + 4, group_entries);
  file[t + kGroup + 6] = 32;
  file[t + kGroup + 7] = 32;
  file[t + kGroup + 8] = 16;
  put16(t + kGroup + 10, 1);
  put16(t + kGroup + 12, 4);
  put32(t + kGroup + 14, kImageSize);
  put16(t + kGroup + 18, 1);
  // The image: BITMAPINFOHEADER (height 64: colour rows and mask rows), 16
  // colours of grey, colour rows of stripes, an empty mask.
  put32(t + kImage, 40);
  put32(t + kImage + 4, 32);
  put32(t + kImage + 8, 64);
  put16(t + kImage + 12, 1);
  put16(t + kImage + 14, 4);
  for (std::uint32_t c = 0; c < 16; ++c)
    for (std::uint32_t k = 0; k < 3; ++k) file[t + kImage + 40 + 4 * c + k] = static_cast<char>(c * 17);
  for (std::uint32_t i = 0; i < 512; ++i) file[t + kImage + 104 + i] = static_cast<char>(((i / 16) % 16) * 0x11);
  directory(kGroupNames, kNamed, kNumbered);
  for (std::uint32_t k = 0; k < kNamed; ++k) entry(kGroupNames, k, kName | kNameText, kDirectory | kGroupLanguages);
  for (std::uint32_t k = 0; k < kNumbered; ++k)
    entry(kGroupNames, kNamed + k, k + 1, kDirectory | kGroupLanguages);
  return file;
}

struct Measured {
  int status = -1;
  long peak_kib = 0;  // the child's peak resident set
};

// Runs the program in a child with the given output and measures its peak
// memory. AddressSanitizer keeps no freed blocks aside for it, so the figure
// is what the program itself holds.
Measured RunMeasured(const std::vector<std::string>& arguments, const fs::path& log) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0", 1);
    std::vector<char*> argv{const_cast<char*>(NEMIVAR_CLI)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(NEMIVAR_CLI, argv.data());
    ::_exit(127);
  }
  Measured m;
  int raw = 0;
  struct rusage usage{};
  if (::wait4(child, &raw, 0, &usage) == child) {
    m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    m.peak_kib = usage.ru_maxrss;
  }
  return m;
}

// Icons are taken, saved and released one at a time, and only up to the last
// icon that has a name: memory does not grow with the number of icons.
TEST_F(Cli, AFileWith131070IconGroupsIsWorkedInLittleMemory) {
  const fs::path in = Folder("in");
  {
    // 65,535 named and 65,535 numbered: the most the two 16-bit counts allow.
    const std::string bytes = IconGroupsFile(65535, 65535);
    ASSERT_LT(bytes.size(), 1100000u);
    std::ofstream(in / "groups.dll", std::ios::binary) << bytes;
  }
  const std::string big = (in / "groups.dll").string();
  const std::string small = (test::kWineSystemFolder / "notepad.exe").string();

  // What the file holds, and where the names end.
  const Result listed = Run({"--list", big});
  EXPECT_EQ(listed.status, 1);
  const auto lines = Lines(listed.out);
  ASSERT_EQ(lines.size(), 1u + 32767u);
  EXPECT_EQ(lines[0], big + ": 131070 icons");
  EXPECT_EQ(lines.back(), "  groups32767.ico  group \"A\": 32x32 4 bits");
  EXPECT_EQ(listed.err, "nemivar-cli: " + big +
                            ": icons 32768 to 131070 skipped: icon numbers above 32767 have no output name\n");

  const long limit_kib = 16 * 1024;
  // On one thread: each further thread adds its own fixed share (its calls,
  // and under AddressSanitizer its allocator caches), not one growing with
  // the number of icons.
  const Measured list_small = RunMeasured({"--jobs", "1", "--list", small}, root_ / "log");
  const Measured list_big = RunMeasured({"--jobs", "1", "--list", big}, root_ / "log");
  EXPECT_EQ(list_small.status, 0);
  EXPECT_EQ(list_big.status, 1) << ReadText(root_ / "log");
  EXPECT_LT(list_big.peak_kib - list_small.peak_kib, limit_kib)
      << "--list: " << list_big.peak_kib << " KiB against " << list_small.peak_kib << " KiB";

  const fs::path out = Folder("out");
  const Measured save_small =
      RunMeasured({"--jobs", "1", "--output-dir", Folder("small").string(), small}, root_ / "log");
  const Measured save_big = RunMeasured({"--jobs", "1", "--output-dir", out.string(), big}, root_ / "log");
  EXPECT_EQ(save_small.status, 0);
  EXPECT_EQ(save_big.status, 1);
  std::cout << "peak memory (KiB): --list " << list_big.peak_kib << " against " << list_small.peak_kib
            << " for notepad.exe; saving " << save_big.peak_kib << " against " << save_small.peak_kib << "\n";
  EXPECT_LT(save_big.peak_kib - save_small.peak_kib, limit_kib)
      << "saving: " << save_big.peak_kib << " KiB against " << save_small.peak_kib << " KiB";
  EXPECT_EQ(Lines(ReadText(root_ / "log")).size(), 1u) << "only the skipped icons are reported";
  const auto names = FileNames(out);
  EXPECT_EQ(names.size(), 32767u);
  EXPECT_EQ(names.count("groups1.ico"), 1u);
  EXPECT_EQ(names.count("groups32767.ico"), 1u);
  EXPECT_EQ(fs::file_size(out / "groups32767.ico"), 766u);
  EXPECT_EQ(ReadText(out / "groups32767.ico"), ReadText(out / "groups1.ico"));
}

// Standard output that cannot take the output is an error, on standard error.
TEST_F(Cli, AFailedWriteToStandardOutputGivesStatus1) {
  const std::string shell32 = (test::kWineSystemFolder / "shell32.dll").string();
  const std::string notepad = (test::kWineSystemFolder / "notepad.exe").string();
  const std::string out = Folder("out").string();
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    bool closed_pipe;  // else /dev/full
    std::string reason;
  };
  const Case cases[] = {
      {"a long list onto a full device", {"--list", shell32}, false, "No space left on device"},
      {"a short list onto a full device", {"--list", notepad}, false, "No space left on device"},
      {"the help onto a full device", {"--help"}, false, "No space left on device"},
      {"saved paths onto a full device", {"--output-dir", out, notepad}, false, "No space left on device"},
      {"a list into a closed pipe", {"--list", shell32}, true, "Broken pipe"},
      {"saved paths into a closed pipe", {"--output-dir", out, notepad}, true, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int pipe_ends[2] = {-1, -1};
    if (c.closed_pipe) {
      ASSERT_EQ(::pipe(pipe_ends), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      const int target = c.closed_pipe ? pipe_ends[1] : ::open("/dev/full", O_WRONLY);
      if (c.closed_pipe) ::close(pipe_ends[0]);
      const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(target, 1);
      ::dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(NEMIVAR_CLI)};
      for (const auto& a : c.arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(NEMIVAR_CLI, argv.data());
      ::_exit(127);
    }
    if (c.closed_pipe) {
      ::close(pipe_ends[0]);  // nobody reads: the first write fails
      ::close(pipe_ends[1]);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(ReadText(root_ / "stderr"), "nemivar-cli: cannot write to standard output: " + c.reason + "\n");
  }
}

// ---------------------------------------------------------------------------
// Options for pipelines.

TEST_F(Cli, VersionQuietAndTheUsageOfTheNewOptions) {
  const std::string notepad = (test::kWineSystemFolder / "notepad.exe").string();
  const fs::path out = Folder("out");
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "nemivar-cli 1.0\n");

  const Result quiet = Run({"--quiet", "--output-dir", out.string(), notepad, (root_ / "gone.exe").string()});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "nemivar-cli: " + (root_ / "gone.exe").string() + ": no such file\n");
  EXPECT_EQ(FileNames(out), std::set<std::string>{"notepa1.ico"});

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string err_part;
  };
  const Case cases[] = {
      {"unknown name rule", {"--name-rule", "short", notepad}, "--name-rule takes window, full or hash"},
      {"name rule without value", {notepad, "--name-rule"}, "--name-rule takes window, full or hash"},
      {"files-from without value", {"--files-from"}, "--files-from needs a file"},
      {"files-from a missing list", {"--files-from", (root_ / "none.txt").string()}, "none.txt: No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result r = Run(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
}

// -o writes the one result of a run under the name it is given, or to
// standard output, as icoextract IN OUT does; more results are bad usage.
TEST_F(Cli, OutputWritesTheOneResultToAFileOrStandardOutput) {
  const std::string notepad = (test::kWineSystemFolder / "notepad.exe").string();
  const std::string shell32 = (test::kWineSystemFolder / "shell32.dll").string();
  const fs::path out = Folder("out");
  ASSERT_EQ(Run({"--output-dir", out.string(), "--index", "12", shell32}).status, 0);
  ASSERT_EQ(Run({"--output-dir", out.string(), "--format", "png", "--size", "48", "--index", "12", shell32}).status, 0);
  const std::string icon = ReadText(out / "shell312.ico");
  const std::string png = ReadText(out / "shell312.48.png");

  const fs::path named = root_ / "my icon.ico";
  const Result to_file = Run({"-o", named.string(), "--index=12", shell32});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, named.string() + "\n");
  EXPECT_EQ(ReadText(named), icon);
  const Result to_stdout = Run({"--index", "12", "-o", "-", "--format=png", "--size=48", shell32});
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, png);
  EXPECT_EQ(to_stdout.err, "");
  // notepad.exe has one icon: no --index is needed.
  const Result one = Run({"-qo", (root_ / "n.group.ico").string(), "--format", "group", notepad});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "");
  EXPECT_TRUE(fs::exists(root_ / "n.group.ico"));

  const Result many = Run({"-o", (root_ / "many.ico").string(), shell32});
  EXPECT_EQ(many.status, 2);
  EXPECT_EQ(many.err.rfind("nemivar-cli: -o writes one result: " + shell32 + " has 184 icons (choose one with --index)\n", 0), 0u)
      << many.err;
  EXPECT_FALSE(fs::exists(root_ / "many.ico"));
  EXPECT_EQ(Run({"-o", (root_ / "x.ico").string(), notepad, shell32}).status, 2);
}

TEST_F(Cli, FilesFromTakesOneNameALineOrNulSeparatedNames) {
  const fs::path in = Folder("入力");
  // Names with a blank, Japanese, a byte that is not UTF-8, and (NUL-separated
  // lists only) a line break.
  const std::vector<std::string> names = {"a b.exe", "メモ帳.exe", "\xFF.exe"};
  for (const auto& name : names) fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / name);
  fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", in / "two\nlines.exe");
  std::string lines, nuls;
  for (const auto& name : names) {
    lines += (in / name).string() + "\n";
    nuls += (in / name).string() + '\0';
  }
  nuls += (in / "two\nlines.exe").string() + '\0';
  std::ofstream(root_ / "list.txt", std::ios::binary) << lines;

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string input;
    std::size_t files;
  };
  const Case cases[] = {
      {"a list file", {"--files-from", (root_ / "list.txt").string()}, "", 3},
      {"standard input", {"--files-from", "-"}, lines, 3},
      {"standard input, CR LF", {"--files-from=-"}, std::string("\r\n") + lines.substr(0, lines.find('\n')) + "\r\n", 1},
      {"NUL-separated standard input", {"-0", "--files-from", "-"}, nuls, 4},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path out = Folder("out" + std::to_string(++k));
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), {"--name-rule", "full", "--output-dir", out.string()});
    const Result r = Run(arguments, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    // One line per path written, and the name with a line break takes two.
    EXPECT_EQ(Lines(r.out).size(), c.files == 4 ? 5u : c.files);
    EXPECT_EQ(FileNames(out).size(), c.files);
    for (std::size_t i = 0; i < c.files && i < names.size(); ++i)
      EXPECT_EQ(FileNames(out).count(names[i] + "-1.ico"), 1u) << names[i];
    if (c.files == 4) {
      EXPECT_EQ(FileNames(out).count("two\nlines.exe-1.ico"), 1u);
    }
  }
}

// Lists are read a piece at a time: names that cross from one piece to the
// next (64 KiB), a CR LF across it, and lists after the arguments and after
// one another keep their order, whatever the separator.
TEST_F(Cli, LongListsGiveEveryNameOnceInOrder) {
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "real.exe");
  for (const bool nul : {false, true}) {
    SCOPED_TRACE(nul ? "NUL-separated" : "lines");
    // Names of growing length (so that every offset in a piece ends one),
    // most of them missing files, one in 500 a real one.
    std::vector<std::string> first, second;
    std::string first_list, second_list;
    for (int k = 0; k < 6000; ++k) {
      const std::string name = k % 500 == 7 ? (in / "real.exe").string()
                                             : (root_ / ("gone-" + std::string(k % 37, 'x') + std::to_string(k))).string();
      (k < 4000 ? first : second).push_back(name);
      std::string& list = k < 4000 ? first_list : second_list;
      list += name;
      list += nul ? std::string(1, '\0') : k % 3 == 0 ? "\r\n" : "\n";
    }
    ASSERT_GT(first_list.size(), std::size_t{3} * 65536);
    std::ofstream(root_ / "second.txt", std::ios::binary) << second_list;
    std::vector<std::string> arguments = {"--list", (in / "real.exe").string(), "--files-from", "-",
                                          "--files-from", (root_ / "second.txt").string()};
    if (nul) arguments.insert(arguments.begin(), "-0");
    const Result r = Run(arguments, first_list);
    EXPECT_EQ(r.status, 1);
    // Each file said once: the argument, then each list.
    std::vector<std::string> expected = {(in / "real.exe").string()};
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    std::vector<std::string> said;
    for (const std::string& line : Lines(r.out))
      if (line.rfind("  ", 0) != 0) said.push_back(line.substr(0, line.rfind(": ")));
    for (const std::string& line : Lines(r.err))
      if (line.rfind("nemivar-cli: ", 0) == 0) said.push_back(line.substr(13, line.rfind(": no such file") - 13));
    std::vector<std::string> sorted_said = said, sorted_expected = expected;
    std::sort(sorted_said.begin(), sorted_said.end());
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(sorted_said, sorted_expected);
    // The missing files in the order given, on standard error.
    std::vector<std::string> missing, missing_said;
    for (const std::string& name : expected)
      if (name != (in / "real.exe").string()) missing.push_back(name);
    for (const std::string& line : Lines(r.err))
      if (line.rfind("nemivar-cli: ", 0) == 0) missing_said.push_back(line.substr(13, line.rfind(": no such file") - 13));
    EXPECT_EQ(missing_said, missing);
  }
  // A list that cannot be opened stops the run before any file is read.
  const Result gone = Run({"--list", (in / "real.exe").string(), "--files-from", (root_ / "no-list").string()});
  EXPECT_EQ(gone.status, 2);
  EXPECT_EQ(gone.out, "");
  EXPECT_NE(gone.err.find("--files-from " + (root_ / "no-list").string() + ": No such file or directory"),
            std::string::npos)
      << gone.err;
}

TEST_F(Cli, RecursiveTakesTheIconFilesBelowAFolderAndNoLinkedFolder) {
  const fs::path top = Folder("tree");
  fs::create_directories(top / "b" / "c");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", top / "a.exe");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", top / "b" / "c" / "deep.CPL");
  for (const char* kind : {"x.dll", "x.ocx", "x.scr", "x.icl", "x.mun"})
    fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", top / "b" / kind);
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", top / "b" / "not-an-icon-file.txt");
  // An icon file (the 16-colour save of notepad.exe) is taken too.
  ASSERT_EQ(Run({"-o", (top / "b" / "saved.ico").string(), (test::kWineSystemFolder / "notepad.exe").string()}).status, 0);
  // A program without icons found by the walk is skipped, not a failure.
  fs::copy_file(test::kWineSystemFolder / "kernel32.dll", top / "b" / "plain.dll");
  fs::create_directory_symlink(test::kWineSystemFolder, top / "linked folder");
  fs::create_symlink(test::kWineSystemFolder / "regedit.exe", top / "linked.exe");
  fs::create_directory_symlink(top, top / "b" / "loop");

  const Result r = Run({"--recursive", "--list", "--name-rule", "full", top.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> headers;
  for (const auto& line : Lines(r.out))
    if (line.rfind("  ", 0) != 0) headers.push_back(line);
  const std::string t = top.string();
  EXPECT_EQ(headers, (std::vector<std::string>{
                         t + "/a.exe: 1 icon", t + "/b/c/deep.CPL: 1 icon", t + "/b/saved.ico: 1 icon",
                         t + "/b/x.dll: 1 icon", t + "/b/x.icl: 1 icon", t + "/b/x.mun: 1 icon",
                         t + "/b/x.ocx: 1 icon", t + "/b/x.scr: 1 icon", t + "/linked.exe: 6 icons"}));
  EXPECT_EQ(r.err, "nemivar-cli: " + t + "/b/plain.dll: skipped: has no icons: pe: no icon groups\n");
  // --json says so in a record of its own; --quiet leaves the line out.
  const Result json = Run({"-rq", "--json", "--list", top.string()});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  const auto records = Lines(json.out);
  const auto skip = std::find_if(records.begin(), records.end(),
                                 [](const std::string& line) { return line.find("plain.dll") != std::string::npos; });
  ASSERT_NE(skip, records.end());
  EXPECT_EQ(nlohmann::json::parse(*skip), nlohmann::json::parse("{\"file\": \"" + t + "/b/plain.dll\", \"skipped\": true, "
                                                                 "\"description\": \"has no icons: pe: no icon groups\"}"));
  // Named on the command line, the same file is a failure.
  EXPECT_EQ(Run({"-r", "--list", (top / "b" / "plain.dll").string()}).status, 1);
  // Without --recursive a folder is no file, and the message says what to do.
  EXPECT_NE(Run({"--list", top.string()}).err.find(": is a folder (use -r)"), std::string::npos);
}

TEST_F(Cli, JsonLinesParseBackAndDescribeTheFilesWritten) {
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "\xFF.exe");
  const std::string shell32 = (test::kWineSystemFolder / "shell32.dll").string();
  const fs::path out = Folder("out");
  fs::create_directory(out / "notepa1.ico");  // a folder in the way: a failure
  const Result r = Run({"--json", "--output-dir", out.string(), shell32, (in / "\xFF.exe").string(),
                        (test::kWineSystemFolder / "notepad.exe").string(), (root_ / "gone.dll").string()});
  EXPECT_EQ(r.status, 1);
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 184u + 1u + 1u + 1u);
  std::vector<nlohmann::json> objects;
  for (const auto& line : lines) objects.push_back(nlohmann::json::parse(line));  // throws on bad JSON
  for (int n = 1; n <= 184; ++n) {
    const auto& o = objects[static_cast<std::size_t>(n - 1)];
    SCOPED_TRACE(n);
    EXPECT_EQ(o["file"], shell32);
    EXPECT_EQ(o["icon"], n);
    const std::string output = o["output"];
    EXPECT_EQ(output, (out / ("shell3" + std::to_string(n) + ".ico")).string());
    EXPECT_EQ(o["bytes"], 766);
    EXPECT_EQ(o["sha256"], Sha256Sum(output));
  }
  // The stored groups as icoutils sees them: each group's name or id in
  // order, and the images of one group.
  std::vector<std::string> wrestool_names;
  {
    for (const auto& line : Lines(RunCommand("wrestool -l -t14 " + ShellQuote(shell32)))) {
      const auto at = line.find("--name=") + 7;
      std::string name = line.substr(at, line.find(" --language") - at);
      if (name.front() == '\'') name = name.substr(1, name.size() - 2);
      wrestool_names.push_back(name);
    }
  }
  ASSERT_EQ(wrestool_names.size(), 184u);
  for (std::size_t k = 0; k < 184; ++k) {
    const auto& resource = objects[k]["resource"];
    EXPECT_EQ(resource.is_number() ? std::to_string(resource.get<int>()) : resource.get<std::string>(),
              wrestool_names[k]) << "icon " << k + 1;
  }
  const std::size_t third = 2;  // a group of 10 images, PNG and DIB
  ASSERT_EQ(wrestool_names[third], "1");
  ASSERT_EQ(std::system(("wrestool -x -t14 --name=1 " + ShellQuote(shell32) + " -o " + ShellQuote((root_ / "g.ico").string()) +
                         " && icotool -l " + ShellQuote((root_ / "g.ico").string()) + " >" +
                         ShellQuote((root_ / "g.txt").string())).c_str()), 0);
  const auto icotool = Lines(ReadText(root_ / "g.txt"));
  const auto& images = objects[third]["images"];
  ASSERT_EQ(images.size(), icotool.size());
  for (std::size_t i = 0; i < icotool.size(); ++i) {
    SCOPED_TRACE(icotool[i]);
    const auto& image = images[i];
    const std::string side = "--width=" + std::to_string(image["width"].get<int>()) +
                             " --height=" + std::to_string(image["height"].get<int>());
    EXPECT_NE(icotool[i].find(side), std::string::npos);
    // icoutils reports a PNG image's depth from its own header; the group's
    // entry is compared for the DIB images.
    if (!image["png"].get<bool>()) {
      EXPECT_NE(icotool[i].find("--bit-depth=" + std::to_string(image["bits"].get<int>()) + " "), std::string::npos);
    }
  }
  EXPECT_TRUE(images[0]["png"].get<bool>());
  EXPECT_FALSE(images[1]["png"].get<bool>());

  // A name that is not UTF-8: U+FFFD in the text, the exact bytes beside it.
  const auto& odd = objects[184];
  EXPECT_EQ(odd["file"], (in / "\xEF\xBF\xBD.exe").string());
  std::string hex;
  for (unsigned char c : (in / "\xFF.exe").string()) {
    hex += "0123456789abcdef"[c >> 4];
    hex += "0123456789abcdef"[c & 15];
  }
  EXPECT_EQ(odd["file_bytes"], hex);
  EXPECT_EQ(odd["output"], (out / "\xEF\xBF\xBD.exe1.ico").string());
  EXPECT_TRUE(fs::exists(out / "\xFF.exe1.ico"));
  const auto& failed = objects[185];
  EXPECT_EQ(failed["file"], (test::kWineSystemFolder / "notepad.exe").string());
  EXPECT_EQ(failed["icon"], 1);
  EXPECT_EQ(failed["failure"], 75);
  EXPECT_EQ(failed["description"], "パス名が無効です。");
  EXPECT_EQ(failed["failed"], true);
  const auto& missing = objects[186];
  EXPECT_EQ(missing["file"], (root_ / "gone.dll").string());
  EXPECT_TRUE(missing["icon"].is_null());
  EXPECT_TRUE(missing["failure"].is_null());
  EXPECT_EQ(missing["description"], "no such file");
  // Every failure says it is one, whole-file failures too.
  EXPECT_EQ(missing["failed"], true);
  for (std::size_t k = 0; k < 185; ++k) EXPECT_FALSE(objects[k].contains("failed")) << k;
  // The failures are on standard error as well, as without --json.
  EXPECT_EQ(Lines(r.err).size(), 2u) << r.err;
}

// Files that agree in their first six characters clash under the window's
// rule; the whole name keeps them apart, and the hash stores identical icons
// once.
TEST_F(Cli, TheFullAndHashNameRulesAvoidClashes) {
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "notepad.exe");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "notepad-copy.exe");
  fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", in / "notepad.dll");
  const std::vector<std::string> files = {(in / "notepad.exe").string(), (in / "notepad-copy.exe").string(),
                                          (in / "notepad.dll").string()};
  const auto run = [&](const std::string& rule, const fs::path& out) {
    std::vector<std::string> arguments = {"--name-rule", rule, "--output-dir", out.string()};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return Run(arguments);
  };
  const fs::path window = Folder("window"), full = Folder("full"), hash = Folder("hash");
  EXPECT_EQ(run("window", window).status, 1);  // notepa1.ico three times
  EXPECT_EQ(FileNames(window), std::set<std::string>{"notepa1.ico"});

  const Result by_full = run("full", full);
  EXPECT_EQ(by_full.status, 0) << by_full.err;
  EXPECT_EQ(FileNames(full), (std::set<std::string>{"notepad.exe-1.ico", "notepad-copy.exe-1.ico", "notepad.dll-1.ico"}));

  const Result by_hash = run("hash", hash);
  EXPECT_EQ(by_hash.status, 0) << by_hash.err;
  const auto hashed = FileNames(hash);
  ASSERT_EQ(hashed.size(), 2u);  // the two copies of notepad.exe give one file
  for (const auto& name : hashed) EXPECT_EQ(Sha256Sum(hash / name) + ".ico", name);
  const auto paths = Lines(by_hash.out);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], paths[1]);
  EXPECT_NE(paths[0], paths[2]);
  EXPECT_EQ(ReadText(paths[0]), ReadText(full / "notepad.exe-1.ico"));
}

// More threads give the same output, in the same order, and the same files,
// failures and clashes included, for the 16-colour files and the exports.
TEST_F(Cli, JobsGiveTheSameOutputAsOneThread) {
  const fs::path in = Folder("in");
  std::vector<std::string> files;
  for (const char* name : {"shell32.dll", "comctl32.dll", "notepad.exe", "winhlp32.exe", "regedit.exe",
                           "user32.dll", "wordpad.exe", "explorer.exe"})
    files.push_back((test::kWineSystemFolder / name).string());
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "notepad.dll");  // clashes with notepad.exe
  files.insert(files.begin() + 3, (in / "notepad.dll").string());
  files.push_back((root_ / "gone.exe").string());
  std::ofstream(in / "damaged.dll", std::ios::binary) << IconGroupsFile(0, 2, 0xFFFF);
  files.insert(files.begin() + 1, (in / "damaged.dll").string());

  const auto run = [&](const std::vector<std::string>& options, const fs::path& out) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--output-dir", out.string()});
    arguments.insert(arguments.end(), files.begin(), files.end());
    return Run(arguments);
  };
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--json"}, {"--name-rule", "hash"},
      {"--format", "group"}, {"--format", "group", "--json"}, {"--format", "png", "--name-rule", "hash", "--json"},
      {"--format", "png", "--size", "all"}, {"--format", "png", "--size", "20", "--json"},
      {"--cursors", "--json"}, {"--cursors", "--format", "png", "--name-rule", "full"}};
  for (const auto& options : option_sets) {
    std::string label;
    for (const auto& o : options) label += o + " ";
    SCOPED_TRACE(label);
    const fs::path one = Folder("one " + label), many = Folder("many " + label);
    std::vector<std::string> with_one = options, with_many = options;
    with_one.insert(with_one.end(), {"--jobs", "1"});
    with_many.insert(with_many.end(), {"--jobs", "8"});
    const Result a = run(with_one, one);
    const Result b = run(with_many, many);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, a.status) << b.err;
    // (Of the files, user32.dll alone has cursors.)
    const bool cursors = !options.empty() && options[0] == "--cursors";
    EXPECT_GT(Lines(a.out).size(), cursors ? 30u : 184u);
    EXPECT_FALSE(a.err.empty());
    // The paths differ only in the folder.
    std::string expected = a.out;
    for (std::size_t at; (at = expected.find(one.string())) != std::string::npos;)
      expected.replace(at, one.string().size(), many.string());
    std::string expected_err = a.err;
    for (std::size_t at; (at = expected_err.find(one.string())) != std::string::npos;)
      expected_err.replace(at, one.string().size(), many.string());
    EXPECT_EQ(b.out, expected);
    EXPECT_EQ(b.err, expected_err);
    EXPECT_EQ(FileNames(one), FileNames(many));
    for (const auto& name : FileNames(one)) ASSERT_EQ(ReadText(one / name), ReadText(many / name)) << name;
  }
}

// One round of results is made on the threads while the next is read: names
// claimed in one round and clashing in a later one, over many rounds, give
// what one thread gives, for two, three and eight threads. Sixty links to
// one program that all take the same names by the window's rule (regedi1.ico
// ...): every result after the first file's is a clash that names the first
// file, and every tenth link is missing.
TEST_F(Cli, RoundsOnThreadsGiveWhatOneThreadGives) {
  const fs::path in = Folder("in");
  std::vector<std::string> files;
  for (int k = 1; k <= 60; ++k) {
    const fs::path link = in / ("regedit-" + std::to_string(k) + ".exe");
    if (k % 10 != 5) fs::create_hard_link(test::kWineSystemFolder / "regedit.exe", link);
    files.push_back(link.string());
  }
  // "PATH: N icons", then a line per icon.
  const std::size_t icons = Lines(Run({"--list", files.front()}).out).size() - 1;
  ASSERT_GT(icons, 1u);
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"--json"}, {"--name-rule", "hash"}, {"--format", "group"}}) {
    std::string label;
    for (const auto& o : options) label += o + " ";
    SCOPED_TRACE(label);
    std::optional<Result> one;
    std::string one_folder;
    for (const char* jobs : {"1", "2", "3", "8"}) {
      const fs::path out = Folder("out " + label + jobs);
      std::vector<std::string> arguments = options;
      arguments.insert(arguments.end(), {"--jobs", jobs, "--output-dir", out.string()});
      arguments.insert(arguments.end(), files.begin(), files.end());
      Result r = Run(arguments);
      // The paths differ only in the folder.
      for (std::string* text : {&r.out, &r.err})
        for (std::size_t at; (at = text->find(out.string())) != std::string::npos;)
          text->replace(at, out.string().size(), "OUT");
      if (!one) {
        one = r;
        one_folder = out.string();
        EXPECT_EQ(r.status, 1);
        // Six missing files, and (but under the hash rule, where the same
        // name is the same file) a clash for every icon after the first file.
        const bool hash = !options.empty() && options.back() == "hash";
        EXPECT_EQ(Lines(r.err).size(), hash ? 6u : 6u + 53u * icons) << r.err;
        continue;
      }
      SCOPED_TRACE(jobs);
      EXPECT_EQ(r.status, one->status);
      EXPECT_EQ(r.out, one->out);
      EXPECT_EQ(r.err, one->err);
      EXPECT_EQ(FileNames(out), FileNames(one_folder));
      for (const auto& name : FileNames(out)) ASSERT_EQ(ReadText(out / name), ReadText(fs::path(one_folder) / name));
    }
  }
}

// ---------------------------------------------------------------------------
// The Windows build under Wine against the Linux build, on every file of
// Wine's i386 folder. Different files share output names, so each source file
// gets an output folder of its own.

std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// The failure lines of one log, with the program and file in front removed.
std::multiset<std::string> FailureLines(const std::string& log, const std::string& file_name) {
  std::multiset<std::string> lines;
  for (const auto& line : Lines(log)) {
    const auto at = line.find(file_name + ": ");
    if (line.rfind("nemivar-cli: ", 0) == 0 && at != std::string::npos)
      lines.insert(line.substr(at + file_name.size() + 2));
  }
  return lines;
}

// The Windows program, or nothing when the tests are told to skip it.
std::optional<fs::path> WindowsCli() {
  const std::string windows_dir = NEMIVAR_WINDOWS_BINARY_DIR;
  if (windows_dir.empty()) return std::nullopt;
  return fs::path(windows_dir) / "bin" / "nemivar-cli.exe";
}
constexpr const char* kMissingWindowsCli =
    " is missing: build the windows preset first, or configure with "
    "-DNEMIVAR_WINDOWS_BINARY_DIR= to skip the tests of the Windows build";

// Wine maps file names through the caller's locale; scripts/wine-run gives it
// a UTF-8 one whatever the caller has, so a full-width name opens in each.
TEST_F(Cli, TheWindowsBuildUnderWineTakesJapaneseAndBlankPathsInEveryLocale) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path in = Folder("入力 フォルダ");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "メモ 帳.exe");
  const fs::path linux_out = Folder("linux");
  ASSERT_EQ(Run({"--output-dir", linux_out.string(), (in / "メモ 帳.exe").string()}).status, 0);

  struct Case {
    const char* label;
    const char* environment;  // what env(1) is given before the program
  };
  const Case cases[] = {
      {"the caller's locale", ""},
      {"no locale at all", "-u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE"},
      {"the C locale", "-u LANG -u LC_CTYPE LC_ALL=C"},
      {"POSIX in LANG only", "-u LC_ALL -u LC_CTYPE LANG=POSIX"},
      {"a locale that is not installed", "-u LC_ALL -u LC_CTYPE LANG=ja_JP.eucJP"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path out = Folder("出力 アイコン " + std::to_string(++k));
    const std::string command =
        std::string("env ") + c.environment + " " +
        ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
        ShellQuote(exe->string()) + " --output-dir " + ShellQuote(WindowsPath(out)) + " " +
        ShellQuote(WindowsPath(in / "メモ 帳.exe")) + " >" + ShellQuote((root_ / "stdout").string()) +
        " 2>" + ShellQuote((root_ / "stderr").string());
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << ReadText(root_ / "stderr");
    // Written through a pipe, so as UTF-8.
    EXPECT_EQ(ReadText(root_ / "stdout"), WindowsPath(out / "メモ 帳.e1.ico") + "\n");
    EXPECT_EQ(FileNames(out), std::set<std::string>{"メモ 帳.e1.ico"});
    EXPECT_EQ(ReadText(out / "メモ 帳.e1.ico"), ReadText(linux_out / "メモ 帳.e1.ico"));
  }
}

// Runs the Windows program under Wine; standard output and error into files.
Result RunWindows(const fs::path& exe, const std::vector<std::string>& arguments, const fs::path& root) {
  std::string command = ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
                        ShellQuote(exe.string());
  for (const auto& a : arguments) command += " " + ShellQuote(a);
  command += " >" + ShellQuote((root / "stdout").string()) + " 2>" + ShellQuote((root / "stderr").string());
  Result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(root / "stdout");
  // Wine's own lines (the virtual display going away) are not the program's.
  for (const auto& line : Lines(ReadText(root / "stderr")))
    if (line.rfind("X connection to", 0) != 0) r.err += line + "\n";
  return r;
}

// Wine's icon reader reads past the end of a group whose entry count runs
// past the file, and faults. The batch program reports that file and does
// all the others, before and after it.
TEST_F(Cli, TheWindowsBuildFinishesTheOtherFilesWhenTheSystemsReaderFaults) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "a-notepad.exe");
  fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", in / "c-winhlp32.exe");
  std::ofstream(in / "b-damaged.dll", std::ios::binary) << IconGroupsFile(0, 1, 0xFFFF);
  std::ofstream(in / "d-damaged.dll", std::ios::binary) << IconGroupsFile(0, 1, 0xFFFF);
  std::ofstream(in / "e-groups.dll", std::ios::binary) << IconGroupsFile(0, 3);
  const std::vector<std::string> good = {"a-notepad.exe", "c-winhlp32.exe", "e-groups.dll"};

  const fs::path linux_out = Folder("linux");
  std::vector<std::string> linux_arguments = {"--output-dir", linux_out.string()};
  for (const auto& name : good) linux_arguments.push_back((in / name).string());
  ASSERT_EQ(Run(linux_arguments).status, 0);
  ASSERT_EQ(FileNames(linux_out).size(), 5u);

  const fs::path out = Folder("windows");
  const Result r = RunWindows(*exe, {"--output-dir", WindowsPath(out), WindowsPath(in / "a-notepad.exe"),
                                     WindowsPath(in / "b-damaged.dll"), WindowsPath(in / "c-winhlp32.exe"),
                                     WindowsPath(in / "d-damaged.dll"), WindowsPath(in / "e-groups.dll")},
                              root_);
  EXPECT_EQ(r.status, 1);
  const auto errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 2u) << r.err;
  for (const char* damaged : {"b-damaged.dll", "d-damaged.dll"}) {
    const std::string expected = "nemivar-cli: " + WindowsPath(in / damaged) +
                                 ": the system's icon reader failed on this file (fault 0xC0000005)";
    EXPECT_TRUE(errors[0].rfind(expected, 0) == 0 || errors[1].rfind(expected, 0) == 0) << r.err;
  }
  EXPECT_EQ(FileNames(out), FileNames(linux_out));
  for (const auto& name : FileNames(linux_out)) EXPECT_EQ(ReadText(out / name), ReadText(linux_out / name)) << name;
  // Each saved path once, in the order of the files.
  std::vector<std::string> expected_lines;
  for (const char* name : {"a-note1.ico", "c-winh1.ico", "e-grou1.ico", "e-grou2.ico", "e-grou3.ico"})
    expected_lines.push_back(WindowsPath(out / name));
  EXPECT_EQ(Lines(r.out), expected_lines);
}

// With --json a file that the system's reader faulted on gets the failure
// object of every file that cannot be read, in its place among the others.
TEST_F(Cli, TheWindowsBuildGivesAFileTheReaderFaultedOnItsJsonFailure) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path in = Folder("in");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", in / "a-notepad.exe");
  std::ofstream(in / "b-damaged.dll", std::ios::binary) << IconGroupsFile(0, 1, 0xFFFF);
  std::ofstream(in / "c-damaged.dll", std::ios::binary) << IconGroupsFile(0, 1, 0xFFFF);
  fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", in / "d-winhlp32.exe");
  const fs::path out = Folder("out");
  std::vector<std::string> arguments = {"--json", "--output-dir", WindowsPath(out)};
  for (const char* name : {"a-notepad.exe", "b-damaged.dll", "c-damaged.dll", "gone.dll", "d-winhlp32.exe"})
    arguments.push_back(WindowsPath(in / name));
  const Result r = RunWindows(*exe, arguments, root_);
  EXPECT_EQ(r.status, 1);
  const std::string fault = "the system's icon reader failed on this file (fault 0xC0000005); the file is skipped";
  // The same object as for a file that is not there, in the order of the files.
  std::vector<nlohmann::json> objects;
  for (const auto& line : Lines(r.out)) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 5u) << r.out;
  EXPECT_EQ(objects[0]["file"], WindowsPath(in / "a-notepad.exe"));
  EXPECT_EQ(objects[0]["icon"], 1);
  const nlohmann::json expected[] = {
      {{"file", WindowsPath(in / "b-damaged.dll")}, {"icon", nullptr}, {"failure", nullptr}, {"description", fault},
       {"failed", true}},
      {{"file", WindowsPath(in / "c-damaged.dll")}, {"icon", nullptr}, {"failure", nullptr}, {"description", fault},
       {"failed", true}},
      {{"file", WindowsPath(in / "gone.dll")}, {"icon", nullptr}, {"failure", nullptr}, {"description", "no such file"},
       {"failed", true}},
  };
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(objects[k + 1], expected[k]) << objects[k + 1].dump();
  EXPECT_EQ(objects[4]["file"], WindowsPath(in / "d-winhlp32.exe"));
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"nemivar-cli: " + WindowsPath(in / "b-damaged.dll") + ": " + fault,
                                                    "nemivar-cli: " + WindowsPath(in / "c-damaged.dll") + ": " + fault,
                                                    "nemivar-cli: " + WindowsPath(in / "gone.dll") + ": no such file"}));
}

// The Linux processes of Wine whose command line holds `text`: the Windows
// program and its child (the child's command line with "--nemivar-worker").
std::vector<pid_t> WineProcesses(const std::string& text, bool worker) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command = ReadText(entry.path() / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (command.find(text) == std::string::npos) continue;
    if ((command.find("--nemivar-worker") != std::string::npos) != worker) continue;
    if (ReadText(entry.path() / "comm").rfind("nemivar-cli.exe", 0) != 0) continue;
    found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// Waits, checking every 50 ms for at most `seconds`, until `done` holds.
template <typename Done>
bool Eventually(Done done, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    ::usleep(50 * 1000);
  }
  return done();
}

// The child that does the work ends with the program, however the program
// ends: here it is killed in the middle of a run, on a display that outlives
// it (a private Xvfb would end the child with the display).
TEST_F(Cli, TheWindowsBuildsWorkEndsWhenTheProgramIsKilled) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path in = Folder("in");
  constexpr int kFiles = 20000;
  for (int k = 0; k < kFiles; ++k)
    fs::create_hard_link(test::kWineSystemFolder / "notepad.exe", in / ("f" + std::to_string(k) + ".exe"));
  const fs::path out = Folder("out");
  const std::string display_file = (root_ / "display").string();
  const std::string xvfb_pid_file = (root_ / "xvfb").string();
  ASSERT_EQ(std::system(("bash -c " + ShellQuote(". " + ShellQuote(NEMIVAR_SOURCE_DIR "/scripts/lib/environment.sh") +
                                                 " && nemivar_start_xvfb && echo \"$DISPLAY\" >" +
                                                 ShellQuote(display_file) + " && echo \"$NEMIVAR_XVFB_PID\" >" +
                                                 ShellQuote(xvfb_pid_file)))
                             .c_str()),
            0);
  const pid_t xvfb = static_cast<pid_t>(std::stol(ReadText(xvfb_pid_file)));
  struct StopAtEnd {
    pid_t pid;
    ~StopAtEnd() { ::kill(pid, SIGTERM); }
  } stop_xvfb{xvfb};
  std::string display = ReadText(display_file);
  while (!display.empty() && display.back() == '\n') display.pop_back();

  const pid_t runner = ::fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    const int sink = ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(sink, STDOUT_FILENO);
    ::dup2(sink, STDERR_FILENO);
    const std::string wine_run = std::string(NEMIVAR_SOURCE_DIR) + "/scripts/wine-run";
    const std::string out_path = WindowsPath(out);
    const std::string in_path = WindowsPath(in);
    ::execl(wine_run.c_str(), wine_run.c_str(), exe->c_str(), "--name-rule", "full", "--output-dir", out_path.c_str(),
            "-r", in_path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto written = [&] { return std::distance(fs::directory_iterator(out), fs::directory_iterator()); };
  const bool started = Eventually([&] { return written() >= 50; }, 300);
  const std::vector<pid_t> programs = WineProcesses(WindowsPath(out), false);
  const std::vector<pid_t> workers = WineProcesses(WindowsPath(out), true);
  EXPECT_TRUE(started) << "the run wrote " << written() << " files";
  EXPECT_EQ(programs.size(), 1u);
  EXPECT_EQ(workers.size(), 1u);
  for (const pid_t program : programs) ::kill(program, SIGKILL);
  int status = 0;
  ::waitpid(runner, &status, 0);
  const bool worker_gone = Eventually([&] { return WineProcesses(WindowsPath(out), true).empty(); }, 60);
  EXPECT_TRUE(worker_gone) << "the child still runs after the program was killed";
  for (const pid_t worker : WineProcesses(WindowsPath(out), true)) ::kill(worker, SIGKILL);
  // The run ended where the program was killed, far from its end.
  EXPECT_LT(written(), kFiles);
}

// A failed write to standard output counts on Windows as well.
TEST_F(Cli, TheWindowsBuildReportsAFailedWriteToStandardOutput) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const std::string command = ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
                              ShellQuote(exe->string()) + " --list " +
                              ShellQuote(WindowsPath(test::kWineSystemFolder / "shell32.dll")) + " >/dev/full 2>" +
                              ShellQuote((root_ / "stderr").string());
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(ReadText(root_ / "stderr").find("nemivar-cli: cannot write to standard output: "), std::string::npos)
      << ReadText(root_ / "stderr");
}

// Memory running out in the 32-bit Windows build is said as such, not as a
// fault of the system's reader: icon files (sparse, so that they take no
// room) whose image claims 1.5 GB, which the program cannot get, and 2.4 GB,
// more than it can address at all.
TEST_F(Cli, TheWindowsBuildSaysThatMemoryRanOut) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path in = Folder("in"), out = Folder("out");
  ASSERT_EQ(Run({"-o", (in / "small.ico").string(), (test::kWineSystemFolder / "notepad.exe").string()}).status, 0);
  const std::string icon = ReadText(in / "small.ico");
  ASSERT_EQ(icon.size(), 766u);
  for (const std::uint32_t claimed : {0x60000000u, 0x90000000u}) {
    SCOPED_TRACE(claimed);
    std::string bytes = icon;
    // The directory entry's image size, at offset 6 + 8.
    for (int k = 0; k < 4; ++k) bytes[14 + k] = static_cast<char>((claimed >> (8 * k)) & 0xFF);
    const fs::path big = in / "big.ico";
    std::ofstream(big, std::ios::binary | std::ios::trunc) << bytes;
    fs::resize_file(big, 22 + std::uintmax_t{claimed} + 16);
    const Result r = RunWindows(*exe, {"--format", "group", "--output-dir", WindowsPath(out), WindowsPath(big)}, root_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nemivar-cli: out of memory\n");
    EXPECT_TRUE(FileNames(out).empty());
  }
}

// The options for pipelines in the Windows build: a folder walked, a list on
// standard input, JSON Lines that parse back to what the Linux build says.
TEST_F(Cli, TheWindowsBuildTakesThePipelineOptions) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path top = Folder("tree");
  fs::create_directories(top / "b");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", top / "a.exe");
  fs::copy_file(test::kWineSystemFolder / "winhlp32.exe", top / "b" / "x.ocx");
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", top / "b" / "skip.txt");
  std::ofstream(root_ / "list.txt", std::ios::binary)
      << WindowsPath(test::kWineSystemFolder / "regedit.exe") << "\r\n";
  const fs::path out = Folder("out");
  const std::string command = ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " " +
                              ShellQuote(exe->string()) + " --json --name-rule full -r --files-from - --output-dir " +
                              ShellQuote(WindowsPath(out)) + " " + ShellQuote(WindowsPath(top)) + " <" +
                              ShellQuote((root_ / "list.txt").string()) + " >" + ShellQuote((root_ / "stdout").string()) +
                              " 2>/dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string windows_out = ReadText(root_ / "stdout");
  // The stored groups as the Linux build reads them.
  const Result linux_json = Run({"--json", "--output-dir", Folder("linux").string(),
                                 (test::kWineSystemFolder / "regedit.exe").string()});
  ASSERT_EQ(linux_json.status, 0) << linux_json.err;
  std::vector<nlohmann::json> linux_groups;
  for (const auto& line : Lines(linux_json.out)) linux_groups.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(linux_groups.size(), 6u);
  std::vector<std::string> files, outputs;
  for (const auto& line : Lines(windows_out)) {
    const auto object = nlohmann::json::parse(line);
    if (files.size() >= 2 && files.size() < 8) {
      const auto& same = linux_groups[files.size() - 2];
      EXPECT_EQ(object["resource"], same["resource"]);
      EXPECT_EQ(object["images"], same["images"]);
      EXPECT_EQ(object["sha256"], same["sha256"]);
      EXPECT_FALSE(object["images"].empty());
    }
    files.push_back(object["file"]);
    outputs.push_back(object["output"]);
    EXPECT_EQ(object["sha256"], Sha256Sum(out / outputs.back().substr(outputs.back().rfind('\\') + 1)));
  }
  std::vector<std::string> expected_files = {WindowsPath(top) + "\\a.exe", WindowsPath(top) + "\\b\\x.ocx"};
  for (int n = 1; n <= 6; ++n) expected_files.push_back(WindowsPath(test::kWineSystemFolder / "regedit.exe"));
  EXPECT_EQ(files, expected_files);
  EXPECT_EQ(FileNames(out), (std::set<std::string>{"a.exe-1.ico", "x.ocx-1.ico", "regedit.exe-1.ico", "regedit.exe-2.ico",
                                               "regedit.exe-3.ico", "regedit.exe-4.ico", "regedit.exe-5.ico",
                                               "regedit.exe-6.ico"}));
}

// Paths of MAX_PATH characters and more reach the icon reader through their
// short form.
TEST_F(Cli, TheWindowsBuildTakesPathsPastMaxPath) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  fs::path deep = root_;
  while (WindowsPath(deep).size() < 300) deep /= std::string(40, 'f') + std::to_string(WindowsPath(deep).size());
  fs::create_directories(deep);
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", deep / "notepad.exe");
  ASSERT_GE(WindowsPath(deep / "notepad.exe").size(), 260u);
  const fs::path out = Folder("out");
  const Result r = RunWindows(*exe, {"--output-dir", WindowsPath(out), WindowsPath(deep / "notepad.exe")}, root_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, WindowsPath(out / "notepa1.ico") + "\n");
  const fs::path reference = Folder("reference");
  ASSERT_EQ(Run({"--output-dir", reference.string(), (deep / "notepad.exe").string()}).status, 0);
  EXPECT_EQ(ReadText(out / "notepa1.ico"), ReadText(reference / "notepa1.ico"));

  // Folders of eight characters are their own short names: such a path has
  // no short form that fits, and the program says so.
  fs::path eights = root_;
  while (WindowsPath(eights).size() < 300) eights /= "eightchr";
  fs::create_directories(eights);
  fs::copy_file(test::kWineSystemFolder / "notepad.exe", eights / "notepad.exe");
  const Result too_long = RunWindows(*exe, {"--output-dir", WindowsPath(out), WindowsPath(eights / "notepad.exe")}, root_);
  EXPECT_EQ(too_long.status, 1);
  EXPECT_EQ(too_long.out, "");
  EXPECT_NE(too_long.err.find(": path too long for the system's icon reader ("), std::string::npos) << too_long.err;
}

TEST_F(Cli, TheWindowsBuildUnderWineWritesTheSameBytes) {
  const auto found = WindowsCli();
  if (!found) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  const fs::path exe = *found;
  ASSERT_TRUE(fs::exists(exe)) << exe << kMissingWindowsCli;

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(test::kWineSystemFolder))
    if (entry.is_regular_file()) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);

  // A few batches for cmd, run side by side: Wine's start-up costs seconds,
  // each program started inside a running Wine far less.
  constexpr std::size_t kBatches = 4;
  std::string all;
  for (std::size_t b = 0; b < kBatches; ++b) {
    std::ofstream batch(root_ / ("batch" + std::to_string(b) + ".cmd"), std::ios::binary);
    for (std::size_t i = b; i < files.size(); i += kBatches) {
      const fs::path folder = Folder("win/" + files[i]);
      batch << "@" << WindowsPath(exe) << " --output-dir \"" << WindowsPath(folder) << "\" \""
            << WindowsPath(test::kWineSystemFolder / files[i]) << "\" >NUL 2>\""
            << WindowsPath(root_ / "winlog" / (files[i] + ".txt")) << "\"\r\n";
    }
    all += ShellQuote((fs::path(NEMIVAR_SOURCE_DIR) / "scripts" / "wine-run").string()) + " cmd /c " +
           ShellQuote(WindowsPath(root_ / ("batch" + std::to_string(b) + ".cmd"))) + " >/dev/null 2>&1 & ";
  }
  fs::create_directories(root_ / "winlog");
  ASSERT_EQ(std::system((all + "wait").c_str()), 0);

  int identical = 0, icons = 0, failures_compared = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    const fs::path linux_out = Folder("lin/" + file);
    const Result r = Run({"--output-dir", linux_out.string(), (test::kWineSystemFolder / file).string()});
    const fs::path windows_out = root_ / "win" / file;
    const auto linux_names = FileNames(linux_out);
    const auto windows_names = FileNames(windows_out);
    EXPECT_EQ(linux_names, windows_names);
    std::set<std::string> every = linux_names;
    every.insert(windows_names.begin(), windows_names.end());
    for (const auto& name : every) {
      ++icons;
      const bool same = linux_names.count(name) && windows_names.count(name) &&
                        ReadText(linux_out / name) == ReadText(windows_out / name);
      identical += same;
      EXPECT_TRUE(same) << name;
    }
    // Icons that fail, fail alike: same icon numbers, same failure numbers.
    const auto linux_failures = FailureLines(r.err, file);
    const auto windows_failures =
        FailureLines(ReadText(root_ / "winlog" / (file + ".txt")), file);
    EXPECT_EQ(linux_failures, windows_failures);
    failures_compared += static_cast<int>(linux_failures.size());
  }
  std::cout << "identical icon files: " << identical << " of " << icons << " (files: "
            << files.size() << ", failure lines compared: " << failures_compared << ")\n";
  RecordProperty("identical", identical);
  RecordProperty("icons", icons);
  EXPECT_GT(icons, 184);
}

// ---------------------------------------------------------------------------
// Icon files, cursor files and animated cursors as inputs: an .ico of
// ImageMagick's and one of ours (--format group), a .cur of ours
// (--cursors), an .ani of the tests' own writer whose frames are those
// cursors and that icon. Each icon of an icon file, each cursor file and
// each frame is one icon; the Windows build under Wine writes the same
// bytes; damaged files fail with their reason.

std::vector<std::byte> BytesOfText(const std::string& text) {
  std::vector<std::byte> out(text.size());
  std::transform(text.begin(), text.end(), out.begin(), [](char c) { return static_cast<std::byte>(c); });
  return out;
}
void WriteBytes(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class IconInputs : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    in_ = Folder("in");
    const fs::path made = Folder("made");
    const std::string user32 = (test::kWineSystemFolder / "user32.dll").string();
    ASSERT_EQ(Run({"--cursors", "--index", "1", "--output", (in_ / "arrow.cur").string(), user32}).status, 0);
    ASSERT_EQ(Run({"--cursors", "--index", "3", "--output", (made / "wait.cur").string(), user32}).status, 0);
    ASSERT_EQ(Run({"--format", "group", "--index", "2", "--output", (in_ / "ours.ico").string(),
                   (test::kWineSystemFolder / "shell32.dll").string()}).status, 0);
    test::AniContents contents;
    contents.frames = {BytesOfText(ReadText(in_ / "arrow.cur")), BytesOfText(ReadText(made / "wait.cur")),
                    BytesOfText(ReadText(in_ / "ours.ico"))};
    contents.sequence = {0, 1, 2, 1};
    WriteBytes(in_ / "busy.ani", test::AniFileOf(contents));
    if (std::system(("convert -size 48x48 gradient:red-blue -define icon:auto-resize=48,32,16 " +
                     ShellQuote((in_ / "magick.ico").string()) + " 2>/dev/null").c_str()) == 0)
      inputs_.push_back("magick.ico");
  }
  std::vector<std::string> Inputs() const {
    std::vector<std::string> paths;
    for (const std::string& name : inputs_) paths.push_back((in_ / name).string());
    return paths;
  }

  fs::path in_;
  std::vector<std::string> inputs_ = {"arrow.cur", "ours.ico", "busy.ani"};
};

TEST_F(IconInputs, EachIconCursorAndFrameIsAnIcon) {
  std::vector<std::string> arguments = {"--json", "--output-dir", Folder("out").string()};
  for (const std::string& path : Inputs()) arguments.push_back(path);
  const Result r = Run(arguments);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, int> icons;  // per input, how many
  for (const std::string& line : Lines(r.out)) {
    const auto json = nlohmann::json::parse(line);
    ++icons[fs::path(json["file"].get<std::string>()).filename().string()];
    EXPECT_EQ(json["bytes"], 766);
    EXPECT_EQ(fs::file_size(json["output"].get<std::string>()), 766u);
  }
  std::map<std::string, int> expected = {{"arrow.cur", 1}, {"ours.ico", 1}, {"busy.ani", 3}};
  if (inputs_.size() == 4) expected["magick.ico"] = 1;
  EXPECT_EQ(icons, expected);
  // The frame that is the icon file is that icon file's icon, byte for byte.
  const fs::path one = Folder("one"), frame = Folder("frame");
  ASSERT_EQ(Run({"--output-dir", one.string(), (in_ / "ours.ico").string()}).status, 0);
  ASSERT_EQ(Run({"--index", "3", "--output", (frame / "f.ico").string(), (in_ / "busy.ani").string()}).status, 0);
  ASSERT_EQ(FileNames(one).size(), 1u);
  EXPECT_EQ(ReadText(frame / "f.ico"), ReadText(one / *FileNames(one).begin()));

  // --cursors: each frame a cursor file; the cursor frames as they were.
  const fs::path cursors = Folder("cursors");
  ASSERT_EQ(Run({"--cursors", "--index", "1", "--output", (cursors / "1.cur").string(), (in_ / "busy.ani").string()})
                .status, 0);
  EXPECT_EQ(ReadText(cursors / "1.cur"), ReadText(in_ / "arrow.cur"));
  const Result listed = Run({"--list", "--cursors", (in_ / "busy.ani").string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
}

TEST_F(IconInputs, DamagedOnesFailWithTheirReason) {
  const std::string ani = ReadText(in_ / "busy.ani");
  const std::string cur = ReadText(in_ / "arrow.cur");
  std::ofstream(in_ / "cut.ani", std::ios::binary) << ani.substr(0, ani.size() / 2);
  std::ofstream(in_ / "cut.cur", std::ios::binary) << cur.substr(0, 40);
  std::string no_frames = ani;
  no_frames[12] = 'x';  // the header chunk's id
  std::ofstream(in_ / "noheader.ani", std::ios::binary) << no_frames;
  const Result r = Run({"--output-dir", Folder("out").string(), (in_ / "cut.ani").string(),
                        (in_ / "cut.cur").string(), (in_ / "noheader.ani").string()});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_NE(lines[0].find("cut.ani: has no icons: ani: the RIFF chunk says"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("cut.cur: "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("noheader.ani: has no icons: ani: no header"), std::string::npos) << lines[2];
  EXPECT_TRUE(FileNames(root_ / "out").empty());
}

TEST_F(IconInputs, TheWindowsBuildUnderWineWritesTheSameBytes) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  for (const char* mode : {"icons", "--cursors", "png"}) {
    SCOPED_TRACE(mode);
    const fs::path lin = Folder(std::string("lin-") + mode), win = Folder(std::string("win-") + mode);
    std::vector<std::string> options;
    if (std::string(mode) == "--cursors") options = {"--cursors"};
    if (std::string(mode) == "png") options = {"--format", "png"};
    std::vector<std::string> linux_arguments = options, windows_arguments = options;
    linux_arguments.insert(linux_arguments.end(), {"--output-dir", lin.string()});
    windows_arguments.insert(windows_arguments.end(), {"--output-dir", WindowsPath(win)});
    for (const std::string& path : Inputs()) {
      linux_arguments.push_back(path);
      windows_arguments.push_back(WindowsPath(path));
    }
    const Result l = Run(linux_arguments);
    const Result w = RunWindows(*exe, windows_arguments, root_);
    EXPECT_EQ(l.status, w.status) << l.err << w.err;
    const auto names = FileNames(lin);
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(FileNames(win), names);
    for (const std::string& name : names) EXPECT_TRUE(ReadText(win / name) == ReadText(lin / name)) << name;
  }
}

// ---------------------------------------------------------------------------
// A folder laid out like a Windows installation: an icon-less library in
// its system folder (Wine's kernel32.dll) whose icons are in
// SystemResources/<name>.mun beside it (a copy of Wine's comdlg32.dll). The
// library gives the .mun file's icons, named after the library, and the
// report says where they came from; names match in any case; a file with
// icons of its own, or outside a system folder, keeps its own.
class MunFiles : public Cli {
 protected:
  fs::path Install(const std::string& windows, const std::string& system, const std::string& resources,
                   const std::string& dll, const std::string& mun) {
    const fs::path folder = Folder(windows);
    fs::create_directories(folder / system);
    fs::create_directories(folder / resources);
    fs::copy_file(test::kWineSystemFolder / "kernel32.dll", folder / system / dll);
    fs::copy_file(test::kWineSystemFolder / "comdlg32.dll", folder / resources / mun);
    return folder / system / dll;
  }
};

TEST_F(MunFiles, AnIconlessSystemFileGivesTheIconsOfItsMunFile) {
  const fs::path expected = Folder("expected");
  ASSERT_EQ(Run({"--output-dir", expected.string(), (test::kWineSystemFolder / "comdlg32.dll").string()}).status, 0);
  std::set<std::string> expected_icons;  // the icons' bytes, whatever their names
  for (const std::string& name : FileNames(expected)) expected_icons.insert(ReadText(expected / name));
  ASSERT_GT(expected_icons.size(), 3u);
  struct Case {
    std::string label, windows, system, resources, dll, mun;
  };
  const Case cases[] = {
      {"System32", "a/Windows", "System32", "SystemResources", "x.dll", "x.dll.mun"},
      {"SysWOW64, in other cases", "b/WINDOWS", "syswow64", "SYSTEMRESOURCES", "Notes.DLL", "notes.dll.MUN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dll = Install(c.windows, c.system, c.resources, c.dll, c.mun);
    const fs::path out = Folder("out-" + c.windows);
    const Result r = Run({"--json", "--output-dir", out.string(), dll.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GT(lines.size(), 1u);
    const auto note = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(note["file"], dll.string());
    EXPECT_EQ(fs::path(note["resources"].get<std::string>()).filename(), c.mun);
    EXPECT_TRUE(fs::equivalent(note["resources"].get<std::string>(), root_ / c.windows / c.resources / c.mun));
    std::set<std::string> icons;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto json = nlohmann::json::parse(lines[i]);
      EXPECT_EQ(json["file"], dll.string());
      const fs::path output = json["output"].get<std::string>();
      EXPECT_EQ(output.filename().string().rfind(c.dll.substr(0, 4), 0), 0u) << output;  // named after the file
      icons.insert(ReadText(output));
    }
    EXPECT_EQ(icons, expected_icons);
    // In text, a note on standard error; --quiet says nothing.
    const Result listed = Run({"--list", dll.string()});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.err.find(dll.string() + ": icons from "), std::string::npos) << listed.err;
    EXPECT_TRUE(Run({"--list", "--quiet", dll.string()}).err.empty());
  }
}

TEST_F(MunFiles, OnlyAnIconlessFileInASystemFolderIsRedirected) {
  // Icons of its own: kept.
  const fs::path own = Install("c/Windows", "System32", "SystemResources", "k.dll", "shell32.dll.mun");
  fs::copy_file(test::kWineSystemFolder / "shell32.dll", own.parent_path() / "shell32.dll");
  Result r = Run({"--list", "--json", (own.parent_path() / "shell32.dll").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("\"resources\""), std::string::npos) << r.out;
  // Not in a system folder: no icons.
  const fs::path elsewhere = Install("d/Windows", "bin", "SystemResources", "x.dll", "x.dll.mun");
  r = Run({"--list", elsewhere.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("x.dll: has no icons"), std::string::npos) << r.err;
  // No .mun of its name: no icons.
  r = Run({"--list", own.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("k.dll: has no icons"), std::string::npos) << r.err;
}

TEST_F(MunFiles, TheWindowsBuildUnderWineGivesTheSameIcons) {
  const auto exe = WindowsCli();
  if (!exe) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(*exe)) << *exe << kMissingWindowsCli;
  const fs::path dll = Install("e/Windows", "System32", "SystemResources", "x.dll", "x.dll.mun");
  const fs::path lin = Folder("lin"), win = Folder("win");
  const Result l = Run({"--output-dir", lin.string(), dll.string()});
  const Result w = RunWindows(*exe, {"--output-dir", WindowsPath(win), WindowsPath(dll)}, root_);
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_NE(w.err.find("icons from"), std::string::npos) << w.err;
  const auto names = FileNames(lin);
  EXPECT_GT(names.size(), 3u);
  EXPECT_EQ(FileNames(win), names);
  for (const std::string& name : names) EXPECT_TRUE(ReadText(win / name) == ReadText(lin / name)) << name;
}

}  // namespace

// The hash library is loaded by the runs that hash, and by no other: a
// 16-colour run maps no libcrypto, a run with the hash rule maps it and
// names its files by their digests.
TEST_F(Cli, OnlyTheRunsThatHashLoadTheHashLibrary) {
  const std::string program = (test::kWineSystemFolder / "winemine.exe").string();
  const auto loaded = [&](const std::vector<std::string>& arguments) {
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", (root_ / "loader").string().c_str(), 1);
    const Result r = Run(arguments);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log;
    for (const auto& entry : fs::directory_iterator(root_))
      if (entry.path().filename().string().starts_with("loader.")) {
        log += ReadText(entry.path());
        fs::remove(entry.path());
      }
    EXPECT_NE(log.find("file="), std::string::npos) << "the loader said nothing";
    return log.find("libcrypto") != std::string::npos;
  };
  EXPECT_FALSE(loaded({"--output-dir", Folder("plain").string(), program}));
  EXPECT_FALSE(loaded({"--list", program}));
  EXPECT_TRUE(loaded({"--name-rule", "hash", "--output-dir", Folder("hashed").string(), program}));
  ASSERT_EQ(FileNames(root_ / "hashed").size(), 1u);
  const std::string name = *FileNames(root_ / "hashed").begin();
  EXPECT_EQ(name, Sha256Sum(root_ / "hashed" / name) + ".ico");
}
