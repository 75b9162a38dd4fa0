// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The version resource read from files built by MinGW's resource compiler
// and from the 16-bit fixture; damaged copies of them; --info.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/program_info.h"
#include "platform/text.h"
#include "resource/byte_source.h"
#include "resource/resource_file.h"
#include "resource/version_info.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace nemivar {
namespace {

namespace fs = std::filesystem;
using resource::VersionForm;
using resource::VersionInfo;

// The exact names in these folders matter, because a file without a description string is expected
// to take its program name from its own file name.
const fs::path kVersionFixtures = NEMIVAR_VERSION_FIXTURE_DIR;
const fs::path kFixtures = NEMIVAR_FIXTURE_DIR;

// Goes through char, which may be signed: the cast wraps a negative value modulo 256, so -1
// becomes byte 0xFF and nothing above 0x7F is lost.
std::vector<std::byte> FileBytes(const fs::path& path) {
  const std::string text = test::ReadText(path);
  std::vector<std::byte> bytes(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return bytes;
}

// Binary mode keeps a 0x0A byte from being expanded on Windows. The stream closes when the
// function returns, so the file is complete before a program is started on it.
void WriteFile(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Uses EXPECT and not ASSERT, since ASSERT needs a function returning void. After a failure the
// caller gets an empty ProgramInfo, so callers check `version` before they read it.
engine::ProgramInfo InfoOf(const fs::path& path) {
  auto file = resource::ResourceFile::OpenPath(path);
  EXPECT_TRUE(file.ok()) << path;
  // EXPECT only records the failure and goes on; this return keeps `*file` from being read when
  // there is no file.
  if (!file) return {};
  auto info = engine::ProgramInfoOf(*file, Utf8ToUtf16(path.filename().string()));
  EXPECT_TRUE(info.ok()) << path << ": " << (info.ok() ? "" : info.error().reason);
  return info.ok() ? *info : engine::ProgramInfo{};
}

// Each version is stored as two 32-bit halves holding two 16-bit numbers apiece: 5.6.7.65535 is
// 0x00050006 and 0x0007FFFF. `product` picks the pair.
std::string Fixed(const VersionInfo& info, bool product) {
  if (!info.fixed) return "(none)";
  return product ? resource::VersionText(info.fixed->product_version_ms, info.fixed->product_version_ls)
                 : resource::VersionText(info.fixed->file_version_ms, info.fixed->file_version_ls);
}

// Gives the key in the case it is stored in, so expected values have to be spelled as the file
// spells them.
std::string Chosen(const VersionInfo& info) {
  return info.Chosen() != nullptr ? Utf16ToUtf8(info.Chosen()->key) : "(none)";
}

// The value of `key` in the table stored as `table`.
std::string StringOf(const VersionInfo& info, std::u16string_view table, std::u16string_view key) {
  // The table's key must match exactly, case included, while Find ignores the case of the string's
  // key. The first table with the key decides.
  for (const resource::StringTable& stored : info.tables) {
    if (stored.key != table) continue;
    const std::u16string* value = stored.Find(key);
    return value != nullptr ? Utf16ToUtf8(*value) : "(missing)";
  }
  // A different text from "(missing)", so a failed comparison shows whether the table or only the
  // string was absent. A stored empty value gives neither, just "".
  return "(no table)";
}

// What each fixture holds, as its .rc file (or the NE writer) says.
TEST(VersionInfo, FixturesReadAsStored) {
  // `tables` counts all the string tables read, not only the chosen one, and `chosen` is compared
  // as stored.
  struct Case {
    std::string_view label;
    fs::path file;
    std::string name, file_version, product_version, chosen;
    std::size_t tables;
  };
  // Each row reaches the name by another path: the first translation, a fixed fall-back key, the
  // first table, or no table at all. In the languages file the chosen table is not the first
  // stored, so taking index 0 would fail there.
  const Case cases[] = {
      {"several languages, Japanese listed first", kVersionFixtures / "nemivar-version-languages.dll",
       "バージョン試験", "1.2.3.4", "5.6.7.65535", "041104B0", 3},
      {"a translation no table has: the first fall-back", kVersionFixtures / "nemivar-version-wrong-translation.dll",
       "Wrong translation", "2.0.0.0", "2.0.0.0", "040904E4", 2},
      {"no translation table and no fall-back: the first table",
       kVersionFixtures / "nemivar-version-no-translation.dll", "First stored", "3.1.0.0", "3.1.0.0", "041104B0", 2},
      {"no StringFileInfo: the file name", kVersionFixtures / "nemivar-version-no-strings.dll",
       "nemivar-version-no-strings", "4.0.1.2", "4.0.0.0", "(none)", 0},
      {"a 16-bit NE file", kFixtures / "nemivar-fixture-ne-version.exe", "Nemivar 16-bit fixture", "3.10.0.1",
       "3.10.0.0", "040904E4", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const engine::ProgramInfo info = InfoOf(c.file);
    EXPECT_EQ(Utf16ToUtf8(info.name), c.name);
    // Stops the whole test, later cases included, because the checks below read through the
    // optional.
    ASSERT_TRUE(info.version.has_value());
    EXPECT_EQ(Fixed(*info.version, false), c.file_version);
    EXPECT_EQ(Fixed(*info.version, true), c.product_version);
    EXPECT_EQ(Chosen(*info.version), c.chosen);
    EXPECT_EQ(info.version->tables.size(), c.tables);
  }
}

TEST(VersionInfo, EveryStringOfEveryLanguage) {
  const engine::ProgramInfo info = InfoOf(kVersionFixtures / "nemivar-version-languages.dll");
  ASSERT_TRUE(info.version.has_value());
  const VersionInfo& v = *info.version;
  // The low word is the language and the high word the code page, the reverse of a table's key:
  // 0x04B00411 belongs to 041104B0. The order is that of the file, which puts Japanese first
  // although the English table is stored first.
  EXPECT_EQ(v.translations, (std::vector<std::uint32_t>{0x04B00411, 0x04B00409, 0x04E40407}));
  ASSERT_EQ(v.tables.size(), 3u);
  EXPECT_EQ(v.tables[0].key, u"040904b0");  // stored in lower case
  // Listed in stored order, since the loop below compares by index. PrivateBuild is there to show
  // that a string with an empty value is kept and not dropped.
  const std::vector<std::pair<std::u16string, std::string>> english = {
      {u"CompanyName", "Nemivar developers"},
      {u"FileDescription", "Nemivar version fixture"},
      {u"FileVersion", "1.2.3.4"},
      {u"InternalName", "languages"},
      {u"LegalCopyright", "Copyright © 2026 Nemivar developers"},
      {u"OriginalFilename", "nemivar-version-languages.dll"},
      {u"ProductName", "Nemivar"},
      {u"ProductVersion", "5.6.7"},
      {u"Comments", "a key of the file's own"},
      {u"PrivateBuild", ""}};
  // Keeps the index below within both lists, and also fails if the reader finds a string too many.
  ASSERT_EQ(v.tables[0].strings.size(), english.size());
  for (std::size_t i = 0; i < english.size(); ++i) {
    EXPECT_EQ(v.tables[0].strings[i].key, english[i].first);
    EXPECT_EQ(Utf16ToUtf8(v.tables[0].strings[i].value), english[i].second);
  }
  EXPECT_EQ(StringOf(v, u"041104B0", u"ProductName"), "アイコン一括保存");
  EXPECT_EQ(StringOf(v, u"041104B0", u"specialbuild"), "特別 𝄞");  // keys match without regard to case
  EXPECT_EQ(StringOf(v, u"040704E4", u"FileDescription"), "Versionsprüfung");
  // The German table exists but lacks this key: a lookup stays within its table and does not
  // borrow the English value.
  EXPECT_EQ(StringOf(v, u"040704E4", u"CompanyName"), "(missing)");
}

TEST(VersionInfo, SixteenBitTextIsWindows1252) {
  const engine::ProgramInfo info = InfoOf(kFixtures / "nemivar-fixture-ne-version.exe");
  ASSERT_TRUE(info.version.has_value());
  const VersionInfo& v = *info.version;
  EXPECT_EQ(v.translations, (std::vector<std::uint32_t>{0x04E40409}));
  EXPECT_EQ(StringOf(v, u"040904E4", u"LegalCopyright"), "© 2026 Nemivar developers");
  EXPECT_EQ(StringOf(v, u"040904E4", u"Comments"), "costs € 0");
  EXPECT_EQ(StringOf(v, u"040904E4", u"OriginalFilename"), "NEMIVAR.EXE");
}

TEST(VersionInfo, FilesWithoutOne) {
  // A DLL, a 16-bit program and a plain icon file. For all three a missing version resource is a
  // normal result and not an error, as InfoOf expects success from both of its calls.
  for (const fs::path& path : {kFixtures / "nemivar-fixture.dll", kFixtures / "nemivar-fixture-ne.exe",
                               kFixtures / "g_bpp4.ico"}) {
    SCOPED_TRACE(path.string());
    const engine::ProgramInfo info = InfoOf(path);
    EXPECT_FALSE(info.version.has_value());
    // With no version to name the program, the name is the file name without its extension:
    // "g_bpp4.ico" gives "g_bpp4".
    EXPECT_EQ(Utf16ToUtf8(info.name), path.stem().string());
  }
}

TEST(VersionInfo, ChoiceOfTable) {
  // Builds tables that have a key and no strings, which is enough here because the cases differ
  // only in keys and translations.
  const auto tables = [](std::initializer_list<std::u16string> keys) {
    std::vector<resource::StringTable> out;
    for (const std::u16string& key : keys) out.push_back({key, {}});
    return out;
  };
  // `chosen` is an index into `tables`, and empty when there is no table to choose from.
  struct Case {
    std::string_view label;
    std::vector<resource::StringTable> tables;
    std::vector<std::uint32_t> translations;
    std::optional<std::size_t> chosen;
  };
  // The order under test is the first translation's key, then 040904B0, 040904E4 and 000004B0,
  // then index 0. In the third case 0x04B00409 asks for 040904B0, which is absent, as are the
  // other fall-backs; the result is 0 although the second translation names table 1.
  const Case cases[] = {
      {"the first translation", tables({u"040904B0", u"041104B0"}), {0x04B00411, 0x04B00409}, 1},
      {"its key in either case", tables({u"040904B0", u"041104b0"}), {0x04B00411}, 1},
      {"a later translation is not taken", tables({u"040704E4", u"041104B0"}), {0x04B00409, 0x04B00411}, 0},
      {"040904B0 before 040904E4", tables({u"000004B0", u"040904E4", u"040904B0"}), {}, 2},
      {"040904E4 before 000004B0", tables({u"000004B0", u"040904E4"}), {0x04B00407}, 1},
      {"000004B0 before the first", tables({u"041104B0", u"000004B0"}), {}, 1},
      {"the first stored", tables({u"041104B0", u"040C04B0"}), {0x04E40407}, 0},
      {"none", tables({}), {0x04B00409}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(resource::ChooseTable(c.tables, c.translations), c.chosen);
  }
  // The key is made in lower case while files may store it in upper case, so a match between the
  // two has to ignore case.
  EXPECT_EQ(resource::TranslationKey(0x04B00411), u"041104b0");
}

// The version resource of a fixture, as bytes.
std::vector<std::byte> VersionBytes(const fs::path& path) {
  // Every failure comes back as an empty vector, so each caller asserts that the result is not
  // empty before it patches or reads it.
  auto file = resource::ResourceFile::OpenPath(path);
  if (!file) return {};
  auto range = file->VersionResource();
  // Two different outcomes end here: the lookup failed, or it succeeded and the file has no
  // version resource.
  if (!range || !*range) return {};
  // Only the resource's own bytes are read, so offset 0 in the result is the root block's length
  // word, whatever the resource's place in the file.
  auto bytes = file->reader().ReadRange((*range)->offset, (*range)->size);
  return bytes ? *bytes : std::vector<std::byte>();
}

// Where the block whose key is `key` starts (the key follows the three
// 16-bit words of its header; `header` is 6, or 4 in the 8-bit form).
std::size_t BlockOf(const std::vector<std::byte>& bytes, std::u16string_view key, VersionForm form) {
  // The pattern holds the key as stored: two bytes a character, low byte first, in the wide form,
  // and one byte in the narrow. It has no terminating zero.
  std::vector<std::byte> pattern;
  for (char16_t c : key) {
    pattern.push_back(static_cast<std::byte>(c & 0xFF));
    if (form == VersionForm::Wide) pattern.push_back(static_cast<std::byte>(c >> 8));
  }
  // Takes the first hit, so for a key that several tables hold, such as ProductName, the block
  // found is the one stored earliest.
  const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  EXPECT_NE(found, bytes.end()) << Utf16ToUtf8(key);
  // Steps back from the key to the block's length word. The root's key, found at 6 in the wide
  // form, gives block 0.
  return static_cast<std::size_t>(found - bytes.begin()) - (form == VersionForm::Wide ? 6 : 4);
}

// Low byte first, as the resource stores its words. at() throws when the offset is outside the
// vector, so a wrong offset ends the test instead of writing past the end. Bits above the lowest
// 16 are dropped.
void Put16(std::vector<std::byte>& bytes, std::size_t at, unsigned value) {
  bytes.at(at) = static_cast<std::byte>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::byte>((value >> 8) & 0xFF);
}
// The reverse of Put16: the bytes 0x34 0x02 give 0x0234. It is also bounds-checked by at().
unsigned Get16(const std::vector<std::byte>& bytes, std::size_t at) {
  return std::to_integer<unsigned>(bytes.at(at)) | (std::to_integer<unsigned>(bytes.at(at + 1)) << 8);
}

// One damaged copy per case: what it breaks, and the reason's words (empty:
// the resource still reads, with the value given).
TEST(VersionInfo, DamagedResourcesGiveReasons) {
  using Patch = void (*)(std::vector<std::byte>&, VersionForm);
  // `patch` is a plain function pointer, so the lambdas below cannot capture anything. They get
  // the form as an argument to hand on to BlockOf.
  struct Case {
    std::string_view label;
    VersionForm form;
    Patch patch;
    std::string reason;
  };
  const fs::path pe = kVersionFixtures / "nemivar-version-languages.dll";
  const fs::path ne = kFixtures / "nemivar-fixture-ne-version.exe";
  // A block's word at 0 is its length and the word at 2 the length of its value; most patches
  // change one of them. The fixed part starts at 40: a 6-byte header, 32 bytes of key with its
  // zero, and 2 of padding. Its signature is 0xFEEF04BD, low word first, so clearing the word at
  // 40 leaves the 0xfeef0000 of the reason.
  const Case cases[] = {
      {"the root's length past the end", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm) { Put16(b, 0, static_cast<unsigned>(b.size() + 4)); },
       "block at 0x0 has length"},
      {"a child's length past its parent", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"StringFileInfo", f), 0xFFF0); },
       "past the end of its parent"},
      {"a length shorter than a header", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"041104B0", f), 3); }, "too short"},
      {"a key without its terminator", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm f) {
         // Overwrites everything from the key to the end of the block, so no zero is left inside
         // it. The loop can read the length again on each turn because it starts behind the header
         // and does not touch that word.
         const std::size_t block = BlockOf(b, u"CompanyName", f);
         for (std::size_t at = block + 6; at + 1 < block + Get16(b, block); at += 2) Put16(b, at, u'X');
       },
       "has no terminating zero"},
      {"the fixed part's length lies", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm) { Put16(b, 2, 0x1000); }, "runs past its block"},
      {"the fixed part's signature", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"VS_VERSION_INFO", f) + 40, 0); },
       "signature 0xfeef0000"},
      {"the translations' length lies", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"Translation", f) + 2, 0x400); },
       "runs past its block"},
      {"a root that is not VS_VERSION_INFO", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm) { Put16(b, 6, u'W'); }, "not \"VS_VERSION_INFO\""},
      {"a string's value length lies: read to its zero", VersionForm::Wide,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"ProductName", f) + 2, 0x7FFF); }, ""},
      {"8-bit: a key without its terminator", VersionForm::Narrow,
       [](std::vector<std::byte>& b, VersionForm f) {
         // The same one byte at a time, from behind the 4-byte header. Zeros after the block stay,
         // so a reader that searched beyond the block's end would find one and wrongly succeed.
         const std::size_t block = BlockOf(b, u"CompanyName", f);
         for (std::size_t at = block + 4; at < block + Get16(b, block); ++at) b[at] = std::byte{'X'};
       },
       "has no terminating zero"},
      {"8-bit: a child's length past its parent", VersionForm::Narrow,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"VarFileInfo", f), 0x7000); },
       "past the end of its parent"},
      {"8-bit: a string's value length lies: read to its zero", VersionForm::Narrow,
       [](std::vector<std::byte>& b, VersionForm f) { Put16(b, BlockOf(b, u"ProductName", f) + 2, 0x7FFF); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Read afresh for each case, so that one patch does not add to another.
    std::vector<std::byte> bytes = VersionBytes(c.form == VersionForm::Wide ? pe : ne);
    ASSERT_FALSE(bytes.empty());
    c.patch(bytes, c.form);
    // The form is passed in and not taken from FormOf, so damage to the root cannot change which
    // reader is tested.
    const auto read = resource::ReadVersionInfo(bytes, c.form);
    if (c.reason.empty()) {
      ASSERT_TRUE(read.ok()) << read.error().reason;
      // The two fixtures hold different product names, so the table asked for and the text
      // expected both follow the form.
      const std::string expected = c.form == VersionForm::Wide ? "アイコン一括保存" : "Nemivar";
      EXPECT_EQ(StringOf(*read, c.form == VersionForm::Wide ? u"041104B0" : u"040904E4", u"ProductName"), expected);
    } else {
      ASSERT_FALSE(read.ok());
      // Looks for a part of the reason only, so most cases need not know the offsets in the
      // fixture.
      EXPECT_NE(read.error().reason.find(c.reason), std::string::npos) << read.error().reason;
      // Whatever the detail, the reason has to open with the "version: " prefix or with a quoted
      // name.
      EXPECT_TRUE(read.error().reason.starts_with("version: ") || read.error().reason.starts_with("\""))
          << read.error().reason;
    }
  }
}

