// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// SaveIconFile with our own calls and services on the files that Wine
// installs, read back by ImageMagick and icoutils.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>

#include "iconfile/icon_layout.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/text.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/unprivileged.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;


// A file that can't be opened gives an empty vector and no failure of its own, so callers compare
// the result with a known size or known bytes.
std::vector<std::byte> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator matter: without them the line would declare a
  // function named bytes instead of reading the stream.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(bytes.size());
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// trunc drops whatever the file held before, and the stream's destructor flushes and closes it, so
// the bytes are on hand for a read straight after the call.
void WriteAll(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using nemivar::test::RunCommand;
using nemivar::test::ShellQuote;

// The iterator gives names in no fixed order, so they are sorted to compare with a literal list.
// Names that start with a dot are listed too, which lets a leftover temporary file show up under
// any name. Subfolders are named but not entered.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Services whose output fails at one Write, to play a disk that gives out.
class FailingWrites final : public portable::PortableServices {
 public:
  // failing_write counts from 1, and the count starts afresh for each output file that these
  // services create.
  explicit FailingWrites(int failing_write) : failing_write_(failing_write) {}
  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override {
    // The qualified call makes the real output file of the base class; an unqualified one would
    // call this override again without end.
    return std::make_unique<File>(PortableServices::CreateOutputFile(path), failing_write_);
  }

 private:
  // Wraps a real output file and passes calls on to it, so the bytes before the failing write do
  // reach the real file.
  class File final : public OutputFile {
   public:
    File(std::unique_ptr<OutputFile> inner, int failing) : inner_(std::move(inner)), failing_(failing) {}
    void Write(std::span<const std::byte> bytes) override {
      // The count goes up before the comparison and the throw comes before the inner write. With
      // failing_ 4, three writes reach the inner file and the fourth leaves nothing there.
      if (++writes_ == failing_) throw Failure(FailureKind::DiskFull);
      inner_->Write(bytes);
    }
    void Commit() override { inner_->Commit(); }

   private:
    // Owned here, so when the exception unwinds the save and this object goes, the inner file is
    // destroyed without a Commit.
    std::unique_ptr<OutputFile> inner_;
    int failing_;
    int writes_ = 0;
  };
  int failing_write_;
};

// GoogleTest builds a new fixture object for each test, so the calls, services, scratch folder and
// recorded messages start fresh every time.
class PortableSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so missing DLLs give this one
    // message instead of a string of bad handles.
    ASSERT_TRUE(fs::exists(test::kWineSystemFolder / "shell32.dll")) << "Wine's 32-bit DLLs are missing";
    Catch(services_);
  }

  // Records each message as title|style|text in boxes_ in place of showing it. The sink holds a
  // pointer to the fixture, so the services passed in must not show messages after the fixture is
  // gone; a services object local to a test body meets this.
  void Catch(portable::PortableServices& services) {
    services.SetMessageSink([this](const std::u16string& text, std::int32_t style,
                                   const std::u16string& title) {
      boxes_.push_back(Utf16ToUtf8(title) + "|" + std::to_string(style) + "|" + Utf16ToUtf8(text));
    });
  }

  Handle Icon(const std::string& file, std::int32_t index) {
    const Handle icon = calls_.ExtractIconA(0, Utf8ToUtf16((test::kWineSystemFolder / file).string()), index);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the caller goes on with handle 0.
    EXPECT_NE(icon, 0u) << file << " " << index;
    return icon;
  }

  // Takes the services as a parameter so that a test can put in ones that fail. The result is 0
  // for a saved file and otherwise the number of a FailureKind.
  std::int32_t Save(Services& services, Handle icon, const fs::path& path) {
    return SaveIconFile(calls_, services, icon, Utf8ToUtf16(path.string()));
  }
  std::int32_t Save(Handle icon, const fs::path& path) { return Save(services_, icon, path); }

  portable::PortableCalls calls_;
  portable::PortableServices services_;
  test::ScratchFolder scratch_{"save"};
  // Must stay below scratch_: members are initialised in the order of their declaration, and this
  // one reads scratch_.path().
  fs::path folder_ = scratch_.path();
  // One entry per message, in the order shown. Tests that save several times clear it between
  // rounds when they count entries.
  std::vector<std::string> boxes_;
};

