// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libnemivar through its C interface only, as a program that links the
// shared library sees it: failures with the batch program's texts, the
// results of a file in memory equal to those of the same file by path,
// hostile files (the fuzz corpus and crashes, and every cut of them) giving
// a failure and never a fault, several threads on different files at once,
// and on Linux the results against the batch program's own output.
#include <nemivar/nemivar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/unprivileged.h"
#endif

namespace {

namespace fs = std::filesystem;

// The two roots of the input files. Paths are made by plain appending, so what follows either root
// has to begin with a slash.
const std::string kSource = NEMIVAR_SOURCE_DIR;
const std::string kWine = NEMIVAR_WINE_DIR;

// What the library hands out goes back through the library's own function for that type, never
// through delete or free. These deleters bind each pointer type to its function, so that a test
// that leaves early through an ASSERT still gives everything back.
struct CloseFile {
  void operator()(nemivar_file* file) const { nemivar_close(file); }
};
struct FreeError {
  void operator()(nemivar_error* error) const { nemivar_error_free(error); }
};
struct FreeBytes {
  void operator()(nemivar_bytes* bytes) const { nemivar_bytes_free(bytes); }
};
struct FreeInfo {
  void operator()(nemivar_group_info* info) const { nemivar_group_info_free(info); }
};
using File = std::unique_ptr<nemivar_file, CloseFile>;
using Error = std::unique_ptr<nemivar_error, FreeError>;
using Bytes = std::unique_ptr<nemivar_bytes, FreeBytes>;
using Info = std::unique_ptr<nemivar_group_info, FreeInfo>;

// Binary mode keeps the bytes as they are stored on every platform. A file that cannot be opened
// gives an empty string and no failure, so a caller that depends on the content has to notice that
// itself.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A status and the failure it came with, as one comparable value.
struct Outcome {
  // The defaults are those of a success: status OK, number 0 and no text. A test can therefore
  // compare a whole Outcome and also catch a number or a text that should not be there.
  int status = NEMIVAR_OK;
  int number = 0;
  std::string description;
  bool operator==(const Outcome&) const = default;
};
// Lets the test framework print an Outcome in a failed comparison, and lets the checks below
// stream one into their messages.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "status " << outcome.status << " number " << outcome.number << " \"" << outcome.description << "\"";
}
// Takes over raw and frees it on return, so the caller must not use or free the pointer
// afterwards. The description is copied into a string before that happens. Every call that passes
// through here is also checked for the general contract: no error object on success, one on
// failure.
Outcome OutcomeOf(int status, nemivar_error* raw) {
  const Error error(raw);
  Outcome outcome{status, 0, ""};
  // A failure always comes with its description and its own status.
  if (status == NEMIVAR_OK) {
    EXPECT_EQ(raw, nullptr);
  } else if (raw != nullptr) {
    // The status is told twice, as the return value and inside the error object, and the two must
    // agree.
    EXPECT_EQ(nemivar_error_status(raw), status);
    outcome.number = nemivar_error_number(raw);
    outcome.description = nemivar_error_description(raw);
    EXPECT_FALSE(outcome.description.empty()) << "status " << status;
  } else {
    ADD_FAILURE() << "status " << status << " without a failure";
  }
  // The range check takes NEMIVAR_OK as the lowest status and NEMIVAR_ERROR_MEMORY as the highest.
  // A status added above the latter would fail here until this bound is moved.
  EXPECT_GE(status, NEMIVAR_OK);
  EXPECT_LE(status, NEMIVAR_ERROR_MEMORY);
  return outcome;
}

// One call, its status and failure taken after it returns.
template <typename Body>
Outcome Call(Body&& body) {
  nemivar_error* error = nullptr;
  const int status = body(&error);
  return OutcomeOf(status, error);
}

// Checks that a handle comes back exactly when the status is OK, but not that the opening
// succeeded. A caller that needs the file must test the returned pointer, or pass outcome to look
// at the failure.
File OpenPath(const std::string& path, Outcome* outcome = nullptr) {
  nemivar_file* file = nullptr;
  const Outcome got = Call([&](nemivar_error** e) { return nemivar_open_path(path.c_str(), &file, e); });
  EXPECT_EQ(file == nullptr, got.status != NEMIVAR_OK);
  if (outcome != nullptr) *outcome = got;
  return File(file);
}

// Unlike OpenPath, this expects success for whatever bytes it is given, even none at all: damage
// is to show in the later calls, not in the opening. The copy lives on the heap so that reset
// really releases it, and a library that kept the pointer would read freed memory, which ASan
// reports.
File OpenMemory(const std::string& bytes) {
  nemivar_file* file = nullptr;
  // The library copies the bytes: the caller's copy is gone before any use.
  auto copy = std::make_unique<std::string>(bytes);
  const Outcome got = Call([&](nemivar_error** e) { return nemivar_open_memory(copy->data(), copy->size(), &file, e); });
  copy.reset();
  EXPECT_EQ(got.status, NEMIVAR_OK) << got;
  return File(file);
}

// Built from pointer and length, because the results are binary and may hold zero bytes. The
// argument must not be null.
std::string Text(const nemivar_bytes* bytes) { return {reinterpret_cast<const char*>(bytes->data), bytes->size}; }