TEST(VersionInfo, FormIsToldByTheBytes) {
  const std::vector<std::byte> wide = VersionBytes(kVersionFixtures / "nemivar-version-languages.dll");
  const std::vector<std::byte> narrow = VersionBytes(kFixtures / "nemivar-fixture-ne-version.exe");
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(narrow.empty());
  // FormOf is given the bytes alone, without the type of the file they came from.
  EXPECT_EQ(resource::FormOf(wide), VersionForm::Wide);
  EXPECT_EQ(resource::FormOf(narrow), VersionForm::Narrow);
  // Each read in the other's form fails: its root is no VS_VERSION_INFO.
  EXPECT_FALSE(resource::ReadVersionInfo(wide, VersionForm::Narrow).ok());
  EXPECT_FALSE(resource::ReadVersionInfo(narrow, VersionForm::Wide).ok());
}

// Every shorter copy of a resource fails with a reason, and no read leaves
// the bytes it was given (ASan watches).
TEST(VersionInfo, EveryCutLengthFails) {
  for (const auto& [path, form] : {std::pair{kVersionFixtures / "nemivar-version-languages.dll", VersionForm::Wide},
                                   std::pair{kFixtures / "nemivar-fixture-ne-version.exe", VersionForm::Narrow}}) {
    const std::vector<std::byte> bytes = VersionBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    // The root's own length and not bytes.size(), since any bytes behind the root are not part of
    // it and cutting them off need not make the read fail.
    const std::size_t stored = Get16(bytes, 0);
    // The uncut root must read, otherwise the failures below would prove nothing about the cut.
    ASSERT_TRUE(resource::ReadVersionInfo(std::span(bytes).first(stored), form).ok());
    // Runs from the empty input up to a copy that lacks only its last byte.
    for (std::size_t n = 0; n < stored; ++n) {
      // A copy of its own, so that ASan sees a read past it.
      const std::vector<std::byte> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      const auto read = resource::ReadVersionInfo(cut, form);
      EXPECT_FALSE(read.ok()) << path << " cut to " << n << " bytes";
    }
  }
}

