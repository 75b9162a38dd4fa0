// The Linux services: file search, removal, folders, messages, pictures.
#include "platform/portable/portable_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "iconfile/save_icon_file.h"
#include "platform/failure.h"
#include "platform/portable/portable_calls.h"
#include "platform/text.h"
#include "tests/support/failure_number.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/unprivileged.h"

namespace nemivar::portable {
namespace {

namespace fs = std::filesystem;

using test::FailureNumber;

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "plain file.exe") << "x";
    std::ofstream(folder_ / ".hidden") << "x";
    std::ofstream(folder_ / "ファイル.dll") << "x";
    fs::create_directory(folder_ / "sub");
    fs::create_symlink(folder_ / "plain file.exe", folder_ / "link.exe");
  }
  std::u16string At(const std::string& name) { return Utf8ToUtf16((folder_ / name).string()); }

  PortableServices services_;
  test::ScratchFolder scratch_{"services"};
  fs::path folder_ = scratch_.path();
};

TEST_F(Services, FindNormalFileMatchesRegularVisibleFilesOnly) {
  const struct {
    const char* name;
    const char16_t* found;
  } cases[] = {
      {"plain file.exe", u"plain file.exe"}, {"ファイル.dll", u"ファイル.dll"},
      {"link.exe", u"link.exe"},             {".hidden", u""},
      {"sub", u""},                          {"missing.exe", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(services_.FindNormalFile(At(c.name)), c.found) << c.name;
  EXPECT_EQ(services_.FindNormalFile(At("sub") + u"/"), u"");
}

TEST_F(Services, RemoveFileDeletesOrFails) {
  services_.RemoveFile(At("ファイル.dll"));
  EXPECT_FALSE(fs::exists(folder_ / "ファイル.dll"));
  EXPECT_EQ(FailureNumber([&] { services_.RemoveFile(At("ファイル.dll")); }),
            static_cast<int>(FailureKind::FileNotFound));
  EXPECT_GT(FailureNumber([&] { services_.RemoveFile(At("sub")); }), 0);
  EXPECT_TRUE(fs::exists(folder_ / "sub"));
}

TEST_F(Services, SetCurrentFolderAndProgramFolder) {
  const fs::path before = fs::current_path();
  services_.SetCurrentFolder(At("sub"));
  EXPECT_EQ(fs::current_path(), fs::canonical(folder_ / "sub"));
  fs::current_path(before);
  EXPECT_EQ(FailureNumber([&] { services_.SetCurrentFolder(At("missing")); }),
            static_cast<int>(FailureKind::PathNotFound));

  const std::string program_folder = Utf16ToUtf8(services_.ProgramFolder());
  EXPECT_EQ(fs::canonical(program_folder), fs::canonical(fs::path(NEMIVAR_BINARY_DIR) / "bin"));
  EXPECT_NE(program_folder.back(), '/');
  EXPECT_EQ(services_.PathSeparator(), u'/');
  EXPECT_NE(services_.ProgramInstance(), 0u);
}

TEST_F(Services, MessagesGoToTheSinkOrAsOneLineToStandardError) {
  ::testing::internal::CaptureStderr();
  services_.ShowMessage(u"一行目\r\n二行目", 48, u"");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "一行目 二行目\n");

  std::u16string seen;
  services_.SetMessageSink([&](const std::u16string& text, std::int32_t style,
                               const std::u16string& title) {
    seen = text + u"|" + DecimalText(style) + u"|" + title;
  });
  services_.ShowMessage(u"a\r\nb", 0, u"t");
  EXPECT_EQ(seen, u"a\r\nb|0|t");
}

TEST_F(Services, LoadPictureReadsAnIconFileAndRefusesOtherFiles) {
  PortableCalls calls;
  const Handle icon = calls.ExtractIconA(
      0, u"/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll", 0);
  ASSERT_NE(icon, 0u);
  ASSERT_EQ(SaveIconFile(calls, services_, icon, At("saved.ico")), 0);

  const PictureRef picture = services_.LoadPicture(At("saved.ico"));
  const auto* loaded = dynamic_cast<const IconPicture*>(picture.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->icon().monochrome);
  EXPECT_EQ(loaded->icon().width, 32);
  EXPECT_EQ(loaded->icon().height, 32);
  EXPECT_EQ(loaded->icon().colour.size(), 32u * 32u);

  for (const char* name : {"plain file.exe", "missing.ico", "sub"})
    EXPECT_EQ(FailureNumber([&] { services_.LoadPicture(At(name)); }),
              static_cast<int>(FailureKind::BadPicture))
        << name;
}

TEST_F(Services, AnOutputFileAppearsOnlyAtCommitWithOrdinaryPermissions) {
  const mode_t old_mask = ::umask(022);
  {
    auto file = services_.CreateOutputFile(At("out.ico"));
    const std::byte bytes[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
    file->Write(bytes);
    EXPECT_FALSE(fs::exists(folder_ / "out.ico"));
    file->Commit();
  }
  ::umask(old_mask);
  EXPECT_EQ(fs::file_size(folder_ / "out.ico"), 3u);
  EXPECT_EQ(fs::status(folder_ / "out.ico").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  { auto abandoned = services_.CreateOutputFile(At("never.ico")); }
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 6);  // the five of SetUp and out.ico: nothing of the abandoned one
}

// The services with the program folder that a test gives.
class ServicesIn final : public PortableServices {
 public:
  explicit ServicesIn(std::u16string program_folder) : program_folder_(std::move(program_folder)) {}
  std::u16string ProgramFolder() override { return program_folder_; }

 private:
  std::u16string program_folder_;
};

// As an unprivileged user: the program folder while it can be written (or
// does not exist, and the save fails there as before); otherwise the user's
// pictures folder + "Nemivar", made on the way.
TEST_F(Services, TheSaveFolderIsTheProgramFolderUnlessThatCannotBeWritten) {
  using P = fs::perms;
  fs::permissions(folder_, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
  const fs::path installed = folder_ / "usr-bin";  // root's, 0755
  const fs::path portable = folder_ / "portable";  // the user's
  const fs::path home = folder_ / "home";          // the user's home
  const fs::path other_home = folder_ / "xdg-home";
  const fs::path roots_home = folder_ / "root's home";
  for (const fs::path& f : {installed, portable, home, other_home, roots_home}) fs::create_directory(f);
  for (const fs::path& f : {portable, home, other_home}) ASSERT_TRUE(test::GiveToUnprivileged(f.string()));
  fs::create_directories(other_home / ".config");
  std::ofstream(other_home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/画像\"\n";
  ASSERT_TRUE(test::GiveToUnprivileged((other_home / ".config").string()));
  const bool has_xdg_user_dir = std::system("command -v xdg-user-dir >/dev/null 2>&1") == 0;

  struct Case {
    std::string_view label;
    fs::path program, home;
    std::string expected;  // the folder, or "failure <number>"
  };
  const Case cases[] = {
      {"a program folder the user may write", portable, home, portable.string()},
      {"a missing program folder", folder_ / "gone", home, (folder_ / "gone").string()},
      {"an installed program, no user-dirs.dirs", installed, home, (home / "Pictures" / "Nemivar").string()},
      {"an installed program, user-dirs.dirs naming the pictures folder", installed, other_home,
       has_xdg_user_dir ? (other_home / "画像" / "Nemivar").string() : (other_home / "Pictures" / "Nemivar").string()},
      {"an installed program, a home folder the user cannot write", installed, roots_home, "failure 70"},
  };
  NEMIVAR_RUN_UNPRIVILEGED(results, [&] {
    std::string out;
    for (const Case& c : cases) {
      ::setenv("HOME", c.home.c_str(), 1);
      ::unsetenv("XDG_CONFIG_HOME");
      ServicesIn services(Utf8ToUtf16(c.program.string()));
      try {
        out += Utf16ToUtf8(services.SaveFolder()) + "\n";
      } catch (const Failure& failure) {
        out += "failure " + std::to_string(failure.number()) + " " + Utf16ToUtf8(failure.description()) + "\n";
      }
    }
    return out;
  });
  std::istringstream lines(results);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    std::string line;
    std::getline(lines, line);
    if (c.expected.starts_with("failure")) {
      EXPECT_TRUE(line.starts_with(c.expected)) << line;
      // The failure names the folder it could not make.
      EXPECT_NE(line.find((roots_home / "Pictures" / "Nemivar").string()), std::string::npos) << line;
      continue;
    }
    EXPECT_EQ(line, c.expected);
    if (c.program == installed) {
      EXPECT_TRUE(fs::is_directory(c.expected));
    }
  }
  EXPECT_TRUE(fs::is_empty(installed));
}

}  // namespace
}  // namespace nemivar::portable
