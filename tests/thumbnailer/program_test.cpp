// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-thumbnailer as the services run it: on every icon-bearing file
// of Wine's DLL folders, its thumbnails read back by ImageMagick (size,
// alpha, and the pixels of the image that icoutils' wrestool takes out of
// the file's first icon group); what it leaves of OUTPUT when there is no
// thumbnail or it may not write; paths and URIs with any bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using nemivar::test::ScratchFolder;

const std::string kProgram = NEMIVAR_THUMBNAILER;
const fs::path kWine64Folder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

using nemivar::test::ShellQuote;
using nemivar::test::ReadText;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Ran {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string out;
  std::string err;
};

// A command line run by the shell, its output and errors caught in files of
// the scratch folder.
Ran RunShell(const std::string& command, const fs::path& scratch) {
  static int counter = 0;
  const fs::path out = scratch / ("out-" + std::to_string(counter));
  const fs::path err = scratch / ("err-" + std::to_string(counter++));
  const int status = std::system((command + " >" + ShellQuote(out) + " 2>" + ShellQuote(err)).c_str());
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = ReadText(out);
  ran.err = ReadText(err);
  fs::remove(out);
  fs::remove(err);
  return ran;
}

Ran Thumbnailer(const std::vector<std::string>& arguments, const fs::path& scratch) {
  std::string command = ShellQuote(kProgram);
  for (const std::string& a : arguments) command += " " + ShellQuote(a);
  return RunShell(command, scratch);
}

bool Have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) == 0; }

// What ImageMagick reads of a PNG: "PNG 128 128 srgba".
std::string PngShape(const fs::path& png, const fs::path& scratch) {
  return RunShell("identify -format '%m %w %h %[channels]' " + ShellQuote("png:" + png.string()), scratch).out;
}

// RGBA bytes as ImageMagick decodes `source` (an option such as a resize
// may follow), the colour of transparent pixels as 0.
std::string Pixels(const std::string& source, const std::string& options, const fs::path& scratch) {
  std::string rgba = RunShell("convert " + ShellQuote(source) + " " + options + " -depth 8 rgba:-", scratch).out;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
  }
  return rgba;
}

// The first icon group of a file as wrestool lists and takes it out, as an
// icon file; empty when the file has none.
std::string FirstGroup(const fs::path& file, const fs::path& scratch) {
  const std::string listing = RunShell("wrestool -l --type=14 " + ShellQuote(file), scratch).out;
  std::smatch first;
  if (!std::regex_search(listing, first, std::regex(R"(--name='?([^' ]+)'?(?: --language=(\d+))?)"))) return {};
  std::string command = "wrestool -x --type=14 --name=" + ShellQuote(first[1]);
  if (first[2].matched) command += " --language=" + first[2].str();
  return RunShell(command + " " + ShellQuote(file), scratch).out;
}

// The entries of an icon file: side (0 counts as 256) and bit count.
struct Entry {
  int side;
  int bits;
};
std::vector<Entry> EntriesOf(const std::string& ico) {
  std::vector<Entry> entries;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(ico[at]); };
  if (ico.size() < 6) return entries;
  const int count = byte(4) | byte(5) << 8;
  for (int k = 0; k < count && 6 + 16 * (k + 1) <= static_cast<int>(ico.size()); ++k) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(k);
    entries.push_back({byte(at) == 0 ? 256 : byte(at), byte(at + 6) | byte(at + 7) << 8});
  }
  return entries;
}

// The number of pixels that differ: in alpha, or in colour as it shows
// (premultiplied by alpha, in 1/255 steps), by more than `tolerance`. Colours
// of nearly transparent pixels are rounded coarsely by either side and show
// hardly at all: compared premultiplied, they count only as far as they show.
std::size_t Differing(const std::string& a, const std::string& b, double tolerance) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  const auto at = [](const std::string& s, std::size_t i) { return double(static_cast<std::uint8_t>(s[i])); };
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
    bool differs = std::abs(at(a, i + 3) - at(b, i + 3)) > tolerance;
    for (std::size_t c = 0; c < 3; ++c) {
      differs = differs ||
                std::abs(at(a, i + c) * at(a, i + 3) - at(b, i + c) * at(b, i + 3)) / 255 > tolerance;
    }
    n += differs ? 1 : 0;
  }
  return n;
}

