// The Windows services under Wine choose the user's Pictures folder +
// "Nemivar" for a program whose folder takes no new file, and the program
// folder otherwise. Wine runs as root here, so the folder is made immutable
// (chattr +i), which refuses even root.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;

using test::RunCommand;
using test::ShellQuote;

// The probe's two lines for a program folder, given as its Linux path.
std::pair<std::string, std::string> Probe(const fs::path& program) {
  std::string windows = "Z:" + program.string();
  for (char& c : windows)
    if (c == '/') c = '\\';
  std::istringstream lines(
      RunCommand(ShellQuote(NEMIVAR_WINE_RUN) + " " + ShellQuote(NEMIVAR_WINDOWS_SAVE_FOLDER_PROBE) + " " + ShellQuote(windows) + " 2>/dev/null"));
  std::string chosen, pictures;
  std::getline(lines, chosen);
  std::getline(lines, pictures);
  if (!chosen.empty() && chosen.back() == '\r') chosen.pop_back();
  if (!pictures.empty() && pictures.back() == '\r') pictures.pop_back();
  return {chosen, pictures};
}

TEST(WindowsSaveFolder, IsThePicturesKnownFolderWhereTheProgramFolderTakesNoFile) {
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

  if (std::system(("chattr +i " + ShellQuote(program.string()) + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "chattr +i is not possible here, so no folder refuses Wine (run as root) a file";
  const auto [locked, known] = Probe(program);
  EXPECT_EQ(std::system(("chattr -i " + ShellQuote(program.string())).c_str()), 0) << "the folder stays immutable";
  EXPECT_EQ(locked, known + "\\Nemivar");
  EXPECT_TRUE(fs::is_empty(program));
}

}  // namespace
}  // namespace nemivar
