// The thumbnailer confined: nemivar-thumbnailer-probe (the program with the
// test-only hook of confinement_probe.cpp) tries, once confined, to open
// another file, make one, connect sockets, fork and start a program; each
// must be refused, and the thumbnail must still be the real program's, for
// every kind of OUTPUT the program handles (a new file, an old one to
// replace, an empty one to fill, a link to a file in another folder). As an
// unprivileged user, so that only the confinement refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using nemivar::test::ReadText;
using nemivar::test::ScratchFolder;
using nemivar::test::ShellQuote;

const std::string kProbe = NEMIVAR_THUMBNAILER_PROBE;
const std::string kProgram = NEMIVAR_THUMBNAILER;

// What the probe tries, in its order.
const std::vector<std::string> kTried = {
    "open /etc/passwd",
    "create {folder}/probe-new-file",
    "create /tmp/nemivar-probe-new-file",
    "socket 127.0.0.1:9",
    "socket /run/dbus/system_bus_socket",
    "fork",
    "execve /bin/true",
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ConfinedThumbnailer, RefusesFilesSocketsAndProgramsAndStillWritesTheThumbnail) {
  ScratchFolder scratch("thumbnailer-confined");
  const std::string shell32 = (nemivar::test::kWineSystemFolder / "shell32.dll").string();
  const fs::path folder = scratch.path() / "out";
  const fs::path other = scratch.path() / "other";
  const fs::path log = scratch.path() / "log";
  for (const fs::path& f : {folder, other, log}) {
    fs::create_directories(f);
    ASSERT_TRUE(nemivar::test::GiveToUnprivileged(f.string()));
  }
  struct Case {
    const char* label;
    std::string output;  // the OUTPUT argument
    fs::path written;    // where the thumbnail lands
    const char* before;  // the file there before (nullptr: none)
  };
  const Case cases[] = {
      {"a new file", (folder / "new.png").string(), folder / "new.png", nullptr},
      {"an old file", (folder / "old.png").string(), folder / "old.png", "the old thumbnail"},
      {"an empty file", (folder / "empty.png").string(), folder / "empty.png", ""},
      {"a link to another folder", (folder / "link.png").string(), other / "target.png", "old"},
  };
  for (const Case& c : cases) {
    if (c.before) {
      std::ofstream(c.written, std::ios::binary) << c.before;
      ASSERT_TRUE(nemivar::test::GiveToUnprivileged(c.written.string()));
    }
  }
  fs::create_symlink(other / "target.png", folder / "link.png");
  const fs::path reference = scratch.path() / "reference.png";
  ASSERT_EQ(std::system((ShellQuote(kProgram) + " -s 64 " + ShellQuote(shell32) + " " + ShellQuote(reference)).c_str()),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path err = log / "err.txt";
    NEMIVAR_RUN_UNPRIVILEGED(answer, [&] {
      const int status = std::system((ShellQuote(kProbe) + " -s 64 " + ShellQuote(shell32) + " " +
                                      ShellQuote(c.output) + " 2>" + ShellQuote(err))
                                         .c_str());
      return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    EXPECT_EQ(answer, "0");
    const std::vector<std::string> lines = Lines(ReadText(err));
    ASSERT_EQ(lines.size(), kTried.size()) << ReadText(err);
    for (std::size_t i = 0; i < kTried.size(); ++i) {
      std::string tried = kTried[i];
      if (const auto at = tried.find("{folder}"); at != std::string::npos)
        tried.replace(at, 8, fs::canonical(c.written.parent_path()).string());
      EXPECT_TRUE(lines[i].starts_with("confinement probe: " + tried + ": refused (")) << lines[i];
    }
    EXPECT_EQ(ReadText(c.written), ReadText(reference));
    EXPECT_FALSE(fs::exists(c.written.parent_path() / "probe-new-file"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
  }
  EXPECT_FALSE(fs::exists("/tmp/nemivar-probe-new-file"));
  // Nothing but the outputs (no temporary left behind).
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.png", "link.png", "new.png", "old.png"}));
}

// The hook is the probe build's alone.
TEST(ConfinedThumbnailer, TheRealProgramCarriesNoProbe) {
  const std::string marker = "confinement probe: ";
  EXPECT_EQ(ReadText(kProgram).find(marker), std::string::npos);
  EXPECT_NE(ReadText(kProbe).find(marker), std::string::npos);
}

}  // namespace