// Every result the library gives of a file, in one text that two opens of
// the same bytes must share: the counts, and per group its facts, its file,
// its 16-colour file and PNG files, or each one's failure. `most` bounds
// the groups taken of each kind.
std::string Everything(nemivar_file* file, std::size_t most = 1u << 20) {
  std::string all;
  // Writes one line per call, such as "icon 0 ico16: 0 0 " for a success: what was asked, status,
  // number, description. A test below searches for " ico16: 0 0", so the form of this line cannot
  // change alone.
  auto note = [&all](const std::string& what, const Outcome& outcome) {
    all += what + ": " + std::to_string(outcome.status) + " " + std::to_string(outcome.number) + " " +
           outcome.description + "\n";
  };
  for (const nemivar_kind kind : {NEMIVAR_ICONS, NEMIVAR_CURSORS}) {
    const std::string k = kind == NEMIVAR_ICONS ? "icon " : "cursor ";
    // Starts at a value other than zero, so that a call that leaves it untouched does not pass for
    // a file without groups.
    std::size_t count = 99;
    const Outcome counted = Call([&](nemivar_error** e) { return nemivar_count(file, kind, &count, e); });
    EXPECT_EQ(counted.status, NEMIVAR_OK) << counted;
    note(k + "count " + std::to_string(count), counted);
    // One past the count too: its failure is part of the result.
    for (std::size_t i = 0; i <= std::min(count, most); ++i) {
      const std::string at = k + std::to_string(i);
      nemivar_group_info* raw_info = nullptr;
      const Outcome got_info = Call([&](nemivar_error** e) { return nemivar_group_info_get(file, kind, i, &raw_info, e); });
      const Info info(raw_info);
      note(at + " info", got_info);
      if (info) {
        // A group is known by a number or by a name, never both: has_id says which one counts, and
        // with a number the name must be an empty string, not a null pointer.
        all += info->has_id ? "id " + std::to_string(info->id) : "name \"" + std::string(info->name) + "\"";
        if (info->has_id) {
          EXPECT_STREQ(info->name, "");
        }
        for (std::size_t m = 0; m < info->image_count; ++m) {
          const nemivar_image_info& image = info->images[m];
          for (const int value : {image.width, image.height, image.bits}) all.append(" ").append(std::to_string(value));
          if (image.png) all.append(" png");
        }
        all += "\n";
      }
      // The same raw pointer serves the calls below, and bytes takes over what each one made.
      nemivar_bytes* raw = nullptr;
      const Outcome got_file = Call([&](nemivar_error** e) { return nemivar_group_file(file, kind, i, &raw, e); });
      Bytes bytes(raw);
      note(at + " file", got_file);
      if (bytes) all += Text(bytes.get());
      if (kind == NEMIVAR_ICONS) {
        const Outcome got_ico16 = Call([&](nemivar_error** e) { return nemivar_ico16(file, i, &raw, e); });
        // This relies on the call having set raw anew, to NULL when it failed. If raw still held
        // the earlier block, reset would be given the pointer it already owns and would free it
        // while keeping it.
        bytes.reset(raw);
        note(at + " ico16", got_ico16);
        if (bytes) {
          // A 16-colour file has this one size whatever the group holds, so another size means
          // that something else was written.
          EXPECT_EQ(bytes->size, 766u) << at;
          all += Text(bytes.get());
        }
      }
      // One request of each kind. The second field carries the side and the third the number of
      // the image; where a kind does not use a field it is 0. A group that cannot meet a request
      // is no failure of the test, since the refusal goes into the text like a result.
      const nemivar_png_request requests[] = {{NEMIVAR_PNG_LARGEST, 0, 0}, {NEMIVAR_PNG_SIDE, 16, 0},
                                              {NEMIVAR_PNG_IMAGE, 0, 0}};
      for (const nemivar_png_request& request : requests) {
        // Also written into the text, so two opens of the same bytes must agree on which image was
        // chosen, and on what happens to this value when the call fails.
        std::size_t image = 999;
        const Outcome got_png = Call([&](nemivar_error** e) { return nemivar_png(file, kind, i, &request, &raw, &image, e); });
        bytes.reset(raw);
        note(at + " png " + std::to_string(request.kind) + " image " + std::to_string(image), got_png);
        if (bytes) all += Text(bytes.get());
      }
    }
  }
  return all;
}

// Compares the version in the header this test was compiled with to the one the loaded library
// reports, which shows a mix of the two. The literal pins the number itself and has to be edited
// with every new version.
TEST(Library, SaysItsVersion) {
  const std::string made = std::to_string(NEMIVAR_VERSION_MAJOR) + "." + std::to_string(NEMIVAR_VERSION_MINOR) +
                           "." + std::to_string(NEMIVAR_VERSION_PATCH);
  EXPECT_EQ(made, "1.0.0");
  EXPECT_STREQ(nemivar_version(), made.c_str());
}