// Every pixel of the file as ImageMagick reads it must be the palette colour
// of its colour-row index where the mask is 0, and transparent where it is 1.
void ExpectImageMagickPixels(const fs::path& file, const std::vector<std::byte>& bytes) {
  // The txt: output is one header line and then one line per pixel. Standard error is joined in,
  // so a complaint from convert lands in the text that the assertions print.
  std::istringstream dump(RunCommand("convert " + ShellQuote(file.string()) + " txt:- 2>&1"));
  std::string line;
  std::getline(dump, line);
  // The header carries the size. The fatal assertions here leave only this function; the calling
  // test goes on.
  ASSERT_NE(line.find("32,32,"), std::string::npos) << line;
  int checked = 0;
  while (std::getline(dump, line)) {
    int x, y, r, g, b, a;
    // All six numbers must be read, so a line without an alpha value or in another notation stops
    // the check instead of leaving variables unset.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d)", &x, &y, &r, &g, &b, &a), 6) << line;
    const std::size_t row = 31 - static_cast<std::size_t>(y);  // rows are stored bottom first
    // Colour rows start at 126: 6 bytes of file header, 16 of directory entry, 40 of bitmap header
    // and 16 palette entries of 4 bytes. Each row takes 16 bytes, two pixels to a byte. For x = 5,
    // y = 31 the row is 0 and the byte is 126 + 2 = 128.
    const auto colour = std::to_integer<unsigned>(bytes[126 + row * 16 + x / 2]);
    // The left pixel of a pair sits in the high four bits, so x = 5 takes the low four bits of its
    // byte.
    const unsigned index = x % 2 == 0 ? colour >> 4 : colour & 15;
    // The mask follows the colour rows at 126 + 32 * 16 = 638, with 4 bytes to a row, and ends at
    // 766. For x = 10, y = 30 the row is 1, the byte 638 + 4 + 1 = 643 and the bit 7 - 2 = 5, as
    // the leftmost pixel is the highest bit.
    const auto mask = std::to_integer<unsigned>(bytes[638 + row * 4 + x / 8]);
    const bool transparent = (mask >> (7 - x % 8)) & 1;
    // Only the alpha value counts for a transparent pixel; its colour can't be seen and is not
    // compared.
    if (transparent) {
      EXPECT_EQ(a, 0) << x << "," << y;
    } else {
      EXPECT_EQ(a, 255) << x << "," << y;
      EXPECT_EQ(r, IconPalette[index].rgbRed) << x << "," << y;
      EXPECT_EQ(g, IconPalette[index].rgbGreen) << x << "," << y;
      EXPECT_EQ(b, IconPalette[index].rgbBlue) << x << "," << y;
    }
    ++checked;
  }
  // Without this count a dump that ends after its header would pass with no pixel compared.
  EXPECT_EQ(checked, 32 * 32);
}

TEST_F(PortableSave, RealIconsBecome766ByteFilesThatRealReadersRead) {
  const std::pair<std::string, int> icons[] = {{"notepad.exe", 0}, {"shell32.dll", 0},
                                               {"shell32.dll", 40}, {"shell32.dll", 183}};
  for (const auto& [file, index] : icons) {
    SCOPED_TRACE(file + " icon " + std::to_string(index));
    // The blank and the Japanese letters in the name send the path through the shell quoting and
    // the UTF-8 to UTF-16 conversion as well.
    const fs::path out = folder_ / ("icon " + std::to_string(index) + " アイコン.ico");
    ASSERT_EQ(Save(Icon(file, index), out), 0);
    EXPECT_TRUE(boxes_.empty());
    const std::vector<std::byte> bytes = ReadAll(out);
    // Fatal, because the pixel check below indexes the vector up to byte 765 without looking at
    // its size.
    ASSERT_EQ(bytes.size(), 766u);

    // The whole output is compared, so a second image in the file or a warning on standard error
    // fails the test too.
    const std::string listed = RunCommand("icotool -l " + ShellQuote(out.string()) + " 2>&1");
    EXPECT_EQ(listed, "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16\n");
    const std::string verbose = RunCommand("identify -verbose " + ShellQuote(out.string()) + " 2>&1");
    EXPECT_NE(verbose.find("Geometry: 32x32+0+0"), std::string::npos);
    EXPECT_NE(verbose.find("Depth: 4/8-bit"), std::string::npos) << verbose.substr(0, 600);
    ExpectImageMagickPixels(out, bytes);
    // Removed so that the folder must be empty at the end; whatever is still there then was left
    // behind by a save.
    fs::remove(out);
  }
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{});
}