// Bytes overwritten at random moments of the resource (a fixed seed): a
// result or a reason, and never a read outside the bytes (ASan watches).
TEST(VersionInfo, RandomDamageGivesAResultOrAReason) {
  // The standard fixes the sequence mt19937 gives for a seed, so a failure can be repeated. One
  // generator serves both files: changing the number of draws for the first also changes the
  // damage done to the second.
  std::mt19937 random(20261225);
  for (const auto& [path, form] : {std::pair{kVersionFixtures / "nemivar-version-languages.dll", VersionForm::Wide},
                                   std::pair{kFixtures / "nemivar-fixture-ne-version.exe", VersionForm::Narrow}}) {
    const std::vector<std::byte> bytes = VersionBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    std::size_t failed = 0;
    for (int round = 0; round < 3000; ++round) {
      // Starts from the intact bytes each round, so damage does not pile up over the 3000 rounds.
      std::vector<std::byte> damaged = bytes;
      // One to six overwrites. Two may hit the same place, and one may write the value already
      // there, so a round can do less damage than its number says.
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < changes; ++k) {
        constexpr unsigned kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x20};
        // The right side of an assignment is evaluated first, so the value is drawn before the
        // position, on every compiler. Half of the draws take an extreme value from kValues, the
        // other half any byte.
        damaged[random() % damaged.size()] = static_cast<std::byte>(
            random() % 2 == 0 ? kValues[random() % std::size(kValues)] : random() % 256);
      }
      const auto read = resource::ReadVersionInfo(damaged, form);
      if (!read.ok()) {
        ++failed;
        EXPECT_TRUE(read.error().reason.find("version: ") != std::string::npos) << read.error().reason;
      } else if (read->chosen) {
        // `chosen` is an index, so it has to lie inside `tables`; with no tables any value at all
        // fails here.
        EXPECT_LT(*read->chosen, read->tables.size());
      }
    }
    // Most damage lands in text, which still reads; some in the lengths.
    EXPECT_GT(failed, 0u) << path;
  }
}

