// SaveIconFile with our own calls and services on the files that Wine
// installs, read back by ImageMagick and icoutils.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "iconfile/icon_layout.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/portable/portable_services.h"
#include "platform/text.h"
#include "tests/support/scratch_folder.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;


std::vector<std::byte> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(bytes.size());
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

void WriteAll(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Services whose output fails at one Write, to play a disk that gives out.
class FailingWrites final : public portable::PortableServices {
 public:
  explicit FailingWrites(int failing_write) : failing_write_(failing_write) {}
  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override {
    return std::make_unique<File>(PortableServices::CreateOutputFile(path), failing_write_);
  }

 private:
  class File final : public OutputFile {
   public:
    File(std::unique_ptr<OutputFile> inner, int failing) : inner_(std::move(inner)), failing_(failing) {}
    void Write(std::span<const std::byte> bytes) override {
      if (++writes_ == failing_) throw Failure(FailureKind::DiskFull);
      inner_->Write(bytes);
    }
    void Commit() override { inner_->Commit(); }

   private:
    std::unique_ptr<OutputFile> inner_;
    int failing_;
    int writes_ = 0;
  };
  int failing_write_;
};

class PortableSave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(test::kWineSystemFolder / "shell32.dll")) << "Wine's 32-bit DLLs are missing";
    Catch(services_);
  }

  void Catch(portable::PortableServices& services) {
    services.SetMessageSink([this](const std::u16string& text, std::int32_t style,
                                   const std::u16string& title) {
      boxes_.push_back(Utf16ToUtf8(title) + "|" + std::to_string(style) + "|" + Utf16ToUtf8(text));
    });
  }

  Handle Icon(const std::string& file, std::int32_t index) {
    const Handle icon = calls_.ExtractIconA(0, Utf8ToUtf16((test::kWineSystemFolder / file).string()), index);
    EXPECT_NE(icon, 0u) << file << " " << index;
    return icon;
  }

  std::int32_t Save(Services& services, Handle icon, const fs::path& path) {
    return SaveIconFile(calls_, services, icon, Utf8ToUtf16(path.string()));
  }
  std::int32_t Save(Handle icon, const fs::path& path) { return Save(services_, icon, path); }

  portable::PortableCalls calls_;
  portable::PortableServices services_;
  test::ScratchFolder scratch_{"save"};
  fs::path folder_ = scratch_.path();
  std::vector<std::string> boxes_;
};

// Every pixel of the file as ImageMagick reads it must be the palette colour
// of its colour-row index where the mask is 0, and transparent where it is 1.
void ExpectImageMagickPixels(const fs::path& file, const std::vector<std::byte>& bytes) {
  std::istringstream dump(RunCommand("convert '" + file.string() + "' txt:- 2>&1"));
  std::string line;
  std::getline(dump, line);
  ASSERT_NE(line.find("32,32,"), std::string::npos) << line;
  int checked = 0;
  while (std::getline(dump, line)) {
    int x, y, r, g, b, a;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d)", &x, &y, &r, &g, &b, &a), 6) << line;
    const std::size_t row = 31 - static_cast<std::size_t>(y);  // rows are stored bottom first
    const auto colour = std::to_integer<unsigned>(bytes[126 + row * 16 + x / 2]);
    const unsigned index = x % 2 == 0 ? colour >> 4 : colour & 15;
    const auto mask = std::to_integer<unsigned>(bytes[638 + row * 4 + x / 8]);
    const bool transparent = (mask >> (7 - x % 8)) & 1;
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
  EXPECT_EQ(checked, 32 * 32);
}

