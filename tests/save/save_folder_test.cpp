// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The Windows services under Wine choose the user's Pictures folder +
// "Nemivar" for an installed program (in Program Files, or beside the
// installer's uninstall.exe) even where it could write its folder, and for a
// program whose folder takes no new file; the program folder otherwise. Wine
// runs as root here, so the folder is made immutable (chattr +i), which
// refuses even root.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;

using test::RunCommand;
using test::ShellQuote;

std::string WindowsPath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

// The probe's two lines for a program folder, given as a Windows path.
std::pair<std::string, std::string> ProbeAt(const std::string& windows) {
  std::istringstream lines(
      RunCommand(ShellQuote(NEMIVAR_WINE_RUN) + " " + ShellQuote(NEMIVAR_WINDOWS_SAVE_FOLDER_PROBE) + " " + ShellQuote(windows) + " 2>/dev/null"));
  std::string chosen, pictures;
  std::getline(lines, chosen);
  std::getline(lines, pictures);
  if (!chosen.empty() && chosen.back() == '\r') chosen.pop_back();
  if (!pictures.empty() && pictures.back() == '\r') pictures.pop_back();
  return {chosen, pictures};
}

// The same for a program folder given as its Linux path.
std::pair<std::string, std::string> Probe(const fs::path& program) { return ProbeAt(WindowsPath(program)); }

TEST(WindowsSaveFolder, IsThePicturesKnownFolderForAnInstalledCopyOrAFolderThatTakesNoFile) {
  const std::string probe = NEMIVAR_WINDOWS_SAVE_FOLDER_PROBE;
  if (probe.empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty: no Windows build to run";
  ASSERT_TRUE(fs::exists(probe)) << "build the Windows preset first: " << probe << " is missing";
  test::ScratchFolder scratch("win-save-folder");
  const fs::path program = scratch.path() / "Program Files" / "Nemivar";
  fs::create_directories(program);

  const auto [writable, pictures] = Probe(program);
  ASSERT_FALSE(pictures.empty()) << "the probe gave nothing";
  std::string expected_windows = "Z:" + program.string();
  for (char& c : expected_windows)
    if (c == '/') c = '\\';
  EXPECT_EQ(writable, expected_windows);

  // Installed: in Program Files (which Wine lets root write), whatever the
  // letters' case, or beside the uninstaller of the installer.
  for (const std::string installed : {"C:\\Program Files\\Nemivar", "c:\\PROGRAM FILES\\nemivar"}) {
    const auto [chosen, known] = ProbeAt(installed);
    EXPECT_EQ(chosen, known + "\\Nemivar") << installed;
  }
  const fs::path by_installer = scratch.path() / "Tools" / "Nemivar";
  fs::create_directories(by_installer);
  std::ofstream(by_installer / "uninstall.exe") << "MZ";
  {
    const auto [chosen, known] = Probe(by_installer);
    EXPECT_EQ(chosen, known + "\\Nemivar");
    EXPECT_EQ(std::distance(fs::directory_iterator(by_installer), fs::directory_iterator()), 1);
  }

  if (std::system(("chattr +i " + ShellQuote(program.string()) + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "chattr +i is not possible here, so no folder refuses Wine (run as root) a file";
  const auto [locked, known] = Probe(program);
  EXPECT_EQ(std::system(("chattr -i " + ShellQuote(program.string())).c_str()), 0) << "the folder stays immutable";
  EXPECT_EQ(locked, known + "\\Nemivar");
  EXPECT_TRUE(fs::is_empty(program));
}

}  // namespace
}  // namespace nemivar
