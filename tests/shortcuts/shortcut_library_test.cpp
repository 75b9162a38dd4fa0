// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Shortcuts through the library: a shortcut in a Wine prefix laid out on
// disk opens as the one icon it shows, its origin says where that icon
// comes from, and one whose icon cannot be found fails naming the path it
// looked for.
#include <nemivar/nemivar.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/shortcuts/link_builder.h"
#include "tests/support/scratch_folder.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;
using test::LinkBuilder;

// Lays out a small Wine prefix in a scratch folder, writes shortcuts to its desktop and opens them
// through the library's C interface. The same shell32.dll opened directly serves as the reference:
// the icon and group id reached through a shortcut must equal those at the group its origin names.
// Objects handed out by the library go straight into an Owned pointer, and the overloads here pick
// the matching release function by type. Failures are compared by status and by description, which
// contains paths of the scratch prefix.
struct Closer {
  void operator()(nemivar_file* f) const { nemivar_close(f); }
  void operator()(nemivar_error* e) const { nemivar_error_free(e); }
  void operator()(nemivar_bytes* b) const { nemivar_bytes_free(b); }
  void operator()(nemivar_origin_info* o) const { nemivar_origin_free(o); }
  void operator()(nemivar_group_info* g) const { nemivar_group_info_free(g); }
};
// unique_ptr does not call its deleter on null, so an output that a failed call left null needs no
// special treatment.
template <typename T>
using Owned = std::unique_ptr<T, Closer>;

struct Opened {
  Owned<nemivar_file> file;
  int status = NEMIVAR_OK;
  // Stays empty when the library gave no error object.
  std::string description;
};

// Both outputs start as null and are owned whatever the status is, so neither outcome leaks. The
// description is copied into a string before the error is freed on return.
Opened Open(const fs::path& path) {
  nemivar_file* file = nullptr;
  nemivar_error* error = nullptr;
  Opened opened;
  opened.status = nemivar_open_path(path.c_str(), &file, &error);
  opened.file.reset(file);
  const Owned<nemivar_error> owned(error);
  if (error != nullptr) opened.description = nemivar_error_description(error);
  return opened;
}

// Copies the bytes, as the library's buffer is freed on return. A failure is recorded by EXPECT
// and gives an empty vector, because ASSERT cannot be used in a function that returns a value.
std::vector<unsigned char> Ico16(nemivar_file* file, std::size_t index) {
  nemivar_bytes* bytes = nullptr;
  EXPECT_EQ(nemivar_ico16(file, index, &bytes, nullptr), NEMIVAR_OK);
  const Owned<nemivar_bytes> owned(bytes);
  return bytes ? std::vector<unsigned char>(bytes->data, bytes->data + bytes->size) : std::vector<unsigned char>{};
}

// Gives 0 both for a group without an id and for a failed call; only the latter is recorded as a
// test failure.
unsigned GroupId(nemivar_file* file, std::size_t index) {
  nemivar_group_info* info = nullptr;
  EXPECT_EQ(nemivar_group_info_get(file, NEMIVAR_ICONS, index, &info, nullptr), NEMIVAR_OK);
  const Owned<nemivar_group_info> owned(info);
  return info && info->has_id ? info->id : 0;
}

class ShortcutLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = scratch_.path() / "prefix";
    fs::create_directories(prefix_ / "drive_c/windows/system32");
    fs::create_directories(prefix_ / "drive_c/users/someone/Desktop");
    // The names on disk are lower case, while the shortcuts may spell them differently. If Wine's
    // file is missing, copy_file throws and the test fails here.
    fs::copy_file(test::kWineSystemFolder / "shell32.dll", prefix_ / "drive_c/windows/system32/shell32.dll");
    desktop_ = prefix_ / "drive_c/users/someone/Desktop";
  }
  // A shortcut whose icon location is `icon`, index `index`.
  fs::path Write(const std::string& name, std::u16string_view icon, std::int32_t index) {
    // The icon location is the only part, so there is no target to fall back on when the icon
    // cannot be found.
    LinkBuilder link(resource::kLinkHasIconLocation, index);
    link.String(icon);
    link.End();
    const fs::path path = desktop_ / name;
    // The stream is a temporary and closes with the statement, so the file is complete when its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(link.b.data.data()), static_cast<std::streamsize>(link.b.data.size()));
    return path;
  }
  test::ScratchFolder scratch_{"shortcut-library"};
  fs::path prefix_, desktop_;
};