// Icons without a colour bitmap, from 1-bit black-and-white images (32 and
// 48 pixels, the second scaled): the AND half of the mask goes into the file.
TEST_F(PortableSave, MonochromeIconsBecome766ByteFilesThatRealReadersRead) {
  // Both rounds write to the same mono.ico, so the second save also replaces the result of the
  // first.
  for (const char* name : {"g_mono.ico", "g_mono48.ico"}) {
    SCOPED_TRACE(name);
    const fs::path source = fs::path(NEMIVAR_BINARY_DIR) / "fixtures" / name;
    ASSERT_TRUE(fs::exists(source)) << "the fixture icon files are missing";
    // Calls ExtractIconA directly because the Icon helper looks only in Wine's system folder.
    const Handle icon = calls_.ExtractIconA(0, Utf8ToUtf16(source.string()), 0);
    ASSERT_NE(icon, 0u);
    ICONINFO info{};
    calls_.GetIconInfo(icon, &info);
    // Checks the premise of the test: with a colour bitmap present the save would not be working
    // from the mask alone.
    EXPECT_EQ(info.hbmColor, 0u) << "not a monochrome icon";
    // GetIconInfo hands its bitmaps to the caller, who must delete them. The colour handle is 0
    // here, so the mask is the only one.
    calls_.DeleteObject(info.hbmMask);

    const fs::path out = folder_ / "mono.ico";
    ASSERT_EQ(Save(icon, out), 0);
    EXPECT_TRUE(boxes_.empty());
    const std::vector<std::byte> bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 766u);
    EXPECT_EQ(RunCommand("icotool -l " + ShellQuote(out.string()) + " 2>&1"),
              "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16\n");
    ExpectImageMagickPixels(out, bytes);
    // Both kinds of pixel are there: the image is not all mask or all colour.
    std::size_t transparent = 0;
    // A row of 32 pixels fills its 4 mask bytes with no padding, so the set bits of these 128
    // bytes are exactly the transparent pixels, out of 1024.
    for (std::size_t i = 638; i < 766; ++i) transparent += static_cast<std::size_t>(std::popcount(std::to_integer<unsigned>(bytes[i])));
    EXPECT_GT(transparent, 0u);
    EXPECT_LT(transparent, 32u * 32u);
    calls_.DestroyIcon(icon);
  }
}

// The second save uses the same handle, which shows that saving leaves the icon unchanged; the
// third uses a newly extracted handle and another file, which shows that the bytes depend on
// neither.
TEST_F(PortableSave, TheSameIconTwiceGivesTheSameBytes) {
  const Handle icon = Icon("shell32.dll", 3);
  ASSERT_EQ(Save(icon, folder_ / "a.ico"), 0);
  // Read before the second save replaces the file; read later, it would be compared with itself.
  const auto first = ReadAll(folder_ / "a.ico");
  ASSERT_EQ(Save(icon, folder_ / "a.ico"), 0);
  ASSERT_EQ(Save(Icon("shell32.dll", 3), folder_ / "b.ico"), 0);
  EXPECT_EQ(ReadAll(folder_ / "a.ico"), first);
  EXPECT_EQ(ReadAll(folder_ / "b.ico"), first);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(PortableSave, ALongerOldFileIsReplacedByExactlyTheNewBytes) {
  ASSERT_EQ(Save(Icon("shell32.dll", 5), folder_ / "fresh.ico"), 0);
  const auto fresh = ReadAll(folder_ / "fresh.ico");
  // 5000 bytes are more than the 766 of an icon file, so a save that overwrote the start without
  // cutting the file would leave a tail of 0xEE.
  WriteAll(folder_ / "old.ico", std::vector<std::byte>(5000, std::byte{0xEE}));
  ASSERT_EQ(Save(Icon("shell32.dll", 5), folder_ / "old.ico"), 0);
  EXPECT_EQ(ReadAll(folder_ / "old.ico"), fresh);
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"fresh.ico", "old.ico"}));
}

TEST_F(PortableSave, AWriteThatFailsHalfWayLeavesTheOldFileAsItWas) {
  const std::vector<std::byte> old(1234, std::byte{0x42});
  // Fails at the first write, before any byte is out, and at two later ones. The expected DiskFull
  // also means that a save makes at least five writes; with fewer, the last round would succeed.
  for (int failing_write : {1, 4, 5}) {
    SCOPED_TRACE(failing_write);
    WriteAll(folder_ / "target.ico", old);
    FailingWrites services(failing_write);
    // The sink belongs to one services object; the one set in SetUp covers only services_.
    Catch(services);
    // Lets the size check below count the messages of this round alone.
    boxes_.clear();
    EXPECT_EQ(Save(services, Icon("shell32.dll", 0), folder_ / "target.ico"),
              static_cast<int>(FailureKind::DiskFull));
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(ReadAll(folder_ / "target.ico"), old);
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"target.ico"});  // no temporary file
  }
}