// The failures of whole files and of indexes, with the batch program's
// texts ("FILE: WHAT").
TEST(Library, FailuresOfFilesAndIndexesSayWhatTheBatchProgramSays) {
  const fs::path folder = fs::path(testing::TempDir()) / "nemivar-library-failures";
  fs::create_directories(folder);
  const std::string text = (folder / "notes.txt").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything opens it.
  std::ofstream(text) << "not a program\n";
  // Each row has two stages. The opening is compared first; only when it gives a file is the icon
  // at index asked for and compared with status and description. Rows that fail to open leave the
  // last three fields without effect.
  struct Case {
    const char* label;
    std::string path;
    int open_status;            // of nemivar_open_path
    const char* open_text;      // its description
    std::size_t index;          // then nemivar_ico16 of this icon
    int status;
    const char* description;
  };
  // A text file or a damaged program still opens: its failure comes only when an icon is asked
  // for. Indexes count from 0 here but the texts count from 1, so index 8 is refused as "no icon
  // 9".
  const Case cases[] = {
      {"missing file", (folder / "missing.dll").string(), NEMIVAR_ERROR_NO_FILE, "no such file", 0, 0, ""},
      {"a folder", folder.string(), NEMIVAR_ERROR_NOT_A_FILE, "is a folder", 0, 0, ""},
      {"a text file", text, NEMIVAR_OK, "", 0, NEMIVAR_ERROR_FORMAT,
       "has no icons: not a PE, NE, icon or cursor file"},
      {"a program without icons", kWine + "/explorer.exe", NEMIVAR_OK, "", 0, NEMIVAR_ERROR_NO_ICONS,
       "has no icons: pe: no icon groups"},
      {"an index past the count", kWine + "/comctl32.dll", NEMIVAR_OK, "", 8, NEMIVAR_ERROR_ARGUMENT,
       "has 4 icons: no icon 9"},
      {"a damaged index", kSource + "/tests/fuzz/corpus/damaged-truncated.dll", NEMIVAR_OK, "", 0,
       NEMIVAR_ERROR_FORMAT, "has no icons: pe: 16 bytes at address 0x6000 (file offset 0xe00) past the end of the file"},
      {"an icon that cannot be drawn", kSource + "/tests/fuzz/corpus/damaged-icon-size.dll", NEMIVAR_OK, "", 0,
       NEMIVAR_ERROR_SAVE, "エラー番号 9 インデックスが有効範囲にありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome opened;
    const File file = OpenPath(c.path, &opened);
    EXPECT_EQ(opened, (Outcome{c.open_status, 0, c.open_text}));
    // Nothing more can be asked without a handle. The failed opening has been compared by now, and
    // the batch program is not run for these rows.
    if (!file) continue;
    nemivar_bytes* bytes = nullptr;
    // Only the failure to save carries an error number, the 9 that its text also names; with the
    // others the number has to be 0.
    EXPECT_EQ(Call([&](nemivar_error** e) { return nemivar_ico16(file.get(), c.index, &bytes, e); }),
              (Outcome{c.status, c.status == NEMIVAR_ERROR_SAVE ? 9 : 0, c.description}));
    EXPECT_EQ(bytes, nullptr);
#ifndef _WIN32
    // The batch program's line for the same file and icon (for a folder it
    // adds how to take one: "is a folder (use -r)").
    // A save is only tried by a run that writes.
    const std::string how = c.status == NEMIVAR_ERROR_SAVE ? "--output-dir '" + folder.string() + "'" : "--list";
    // The order of the redirections matters: standard error is first sent to the pipe, and only
    // then is standard output thrown away. The other way round both would be lost. The path is put
    // in single quotes for the shell, and the index is raised by one because the program counts
    // from 1.
    const std::string command = std::string(NEMIVAR_BINARY_DIR) + "/bin/nemivar-cli " + how + " --index " +
                                std::to_string(c.index + 1) + " '" + c.path + "' 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    pclose(pipe);
    // A failed save belongs to one icon and names it in front of the text; the other failures are
    // said of the file as a whole.
    const std::string icon = c.status == NEMIVAR_ERROR_SAVE ? "icon " + std::to_string(c.index + 1) + ": " : "";
    // Searches instead of comparing, since the program may add words after the text or print
    // further lines.
    EXPECT_NE(said.find("nemivar-cli: " + c.path + ": " + icon + c.description), std::string::npos) << said;
#endif
  }
  fs::remove_all(folder);
}

TEST(Library, NullArgumentsAreFailuresOfTheirOwn) {
  nemivar_error* error = nullptr;
  nemivar_file* file = nullptr;
  // The library call is the argument, so it has run and filled error before this body reads it.
  // OutcomeOf frees the object, and clearing the pointer keeps the next call from starting with a
  // freed one, which would be freed again if that call set nothing.
  auto expect_argument = [&](int status) {
    const Outcome outcome = OutcomeOf(status, error);
    error = nullptr;
    EXPECT_EQ(outcome.status, NEMIVAR_ERROR_ARGUMENT) << outcome;
  };
  expect_argument(nemivar_open_path(nullptr, &file, &error));
  EXPECT_EQ(file, nullptr);
  // The missing place for the handle has to be noticed before the path is tried, or the status
  // would depend on whether a file "x" exists.
  expect_argument(nemivar_open_path("x", nullptr, &error));
  // Null with a length above zero is refused, as ten bytes cannot be read from it.
  expect_argument(nemivar_open_memory(nullptr, 10, &file, &error));
  EXPECT_EQ(file, nullptr);
  // Without a place for the failure, the status alone.
  EXPECT_EQ(nemivar_open_path(nullptr, &file, nullptr), NEMIVAR_ERROR_ARGUMENT);

  // A good handle, so that each call below has one argument at fault and no other reason to fail.
  const File comctl = OpenPath(kWine + "/comctl32.dll");
  ASSERT_TRUE(comctl);
  std::size_t count = 0;
  nemivar_group_info* info = nullptr;
  nemivar_bytes* bytes = nullptr;
  const nemivar_png_request largest{NEMIVAR_PNG_LARGEST, 0, 0};
  expect_argument(nemivar_count(nullptr, NEMIVAR_ICONS, &count, &error));
  expect_argument(nemivar_count(comctl.get(), NEMIVAR_ICONS, nullptr, &error));
  expect_argument(nemivar_group_info_get(nullptr, NEMIVAR_ICONS, 0, &info, &error));
  expect_argument(nemivar_group_info_get(comctl.get(), NEMIVAR_ICONS, 0, nullptr, &error));
  expect_argument(nemivar_ico16(nullptr, 0, &bytes, &error));
  expect_argument(nemivar_ico16(comctl.get(), 0, nullptr, &error));
  expect_argument(nemivar_group_file(nullptr, NEMIVAR_ICONS, 0, &bytes, &error));
  expect_argument(nemivar_group_file(comctl.get(), NEMIVAR_CURSORS, 0, nullptr, &error));
  // The null after the bytes is the place for the number of the chosen image. It may be left out,
  // so it is not what this call is refused for.
  expect_argument(nemivar_png(nullptr, NEMIVAR_ICONS, 0, &largest, &bytes, nullptr, &error));
  expect_argument(nemivar_png(comctl.get(), NEMIVAR_ICONS, 0, nullptr, &bytes, nullptr, &error));
  expect_argument(nemivar_png(comctl.get(), NEMIVAR_ICONS, 0, &largest, nullptr, nullptr, &error));
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(bytes, nullptr);
  // Requests no group can meet.
  const nemivar_png_request bad[] = {{NEMIVAR_PNG_SIDE, 0, 0}, {NEMIVAR_PNG_SIDE, -5, 0}, {NEMIVAR_PNG_IMAGE, 0, 99},
                                     {static_cast<nemivar_png_kind>(3), 16, 0}};
  for (const nemivar_png_request& request : bad) {
    expect_argument(nemivar_png(comctl.get(), NEMIVAR_ICONS, 0, &request, &bytes, nullptr, &error));
    EXPECT_EQ(bytes, nullptr);
  }
  // Freeing nothing is fine.
  nemivar_close(nullptr);
  nemivar_error_free(nullptr);
  nemivar_bytes_free(nullptr);
  nemivar_group_info_free(nullptr);
}

// Eight files, as many as the threads of the test below. In each of its rounds every thread thus
// has a path of its own; with a shorter list two threads would meet on one path.
std::vector<std::string> Programs() {
  return {kWine + "/comctl32.dll", kWine + "/user32.dll", kWine + "/regedit.exe",
          kSource + "/tests/fuzz/corpus/tiny-mingw.dll", kSource + "/tests/fuzz/corpus/pe32plus-tiny.dll",
          kSource + "/tests/fuzz/corpus/ne-small.exe", kSource + "/tests/fuzz/corpus/png32_rgba.ico",
          kSource + "/tests/fuzz/corpus/mono.ico"};
}

TEST(Library, AFileInMemoryGivesWhatTheSameFileByPathGives) {
  for (const std::string& path : Programs()) {
    SCOPED_TRACE(path);
    const File by_path = OpenPath(path);
    // The second handle gets the bytes alone and no path, so a result that depended on the file's
    // name would differ.
    const File in_memory = OpenMemory(ReadAll(path));
    ASSERT_TRUE(by_path && in_memory);
    const std::string expected = Everything(by_path.get());
    // Guards against an empty agreement: two handles that both fail at everything would give equal
    // texts. At least one icon must have been made with status 0.
    EXPECT_NE(expected.find(" ico16: 0 0"), std::string::npos) << "no icon saved";
    EXPECT_EQ(Everything(in_memory.get()), expected);
  }
}

// The notes in the folders are passed over. A directory is listed in no particular order, so the
// paths are sorted to make every run go through them alike.
std::vector<fs::path> HostileFiles() {
  std::vector<fs::path> files;
  for (const char* folder : {"/tests/fuzz/corpus", "/tests/fuzz/crashes"})
    for (const auto& entry : fs::directory_iterator(kSource + folder))
      if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every hostile file whole and cut at many lengths: each result is made or
// fails with a status and a text, never a fault (ASan and UBSan watch).
TEST(Library, HostileFilesGiveFailuresAndNeverAFault) {
  const std::vector<fs::path> files = HostileFiles();
  // A folder that has lost its files would otherwise let the test pass without having tried
  // anything.
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    const std::string bytes = ReadAll(path.string());
    const File by_path = OpenPath(path.string());
    ASSERT_TRUE(by_path);
    // At most nine groups of each kind are taken, indexes 0 to 8, because a hostile file may claim
    // a great many.
    const std::string expected = Everything(by_path.get(), 8);
    EXPECT_EQ(Everything(OpenMemory(bytes).get(), 8), expected);
    // Gives roughly a hundred cuts whatever the size: 9700 bytes are cut every 100, 97 times.
    // Below 97 bytes the division gives 0, and without the lower bound of 1 the loop would never
    // advance.
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / 97);
    // The text is dropped, as there is nothing to compare a cut file with. What counts are the
    // checks made inside Everything and Call, and that the process survives. The temporary handle
    // lives until the end of the statement, so the plain pointer stays valid throughout.
    for (std::size_t cut = 0; cut < bytes.size(); cut += step) Everything(OpenMemory(bytes.substr(0, cut)).get(), 4);
  }
}