TEST(ThumbnailerProgram, WinesFilesGiveTheirFirstIconAtEachSize) {
  if (!Have("wrestool") || !Have("convert")) GTEST_SKIP() << "needs icoutils and ImageMagick";
  ScratchFolder scratch("thumbnailer-wine");
  int files = 0, exact_compared = 0, scaled_compared = 0;
  for (const fs::path& folder : {nemivar::test::kWineSystemFolder, kWine64Folder}) {
    if (!fs::exists(folder)) continue;
    for (const auto& item : fs::directory_iterator(folder)) {
      if (!item.is_regular_file()) continue;
      const std::string ico = FirstGroup(item.path(), scratch.path());
      if (ico.empty()) continue;
      SCOPED_TRACE(item.path().string());
      ++files;
      const fs::path group = scratch.path() / "group.ico";
      WriteFile(group, ico);
      const std::vector<Entry> entries = EntriesOf(ico);
      ASSERT_FALSE(entries.empty());
      int largest = 0;
      for (const Entry& e : entries) largest = std::max(largest, e.side);
      for (const int size : {16, 32, 48, 128, 256}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const fs::path png = scratch.path() / "thumb.png";
        fs::remove(png);
        const Ran ran = Thumbnailer({"-s", std::to_string(size), item.path().string(), png.string()}, scratch.path());
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        const int side = std::min(size, largest);
        // Our own RGBA file, or a stored PNG of that size handed on byte for
        // byte (a grey one stays grey).
        const std::string shape = PngShape(png, scratch.path());
        const std::string sides = "PNG " + std::to_string(side) + " " + std::to_string(side) + " ";
        if (shape != sides + "srgba") {
          std::ifstream in(png, std::ios::binary);
          const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          EXPECT_EQ(shape.substr(0, sides.size()), sides);
          EXPECT_TRUE(written.size() > 8 && ico.find(written) != std::string::npos) << shape << " and not as stored";
        }
        // The image taken: one of that size, the deepest, the first of
        // equals; else the smallest larger one (here: 256 for 128).
        int exact = -1, larger = -1;
        for (std::size_t k = 0; k < entries.size(); ++k) {
          const Entry& e = entries[k];
          if (e.side == size && (exact < 0 || e.bits > entries[exact].bits)) exact = static_cast<int>(k);
          if (e.side > size && (larger < 0 || e.side < entries[larger].side)) larger = static_cast<int>(k);
        }
        const std::string ours = Pixels("png:" + png.string(), "", scratch.path());
        if (exact >= 0) {
          const std::string theirs = Pixels(group.string() + "[" + std::to_string(exact) + "]", "", scratch.path());
          EXPECT_EQ(Differing(ours, theirs, 0), 0u) << "image " << exact;
          ++exact_compared;
        } else if (larger >= 0 && entries[larger].side == 2 * size) {
          // Area averaging of 2 x 2 pixels is ImageMagick's box filter, up
          // to rounding.
          const std::string theirs = Pixels(group.string() + "[" + std::to_string(larger) + "]",
                                            "-filter box -resize " + std::to_string(size) + "x" + std::to_string(size),
                                            scratch.path());
          EXPECT_EQ(Differing(ours, theirs, 1), 0u) << "image " << larger;
          ++scaled_compared;
        }
      }
    }
  }
  EXPECT_GT(files, 20);
  EXPECT_GT(exact_compared, 80);
  EXPECT_GT(scaled_compared, 10);
}

