// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Our own icon and drawing calls against the real ones: icon-dump.exe, the
// Windows build of the dump, runs under Wine over Wine's own DLLs (and the
// test fixtures), and the same dump runs here over PortableCalls. Every icon
// must come out the same: its records, its mask bits and its pixels after
// drawing on a 16-colour and on a 32 bpp surface. The files: every file of
// Wine's DLL folder, every file of the fixture folder (the fixture DLL, the NE
// files, the g_*.ico and p_*.ico icon files) and the probe icons of
// probe_icons.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/portable/portable_calls.h"
#include "platform/text.h"
#include "tests/differential/icon_dump.h"
#include "tests/differential/probe_icons.h"
#include "tests/support/scratch_folder.h"

namespace nemivar::differential {
namespace {

namespace fs = std::filesystem;

// One entry of a dump: "count", "icon <i>" or "past-end" of one file, with
// its lines.
using Blocks = std::map<std::string, std::vector<std::string>>;

Blocks Parse(std::istream& in, std::vector<std::string>* order) {
  Blocks blocks;
  std::string file;
  std::string key;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("file ", 0) == 0) {
      file = line.substr(5);
      continue;
    }
    if (line.empty() || line[0] != ' ') {
      const std::string head = line.substr(0, line.find(' ', line.rfind("icon ", 0) == 0 ? 5 : 0));
      key = file + " | " + head;
      if (order) order->push_back(key);
    }
    blocks[key].push_back(line);
  }
  return blocks;
}

