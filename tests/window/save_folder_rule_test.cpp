// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The save-folder rule that every platform shares (platform/save_folder.h),
// over platform facts the test sets: an installed program saves into the
// pictures folder + "Nemivar", made once, even where it could write its own
// folder (root); a copy of its own saves beside itself unless that folder
// takes no new file.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/save_folder.h"
#include "platform/text.h"

namespace nemivar {
namespace {

class FakeFacts final : public SaveFolderFacts {
 public:
  bool IsInstalled(const std::u16string& folder) override { return installed.contains(folder); }
  bool RefusesNewFiles(const std::u16string& folder) override { return refusing.contains(folder); }
  std::u16string PicturesFolder() override {
    if (!pictures) throw Failure(FailureKind::PathNotFound, u"Pictures");
    return *pictures;
  }
  void MakeFolder(const std::u16string& folder) override {
    made.push_back(folder);
    if (fail_make) throw Failure(FailureKind::PermissionDenied, folder);
  }
  char16_t Separator() const override { return separator; }

  std::set<std::u16string> installed;
  std::set<std::u16string> refusing;
  std::optional<std::u16string> pictures;
  bool fail_make = false;
  char16_t separator = u'/';
  std::vector<std::u16string> made;
};

TEST(SaveFolderRule, IsTheUsersFolderForAnInstalledProgramElseTheProgramFolderThatTakesFiles) {
  struct Case {
    std::string_view label;
    char16_t separator;
    std::u16string program;
    bool installed;
    bool program_refuses;
    std::optional<std::u16string> pictures;
    bool fail_make;
    std::u16string expected;  // empty: the failure of that number
    std::int32_t failure = 0;
  };
  const Case cases[] = {
      {"a portable copy in a folder that takes files", u'/', u"/home/u/nemivar", false, false, u"/home/u/Pictures",
       false, u"/home/u/nemivar"},
      {"a portable copy in a missing folder", u'/', u"/gone", false, false, u"/home/u/Pictures", false, u"/gone"},
      {"a portable copy in a folder that takes no file", u'/', u"/media/cd", false, true, u"/home/u/Pictures", false,
       u"/home/u/Pictures/Nemivar"},
      {"installed, run as root (its folder takes files)", u'/', u"/usr/bin", true, false, u"/root/Pictures", false,
       u"/root/Pictures/Nemivar"},
      {"installed, run as a user", u'/', u"/usr/bin", true, true, u"/home/u/Pictures", false,
       u"/home/u/Pictures/Nemivar"},
      {"installed on Windows, elevated", u'\\', u"C:\\Program Files\\Nemivar", true, false,
       u"C:\\users\\u\\Pictures", false, u"C:\\users\\u\\Pictures\\Nemivar"},
      {"installed on Windows, a pictures folder at a root", u'\\', u"C:\\Program Files", true, true, u"D:\\", false,
       u"D:\\Nemivar"},
      {"installed, a pictures folder that cannot be made", u'/', u"/usr/bin", true, false, u"/root/Pictures", true,
       u"", 70},
      {"installed on Windows, no pictures folder", u'\\', u"C:\\Program Files", true, false, std::nullopt, false,
       u"", 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label));
    FakeFacts facts;
    facts.separator = c.separator;
    if (c.installed) facts.installed.insert(c.program);
    if (c.program_refuses) facts.refusing.insert(c.program);
    facts.pictures = c.pictures;
    facts.fail_make = c.fail_make;
    SaveFolderRule rule(facts);
    for (int ask = 0; ask < 2; ++ask) {
      if (c.expected.empty()) {
        try {
          rule.SaveFolder(c.program);
          ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
          EXPECT_EQ(failure.number(), c.failure);
        }
      } else {
        EXPECT_EQ(Utf16ToUtf8(rule.SaveFolder(c.program)), Utf16ToUtf8(c.expected));
      }
    }
    // The user folder is made the first time only; one that could not be
    // made is tried again.
    const bool user_folder = c.installed || c.program_refuses;
    const std::size_t makes = !user_folder || !c.pictures ? 0 : c.fail_make ? 2 : 1;
    EXPECT_EQ(facts.made.size(), makes);
    if (!facts.made.empty() && !c.expected.empty()) {
      EXPECT_EQ(facts.made[0], c.expected);
    }
  }
}

}  // namespace
}  // namespace nemivar