// Eight threads, each on a file of its own (no two on one handle), all
// started at once and again, each result what one thread alone made.
TEST(Library, EightThreadsOnDifferentFilesGiveWhatOneThreadGives) {
  const std::vector<std::string> programs = Programs();
  std::vector<std::string> expected;
  // Made before any thread starts, so these are the results of one thread with nothing else
  // running.
  for (const std::string& path : programs) expected.push_back(Everything(OpenPath(path).get(), 6));
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kRounds = 3;
  // Sized in advance and never grown. Each thread writes only its own slots, thread 2 in round 1
  // the slot 2 * 3 + 1 = 7, so the threads need no lock.
  std::vector<std::string> got(kThreads * kRounds);
  // Holds every thread until all eight have arrived, so that the early ones do not finish before
  // the later ones have been created.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run. The rest is shared by reference and outlives the threads because they are joined below.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t round = 0; round < kRounds; ++round) {
        // Each round every thread on another file, by path or in memory.
        const std::string& path = programs[(t + round) % programs.size()];
        // The sum also picks the way of opening: thread 3 in round 1 takes file 4 by path, and in
        // round 2 file 5 from memory. Both ways are thus in use at the same moment.
        const File file = (t + round) % 2 == 0 ? OpenPath(path) : OpenMemory(ReadAll(path));
        got[t * kRounds + round] = Everything(file.get(), 6);
      }
    });
  }
  // All threads must have ended before got is read.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t)
    for (std::size_t round = 0; round < kRounds; ++round)
      EXPECT_EQ(got[t * kRounds + round], expected[(t + round) % programs.size()]) << "thread " << t << " round " << round;
}