// Where two lines first differ, told usefully for the pixel dumps.
std::string Difference(const std::string& ours, const std::string& theirs) {
  std::ostringstream text;
  const std::size_t n = std::min(ours.size(), theirs.size());
  std::size_t at = 0;
  while (at < n && ours[at] == theirs[at]) ++at;
  const std::size_t hex_start = ours.rfind(' ', at) + 1;
  const std::size_t byte = (at - hex_start) / 2;
  const bool draw4 = ours.rfind(" draw4", 0) == 0;
  const bool draw32 = ours.rfind(" draw32", 0) == 0;
  text << "    ours:    " << ours.substr(0, 80) << (ours.size() > 80 ? "..." : "") << '\n';
  text << "    theirs:  " << theirs.substr(0, 80) << (theirs.size() > 80 ? "..." : "") << '\n';
  if (draw4 || draw32) {
    const std::size_t row_bytes = draw4 ? 16 : 128;
    const std::size_t row = byte / row_bytes;
    const std::size_t x = (byte % row_bytes) * (draw4 ? 2 : 1) / (draw4 ? 1 : 4);
    const std::size_t first = hex_start + 2 * (draw4 ? byte : byte / 4 * 4);
    const std::size_t width = draw4 ? 2 : 8;
    text << "    first difference at byte " << byte << ": pixel x " << x << ", y " << 31 - row << " (from the top): ours "
         << ours.substr(first, width) << ", theirs " << theirs.substr(first, width);
    std::size_t differing = 0;
    for (std::size_t i = hex_start; i + 1 < n; i += 2) differing += ours.compare(i, 2, theirs, i, 2) != 0;
    text << "; " << differing << " bytes differ\n";
  } else {
    text << "    first difference at character " << at << '\n';
  }
  return text.str();
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(Differential, OurCallsGiveWhatTheRealCallsGiveForEveryIcon) {
  const std::string windows_dump = NEMIVAR_WINDOWS_ICON_DUMP;
  if (windows_dump.empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty: no Windows build to compare with";
  ASSERT_TRUE(fs::exists(windows_dump))
      << "the Windows build of icon-dump is missing: " << windows_dump
      << "\nbuild it first (cmake --preset windows && cmake --build build/windows),"
         " or point NEMIVAR_WINDOWS_BINARY_DIR at a Windows build (empty: skip this test)";

  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(test::kWineSystemFolder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u) << "Wine's DLLs are missing from " << test::kWineSystemFolder;
  // The test fixtures: a DLL built by MinGW, a 16-bit NE file, icon files.
  std::vector<std::string> fixtures;
  if (fs::is_directory(NEMIVAR_FIXTURE_DIR))
    for (const fs::directory_entry& entry : fs::directory_iterator(NEMIVAR_FIXTURE_DIR))
      if (entry.is_regular_file() && entry.path().extension() != ".stamp") fixtures.push_back(entry.path().string());
  std::sort(fixtures.begin(), fixtures.end());
  if (std::find(fixtures.begin(), fixtures.end(), NEMIVAR_FIXTURE_DIR "/nemivar-fixture.dll") == fixtures.end())
    std::cout << "note: no fixture DLL in " << NEMIVAR_FIXTURE_DIR << '\n';
  files.insert(files.end(), fixtures.begin(), fixtures.end());

  const fs::path work = fs::path(testing::TempDir()) / ("nemivar-differential-" + std::to_string(::getpid()));
  fs::create_directories(work);
  // Icon files written here for the corners of alpha that the fixtures miss.
  for (const std::string& probe : WriteProbeIcons(work)) files.push_back(probe);
  const fs::path list = work / "files.txt";
  const fs::path theirs_path = work / "windows.txt";
  const fs::path log = work / "wine.log";
  {
    std::ofstream out(list, std::ios::binary);
    for (const std::string& file : files) out << file << '\n';
  }
  const std::string command = Quote(NEMIVAR_WINE_RUN) + " " + Quote(windows_dump) + " --list " + Quote(list.string()) +
                              " --out " + Quote(theirs_path.string()) + " >" + Quote(log.string()) + " 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << "the Windows dump failed: " << command << "\nsee " << log;

  std::ostringstream ours_text;
  {
    portable::PortableCalls calls;
    for (const std::string& file : files) DumpIcons(calls, file, Utf8ToUtf16(file), ours_text);
    EXPECT_EQ(calls.LiveObjects(), 0u) << "the dump leaked objects";
  }
  std::istringstream ours_in(ours_text.str());
  std::ifstream theirs_in(theirs_path, std::ios::binary);
  std::vector<std::string> order;
  const Blocks ours = Parse(ours_in, nullptr);
  const Blocks theirs = Parse(theirs_in, &order);

  std::size_t icons = 0, identical_icons = 0, other_differences = 0, reported = 0;
  std::size_t files_with_icons = 0;
  std::ostringstream report;
  for (const std::string& key : order) {
    const bool is_icon = key.find(" | icon ") != std::string::npos;
    const auto found = ours.find(key);
    const std::vector<std::string>& expected = theirs.at(key);
    if (key.ends_with(" | count") && expected[0] != "count 0") ++files_with_icons;
    const bool same = found != ours.end() && found->second == expected;
    if (is_icon) {
      ++icons;
      identical_icons += same;
    } else {
      other_differences += !same;
    }
    if (same || ++reported > 8) continue;
    report << key << '\n';
    if (found == ours.end()) {
      report << "    missing from our dump\n";
      continue;
    }
    for (std::size_t i = 0; i < std::max(expected.size(), found->second.size()); ++i) {
      const std::string a = i < found->second.size() ? found->second[i] : "(none)";
      const std::string b = i < expected.size() ? expected[i] : "(none)";
      if (a != b) report << Difference(a, b);
    }
  }
  for (const auto& [key, lines] : ours)
    if (!theirs.contains(key)) {
      ++other_differences;
      if (++reported <= 8) report << key << "\n    only in our dump: " << lines[0] << '\n';
    }

  std::cout << "files: " << files.size() << ", with icons: " << files_with_icons << "; icons identical: "
            << identical_icons << " of " << icons << " ("
            << (icons ? 100.0 * static_cast<double>(identical_icons) / static_cast<double>(icons) : 0.0) << " %)\n";
  EXPECT_GT(icons, 200u) << "the Windows dump found too few icons; see " << theirs_path;
  EXPECT_EQ(identical_icons, icons) << report.str();
  EXPECT_EQ(other_differences, 0u) << report.str();
  if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace nemivar::differential