// As an unprivileged user (the tests run as root, where permissions prove
// nothing): a save does what a plain write of the target would do, and no
// more. What the user may not write stays as it was; what the user may
// write but not replace is written in place; a replacement keeps the old
// file's permission bits, owner and group.
TEST_F(PortableSave, ASaveDoesNoMoreThanAPlainWriteOfTheTargetWould) {
  const Handle icon = Icon("shell32.dll", 0);
  // This save runs with the tests' own rights and supplies the expected bytes for the cases below.
  ASSERT_EQ(Save(icon, folder_ / "fresh.ico"), 0);
  const std::vector<std::byte> fresh = ReadAll(folder_ / "fresh.ico");
  const std::vector<std::byte> old(5000, std::byte{0x42});
  const fs::path home = folder_ / "home";      // the user's own folder
  const fs::path locked = folder_ / "locked";  // the user's folder that takes no new file

  struct Case {
    std::string_view label;
    fs::path path;
    // With no value here, the setup creates no file and the check expects that there is still none
    // after the save.
    std::optional<fs::perms> existing;  // the old file's mode, when there is one
    bool users_file;                    // the old file belongs to the user (else to root)
    int expected;
    bool new_bytes;                     // the file holds the new icon afterwards
  };
  using P = fs::perms;
  // The results come back as plain numbers in this order and are matched to the cases by position.
  const Case cases[] = {
      {"a read-only file of the user", home / "read-only.ico", P::owner_read | P::group_read | P::others_read, true,
       70, false},
      {"a file of another user", home / "root's.ico", P::owner_read | P::owner_write | P::others_read, false, 70,
       false},
      {"a private file keeps its mode", home / "private.ico", P::owner_read | P::owner_write, true, 0, true},
      {"another user's file that the user may write keeps its owner", home / "shared.ico",
       P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read | P::others_write, false, 0,
       true},
      {"a writable file in a folder that takes no new file", locked / "there.ico",
       P::owner_read | P::owner_write | P::others_read, true, 0, true},
      {"a new file in a folder that takes none", locked / "new.ico", std::nullopt, true, 70, false},
  };
  // Other users need the execute bit on this folder to reach home and locked inside it. They get
  // no write bit, so they can't add files here.
  fs::permissions(folder_, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
  for (const fs::path& folder : {home, locked}) {
    fs::create_directory(folder);
    ASSERT_TRUE(test::GiveToUnprivileged(folder.string()));
  }
  // The mode is set last, so neither the umask at creation nor the change of owner has a say in
  // the final permissions that the test compares.
  for (const Case& c : cases) {
    if (!c.existing) continue;
    WriteAll(c.path, old);
    if (c.users_file) {
      ASSERT_TRUE(test::GiveToUnprivileged(c.path.string()));
    }
    fs::permissions(c.path, *c.existing);
  }
  // The user owns this folder, so its missing write bits are what stops a new file. They are
  // removed only after there.ico has been put in.
  fs::permissions(locked, P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read |
                              P::others_exec);
  struct stat before[std::size(cases)]{};
  // For the file that doesn't exist, stat fails and the entry stays zeroed; the check loop skips
  // that case before it would read it.
  for (std::size_t i = 0; i < std::size(cases); ++i) ::stat(cases[i].path.c_str(), &before[i]);

  // The saves run as the other user and bring back only a string, so the numbers are joined with
  // blanks: 70 70 0 0 0 70 when all is well. The files are examined afterwards with the tests' own
  // rights, which can read each of them.
  NEMIVAR_RUN_UNPRIVILEGED(results, [&] {
    std::string out;
    for (const Case& c : cases) out += std::to_string(Save(icon, c.path)) + " ";
    return out;
  });
  std::istringstream numbers(results);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.label));
    // When the text ends early the read leaves this at -1, which no case expects, so a missing
    // number fails.
    int result = -1;
    numbers >> result;
    EXPECT_EQ(result, c.expected);
    if (!c.existing) {
      EXPECT_FALSE(fs::exists(c.path));
      continue;
    }
    // The two differ in length as well as content, so a file written only in part matches neither.
    EXPECT_EQ(ReadAll(c.path), c.new_bytes ? fresh : old);
    struct stat after {};
    ASSERT_EQ(::stat(c.path.c_str(), &after), 0);
    // Checked for refused saves as well as successful ones: a replacement must bring over mode,
    // owner and group, and a refusal must not touch them.
    EXPECT_EQ(after.st_mode, before[i].st_mode);
    EXPECT_EQ(after.st_uid, before[i].st_uid);
    EXPECT_EQ(after.st_gid, before[i].st_gid);
  }
  // No temporary file anywhere.
  EXPECT_EQ(FolderEntries(home), (std::vector<std::string>{"private.ico", "read-only.ico", "root's.ico", "shared.ico"}));
  // new.ico is absent from the list because its save must fail in this folder.
  EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"there.ico"});
}

