// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The generator of the window's own icon: a grid that is not 32 x 32 pixels
// of hex digits and '.' is refused and leaves no file; a good one gives the
// 766-byte file, with CR LF line ends as with LF.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/qt/qt_test_support.h"

namespace nemivar::test {
namespace {

namespace fs = std::filesystem;

std::string GoodGrid(const std::string& line_end) {
  std::string grid = "# a comment" + line_end;
  for (int y = 0; y < 32; ++y) {
    std::string row;
    for (int x = 0; x < 32; ++x) row += (x + y) % 3 == 0 ? '.' : "0123456789ABCDEF"[(x + y) % 16];
    grid += row + line_end;
  }
  return grid;
}

// The exit status of make_icon on the grid, and the bytes it wrote.
struct Outcome {
  int status;
  std::vector<char> bytes;
  bool wrote;
};
Outcome RunMakeIcon(const fs::path& folder, const std::string& grid) {
  const fs::path in = folder / "grid.txt";
  const fs::path out = folder / "out.ico";
  fs::remove(out);
  std::ofstream(in, std::ios::binary) << grid;
  const std::string command = "'" MAKE_ICON "' '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
  const int raw = std::system(command.c_str());
  Outcome outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, fs::exists(out)};
  if (outcome.wrote) {
    std::ifstream file(out, std::ios::binary);
    outcome.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return outcome;
}

TEST(MakeIcon, WritesTheIconFileOfAGoodGridAndRefusesABadOne) {
  TempFolder temp;
  const Outcome good = RunMakeIcon(temp.path(), GoodGrid("\n"));
  ASSERT_EQ(good.status, 0);
  EXPECT_EQ(good.bytes.size(), 766u);
  const Outcome crlf = RunMakeIcon(temp.path(), GoodGrid("\r\n"));
  EXPECT_EQ(crlf.status, 0);
  EXPECT_EQ(crlf.bytes, good.bytes);

  std::string short_row = GoodGrid("\n");
  short_row.erase(short_row.find('\n', 20) - 1, 1);  // the first row loses a pixel
  std::string bad_digit = GoodGrid("\n");
  bad_digit[bad_digit.find('\n') + 5] = 'G';
  const std::string row33 = GoodGrid("\n") + std::string(32, '0') + "\n";
  std::string row31 = GoodGrid("\n");
  row31.erase(row31.rfind('\n', row31.size() - 2) + 1);
  struct Case {
    const char* label;
    std::string grid;
  };
  const Case cases[] = {
      {"a row of 31 pixels", short_row}, {"a letter that is no hex digit", bad_digit},
      {"33 rows", row33},                {"31 rows", row31},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunMakeIcon(temp.path(), c.grid);
    EXPECT_NE(outcome.status, 0) << c.label;
    EXPECT_FALSE(outcome.wrote) << c.label;
  }
}

}  // namespace
}  // namespace nemivar::test
