// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The batch program's options: what a command line asks for, read by one
// loop over a table of options.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nemivar::cli {

// How the output files are named: the window's rule, the whole file name
// and the icon number, or the SHA-256 of the bytes.
enum class NameRule { Window, Full, Hash };

// What is written of each icon: the 16-colour save, an export of the
// group as the file stores it, or the group as the desktop's icon theme
// (hicolor) wants it.
enum class Format { Ico16, Group, Png, Cur, Hicolor };

// Which images of a group --format png writes.
struct PngSize {
  enum class Kind { Largest, Side, All };
  Kind kind = Kind::Largest;
  int side = 0;  // for Side
};

// A range of icon numbers, both ends included.
struct IconRange {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

struct Options {
  std::optional<std::u16string> output_dir;
  // -o: the path that the run's one result is written to ("-": standard
  // output).
  std::optional<std::u16string> output_file;
  bool list = false;
  // --info: print what each FILE says of itself (its version resource).
  bool info = false;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool json = false;
  bool recursive = false;
  bool nul_separated = false;
  // --sandbox: the program confines itself once the options are read
  // (Linux; refused on Windows).
  bool sandbox = false;
  NameRule name_rule = NameRule::Window;
  Format format = Format::Ico16;
  bool format_given = false;
  bool cursors = false;
  std::optional<PngSize> size;
  std::vector<IconRange> indexes;  // empty: every icon
  unsigned jobs = 0;               // 0: as many as the platform offers
  std::vector<std::u16string> files_from;
  std::vector<std::u16string> files;
  // --icon-name: the NAME of --format hicolor's files.
  std::optional<std::u16string> icon_name;
  // --best: the one FILE is a folder; the best icon below it is written.
  bool best = false;
  // --desktop-entry: each FILE's desktop entry is written into the output
  // folder; with --icon-dir its icon theme files into that folder too.
  bool desktop_entry = false;
  std::optional<std::u16string> icon_dir;
  std::optional<std::u16string> exec_template;  // --exec; "wine %f" when not given
  std::optional<std::u16string> categories;     // --categories
  bool force = false;                           // --force: an existing entry is replaced
};

// The options of a command line (without the program name), or nothing with
// the reason in *problem for bad usage.
std::optional<Options> ParseOptions(const std::vector<std::u16string>& arguments, std::u16string* problem);

// --index: whether icon n is asked for. --format hicolor writes one icon of
// each FILE: the first unless --index names another.
bool IsSelected(const Options& options, std::int32_t n);

// The text of --help.
std::u16string_view UsageText();
// The line under a usage problem.
inline constexpr std::u16string_view kUsageLine =
    u"Usage: nemivar-cli [OPTION]... [--output-dir DIR] [--list] FILE...  (--help for more)\n";

}  // namespace nemivar::cli