// A damaged resource in a whole file: the file's reason, from the index on.
TEST(VersionInfo, DamagedFileSaysWhere) {
  std::vector<std::byte> bytes = FileBytes(kVersionFixtures / "nemivar-version-languages.dll");
  auto file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(bytes));
  // The intact file is opened only to learn where the resource lies, which gives the place to
  // patch in the file's bytes.
  auto range = file.VersionResource();
  ASSERT_TRUE(range.ok() && range->has_value());
  Put16(bytes, (*range)->offset, 0xFFFF);  // the root's length
  // Opened anew from the patched bytes, so the result does not depend on what the first
  // ResourceFile had already read.
  auto damaged = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(bytes));
  const auto info = engine::ProgramInfoOf(damaged, u"x.dll");
  ASSERT_FALSE(info.ok());
  // The whole reason is compared. 65535 is the 0xFFFF written above, 0x0 counts from the start of
  // the resource and not of the file, and the root's parent ends where the resource does, at its
  // size.
  EXPECT_EQ(info.error().reason, "version: block at 0x0 has length 65535, past the end of its parent at " +
                                     resource::HexText((*range)->size));
}

// nemivar-cli --info: text and JSON, a file without a version resource (no
// failure) and a damaged one (a failure with the reader's reason).
TEST(VersionInfo, CommandLine) {
  const test::ScratchFolder folder("version-cli");
  std::vector<std::byte> bytes = FileBytes(kVersionFixtures / "nemivar-version-languages.dll");
  auto range = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(bytes)).VersionResource();
  ASSERT_TRUE(range.ok() && range->has_value());
  Put16(bytes, (*range)->offset + 2, 0x1000);  // the fixed part's length
  const fs::path damaged = folder.path() / "damaged.dll";
  WriteFile(damaged, bytes);

  const std::string cli = test::ShellQuote(NEMIVAR_CLI);
  const std::string languages = test::ShellQuote((kVersionFixtures / "nemivar-version-languages.dll").string());
  const std::string none = test::ShellQuote((kFixtures / "nemivar-fixture.dll").string());
  const std::string ne = test::ShellQuote((kFixtures / "nemivar-fixture-ne-version.exe").string());
  const fs::path status_file = folder.path() / "status";
  // Returns standard output together with the exit status. The shell writes the status to a file
  // right after the command, before anything else can replace `$?`. Each run overwrites "err", so
  // it has to be read before the next run.
  const auto run = [&](const std::string& arguments) {
    const std::string err = test::ShellQuote((folder.path() / "err").string());
    const std::string out =
        test::RunCommand(cli + " " + arguments + " 2>" + err + "; echo $? >" + test::ShellQuote(status_file.string()));
    return std::pair{out, std::atoi(test::ReadText(status_file).c_str())};
  };

  // One JSON line a file, in the order of the arguments. The file without a version resource
  // leaves the status at 0.
  const auto [json_text, json_status] = run("--info --json " + languages + " " + none + " " + ne);
  EXPECT_EQ(json_status, 0);
  const std::vector<std::string> lines = test::Lines(json_text);
  ASSERT_EQ(lines.size(), 3u) << json_text;
  const auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["name"], "バージョン試験");
  // JSON gives table keys in lower case, although this one is stored as 041104B0.
  EXPECT_EQ(first["language"], "041104b0");
  EXPECT_EQ(first["version"], nlohmann::json({{"file", "1.2.3.4"}, {"product", "5.6.7.65535"}}));
  EXPECT_EQ(first["strings"].size(), 3u);
  EXPECT_EQ(first["strings"]["040904b0"]["PrivateBuild"], "");
  EXPECT_EQ(first["strings"]["040704e4"]["FileDescription"], "Versionsprüfung");
  EXPECT_EQ(first["strings"]["041104b0"]["SpecialBuild"], "特別 𝄞");
  const auto second = nlohmann::json::parse(lines[1]);
  // A file without a version still gets its full line: the name from the file name, null for
  // version and language, and an empty object for the strings.
  EXPECT_EQ(second["name"], "nemivar-fixture");
  EXPECT_TRUE(second["version"].is_null());
  EXPECT_TRUE(second["language"].is_null());
  EXPECT_EQ(second["strings"], nlohmann::json::object());
  const auto third = nlohmann::json::parse(lines[2]);
  EXPECT_EQ(third["strings"]["040904e4"]["LegalCopyright"], "© 2026 Nemivar developers");

  const auto [text, text_status] = run("--info " + languages);
  EXPECT_EQ(text_status, 0);
  // Strings of the chosen table are printed without a table key, those of the other tables with it
  // in front. The newline in each text makes sure that nothing follows the value.
  for (const std::string line : {"  Name: バージョン試験\n", "  File version: 1.2.3.4\n", "  Language: 041104b0\n",
                                 "  ProductName: アイコン一括保存\n", "  040904b0 ProductName: Nemivar\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;

  // The damaged file comes first, to show that the run goes on to the next file and still ends
  // with status 1.
  const auto [failed, failed_status] = run("--info --json " + test::ShellQuote(damaged.string()) + " " + languages);
  EXPECT_EQ(failed_status, 1);
  const std::vector<std::string> failed_lines = test::Lines(failed);
  ASSERT_EQ(failed_lines.size(), 2u) << failed;
  const auto failure = nlohmann::json::parse(failed_lines[0]);
  EXPECT_EQ(failure["failed"], true);
  // 0x28 is 40, where the fixed part starts behind header, key and padding, and 4096 is the 0x1000
  // patched in.
  EXPECT_EQ(failure["description"],
            "version: the value of \"VS_VERSION_INFO\" at 0x28 (4096 bytes) runs past its block");
  // The same reason also goes to standard error, there with the file's name in front.
  EXPECT_NE(test::ReadText(folder.path() / "err").find("damaged.dll: version: the value"), std::string::npos);

  // --info and --list exclude each other: status 2 stands apart from the 1 of a file that failed,
  // and nothing is printed to standard output.
  const auto [usage, usage_status] = run("--info --list " + languages);
  EXPECT_EQ(usage_status, 2);
  EXPECT_TRUE(usage.empty());
}

}  // namespace
}  // namespace nemivar