TEST_F(PortableSave, RealIconsBecome766ByteFilesThatRealReadersRead) {
  const std::pair<std::string, int> icons[] = {{"notepad.exe", 0}, {"shell32.dll", 0},
                                               {"shell32.dll", 40}, {"shell32.dll", 183}};
  for (const auto& [file, index] : icons) {
    SCOPED_TRACE(file + " icon " + std::to_string(index));
    const fs::path out = folder_ / ("icon " + std::to_string(index) + " アイコン.ico");
    ASSERT_EQ(Save(Icon(file, index), out), 0);
    EXPECT_TRUE(boxes_.empty());
    const std::vector<std::byte> bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 766u);

    const std::string listed = RunCommand("icotool -l '" + out.string() + "' 2>&1");
    EXPECT_EQ(listed, "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16\n");
    const std::string verbose = RunCommand("identify -verbose '" + out.string() + "' 2>&1");
    EXPECT_NE(verbose.find("Geometry: 32x32+0+0"), std::string::npos);
    EXPECT_NE(verbose.find("Depth: 4/8-bit"), std::string::npos) << verbose.substr(0, 600);
    ExpectImageMagickPixels(out, bytes);
    fs::remove(out);
  }
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{});
}

// Icons without a colour bitmap, from 1-bit black-and-white images (32 and
// 48 pixels, the second scaled): the AND half of the mask goes into the file.
TEST_F(PortableSave, MonochromeIconsBecome766ByteFilesThatRealReadersRead) {
  for (const char* name : {"g_mono.ico", "g_mono48.ico"}) {
    SCOPED_TRACE(name);
    const fs::path source = fs::path(NEMIVAR_BINARY_DIR) / "fixtures" / name;
    ASSERT_TRUE(fs::exists(source)) << "the fixture icon files are missing";
    const Handle icon = calls_.ExtractIconA(0, Utf8ToUtf16(source.string()), 0);
    ASSERT_NE(icon, 0u);
    ICONINFO info{};
    calls_.GetIconInfo(icon, &info);
    EXPECT_EQ(info.hbmColor, 0u) << "not a monochrome icon";
    calls_.DeleteObject(info.hbmMask);

    const fs::path out = folder_ / "mono.ico";
    ASSERT_EQ(Save(icon, out), 0);
    EXPECT_TRUE(boxes_.empty());
    const std::vector<std::byte> bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 766u);
    EXPECT_EQ(RunCommand("icotool -l '" + out.string() + "' 2>&1"),
              "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16\n");
    ExpectImageMagickPixels(out, bytes);
    // Both kinds of pixel are there: the image is not all mask or all colour.
    std::size_t transparent = 0;
    for (std::size_t i = 638; i < 766; ++i) transparent += static_cast<std::size_t>(std::popcount(std::to_integer<unsigned>(bytes[i])));
    EXPECT_GT(transparent, 0u);
    EXPECT_LT(transparent, 32u * 32u);
    calls_.DestroyIcon(icon);
  }
}

TEST_F(PortableSave, TheSameIconTwiceGivesTheSameBytes) {
  const Handle icon = Icon("shell32.dll", 3);
  ASSERT_EQ(Save(icon, folder_ / "a.ico"), 0);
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
  WriteAll(folder_ / "old.ico", std::vector<std::byte>(5000, std::byte{0xEE}));
  ASSERT_EQ(Save(Icon("shell32.dll", 5), folder_ / "old.ico"), 0);
  EXPECT_EQ(ReadAll(folder_ / "old.ico"), fresh);
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"fresh.ico", "old.ico"}));
}

TEST_F(PortableSave, AWriteThatFailsHalfWayLeavesTheOldFileAsItWas) {
  const std::vector<std::byte> old(1234, std::byte{0x42});
  for (int failing_write : {1, 4, 5}) {
    SCOPED_TRACE(failing_write);
    WriteAll(folder_ / "target.ico", old);
    FailingWrites services(failing_write);
    Catch(services);
    boxes_.clear();
    EXPECT_EQ(Save(services, Icon("shell32.dll", 0), folder_ / "target.ico"),
              static_cast<int>(FailureKind::DiskFull));
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(ReadAll(folder_ / "target.ico"), old);
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"target.ico"});  // no temporary file
  }
}

TEST_F(PortableSave, APathThatCannotBeWrittenGivesTheFileFailureAndNoFile) {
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
    EXPECT_EQ(boxes_[0], "エラー発生！|48|" + Utf16ToUtf8(SaveFailureText(
                                                  static_cast<int>(c.expected),
                                                  FailureText(c.expected))));
    EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"a folder.ico", "plain"}));
  }
}

}  // namespace
}  // namespace nemivar