TEST(ThumbnailerProgram, NoIconMeansNoOutputAndTheOldOneStays) {
  ScratchFolder scratch("thumbnailer-none");
  const fs::path text = scratch.path() / "notes.exe";
  WriteFile(text, "notes, not a program");
  struct Case {
    const char* label;
    fs::path input;
    std::string reason;
  };
  const Case cases[] = {
      {"a library without icon groups", nemivar::test::kWineSystemFolder / "kernel32.dll", "pe: no icon groups"},
      {"a file of no kind we read", text, "not a PE, NE, icon or cursor file"},
      {"a missing file", scratch.path() / "missing.dll", "No such file or directory"},
      {"a folder", scratch.path(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path fresh = scratch.path() / "fresh.png";
    const fs::path old = scratch.path() / "old.png";
    const fs::path empty = scratch.path() / "empty.png";
    WriteFile(old, "the old thumbnail");
    WriteFile(empty, "");
    for (const fs::path& output : {fresh, old, empty}) {
      const Ran ran = Thumbnailer({"-s", "128", c.input.string(), output.string()}, scratch.path());
      EXPECT_EQ(ran.status, 1);
      EXPECT_TRUE(ran.err.starts_with("nemivar-thumbnailer: " + c.input.string() + ": ")) << ran.err;
      EXPECT_NE(ran.err.find(c.reason), std::string::npos) << ran.err;
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadText(old), "the old thumbnail");
    EXPECT_EQ(ReadText(empty), "");
    // Nothing else was left in the folder: no temporary file.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(scratch.path())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty.png", "notes.exe", "old.png"}));
  }
}

// A reader of the old OUTPUT keeps the old file; a reader of an empty
// OUTPUT made for the program (as Xfce's tumbler makes it, then reads it
// through the descriptor it kept) gets the thumbnail in that very file.
TEST(ThumbnailerProgram, AnOldOutputIsReplacedWholeAnEmptyOneIsFilled) {
  ScratchFolder scratch("thumbnailer-replace");
  const std::string shell32 = (nemivar::test::kWineSystemFolder / "shell32.dll").string();
  const fs::path old = scratch.path() / "old.png";
  const fs::path empty = scratch.path() / "tumbler-ABCDEF.png";
  WriteFile(old, "the old thumbnail");
  WriteFile(empty, "");
  const int old_fd = ::open(old.c_str(), O_RDONLY | O_CLOEXEC);
  const int empty_fd = ::open(empty.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old_fd, 0);
  ASSERT_GE(empty_fd, 0);
  struct stat old_before {}, empty_before {};
  ASSERT_EQ(::fstat(old_fd, &old_before), 0);
  ASSERT_EQ(::fstat(empty_fd, &empty_before), 0);
  for (const fs::path& output : {old, empty}) {
    const Ran ran = Thumbnailer({"-s", "48", shell32, output.string()}, scratch.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(PngShape(output, scratch.path()), "PNG 48 48 srgba");
  }
  const auto read_all = [](int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  };
  EXPECT_EQ(read_all(old_fd), "the old thumbnail");
  struct stat old_after {}, empty_after {};
  ASSERT_EQ(::stat(old.c_str(), &old_after), 0);
  ASSERT_EQ(::stat(empty.c_str(), &empty_after), 0);
  EXPECT_NE(old_after.st_ino, old_before.st_ino);
  EXPECT_EQ(empty_after.st_ino, empty_before.st_ino);
  EXPECT_EQ(read_all(empty_fd), ReadText(empty));
  EXPECT_EQ(ReadText(empty), ReadText(old));
  ::close(old_fd);
  ::close(empty_fd);
}

// As a user who may not write them: a folder that takes no new file, and an
// empty OUTPUT of another user's (which must not be filled in place).
TEST(ThumbnailerProgram, AnOutputTheUserMayNotWriteStaysAsItIs) {
  ScratchFolder scratch("thumbnailer-rights");
  const std::string shell32 = (nemivar::test::kWineSystemFolder / "shell32.dll").string();
  const fs::path mine = scratch.path() / "mine";
  fs::create_directories(mine);
  ASSERT_TRUE(nemivar::test::GiveToUnprivileged(mine.string()));
  const fs::path theirs = mine / "theirs.png";  // root's, mode 644, in the user's folder
  WriteFile(theirs, "");
  fs::permissions(theirs, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  const fs::path locked = scratch.path() / "locked";
  fs::create_directories(locked);  // root's, mode 755
  const fs::path scratch_path = scratch.path();
  // The build may lie where the user cannot reach it: the user runs a copy.
  const nemivar::test::ReachableProgram program(kProgram);
  ASSERT_FALSE(program.path().empty()) << program.problem();
  NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
    if (const std::string why = program.WhyNotRunnable(); !why.empty()) return "cannot run the copy: " + why;
    std::string out;
    for (const fs::path& output : {theirs, locked / "new.png", mine / "ok.png"}) {
      const std::string command = ShellQuote(program.path()) + " -s 32 " + ShellQuote(shell32) + " " + ShellQuote(output) +
                                  " 2>/dev/null";
      const int status = std::system(command.c_str());
      out += std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " ";
    }
    return out;
  });
  if (answer.starts_with("cannot run the copy: ")) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "1 1 0 ");
  EXPECT_EQ(ReadText(theirs), "");
  EXPECT_FALSE(fs::exists(locked / "new.png"));
  EXPECT_TRUE(fs::is_empty(locked));
  EXPECT_EQ(PngShape(mine / "ok.png", scratch_path), "PNG 32 32 srgba");
}

// INPUT as the services give it: a path or a file:// URI, with a space,
// Japanese, and bytes that are not UTF-8 in the name; the URI escaped.
TEST(ThumbnailerProgram, PathsAndUrisWithAnyBytes) {
  ScratchFolder scratch("thumbnailer-names");
  const fs::path source = nemivar::test::kWineSystemFolder / "notepad.exe";
  struct Case {
    const char* label;
    std::string name;
    std::string escaped;  // the name in a URI
  };
  const Case cases[] = {
      {"plain", "notepad.exe", "notepad.exe"},
      {"a space and Japanese", "\xE3\x83\xA1\xE3\x83\xA2\xE5\xB8\xB3 notepad.exe",
       "%E3%83%A1%E3%83%A2%E5%B8%B3%20notepad.exe"},
      {"bytes that are not UTF-8", "note\xFF\xFEpad.exe", "note%FF%FEpad.exe"},
      {"a percent sign and a quote", "50%'s.exe", "50%25's.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path input = scratch.path() / c.name;
    fs::copy_file(source, input);
    const std::string uri = "file://" + scratch.path().string() + "/" + c.escaped;
    for (const std::string& given : {input.string(), uri}) {
      const fs::path png = scratch.path() / "out.png";
      fs::remove(png);
      const Ran ran = Thumbnailer({"-s", "32", given, png.string()}, scratch.path());
      EXPECT_EQ(ran.status, 0) << given << ": " << ran.err;
      EXPECT_EQ(PngShape(png, scratch.path()), "PNG 32 32 srgba") << given;
    }
    fs::remove(input);
  }
  const Ran remote = Thumbnailer({"-s", "32", "sftp://host/x.exe", (scratch.path() / "x.png").string()}, scratch.path());
  EXPECT_EQ(remote.status, 1);
  EXPECT_EQ(remote.err, "nemivar-thumbnailer: sftp://host/x.exe: not a local file\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "x.png"));
}

TEST(ThumbnailerProgram, HelpVersionAndWrongArguments) {
  ScratchFolder scratch("thumbnailer-usage");
  const Ran help = Thumbnailer({"--help"}, scratch.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: nemivar-thumbnailer -s SIZE INPUT OUTPUT\n")) << help.out;
  for (const char* option : {"--size", "--help", "--version", "file://"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Ran version = Thumbnailer({"--version"}, scratch.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "nemivar-thumbnailer " NEMIVAR_VERSION "\n");
  const Ran wrong = Thumbnailer({"-s", "big", "a", "b"}, scratch.path());
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err,
            "nemivar-thumbnailer: -s: 'big' is not a size in pixels\n"
            "Usage: nemivar-thumbnailer -s SIZE INPUT OUTPUT  (--help for more)\n");
}

}  // namespace
