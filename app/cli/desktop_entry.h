// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A desktop entry (Freedesktop Desktop Entry 1.5) that starts a Windows
// program: the text of the file, and the rules it needs on its own.
//
// Two layers of escaping stand between a program's path and the Exec key.
// First the argument is quoted for the command line the desktop splits
// (inside double quotes, " ` $ and \ take a backslash), then the whole value
// is escaped as every string value is (\ becomes \\). So the path
//   /games/A$B/run.exe
// is written   Exec=wine "/games/A\\$B/run.exe"
// and a percent sign, which would start a field code, is doubled.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nemivar::cli {

// What an entry says about one program.
struct DesktopEntryFacts {
  std::u16string name;                 // the program's own name (Name=)
  std::u16string product_name;         // may be empty
  std::u16string company_name;         // may be empty
  std::u16string icon;                 // Icon=: a theme icon name or a path; may be empty
  std::u16string program;              // the program's path, as the Exec template's %f
  std::vector<std::u16string> arguments;  // follow the program's path (a shortcut's)
  std::u16string working_folder;       // Path=; may be empty
  std::u16string exec_template = u"wine %f";
  std::u16string categories;           // Categories=, as given; may be empty
};

// Why an entry cannot be written, or the entry's text (UTF-8, one key a
// line, ending in a new line).
struct DesktopEntryText {
  std::string text;
  std::u16string failure;  // empty when `text` holds the entry
};
DesktopEntryText MakeDesktopEntry(const DesktopEntryFacts& facts);

// Why an Exec template cannot be used ("--exec ..."), or nothing.
std::optional<std::u16string> CheckExecTemplate(std::u16string_view exec_template);

// One argument as the Exec key's command line takes it, quoted only when it
// holds a character the desktop would read otherwise (before the string
// value's own escaping).
std::u16string QuoteExecArgument(std::u16string_view argument);

// The arguments of a Windows command line, split as the C runtime splits a
// program's command line: blanks separate, double quotes group, 2n
// backslashes before a quote give n and the quote groups, 2n+1 give n and a
// quote, other backslashes are themselves; "" inside quotes is a quote.
std::vector<std::u16string> SplitWindowsArguments(std::u16string_view line);

// The comment an entry carries: the product's and the maker's names where
// they add something to the program's name.
std::u16string EntryComment(std::u16string_view name, std::u16string_view product,
                            std::u16string_view company);

// The name Wine gives the program's windows (their WM_CLASS): the file name,
// lowercase.
std::u16string WineWindowClass(std::u16string_view program);

}  // namespace nemivar::cli
