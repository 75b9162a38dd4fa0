// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The reader against the version calls: version-dump (the Windows build)
// asks GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW
// under Wine about Wine's own programs and libraries, the NSIS stubs
// (PE32 and PE32+), the fixtures and the project's Windows programs, for
// the first translation's table and for every string our reader finds;
// both must give the same.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/program_info.h"
#include "platform/text.h"
#include "resource/resource_file.h"
#include "resource/version_info.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;

// Changes only A to Z, by adding 32 ('B' 66 becomes 'b' 98). Other bytes, such as those of
// multi-byte UTF-8 characters, stay as they are, which is enough for table keys made of
// hexadecimal digits.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// For the values of strings only; the keys go through Utf16ToUtf8, both in the request and in the
// comparison.
std::string Shown(const std::u16string& text) { return engine::StoredTextUtf8(text); }

std::vector<std::string> FilesToCompare() {
  std::vector<std::string> files;
  // Wine's programs (notepad, winemine, regedit, wordpad, …) and libraries.
  for (const fs::directory_entry& entry : fs::directory_iterator(test::kWineSystemFolder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  // No filter by extension here, because stubs have names such as "lzma-amd64-unicode".
  for (const fs::directory_entry& entry : fs::directory_iterator("/usr/share/nsis/Stubs"))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  // The fixture folders hold other kinds of files too, such as icons, so only .dll and .exe are
  // taken.
  for (const fs::path& folder : {fs::path(NEMIVAR_VERSION_FIXTURE_DIR), fs::path(NEMIVAR_FIXTURE_DIR)})
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && (entry.path().extension() == ".dll" || entry.path().extension() == ".exe"))
        files.push_back(entry.path().string());
  // Added without a look whether they exist; a missing one fails later, where the test opens it.
  for (const char* program : {"nemivar.exe", "nemivar-cli.exe"})
    files.push_back((fs::path(NEMIVAR_WINDOWS_BIN) / program).string());
  // A directory is listed in no particular order; sorting gives the same request and the same
  // output on each run.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(WineVersion, TheVersionCallsGiveTheSameStrings) {
  const std::string dump = NEMIVAR_WINDOWS_VERSION_DUMP;
  // An empty setting means no Windows build was configured, and the test is skipped. A path that
  // is set but leads to no file is a failure, so a forgotten build does not pass unnoticed.
  if (dump.empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty: no Windows build to compare with";
  ASSERT_TRUE(fs::exists(dump)) << "the Windows build of version-dump is missing: " << dump
                                << "\nbuild it first (cmake --preset windows && cmake --build --preset windows)";
  const std::vector<std::string> files = FilesToCompare();
  // Names one or more files from each source, so that a missing package or build shows up here and
  // not as a comparison that quietly covers less.
  for (const char* needed : {"notepad.exe", "winemine.exe", "regedit.exe", "wordpad.exe", "lzma-amd64-unicode",
                             "nemivar-version-languages.dll", "nemivar-fixture-ne-version.exe", "nemivar-cli.exe"})
    ASSERT_TRUE(std::any_of(files.begin(), files.end(),
                            [&](const std::string& file) { return fs::path(file).filename() == needed; }))
        << needed << " is missing";

  // Ours, and the questions for the calls: every string of every table.
  std::vector<engine::ProgramInfo> ours;
  // One line for each file, followed by a line for each string with a tab before the table and
  // before the key, as in "\t040904b0\tCompanyName".
  std::ostringstream request;
  for (const std::string& file : files) {
    auto opened = resource::ResourceFile::OpenPath(file);
    ASSERT_TRUE(opened.ok()) << file;
    auto info = engine::ProgramInfoOf(*opened, Utf8ToUtf16(fs::path(file).filename().string()));
    ASSERT_TRUE(info.ok()) << file << ": " << info.error().reason;
    // Written for files without a version too, since each file must get its line in the answer.
    request << file << '\n';
    if (info->version)
      for (const resource::StringTable& table : info->version->tables)
        for (const resource::VersionString& string : table.strings)
          request << '\t' << Utf16ToUtf8(table.key) << '\t' << Utf16ToUtf8(string.key) << '\n';
    // Exactly one entry a file, so ours[i] belongs to files[i]. Moving is possible because the
    // request lines have been written and `info` is not used again.
    ours.push_back(std::move(info).value());
  }

  const test::ScratchFolder work("wine-version");
  const fs::path request_path = work.path() / "request.txt";
  const fs::path out_path = work.path() / "out.jsonl";
  const fs::path log = work.path() / "wine.log";
  // The temporary stream closes at the end of this statement, so the request is on disk before
  // Wine starts.
  std::ofstream(request_path, std::ios::binary) << request.str();
  // The answers go to a file of their own; whatever Wine prints ends up in the log and cannot mix
  // with the JSON.
  const std::string command = test::ShellQuote(NEMIVAR_WINE_RUN) + " " + test::ShellQuote(dump) + " --list " +
                              test::ShellQuote(request_path.string()) + " --out " +
                              test::ShellQuote(out_path.string()) + " >" + test::ShellQuote(log.string()) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << test::ReadText(log);
  const std::vector<std::string> lines = test::Lines(test::ReadText(out_path));
  // From here on line i is taken as the answer for file i, which holds only if the counts agree.
  ASSERT_EQ(lines.size(), files.size());

  std::size_t with_version = 0, strings_compared = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const nlohmann::json theirs = nlohmann::json::parse(lines[i]);
    const engine::ProgramInfo& info = ours[i];
    // Size 0 from the calls stands for no version resource, and both sides must agree on that
    // before anything else is compared.
    ASSERT_EQ(theirs["size"] != 0, info.version.has_value());
    if (!info.version) continue;
    ++with_version;
    const resource::VersionInfo& version = *info.version;
    if (theirs["fixed"].is_null()) {
      EXPECT_FALSE(version.fixed.has_value());
    } else {
      ASSERT_TRUE(version.fixed.has_value());
      EXPECT_EQ(theirs["fixed"]["file"],
                resource::VersionText(version.fixed->file_version_ms, version.fixed->file_version_ls));
      EXPECT_EQ(theirs["fixed"]["product"],
                resource::VersionText(version.fixed->product_version_ms, version.fixed->product_version_ls));
    }
    EXPECT_EQ(theirs["translation"].is_null(), version.translations.empty());
    if (!version.translations.empty()) {
      // Only the first translation is compared, and in exact case: TranslationKey writes lower
      // case.
      EXPECT_EQ(theirs["translation"], Utf16ToUtf8(resource::TranslationKey(version.translations.front())));
    }
    // The table chosen: the calls' answer where the first translation or a
    // fall-back finds one; else ours is the first table stored (or none).
    const resource::StringTable* chosen = version.Chosen();
    if (theirs["language"].is_null()) {
      // front() is reached only when a table was chosen, so it is not called on an empty list.
      EXPECT_TRUE(chosen == nullptr || chosen == &version.tables.front());
    } else {
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(Lower(theirs["language"]), Lower(Utf16ToUtf8(chosen->key)));
      // Goes through the strings the calls returned, so one that they did not find is no failure
      // here; the loop over all tables below asks for each string.
      for (const auto& [key, value] : theirs["strings"].items()) {
        const std::u16string* mine = chosen->Find(Utf8ToUtf16(key));
        ASSERT_NE(mine, nullptr) << key;
        EXPECT_EQ(Shown(*mine), value.get<std::string>()) << key;
      }
    }
    for (const resource::StringTable& table : version.tables) {
      // The first of two tables with one key is the one the calls find.
      if (std::find_if(version.tables.begin(), version.tables.end(), [&](const resource::StringTable& other) {
            // `table` must be a reference into the vector, since its address gives its index. With
            // 040904B0 at 0 and 040904b0 at 1, the second finds index 0, which is not its own, and
            // is skipped.
            return Lower(Utf16ToUtf8(other.key)) == Lower(Utf16ToUtf8(table.key));
          }) != version.tables.begin() + (&table - version.tables.data()))
        continue;
      // A reference as well: the test for equal keys compares the address that Find returns with
      // this string's value, not the text, so two equal keys with the same text are still told
      // apart.
      for (const resource::VersionString& string : table.strings) {
        // Built from the stored spelling of both keys, the same that went into the request;
        // otherwise the answer would not be found under it.
        const std::string query = Utf16ToUtf8(table.key) + "/" + Utf16ToUtf8(string.key);
        const auto& answer = theirs["queries"][query];
        // The first of two equal keys is the one the calls find.
        if (table.Find(string.key) != &string.value) continue;
        ASSERT_FALSE(answer.is_null()) << query;
        EXPECT_EQ(answer.get<std::string>(), Shown(string.value)) << query;
        // Counts only comparisons really made, without the skipped duplicates.
        ++strings_compared;
      }
    }
  }
  std::cout << files.size() << " files, " << with_version << " with a version resource, " << strings_compared
            << " strings compared\n";
  // Guards against a run that passes because hardly any file had a version to compare.
  EXPECT_GT(with_version, 100u);
}

// The Windows build's --info says what the Linux build's says, byte for
// byte but for the file's name (Z:\...).
TEST(WineVersion, BothBuildsPrintTheSameInfo) {
  const fs::path windows_cli = fs::path(NEMIVAR_WINDOWS_BIN) / "nemivar-cli.exe";
  // Tests the setting itself, because the path built from it ends in the program's name and so is
  // not empty even when the setting is.
  if (std::string(NEMIVAR_WINDOWS_BIN).empty()) GTEST_SKIP() << "NEMIVAR_WINDOWS_BINARY_DIR is empty";
  ASSERT_TRUE(fs::exists(windows_cli)) << windows_cli;
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(NEMIVAR_VERSION_FIXTURE_DIR))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  // Added after the sorting; the order does not matter as long as both command lines share it, and
  // one loop builds both.
  files.push_back(std::string(NEMIVAR_FIXTURE_DIR) + "/nemivar-fixture-ne-version.exe");
  files.push_back((test::kWineSystemFolder / "kernel32.dll").string());
  files.push_back((test::kWineSystemFolder / "notepad.exe").string());
  std::string ours_arguments, theirs_arguments;
  for (const std::string& file : files) {
    std::string windows = "Z:" + file;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    ours_arguments += " " + test::ShellQuote(file);
    theirs_arguments += " " + test::ShellQuote(windows);
  }
  const std::string ours = test::RunCommand(test::ShellQuote(NEMIVAR_CLI) + " --info --json" + ours_arguments);
  // Standard error is dropped, so Wine's own messages do not get in among the JSON lines.
  const std::string theirs = test::RunCommand(test::ShellQuote(NEMIVAR_WINE_RUN) + " " +
                                              test::ShellQuote(windows_cli.string()) + " --info --json" +
                                              theirs_arguments + " 2>/dev/null");
  const std::vector<std::string> our_lines = test::Lines(ours), their_lines = test::Lines(theirs);
  // Both counts are checked before the loop uses one index for the two outputs and the file list.
  ASSERT_EQ(our_lines.size(), files.size()) << ours;
  ASSERT_EQ(their_lines.size(), files.size()) << theirs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    nlohmann::json mine = nlohmann::json::parse(our_lines[i]), windows = nlohmann::json::parse(their_lines[i]);
    mine.erase("file");
    windows.erase("file");
    // Parsed objects are written out again with their keys sorted, so this compares the members
    // and their values and not the order in which each build printed them.
    EXPECT_EQ(mine.dump(), windows.dump()) << files[i];
  }
}

}  // namespace
}  // namespace nemivar
