// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The desktop entry's text: quoting a path for Exec, a shortcut's Windows
// arguments split as a Windows program receives them (checked against a
// program run under Wine), and whole entries checked by
// desktop-file-validate.
#include "app/cli/desktop_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/text.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;
using namespace nemivar;
using namespace nemivar::cli;
using nemivar::test::ReadText;
using nemivar::test::RunCommand;
using nemivar::test::ShellQuote;

namespace {

TEST(DesktopEntry, QuotesAnArgumentOnlyWhenTheDesktopWouldReadItOtherwise) {
  struct Case {
    std::u16string_view argument, quoted;
  } const cases[] = {
      {u"/games/run.exe", u"/games/run.exe"},
      {u"/games/My Game/run.exe", u"\"/games/My Game/run.exe\""},
      {u"/games/A$B`c\"d\\e/x.exe", u"\"/games/A\\$B\\`c\\\"d\\\\e/x.exe\""},
      {u"/games/100%/x.exe", u"/games/100%%/x.exe"},
      {u"/games/it's (1)/x.exe", u"\"/games/it's (1)/x.exe\""},
      {u"", u"\"\""},
      {u"/ゲーム/起動.exe", u"/ゲーム/起動.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted) << Utf16ToUtf8(c.argument);
}

// Lines of a shortcut's arguments and the arguments a Windows program gets.
struct SplitCase {
  // Must hold no line feed: the Wine test writes one case per line and pairs the answers with the
  // table by position.
  std::u16string_view line;
  std::vector<std::u16string> arguments;
};
// Backslashes count only before a quote: a\\b keeps both, three before a quote give one backslash
// and a literal quote, and two before a quote give one backslash while the quote still closes.
// Inside quotes a doubled quote gives one literal quote, and a quote left open runs to the end of
// the line.
const SplitCase kSplitCases[] = {
    {u"", {}},
    {u"  -w   1 ", {u"-w", u"1"}},
    {u"\"C:\\Program Files\\x\" -f", {u"C:\\Program Files\\x", u"-f"}},
    {u"a\\\\b \\\\\\\"c", {u"a\\\\b", u"\\\"c"}},
    {u"\"a\\\\\" b", {u"a\\", u"b"}},
    {u"x\"y z\"w", {u"xy zw"}},
    {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
    {u"\"open", {u"open"}},
    {u"\t-tab\t", {u"-tab"}},
    {u"--name=日本語", {u"--name=日本語"}},
};

TEST(DesktopEntry, SplitsAShortcutsArguments) {
  for (const SplitCase& c : kSplitCases) EXPECT_EQ(SplitWindowsArguments(c.line), c.arguments) << Utf16ToUtf8(c.line);
}

// The same lines given to a real Windows program under Wine: it receives
// what SplitWindowsArguments says.
TEST(DesktopEntry, SplitsAsAWindowsProgramUnderWineReceives) {
  const fs::path program = NEMIVAR_WINDOWS_ARGUMENTS;
  ASSERT_TRUE(fs::exists(program)) << program;
  const fs::path lines = fs::temp_directory_path() / ("nemivar-arguments-" + std::to_string(getpid()));
  {
    // The inner scope closes the stream, so the whole file is on disk before the Wine program
    // opens it.
    std::ofstream out(lines, std::ios::binary);
    for (const SplitCase& c : kSplitCases) out << Utf16ToUtf8(c.line) << '\n';
  }
  const std::string output =
      RunCommand(ShellQuote(std::string(NEMIVAR_SOURCE_DIR) + "/scripts/wine-run") + " " +
                 ShellQuote(program.string()) + " --lines " + ShellQuote(lines.string()) + " 2>/dev/null");
  fs::remove(lines);
  // Starts with one open list for the first line. Each line feed opens the next list, so an empty
  // input line comes back as an empty list and keeps its place.
  std::vector<std::vector<std::u16string>> received(1);
  std::string piece;
  for (char c : output) {
    // Windows programs commonly end text lines with CR LF; the CR is no part of an argument.
    if (c == '\r') continue;
    // The byte 1 ends an argument instead of separating two, so an empty argument would be
    // recorded too.
    if (c == '\x01') {
      received.back().push_back(Utf8ToUtf16(piece));
      piece.clear();
    } else if (c == '\n') {
      received.emplace_back();
    } else {
      piece += c;
    }
  }
  // The last line feed opened a list that no line fills. With no output at all this leaves zero
  // lists, and the size check below stops the test before the table is indexed.
  received.pop_back();
  ASSERT_EQ(received.size(), std::size(kSplitCases)) << output;
  for (std::size_t k = 0; k < received.size(); ++k)
    EXPECT_EQ(SplitWindowsArguments(kSplitCases[k].line), received[k]) << Utf16ToUtf8(kSplitCases[k].line);
}

// Product and company are joined by a dash, but a part that the name already contains is dropped,
// whatever its case: "acme" adds nothing to "Acme Launcher". A blank part is dropped as well,
// while a longer part that merely contains the name stays.
TEST(DesktopEntry, CommentSaysWhatTheNameDoesNot) {
  struct Case {
    std::u16string_view name, product, company, comment;
  } const cases[] = {
      {u"Notepad", u"Wine", u"Microsoft Corporation", u"Wine — Microsoft Corporation"},
      {u"Super Game", u"Super Game", u"Acme", u"Acme"},
      {u"Acme Launcher", u"Super Game", u"acme", u"Super Game"},
      {u"Tool", u"", u"", u""},
      {u"Tool", u"  ", u"Tool Makers Tool", u"Tool Makers Tool"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryComment(c.name, c.product, c.company), c.comment) << Utf16ToUtf8(c.name);
}

TEST(DesktopEntry, RefusesTemplatesAndTextItCannotWrite) {
  struct Case {
    std::u16string_view exec_template;
    bool good;
  } const cases[] = {
      {u"wine %f", true},        {u"env WINEDEBUG=-all wine %f %U", true}, {u"wine", false},
      {u"wine %f %f", false},    {u"wine %f %", false},                   {u"wine\n%f", false},
      {u"echo 100%% %f", true},
  };
  // CheckExecTemplate returns a value only when it refuses the template, hence the negation. Other
  // field codes such as %U may stand beside the one %f, and %% is a literal percent sign.
  for (const Case& c : cases)
    EXPECT_EQ(!CheckExecTemplate(c.exec_template).has_value(), c.good) << Utf16ToUtf8(c.exec_template);

  DesktopEntryFacts facts;
  facts.name = u"Game";
  // A lone low surrogate is not valid UTF-16 and has no UTF-8 form.
  facts.program = u"/games/\xDC80.exe";
  EXPECT_FALSE(MakeDesktopEntry(facts).failure.empty());
  // The path is made writable again, so that the blank name alone causes the second failure.
  facts.program = u"/games/game.exe";
  facts.name = u"  ";
  EXPECT_FALSE(MakeDesktopEntry(facts).failure.empty());
}

TEST(DesktopEntry, WritesAnEntryTheValidatorAccepts) {
  DesktopEntryFacts facts{
      .name = u"My Game: 2\\3",
      .product_name = u"My Game",
      .company_name = u"Acme ゲーム",
      .icon = u"mygame",
      .program = u"/home/me/.wine/drive_c/Program Files/My Game/Game $1.EXE",
      .arguments = {u"-windowed", u"C:\\saves\\slot 1"},
      .working_folder = u"/home/me/.wine/drive_c/Program Files/My Game",
      .exec_template = u"env WINEPREFIX=/home/me/.wine wine %f",
      .categories = u"Game",
  };
  const DesktopEntryText entry = MakeDesktopEntry(facts);
  ASSERT_TRUE(entry.failure.empty()) << Utf16ToUtf8(entry.failure);
  // Exec is escaped twice, first as a quoted argument and then as a desktop entry string: one
  // backslash of C:\saves becomes four in the file, and $ becomes \\$. Name is escaped only once,
  // so 2\3 becomes 2\\3.
  EXPECT_EQ(entry.text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=My Game: 2\\\\3\n"
            "Comment=Acme ゲーム\n"
            "Icon=mygame\n"
            "Exec=env WINEPREFIX=/home/me/.wine wine \"/home/me/.wine/drive_c/Program Files/My Game/Game "
            "\\\\$1.EXE\" -windowed \"C:\\\\\\\\saves\\\\\\\\slot 1\"\n"
            "Path=/home/me/.wine/drive_c/Program Files/My Game\n"
            "StartupWMClass=game $1.exe\n"
            "Categories=Game;\n");
  const fs::path file = fs::temp_directory_path() / ("nemivar-entry-" + std::to_string(getpid()) + ".desktop");
  std::ofstream(file, std::ios::binary) << entry.text;
  // The echoed status joins the validator's output, so one comparison checks both that it said
  // nothing and that it exited with 0.
  const std::string said = RunCommand("desktop-file-validate " + ShellQuote(file.string()) + " 2>&1; echo status $?");
  fs::remove(file);
  EXPECT_EQ(said, "status 0\n");
}

// GLib's own launcher reads the entry back: the program started gets the
// path and the arguments exactly.
TEST(DesktopEntry, GLibStartsTheProgramWithThePathAndArgumentsAsGiven) {
  const fs::path folder = fs::temp_directory_path() / ("nemivar-launch-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path script = folder / "print-arguments";
  const fs::path received = folder / "received";
  // The script ends each argument with the byte 1 and writes to a .part file first. The rename
  // makes the finished file appear in one step, so the polling below can't read half of it.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\001' \"$a\"; done > " +
                               ShellQuote(received.string() + ".part") + " && mv " +
                               ShellQuote(received.string() + ".part") + " " + ShellQuote(received.string()) + "\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::vector<std::u16string> arguments = {u"-w", u"C:\\saves\\slot 1", u"100%", u"a\"b", u"$HOME", u"`x`"};
  DesktopEntryFacts facts;
  facts.name = u"Launch";
  facts.program = u"/games/My $Game (1)/it's \\ 100%/run.exe";
  facts.arguments = arguments;
  // The script takes the place of wine, so it receives the program's path as its first argument
  // and the shortcut's arguments after it.
  facts.exec_template = Utf8ToUtf16(script.string()) + u" %f";
  const DesktopEntryText entry = MakeDesktopEntry(facts);
  ASSERT_TRUE(entry.failure.empty());
  const fs::path file = folder / "launch.desktop";
  std::ofstream(file, std::ios::binary) << entry.text;
  RunCommand("gio launch " + ShellQuote(file.string()) + " 2>&1");
  std::string text;
  // The launcher may return before the script has finished, so this polls for up to 100 times 50
  // ms, about 5 seconds. After that the text is still empty and the comparison fails.
  for (int wait = 0; wait < 100 && (text = fs::exists(received) ? ReadText(received) : "").empty(); ++wait)
    usleep(50'000);
  std::string expected = Utf16ToUtf8(facts.program) + '\x01';
  for (const std::u16string& argument : arguments) expected += Utf16ToUtf8(argument) + '\x01';
  EXPECT_EQ(text, expected) << entry.text;
  fs::remove_all(folder);
}

}  // namespace