struct FreePaths {
  void operator()(nemivar_paths* paths) const { nemivar_paths_free(paths); }
};
using Paths = std::unique_ptr<nemivar_paths, FreePaths>;

// Every file below a folder, by its path inside it, with its bytes.
std::vector<std::pair<std::string, std::string>> FilesBelow(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.emplace_back(fs::relative(entry.path(), folder).generic_string(), ReadAll(entry.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

// The theme's files: SIDExSIDE/apps/NAME.png for each size, smallest first,
// the folders made (two levels below a folder that did not exist); a file in
// memory writes what the same file by path writes.
TEST(Library, WritesTheThemeOfAnIconTheSameByPathAndInMemory) {
  const fs::path root = fs::temp_directory_path() / ("nemivar-library-theme-" + std::to_string(std::rand()));
  // Leftovers of an earlier run would be counted among the files written.
  fs::remove_all(root);
  const std::string path = kWine + "/regedit.exe";
  const File by_path = OpenPath(path);
  const File in_memory = OpenMemory(ReadAll(path));
  ASSERT_TRUE(by_path && in_memory);
  std::vector<std::vector<std::pair<std::string, std::string>>> written;
  for (nemivar_file* file : {by_path.get(), in_memory.get()}) {
    // The number of trees written so far names the folder, 0 for the file by path and 1 for the
    // one in memory, so neither writes over the other. Nothing on this path exists yet; the call
    // has to make the folders itself.
    const fs::path folder = root / std::to_string(written.size()) / "icons" / "hicolor";
    nemivar_paths* raw = nullptr;
    const Outcome outcome = Call([&](nemivar_error** e) {
      return nemivar_write_theme(file, 0, folder.string().c_str(), "regedit", &raw, e);
    });
    ASSERT_EQ(outcome.status, NEMIVAR_OK) << outcome;
    const Paths paths(raw);
    ASSERT_NE(paths, nullptr);
    std::vector<std::string> expected;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
      const std::string size = std::to_string(side) + "x" + std::to_string(side);
      expected.push_back((folder / size / "apps" / "regedit.png").string());
    }
    // The order counts as well: the paths are reported from the smallest size to the largest.
    ASSERT_EQ(std::vector<std::string>(paths->paths, paths->paths + paths->count), expected);
    written.push_back(FilesBelow(folder));
    // As many files on disk as paths reported, so nothing was written that the caller is not told
    // of.
    ASSERT_EQ(written.back().size(), expected.size());
    // The eight bytes that open every PNG file.
    for (const auto& [name, bytes] : written.back()) EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
  }
  // Compared as a plain truth value, because EXPECT_EQ would print whole image files on a
  // difference.
  EXPECT_TRUE(written[0] == written[1]);

  // Bad names, bad arguments and a folder where a file stands: nothing is
  // written, and *paths stays NULL.
  fs::create_directories(root / "bad");
  // This one file serves twice: it stands in the way in the last row, and it is the only file that
  // may be there when the rows are done.
  std::ofstream(root / "bad" / "file") << "x";
  struct Case {
    const char* label;
    nemivar_file* file;
    std::size_t index;
    std::string dir;
    const char* name;
    int status;
  };
  const std::string bad = (root / "bad").string();
  const Case cases[] = {
      {"a name with a folder", by_path.get(), 0, bad, "a/b", NEMIVAR_ERROR_ARGUMENT},
      {"a name with a space", by_path.get(), 0, bad, "a b", NEMIVAR_ERROR_ARGUMENT},
      {"an empty name", by_path.get(), 0, bad, "", NEMIVAR_ERROR_ARGUMENT},
      {"a hidden name", by_path.get(), 0, bad, ".x", NEMIVAR_ERROR_ARGUMENT},
      {"no name", by_path.get(), 0, bad, nullptr, NEMIVAR_ERROR_ARGUMENT},
      {"no file", nullptr, 0, bad, "x", NEMIVAR_ERROR_ARGUMENT},
      {"an index past the icons", by_path.get(), 999, bad, "x", NEMIVAR_ERROR_ARGUMENT},
      {"a file where the folder would be", by_path.get(), 0, (root / "bad" / "file").string(), "x",
       NEMIVAR_ERROR_SAVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The pointer starts out non-null so that the check below can tell a call that sets it to NULL
    // from one that leaves it alone. It points at a local object and must never reach
    // nemivar_paths_free.
    nemivar_paths stale{};
    nemivar_paths* raw = &stale;  // set to NULL by the call
    const Outcome outcome =
        Call([&](nemivar_error** e) { return nemivar_write_theme(c.file, c.index, c.dir.c_str(), c.name, &raw, e); });
    EXPECT_EQ(outcome.status, c.status) << outcome;
    EXPECT_EQ(raw, nullptr);
  }
  // A null folder is refused like a null name. The null place for the paths is allowed, as the
  // last test of this file shows with a success.
  EXPECT_EQ(Call([&](nemivar_error** e) { return nemivar_write_theme(by_path.get(), 0, nullptr, "x", nullptr, e); })
                .status,
            NEMIVAR_ERROR_ARGUMENT);
  // Only the file put there above: none of the refused calls left anything behind, not even a part
  // of its sizes.
  EXPECT_EQ(FilesBelow(root / "bad").size(), 1u);
  nemivar_paths_free(nullptr);
  fs::remove_all(root);
}

#ifndef _WIN32
// Gives what the batch program writes to standard output and drops its messages. The exit status
// is not passed on, so a failed run shows only as missing output and the callers have to check for
// that. The arguments go through the shell, so paths in them must come quoted.
std::string RunCli(const std::string& arguments) {
  const std::string command = std::string(NEMIVAR_BINARY_DIR) + "/bin/nemivar-cli " + arguments + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads blocks by length, not lines, because the output may be a PNG file with zero bytes in it.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// A file that the user has no right to read: "cannot be read", as the
// batch program's probe says it (as an unprivileged user: root reads all).
TEST(Library, AFileWithoutTheRightToReadItCannotBeRead) {
  const fs::path folder = fs::path(testing::TempDir()) / "nemivar-library-unreadable";
  fs::create_directories(folder);
  // Other users must be able to enter the folder; otherwise the failure would come from the folder
  // and not from the file's own rights.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const fs::path file = folder / "comctl32.dll";
  fs::copy_file(kWine + "/comctl32.dll", file, fs::copy_options::overwrite_existing);
  // Only the owner may read the file now, which shuts out the unprivileged user.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // The body puts what it saw into a string, and the checks are made out here on that string. It
  // is built before the error is freed, since the description belongs to the error. A handle given
  // in spite of the failure would add " (opened)" and break the comparison.
  const auto result = nemivar::test::RunUnprivileged([&file] {
    nemivar_file* opened = nullptr;
    nemivar_error* error = nullptr;
    const int status = nemivar_open_path(file.c_str(), &opened, &error);
    const std::string said = std::to_string(status) + " " + nemivar_error_description(error) +
                             (opened == nullptr ? "" : " (opened)");
    nemivar_error_free(error);
    nemivar_close(opened);
    return said;
  });
  ASSERT_TRUE(result.output) << result.cannot_run << result.failure;
  EXPECT_EQ(*result.output, std::to_string(NEMIVAR_ERROR_UNREADABLE) + " cannot be read");
  // Readable again, the same path opens.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const auto readable = nemivar::test::RunUnprivileged([&file] {
    nemivar_file* opened = nullptr;
    const int status = nemivar_open_path(file.c_str(), &opened, nullptr);
    std::size_t count = 0;
    nemivar_count(opened, NEMIVAR_ICONS, &count, nullptr);
    nemivar_close(opened);
    return std::to_string(status) + " " + std::to_string(count);
  });
  ASSERT_TRUE(readable.output) << readable.cannot_run << readable.failure;
  // Status 0 and four icons, the number that the failure for an index past the count also names.
  EXPECT_EQ(*readable.output, "0 4");
  fs::remove_all(folder);
}

// Each group's facts as the batch program's --list --json says them.
TEST(Library, GroupFactsAreThoseOfTheBatchProgramsJson) {
  struct Case {
    std::string path;
    nemivar_kind kind;
  };
  const Case cases[] = {{kSource + "/tests/fuzz/corpus/tiny-mingw.dll", NEMIVAR_ICONS},
                        {kWine + "/user32.dll", NEMIVAR_CURSORS},
                        {kWine + "/comctl32.dll", NEMIVAR_ICONS},
                        {kSource + "/tests/fuzz/corpus/png32_rgba.ico", NEMIVAR_ICONS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const File file = OpenPath(c.path);
    ASSERT_TRUE(file);
    // The output holds one JSON object per line, which the loop below takes apart at the line
    // ends.
    const std::string lines = RunCli(std::string("--list --json ") + (c.kind == NEMIVAR_CURSORS ? "--cursors " : "") +
                                  "'" + c.path + "'");
    std::size_t groups = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
      const auto line = nlohmann::json::parse(lines.substr(at, end - at));
      // Lines that describe no group are passed over.
      if (!line.contains("icon")) continue;
      // The program counts icons from 1 and the library from 0. The index is taken from the line
      // itself, so the comparison does not depend on the order of the lines.
      const std::size_t index = line["icon"].get<std::size_t>() - 1;
      nemivar_group_info* raw = nullptr;
      ASSERT_EQ(Call([&](nemivar_error** e) { return nemivar_group_info_get(file.get(), c.kind, index, &raw, e); }).status, NEMIVAR_OK);
      const Info info(raw);
      // A resource is a number or a string in the JSON, matching has_id 1 or 0 in the library.
      if (line["resource"].is_number()) {
        EXPECT_EQ(info->has_id, 1);
        EXPECT_EQ(info->id, line["resource"].get<unsigned>());
      } else {
        EXPECT_EQ(info->has_id, 0);
        EXPECT_EQ(info->name, line["resource"].get<std::string>());
      }
      ASSERT_EQ(info->image_count, line["images"].size());
      for (std::size_t m = 0; m < info->image_count; ++m) {
        const auto& image = line["images"][m];
        EXPECT_EQ(info->images[m].width, image["width"].get<int>());
        EXPECT_EQ(info->images[m].height, image["height"].get<int>());
        EXPECT_EQ(info->images[m].bits, image["bits"].get<int>());
        EXPECT_EQ(info->images[m].png == 1, image["png"].get<bool>());
      }
      ++groups;
    }
    std::size_t count = 0;
    nemivar_error* error = nullptr;
    ASSERT_EQ(nemivar_count(file.get(), c.kind, &count, &error), NEMIVAR_OK);
    // The loop only looks at groups the program lists, so the count is what shows a group it left
    // out. The check for more than zero keeps an empty output from passing.
    EXPECT_EQ(groups, count);
    EXPECT_GT(groups, 0u);
  }
}

// A group with images that cannot be read is the others, and counts those
// left out: an icon file whose second and fourth entries lie past its end.
TEST(Library, AGroupCountsTheImagesLeftOutOfIt) {
  std::ifstream in(std::string(NEMIVAR_BINARY_DIR) + "/fixtures/g_multi.ico", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The patch below writes at fixed places, so the fixture has to be the expected one.
  ASSERT_EQ(bytes.size(), 17246u);
  for (const int damaged : {0, 1, 2}) {
    SCOPED_TRACE(damaged);
    std::vector<unsigned char> copy = bytes;
    // The bound 2 * damaged - 1 is -1, 1 or 3: no entry, entry 1, or entries 1 and 3, counted from
    // 0. An icon file has a header of 6 bytes and entries of 16, with the image's offset at byte
    // 12 of an entry. For entry 1 that is bytes 34 to 37, which become F0 F0 F0 7F, read as
    // 0x7FF0F0F0 and far past the 17246 bytes.
    for (int entry = 1; entry <= 3 && entry <= 2 * damaged - 1; entry += 2)
      for (int k = 0; k < 4; ++k) copy[6 + 16 * entry + 12 + k] = k == 3 ? 0x7F : 0xF0;
    nemivar_file* raw_file = nullptr;
    ASSERT_EQ(Call([&](nemivar_error** e) { return nemivar_open_memory(copy.data(), copy.size(), &raw_file, e); })
                  .status,
              NEMIVAR_OK);
    const File file(raw_file);
    nemivar_group_info* raw = nullptr;
    ASSERT_EQ(Call([&](nemivar_error** e) { return nemivar_group_info_get(file.get(), NEMIVAR_ICONS, 0, &raw, e); })
                  .status,
              NEMIVAR_OK);
    const Info info(raw);
    EXPECT_EQ(info->left_out_count, static_cast<std::size_t>(damaged));
    // The images left out do not appear as gaps: those that remain move up. With two damaged,
    // three of five are left. The first and the last entry are never touched, so the widths at
    // both ends stay 16 and 48.
    ASSERT_EQ(info->image_count, 5u - damaged);
    EXPECT_EQ(info->images[0].width, 16);
    EXPECT_EQ(info->images[info->image_count - 1].width, 48);
  }
}

// Each PNG request gives the bytes of the batch program's --format png.
TEST(Library, PngFilesAreThoseOfTheBatchProgram) {
  struct Case {
    const char* label;
    std::string path;
    nemivar_kind kind;
    std::size_t index;
    nemivar_png_request request;
    std::string options;
  };
  // Each row says the same request twice, once for the library and once as options. Index 1 goes
  // with "--index 2", since the program counts from 1. The cursor row names no size and still has
  // to equal a request for the largest image.
  const Case cases[] = {
      {"largest", kWine + "/comctl32.dll", NEMIVAR_ICONS, 0, {NEMIVAR_PNG_LARGEST, 0, 0}, "--size largest --index 1"},
      {"a stored size", kWine + "/comctl32.dll", NEMIVAR_ICONS, 1, {NEMIVAR_PNG_SIDE, 16, 0}, "--size 16 --index 2"},
      {"scaled down", kWine + "/comctl32.dll", NEMIVAR_ICONS, 0, {NEMIVAR_PNG_SIDE, 20, 0}, "--size 20 --index 1"},
      {"a cursor", kWine + "/user32.dll", NEMIVAR_CURSORS, 2, {NEMIVAR_PNG_LARGEST, 0, 0},
       "--cursors --index 3"},
      {"a PNG image", kSource + "/tests/fuzz/corpus/png32_rgba.ico", NEMIVAR_ICONS, 0, {NEMIVAR_PNG_SIDE, 8, 0},
       "--size 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const File file = OpenPath(c.path);
    ASSERT_TRUE(file);
    nemivar_bytes* raw = nullptr;
    ASSERT_EQ(Call([&](nemivar_error** e) { return nemivar_png(file.get(), c.kind, c.index, &c.request, &raw, nullptr, e); }).status,
              NEMIVAR_OK);
    const Bytes bytes(raw);
    // The lone dash as output name sends the picture to standard output, where RunCli collects it.
    const std::string made = RunCli("--format png " + c.options + " -o - '" + c.path + "'");
    // An empty result would mean that the program failed, and it is told apart here from a
    // difference in the bytes.
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(Text(bytes.get()) == made) << bytes->size << " bytes, the batch program's " << made.size();
  }
}

struct FreeVersionInfo {
  void operator()(nemivar_version_info* info) const { nemivar_version_info_free(info); }
};
using VersionInfo = std::unique_ptr<nemivar_version_info, FreeVersionInfo>;

// The version information as --info --json writes it (without "file").
nlohmann::json VersionJson(const nemivar_version_info& info) {
  nlohmann::json out;
  out["name"] = info.name;
  const auto text = [](const unsigned (&parts)[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
  };
  // Without the fixed part the key is still there, with null as its value.
  out["version"] = nlohmann::json(nullptr);
  if (info.has_fixed) out["version"] = {{"file", text(info.file_version)}, {"product", text(info.product_version)}};
  out["language"] = info.language != nullptr ? nlohmann::json(info.language) : nlohmann::json(nullptr);
  out["strings"] = nlohmann::json::object();
  for (std::size_t t = 0; t < info.table_count; ++t) {
    const nemivar_version_table& table = info.tables[t];
    // The tables may repeat a language, but a JSON object holds each key once. The first table
    // wins, and inside a table the first string of a key does too. Simply assigning would let the
    // last one win.
    if (out["strings"].contains(table.language)) continue;
    nlohmann::json strings = nlohmann::json::object();
    for (std::size_t k = 0; k < table.string_count; ++k)
      if (!strings.contains(table.strings[k].key)) strings[table.strings[k].key] = table.strings[k].value;
    out["strings"][table.language] = strings;
  }
  return out;
}

// The version information of files with and without one is what the batch
// program's --info --json says; a damaged one is its failure.
TEST(Library, VersionInfoIsTheBatchProgramsInfo) {
  const std::string fixtures = std::string(NEMIVAR_BINARY_DIR) + "/fixtures";
  std::size_t with_strings = 0;
  for (const std::string& path :
       {fixtures + "/version/nemivar-version-languages.dll", fixtures + "/version/nemivar-version-no-strings.dll",
        fixtures + "/version/nemivar-version-wrong-translation.dll", fixtures + "/nemivar-fixture-ne-version.exe",
        fixtures + "/nemivar-fixture.dll", kWine + "/kernel32.dll", kWine + "/notepad.exe",
        kSource + "/tests/fuzz/corpus/png32_rgba.ico"}) {
    SCOPED_TRACE(path);
    const File file = OpenPath(path);
    ASSERT_TRUE(file);
    nemivar_version_info* raw = nullptr;
    ASSERT_EQ(Call([&](nemivar_error** e) { return nemivar_version_info_get(file.get(), &raw, e); }).status,
              NEMIVAR_OK);
    const VersionInfo info(raw);
    nlohmann::json expected = nlohmann::json::parse(RunCli("--info --json '" + path + "'"));
    expected.erase("file");
    EXPECT_EQ(VersionJson(*info), expected);
    // A file has the resource exactly when at least one of the two parts has something in it. A
    // file without one is no failure: the call above succeeded for it as well.
    EXPECT_EQ(info->has_resource == 1, !expected["strings"].empty() || !expected["version"].is_null());
    with_strings += info->table_count > 0;
  }
  // Four of the eight files have string tables. The fixed number shows that both kinds were met,
  // and that no fixture has silently lost its strings.
  EXPECT_EQ(with_strings, 4u);

  std::string bytes = ReadAll(fixtures + "/version/nemivar-version-languages.dll");
  const std::u16string key = u"VS_VERSION_INFO";
  const std::string pattern(reinterpret_cast<const char*>(key.data()), key.size() * 2);
  // The key of the root block is searched for as UTF-16 bytes. In front of it stand three 16-bit
  // fields, length, value length and type, so the block begins 6 bytes earlier.
  const std::size_t root = bytes.find(pattern) - 6;
  // Both bytes of the length become 0xFF, which makes it 65535, the number the failure below has
  // to name.
  bytes[root] = bytes[root + 1] = '\xFF';  // the root block's length
  const File damaged = OpenMemory(bytes);
  // Any non-null value will do: the pointer is never followed, and the failed call has to replace
  // it by NULL.
  nemivar_version_info* raw = reinterpret_cast<nemivar_version_info*>(&bytes);
  const Outcome got = Call([&](nemivar_error** e) { return nemivar_version_info_get(damaged.get(), &raw, e); });
  EXPECT_EQ(got.status, NEMIVAR_ERROR_FORMAT);
  EXPECT_EQ(raw, nullptr);
  // Only the start is compared, since more text may follow it.
  EXPECT_TRUE(got.description.starts_with("version: block at 0x0 has length 65535, past the end of its parent"))
      << got.description;
  EXPECT_EQ(Call([&](nemivar_error** e) { return nemivar_version_info_get(nullptr, &raw, e); }).status,
            NEMIVAR_ERROR_ARGUMENT);
  EXPECT_EQ(Call([&](nemivar_error** e) { return nemivar_version_info_get(damaged.get(), nullptr, e); }).status,
            NEMIVAR_ERROR_ARGUMENT);
  nemivar_version_info_free(nullptr);

  // Every cut of the file gives a result or a failure, never a fault.
  const std::string whole = ReadAll(fixtures + "/version/nemivar-version-languages.dll");
  // Steps of seven bytes reach odd and even lengths alike, so cuts also fall in the middle of
  // 16-bit fields.
  for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
    const File part = OpenMemory(whole.substr(0, cut));
    nemivar_version_info* got_info = nullptr;
    nemivar_error* error = nullptr;
    if (nemivar_version_info_get(part.get(), &got_info, &error) == NEMIVAR_OK) {
      // A cut file may still succeed, and the name must then be a string even if the version
      // information is gone.
      EXPECT_NE(got_info->name, nullptr);
    }
    // Both are freed whatever the result was, since the one that was not set is still null and
    // freeing null does nothing.
    nemivar_version_info_free(got_info);
    nemivar_error_free(error);
  }
}

TEST(Library, TheThemeIsWhatTheBatchProgramWrites) {
  // The process number keeps two runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("nemivar-library-cli-theme-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const auto& [path, index] : {std::pair<std::string, std::size_t>{kWine + "/comctl32.dll", 2},
                                    {kSource + "/tests/fuzz/corpus/s20.ico", 0},
                                    {kSource + "/tests/fuzz/corpus/png32_rgba.ico", 0}}) {
    SCOPED_TRACE(path);
    const File file = OpenPath(path);
    ASSERT_TRUE(file);
    // The place for the paths is null here: a caller that does not want the list still gets the
    // files.
    ASSERT_EQ(Call([&](nemivar_error** e) {
                return nemivar_write_theme(file.get(), index, (root / "library").string().c_str(), "app", nullptr, e);
              }).status,
              NEMIVAR_OK);
    const std::string said = RunCli("--format hicolor --icon-name app --index " + std::to_string(index + 1) +
                                    " --output-dir '" + (root / "cli").string() + "' '" + path + "'");
    EXPECT_NE(said.find("Icon=app\n"), std::string::npos) << said;
    const auto ours = FilesBelow(root / "library");
    // Two empty trees would be equal, so the library's must hold something before the two are
    // compared.
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == FilesBelow(root / "cli"));
    // Cleared after each file, so that sizes written for one icon are not found among those of the
    // next.
    fs::remove_all(root);
  }
}
#endif

}  // namespace
