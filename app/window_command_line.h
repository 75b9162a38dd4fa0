// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// What the window program answers on the terminal instead of opening its
// window: `nemivar --help` and `nemivar --version` (both builds). Any other
// first argument is the file to open.

#include <string>
#include <string_view>

namespace nemivar::app {

enum class WindowCommand { kOpenWindow, kHelp, kVersion };

inline WindowCommand CommandOf(std::u16string_view first_argument) {
  if (first_argument == u"--help") return WindowCommand::kHelp;
  if (first_argument == u"--version") return WindowCommand::kVersion;
  return WindowCommand::kOpenWindow;
}

// The text for the command, UTF-8, ending in a line break; `program` is the
// name the help shows (nemivar, nemivar.exe).
inline std::string CommandText(WindowCommand command, std::string_view program) {
  if (command == WindowCommand::kVersion) return "nemivar " NEMIVAR_VERSION "\n";
  std::string text = "Usage: ";
  text += program;
  text += " [FILE]\n";
  text +=
      "Shows the icons of a Windows program or library file (.exe, .dll) one at a\n"
      "time in a window and saves the icon on show as a 16-colour icon file.\n"
      "\n"
      "  FILE       start with FILE extracted, as if it had been double-clicked\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "A copy run from a folder of its own saves beside itself; an installed copy\n"
      "saves into Nemivar in the user's pictures folder. The batch program is\n"
      "nemivar-cli, the file managers' thumbnails come from nemivar-thumbnailer.\n";
  return text;
}

}  // namespace nemivar::app