// Links are written through, as a plain write would: a file with a second
// hard link keeps both names on the new bytes; a symbolic link stays a link
// to the file, which is replaced.
TEST_F(PortableSave, LinksAreWrittenThrough) {
  const Handle icon = Icon("shell32.dll", 0);
  ASSERT_EQ(Save(icon, folder_ / "fresh.ico"), 0);
  const std::vector<std::byte> fresh = ReadAll(folder_ / "fresh.ico");
  const std::vector<std::byte> old(5000, std::byte{0x42});
  WriteAll(folder_ / "linked.ico", old);
  // Both names lead to one file. Renaming a new file over linked.ico would part them and leave the
  // old bytes under the second name.
  fs::create_hard_link(folder_ / "linked.ico", folder_ / "second name.ico");
  WriteAll(folder_ / "real.ico", old);
  // The target is relative, so it is resolved from the folder of the link, not from the current
  // folder of the process.
  fs::create_symlink("real.ico", folder_ / "link.ico");
  // Its target doesn't exist yet; the save must create that file and leave the link in place.
  fs::create_symlink("not there yet.ico", folder_ / "dangling.ico");

  for (const char* name : {"linked.ico", "link.ico", "dangling.ico"}) EXPECT_EQ(Save(icon, folder_ / name), 0) << name;
  EXPECT_EQ(ReadAll(folder_ / "linked.ico"), fresh);
  EXPECT_EQ(ReadAll(folder_ / "second name.ico"), fresh);
  // A count of 2 shows that the names still share one file, which equal bytes alone would not
  // prove.
  EXPECT_EQ(fs::hard_link_count(folder_ / "linked.ico"), 2u);
  // is_symlink looks at the link itself, so this fails if the save put a regular file in its
  // place.
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.ico"));
  EXPECT_EQ(ReadAll(folder_ / "real.ico"), fresh);
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.ico"));
  EXPECT_EQ(ReadAll(folder_ / "not there yet.ico"), fresh);
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"dangling.ico", "fresh.ico", "link.ico", "linked.ico",
                                                              "not there yet.ico", "real.ico", "second name.ico"}));
}

TEST_F(PortableSave, APathThatCannotBeWrittenGivesTheFileFailureAndNoFile) {
  // A regular file that one case uses as if it were a folder.
  WriteAll(folder_ / "plain", std::vector<std::byte>(3, std::byte{1}));
  fs::create_directory(folder_ / "a folder.ico");
  struct Case {
    const char* label;
    fs::path path;
    FailureKind expected;
  };
  const Case cases[] = {
      {"missing folder", folder_ / "missing" / "x.ico", FailureKind::PathNotFound},
      {"parent is a regular file", folder_ / "plain" / "x.ico", FailureKind::PathNotFound},
      {"the path names a folder", folder_ / "a folder.ico", FailureKind::FileAccess},
      {"no file name", folder_.string() + "/", FailureKind::FileAccess},
  };
  const Handle icon = Icon("shell32.dll", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxes_.clear();
    EXPECT_EQ(Save(icon, c.path), static_cast<int>(c.expected));
    ASSERT_EQ(boxes_.size(), 1u);
    // The full message is compared: title, style 48, and the text that SaveFailureText builds from
    // the number and its general description.
    EXPECT_EQ(boxes_[0], "エラー発生！|48|" + Utf16ToUtf8(SaveFailureText(
                                                  static_cast<int>(c.expected),
                                                  FailureText(c.expected))));
    // The same two entries after each case: the save neither creates the missing folder nor leaves
    // a temporary file beside the target.
    EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"a folder.ico", "plain"}));
  }
}

}  // namespace
}  // namespace nemivar