TEST_F(ShortcutLibraryTest, AShortcutIsTheOneIconOfItsTarget) {
  const fs::path shell32 = prefix_ / "drive_c/windows/system32/shell32.dll";
  // Opened once and kept open as the reference for the cases below.
  Opened target = Open(shell32);
  ASSERT_EQ(target.status, NEMIVAR_OK) << target.description;
  struct Case {
    std::string_view label;
    std::string name;  // any name: a shortcut is known by its header
    std::u16string icon;
    std::int32_t index;
    // Compared only for an index of 0 or more; for a negative one the group is checked by its id.
    std::size_t group;
  };
  // The first case differs from the disk in letter case, the second needs %SystemRoot% resolved to
  // the prefix's windows folder.
  const Case cases[] = {
      {"an index", "index.lnk", u"C:\\Windows\\System32\\SHELL32.dll", 3, 3},
      {"a variable", "variable.lnk", u"%SystemRoot%\\system32\\shell32.dll", 5, 5},
      {"a negative index is a resource id", "negative.dat", u"c:\\windows\\system32\\shell32.dll", -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Opened opened = Open(Write(c.name, c.icon, c.index));
    ASSERT_EQ(opened.status, NEMIVAR_OK) << opened.description;
    size_t count = 0;
    ASSERT_EQ(nemivar_count(opened.file.get(), NEMIVAR_ICONS, &count, nullptr), NEMIVAR_OK);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(nemivar_count(opened.file.get(), NEMIVAR_CURSORS, &count, nullptr), NEMIVAR_OK);
    EXPECT_EQ(count, 0u);
    nemivar_origin_info* raw = nullptr;
    ASSERT_EQ(nemivar_origin(opened.file.get(), &raw, nullptr), NEMIVAR_OK);
    const Owned<nemivar_origin_info> origin(raw);
    ASSERT_EQ(origin->shortcut, 1);
    // Both sides are made canonical, so only the file counts and not the spelling of its path.
    EXPECT_EQ(fs::canonical(origin->target), fs::canonical(shell32));
    // The location as the shortcut has it, with the variable not expanded. Narrowing it character
    // by character works because the table's paths are ASCII.
    EXPECT_EQ(std::string(origin->written), std::string(c.icon.begin(), c.icon.end()));
    EXPECT_EQ(origin->index, c.index);
    if (c.index >= 0) {
      EXPECT_EQ(origin->group, c.group);
    } else {
      // Index -4 asks for the group with id 4, wherever it stands in the file, so the position is
      // taken from the origin and the id looked up in the target.
      EXPECT_EQ(GroupId(target.file.get(), origin->group), static_cast<unsigned>(-c.index));
    }
    // The icon and its group are the target's.
    EXPECT_EQ(Ico16(opened.file.get(), 0), Ico16(target.file.get(), origin->group));
    EXPECT_EQ(GroupId(opened.file.get(), 0), GroupId(target.file.get(), origin->group));
    nemivar_bytes* bytes = nullptr;
    // Position 1 is already past the end: the other icons of the target are not reachable through
    // the shortcut.
    EXPECT_EQ(nemivar_ico16(opened.file.get(), 1, &bytes, nullptr), NEMIVAR_ERROR_ARGUMENT);
  }
}

TEST_F(ShortcutLibraryTest, AnIconThatCannotBeFoundNamesWhereItLooked) {
  struct Case {
    std::string_view label;
    std::u16string icon;
    std::int32_t index;
    int status;
    // Empty where only a fragment is checked, by the branch at the end of the loop.
    std::string description;
  };
  const std::string c = (prefix_ / "drive_c").string();
  // The status tells a missing file from a file without the wanted group. An unknown variable
  // stays as written, which makes the path relative, so it is looked for beside the shortcut on
  // the desktop.
  const Case cases[] = {
      {"no such file", u"C:\\windows\\system32\\gone.dll", 0, NEMIVAR_ERROR_NO_FILE,
       "shortcut's icon C:\\windows\\system32\\gone.dll not found: looked for " + c + "/windows/system32/gone.dll"},
      {"an unknown variable", u"%NOWHERE%\\x.dll", 0, NEMIVAR_ERROR_NO_FILE,
       "shortcut's icon %NOWHERE%\\x.dll not found: looked for " + desktop_.string() + "/%NOWHERE%/x.dll"},
      {"an index past the groups", u"C:\\windows\\system32\\shell32.dll", 100000, NEMIVAR_ERROR_NO_ICONS, ""},
      {"no group with the id", u"C:\\windows\\system32\\shell32.dll", -65000, NEMIVAR_ERROR_NO_ICONS,
       "shortcut's icon C:\\windows\\system32\\shell32.dll: no icon group with id 65000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const Opened opened = Open(Write("broken.lnk", k.icon, k.index));
    EXPECT_EQ(opened.status, k.status);
    if (!k.description.empty()) {
      EXPECT_EQ(opened.description, k.description);
    } else {
      // Positions count from 0 but the message counts from 1, so index 100000 is reported as icon
      // 100001.
      EXPECT_NE(opened.description.find(": no icon 100001"), std::string::npos) << opened.description;
    }
  }
}

TEST_F(ShortcutLibraryTest, OtherFilesHaveNoOrigin) {
  Opened opened = Open(prefix_ / "drive_c/windows/system32/shell32.dll");
  ASSERT_EQ(opened.status, NEMIVAR_OK);
  nemivar_origin_info* raw = nullptr;
  ASSERT_EQ(nemivar_origin(opened.file.get(), &raw, nullptr), NEMIVAR_OK);
  const Owned<nemivar_origin_info> origin(raw);
  // Asking for the origin of an ordinary file succeeds: shortcut is 0 and the target is an empty
  // string, not null.
  EXPECT_EQ(origin->shortcut, 0);
  EXPECT_STREQ(origin->target, "");
  EXPECT_EQ(nemivar_origin(nullptr, &raw, nullptr), NEMIVAR_ERROR_ARGUMENT);
  // A damaged shortcut is a failure of its format.
  const fs::path damaged = Write("damaged.lnk", u"C:\\windows\\system32\\shell32.dll", 0);
  // Leaves the 76 header bytes, the 2-byte count and one of the 31 promised characters. The string
  // starts at 76, which is the 0x4c in the expected reason.
  fs::resize_file(damaged, 80);
  const Opened cut = Open(damaged);
  EXPECT_EQ(cut.status, NEMIVAR_ERROR_FORMAT);
  EXPECT_EQ(cut.description.rfind("lnk: icon location at 0x4c: ", 0), 0u) << cut.description;
}

}  // namespace
}  // namespace nemivar
