// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/options.h"

#include <algorithm>
#include <array>
#include <span>

#include "app/cli/desktop_entry.h"
#include "app/cli/edit_distance.h"
#include "engine/icon_theme.h"
#include "platform/icon_handles.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

// Turns the command line into one Options value, or into one problem text when something in it is
// not accepted. ParseOptions walks the arguments from left to right, finds each option's row in
// kOptions and lets that row's setter check and store the value; the first refusal ends the walk.
// Combinations are judged afterwards by CheckTogether, so options may stand in any order, and that
// step also settles the format --cursors implies. IsSelected later answers from the stored ranges.
// The help text here is separate from kOptions, so a change to one has to be made in the other by
// hand.
constexpr std::u16string_view kUsage =
    u"Usage: nemivar-cli [OPTION]... [--output-dir DIR] [--list] FILE...\n"
    u"\n"
    u"Takes the icons of each program or library FILE as the window's extract command\n"
    u"does and saves icon n as a 766-byte 16-colour 32x32 icon file named by the\n"
    u"window's rule (the first six characters of the file name in front of any comma,\n"
    u"the icon number, \".ico\"; notepad.exe -> notepa1.ico).\n"
    u"\n"
    u"  --output-dir DIR     write the icon files into DIR (default: the current\n"
    u"                       folder)\n"
    u"  -o, --output PATH    write the one result of the run (one FILE, one icon, one\n"
    u"                       image) to PATH; - for standard output\n"
    u"  --format FORMAT      what is written of each icon: ico16 (the 16-colour save,\n"
    u"                       the default), group (the icon's group as the file\n"
    u"                       stores it, every size and depth, PNG images kept:\n"
    u"                       NAME.group.ico), png (images with full alpha:\n"
    u"                       NAME.SIDE.png, or NAME.WIDTHxHEIGHT.png where not\n"
    u"                       square), cur (the same as --cursors), hicolor (the\n"
    u"                       desktop's icon theme: DIR/SIDExSIDE/apps/NAME.png for\n"
    u"                       each square size stored and each launcher size 16 24\n"
    u"                       32 48 64 128 256 missing, scaled from the next larger\n"
    u"                       image or enlarged from the largest; one icon of each\n"
    u"                       FILE, the first unless --index names another; then\n"
    u"                       the line Icon=NAME, for a desktop entry)\n"
    u"  --icon-name NAME     for hicolor: the NAME (default: the file name without\n"
    u"                       its extension, spaces and the like as _); one FILE\n"
    u"  --best               the one FILE is a folder: of the .ico files, shortcuts\n"
    u"                       and .exe files below it, the one icon a launcher would\n"
    u"                       show is written (the largest, deepest image; then a\n"
    u"                       shortcut's, an icon file's, an executable's first icon;\n"
    u"                       then the name closest to the folder's; setup programs,\n"
    u"                       uninstallers and crash reporters last); with --json\n"
    u"                       first every candidate, best first, with its score\n"
    u"  --desktop-entry      write DIR/NAME.desktop for each FILE (--output-dir DIR\n"
    u"                       needed): a menu entry that starts the program (a\n"
    u"                       shortcut's target, with its arguments and working\n"
    u"                       folder) with Name= its name as --info gives it,\n"
    u"                       Comment= its product and maker where they add to it,\n"
    u"                       Icon= the name --format hicolor gives its icon,\n"
    u"                       StartupWMClass= its file name in lower case, as Wine\n"
    u"                       names its windows; NAME is the name with spaces and\n"
    u"                       the like as _; an existing entry is kept (Linux)\n"
    u"  --icon-dir ICONS     for --desktop-entry: also write the icon into ICONS as\n"
    u"                       --format hicolor --output-dir ICONS does\n"
    u"  --exec TEMPLATE      for --desktop-entry: the command, %f the program's path\n"
    u"                       (default: wine %f)\n"
    u"  --categories LIST    for --desktop-entry: the Categories= key (Game;...)\n"
    u"  --force              for --desktop-entry: replace an existing entry\n"
    u"  --size SIZE          for png: largest (the default: the largest side, then\n"
    u"                       the deepest colour), N (the N x N image; without one,\n"
    u"                       the next larger scaled down by area averaging in\n"
    u"                       premultiplied alpha), all (every image, each named\n"
    u"                       NAME.SIDE.BITSbpp.png; a second image of one size and\n"
    u"                       depth NAME.SIDE.BITSbpp.2.png)\n"
    u"  --index N            take only icon N (numbered from 1, as the output names\n"
    u"                       count them); N-M for a range; may be given again\n"
    u"  --cursors            take the cursor groups in place of the icon groups, as\n"
    u"                       cursor files with their hot spots (NAME.cur) or with\n"
    u"                       --format png as PNG files (NAME.cur.SIDE.png)\n"
    u"  --list               write nothing; print each FILE's icon count and per icon\n"
    u"                       its output names (with --name-rule hash \"icon N\": those\n"
    u"                       names come from the bytes) and its group as stored: the\n"
    u"                       resource's id or \"name\" and its images (size, bits, PNG)\n"
    u"  --info               write nothing; print what each FILE says of itself in its\n"
    u"                       version resource: its name (FileDescription, else\n"
    u"                       ProductName, else the file name without its\n"
    u"                       extension), the fixed file and product versions, the\n"
    u"                       language chosen (the first translation listed, else\n"
    u"                       040904B0, 040904E4, 000004B0, else the first stored)\n"
    u"                       and its strings, one \"Key: value\" a line; the other\n"
    u"                       languages' strings after them\n"
    u"  --name-rule RULE     how the icon files are named: window (the window's rule,\n"
    u"                       the default), full (the whole file name, a hyphen, the\n"
    u"                       number: shell32.dll-1.ico), hash (the SHA-256 of the\n"
    u"                       file's bytes: identical icons are stored once)\n"
    u"  --files-from LIST    also take the FILEs named in LIST, one a line (- :\n"
    u"                       standard input)\n"
    u"  -0, --null           the names in LIST end with NUL, not with a line break\n"
    u"  -r, --recursive      a FILE that is a folder gives every file below it that\n"
    u"                       carries icons (.exe .dll .cpl .ocx .scr .icl .mun .ico\n"
    u"                       .cur .ani); folders reached through symbolic links are\n"
    u"                       not entered; a file found so that has no icons is\n"
    u"                       skipped, not a failure\n"
    u"  --json               print one JSON object a line (JSON Lines) on standard\n"
    u"                       output in place of the paths: one per icon written or\n"
    u"                       listed, one per failure, one per file skipped\n"
    u"  --jobs N             read, draw and write the icons on N threads (default:\n"
    u"                       one per processor, at most 4; one on Windows); the\n"
    u"                       output is the same, in the same order, as with --jobs 1\n"
    u"  -q, --quiet          print no paths and no progress; failures still go to\n"
    u"                       standard error\n"
    u"  --sandbox            for files nobody chose (Linux): once the options are\n"
    u"                       read, the program may read any file but make, write\n"
    u"                       and remove files only in the output folder (Landlock),\n"
    u"                       and opens no socket and starts no program (seccomp)\n"
    u"  --version            show the version\n"
    u"  -h, --help           show this text\n"
    u"  --                   every later argument is a FILE\n"
    u"\n"
    u"Short options can be given together (-rq); a value follows its option as the\n"
    u"next argument, after \"=\" (--format=png) or, for a short one, directly (-oX).\n"
    u"\n"
    u"NAME is the name of icon n's 16-colour file without its \".ico\" (shell31,\n"
    u"shell32.dll-1, or the SHA-256 of the file written), so no other format can take\n"
    u"the name of a 16-colour file: shell31.ico, shell31.group.ico, shell31.256.png,\n"
    u"shell31.256x128.png, shell31.32.8bpp.png, user321.cur, user321.cur.32.png.\n"
    u"Every file is written as the save writes it: a temporary file beside it, then\n"
    u"renamed into place.\n"
    u"\n"
    u"Each written path goes to standard output. A failed icon gives one line on\n"
    u"standard error with the file, the icon number and the failure's number and\n"
    u"description, as the window's error box shows them; so does a FILE that is\n"
    u"missing, unreadable or without icons.\n"
    u"\n"
    u"JSON objects: {\"file\", \"icon\", \"resource\", \"images\", \"output\", \"sha256\",\n"
    u"\"bytes\"} for a file written: \"resource\" is the group's id or name in the file,\n"
    u"\"images\" its stored images ({\"width\", \"height\", \"bits\", \"png\"}), both null\n"
    u"where the stored group cannot be read; a PNG file has \"image\" too, the number\n"
    u"(from 1) of the image it was made of. With --list the same without \"sha256\" and\n"
    u"\"bytes\" (and without \"output\" under --name-rule hash),\n"
    u"and {\"file\", \"icons\"} for each FILE's count; {\"file\", \"icon\", \"failure\",\n"
    u"\"description\", \"failed\": true} for a failure (\"icon\" and \"failure\" are null\n"
    u"where the whole FILE failed); {\"file\", \"skipped\": true, \"description\"} for a\n"
    u"file found by -r that has no icons. With --info {\"file\", \"name\", \"version\":\n"
    u"{\"file\", \"product\"}, \"language\", \"strings\": {LANGUAGE: {KEY: VALUE}}},\n"
    u"\"version\" and \"language\" null and \"strings\" empty where the file has no\n"
    u"version resource. Names are UTF-8. A name holding bytes that\n"
    u"are not UTF-8 has each such byte as U+FFFD in \"file\" or \"output\", and its\n"
    u"exact bytes in hexadecimal digits beside it in \"file_bytes\" or \"output_bytes\".\n"
    u"\n"
    u"A file that was there before the run is replaced. A file that this run wrote\n"
    u"itself is never replaced: different files can share output names (shell32.dll\n"
    u"and shell32.exe both give shell321.ico); such a clash is reported and skipped\n"
    u"(--name-rule full avoids it; with --name-rule hash the same name means the same\n"
    u"bytes, so it is no clash). Icon numbers are 16-bit, as in the window: icons past\n"
    u"number 32767 have no output name and are reported and skipped.\n"
    u"\n"
    u"Exit status: 0 when every icon was written (or listed), 1 when anything failed\n"
    u"or was skipped (standard output that cannot be written to ends the run), 2 for\n"
    u"bad usage.\n";

// A decimal number of at most `most`, digits only.
std::optional<std::int32_t> NumberOf(std::u16string_view text, std::int32_t most) {
  // Nine digits at most keep the sum below within 32 bits: 999999999 fits, while ten digits could
  // pass 2147483647. The empty text is refused here, or it would read as 0. Leading zeros are
  // accepted, so "007" is 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (char16_t digit : text) {
    // Signs, spaces and digits of other scripts end the reading, so "+5" and "5 " are refused as a
    // whole, not read in part.
    if (digit < u'0' || digit > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::int32_t>(digit - u'0');
  }
  // Zero passes this test. Callers whose numbers start at 1 refuse it themselves.
  if (value > most) return std::nullopt;
  return value;
}

// "N" or "N-M": icon numbers from 1, as the window and the output names
// count them.
std::optional<IconRange> IconRangeOf(std::u16string_view text) {
  // For "3-7" the dash is at 1, which gives "3" and "7". Without a dash, find returns npos and
  // substr(0, npos) is the whole text.
  const auto dash = text.find(u'-');
  const auto first = NumberOf(text.substr(0, dash), kLastIconNumber);
  // A single number is its own end, so "5" becomes the range 5 to 5. The second part is everything
  // after the first dash: in "3-5-7" it is "5-7", which NumberOf refuses for its dash. "3-" and
  // "-7" fail because one side is empty.
  const auto last = dash == std::u16string_view::npos ? first : NumberOf(text.substr(dash + 1), kLastIconNumber);
  // A range that runs backwards, such as 7-3, is refused, not turned round. Since last is not
  // below first, testing first against 1 covers both ends.
  if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
  return IconRange{*first, *last};
}

// Adds the quotation marks and leaves the value as it stands, so that an empty value is still
// visible in a message, as "".
std::u16string Quoted(std::u16string_view value) {
  std::u16string text(1, u'"');
  text += value;
  return text += u'"';
}

// What an option sets; a problem text for a value it does not take. The
// value is empty for a flag, and for a value-taking option given last.
using Setter = std::optional<std::u16string> (*)(Options&, std::u16string_view value);

// One row of the option table. The setter is a plain function pointer, so a lambda used here may
// capture nothing; it reaches the options through its first parameter.
struct OptionEntry {
  std::u16string_view name;  // "--list"
  // A letter belongs to one row at most, since FindLetter stops at the first match.
  char16_t letter;           // its short form, or 0
  // Decides how the parser treats what follows: a row with false refuses "=value" and leaves the
  // next argument alone, a row with true takes it.
  bool takes_value;
  Setter set;
};

// A new row is enough for parsing and for the suggestions of UnknownOption. The order matters in
// one place: of two names equally near to a mistyped one, the earlier row is suggested. The flag
// setters end in a comma expression whose last part is an empty optional, which gives the lambda
// the exact return type of Setter. An option given twice keeps its last value, except --files-from
// and --index, which add up.
constexpr auto kOptions = std::to_array<OptionEntry>({
    {u"--help", u'h', false, [](Options& o, std::u16string_view) { return o.help = true, std::optional<std::u16string>(); }},
    {u"--version", 0, false, [](Options& o, std::u16string_view) { return o.version = true, std::optional<std::u16string>(); }},
    {u"--list", 0, false, [](Options& o, std::u16string_view) { return o.list = true, std::optional<std::u16string>(); }},
    {u"--info", 0, false, [](Options& o, std::u16string_view) { return o.info = true, std::optional<std::u16string>(); }},
    {u"--quiet", u'q', false, [](Options& o, std::u16string_view) { return o.quiet = true, std::optional<std::u16string>(); }},
    {u"--json", 0, false, [](Options& o, std::u16string_view) { return o.json = true, std::optional<std::u16string>(); }},
    {u"--recursive", u'r', false,
     [](Options& o, std::u16string_view) { return o.recursive = true, std::optional<std::u16string>(); }},
    {u"--null", u'0', false,
     [](Options& o, std::u16string_view) { return o.nul_separated = true, std::optional<std::u16string>(); }},
    {u"--sandbox", 0, false, [](Options& o, std::u16string_view) { return o.sandbox = true, std::optional<std::u16string>(); }},
    {u"--cursors", 0, false, [](Options& o, std::u16string_view) { return o.cursors = true, std::optional<std::u16string>(); }},
    {u"--output-dir", 0, true,
     [](Options& o, std::u16string_view dir) -> std::optional<std::u16string> {
       // An empty value stands both for "--output-dir=" and for the option as the last argument
       // with nothing after it; the two get the same message.
       if (dir.empty()) return u"--output-dir needs a folder";
       o.output_dir = std::u16string(dir);
       return std::nullopt;
     }},
    {u"--output", u'o', true,
     [](Options& o, std::u16string_view path) -> std::optional<std::u16string> {
       // A lone "-" is stored unchanged. CheckTogether compares with it later, to keep --json from
       // sharing standard output with the file.
       if (path.empty()) return u"-o needs a file (- for standard output)";
       o.output_file = std::u16string(path);
       return std::nullopt;
     }},
    {u"--files-from", 0, true,
     [](Options& o, std::u16string_view list) -> std::optional<std::u16string> {
       if (list.empty()) return u"--files-from needs a file (- for standard input)";
       // Appended, so several lists can be given and they keep the order of the command line.
       o.files_from.emplace_back(list);
       return std::nullopt;
     }},
    {u"--jobs", 0, true,
     [](Options& o, std::u16string_view jobs) -> std::optional<std::u16string> {
       // At most four digits: "00001" is no number of threads.
       const auto value = jobs.size() <= 4 ? NumberOf(jobs, 9999) : std::nullopt;
       // "0" is a readable number but gives no thread to work on. With it refused, the value is
       // from 1 to 9999 and the cast to unsigned changes nothing.
       if (!value || *value == 0) return u"--jobs takes a number from 1 to 9999";
       o.jobs = static_cast<unsigned>(*value);
       return std::nullopt;
     }},
    {u"--format", 0, true,
     [](Options& o, std::u16string_view format) -> std::optional<std::u16string> {
       // The names are matched exactly, capitals included. A name added here should also go into
       // the message below, which spells the list out.
       constexpr std::pair<std::u16string_view, Format> kFormats[] = {
           {u"ico16", Format::Ico16}, {u"group", Format::Group}, {u"png", Format::Png}, {u"cur", Format::Cur},
           {u"hicolor", Format::Hicolor}};
       // format_given records that the user chose, even if the choice equals the default.
       // CheckTogether needs this: --cursors alone becomes Format::Cur, while --cursors with
       // --format ico16 is a contradiction and is refused.
       for (const auto& [name, value] : kFormats)
         if (format == name) return o.format = value, o.format_given = true, std::nullopt;
       return u"--format takes ico16, group, png, cur or hicolor, not " + Quoted(format);
     }},
    {u"--size", 0, true,
     [](Options& o, std::u16string_view size) -> std::optional<std::u16string> {
       // The two words are tried before the number, which takes digits alone. The side stays 0 for
       // them, as the kind says all there is to say.
       if (size == u"largest") return o.size = PngSize{PngSize::Kind::Largest, 0}, std::nullopt;
       if (size == u"all") return o.size = PngSize{PngSize::Kind::All, 0}, std::nullopt;
       // The number must be readable and above zero: "48" gives Kind::Side with 48, while "0",
       // "4097" and "48x48" go on to the message.
       if (const auto side = NumberOf(size, 4096); side && *side > 0)
         return o.size = PngSize{PngSize::Kind::Side, *side}, std::nullopt;
       return u"--size takes a side from 1 to 4096, largest or all, not " + Quoted(size);
     }},
    {u"--index", 0, true,
     [](Options& o, std::u16string_view index) -> std::optional<std::u16string> {
       // IconRangeOf gives no reason for a refusal, so one message covers text that is no number,
       // a number out of range and a range that runs backwards.
       const auto range = IconRangeOf(index);
       if (!range)
         return u"--index takes an icon number from 1 to " + DecimalText(kLastIconNumber) +
                u" or a range such as 3-7, not " + Quoted(index);
       // Ranges are kept as given, neither sorted nor merged. Overlaps do no harm in IsSelected,
       // but CheckTogether counts the entries for hicolor, where --index 3 given twice counts as
       // two.
       o.indexes.push_back(*range);
       return std::nullopt;
     }},
    {u"--name-rule", 0, true,
     [](Options& o, std::u16string_view rule) -> std::optional<std::u16string> {
       constexpr std::pair<std::u16string_view, NameRule> kRules[] = {
           {u"window", NameRule::Window}, {u"full", NameRule::Full}, {u"hash", NameRule::Hash}};
       // No mark is kept that the rule was given, unlike --format: "--name-rule window" leaves the
       // same state as no option, so the later checks let it pass.
       for (const auto& [name, value] : kRules)
         if (rule == name) return o.name_rule = value, std::nullopt;
       return u"--name-rule takes window, full or hash, not " + Quoted(rule);
     }},
    {u"--icon-name", 0, true,
     [](Options& o, std::u16string_view name) -> std::optional<std::u16string> {
       // The name is checked here, before it is stored; the reason that comes back is put behind
       // the quoted name. Whether an icon name fits the rest of the command line is left to
       // CheckTogether.
       if (auto bad = engine::ThemeNameProblem(name)) return u"--icon-name " + Quoted(name) + u": " + *bad;
       o.icon_name = std::u16string(name);
       return std::nullopt;
     }},
    {u"--best", 0, false, [](Options& o, std::u16string_view) { return o.best = true, std::optional<std::u16string>(); }},
    {u"--desktop-entry", 0, false,
     [](Options& o, std::u16string_view) { return o.desktop_entry = true, std::optional<std::u16string>(); }},
    {u"--icon-dir", 0, true,
     [](Options& o, std::u16string_view dir) -> std::optional<std::u16string> {
       if (dir.empty()) return u"--icon-dir needs a folder";
       o.icon_dir = std::u16string(dir);
       return std::nullopt;
     }},
    {u"--exec", 0, true,
     [](Options& o, std::u16string_view exec) -> std::optional<std::u16string> {
       // The text from CheckExecTemplate is the whole message and is passed on without a prefix.
       if (auto bad = CheckExecTemplate(exec)) return bad;
       o.exec_template = std::u16string(exec);
       return std::nullopt;
     }},
    {u"--categories", 0, true,
     [](Options& o, std::u16string_view list) -> std::optional<std::u16string> {
       // Emptiness is the one thing tested here; the list is otherwise stored as typed, separators
       // included.
       if (list.empty()) return u"--categories needs a list (Game;)";
       o.categories = std::u16string(list);
       return std::nullopt;
     }},
    {u"--force", 0, false, [](Options& o, std::u16string_view) { return o.force = true, std::optional<std::u16string>(); }},
});

// Whole names are needed, with no abbreviations: "--rec" is not taken for --recursive, though
// UnknownOption then suggests it. The pointer leads into the constant table and stays valid for
// the whole run.
const OptionEntry* Find(std::u16string_view name) {
  for (const OptionEntry& entry : kOptions)
    if (entry.name == name) return &entry;
  return nullptr;
}
const OptionEntry* FindLetter(char16_t letter) {
  // Rows without a short form hold 0, so the test for 0 keeps a NUL character from matching the
  // first of them.
  for (const OptionEntry& entry : kOptions)
    if (entry.letter != 0 && entry.letter == letter) return &entry;
  return nullptr;
}

// The most letters wrong in an option name that is still suggested: a
// third of the longest name's.
constexpr std::size_t kMostWrongSuggested = [] {
  // Computed from the table at compile time, so a longer option name raises the limit without a
  // change here. The longest name now is --desktop-entry with 15 characters, which gives 5.
  std::size_t longest = 0;
  for (const OptionEntry& entry : kOptions) longest = std::max(longest, entry.name.size());
  return longest / 3;
}();

// "unknown option --formt (did you mean --format?)": the nearest option
// where one is near (a third of the name's letters wrong at most), or one
// that starts with what was typed.
std::u16string UnknownOption(std::u16string_view argument) {
  // The value is cut off before measuring, or "--formt=png" would be charged for the four
  // characters of "=png". The message below still shows the argument in full.
  std::u16string_view typed = argument.substr(0, argument.find(u'='));
  const OptionEntry* best = nullptr;
  std::size_t best_distance = 0;
  for (const OptionEntry& entry : kOptions) {
    // The distance is at least the difference in length: a name further off
    // than any suggestion is not measured (a long argument would make the
    // table huge), it can be neither suggested nor nearer than one.
    const std::size_t apart = typed.size() > entry.name.size() ? typed.size() - entry.name.size()
                                                                : entry.name.size() - typed.size();
    // The start of a name counts as one error, however much is missing: "--desk" is nine
    // characters short of --desktop-entry and is still suggested. That test has to come before the
    // one on length, which would rule it out. Four characters, dashes included, are the least for
    // it, since "--" alone begins every name.
    const std::size_t distance = typed.size() >= 4 && entry.name.starts_with(typed) ? 1
                                 : apart > kMostWrongSuggested                       ? apart
                                                                                     : EditDistance(typed, entry.name);
    // Strictly less, so the earlier row wins a tie.
    if (best == nullptr || distance < best_distance) best = &entry, best_distance = distance;
  }
  std::u16string text = u"unknown option " + std::u16string(argument);
  // Multiplying by 3 avoids the rounding of a division. "--formt" is one letter from --format, and
  // 3 is within its 8 characters, so it is suggested; a six-character name such as --list allows
  // two errors, not three.
  if (best != nullptr && best_distance > 0 && best_distance * 3 <= best->name.size())
    text += u" (did you mean " + std::u16string(best->name) + u"?)";
  return text;
}

// The checks that need every option: what goes together.
std::optional<std::u16string> CheckTogether(Options& options) {
  // --cursors writes cursor files unless PNG files are asked for; --format
  // cur takes the cursor groups.
  if (options.format == Format::Cur) options.cursors = true;
  // This has to come before every check that reads the format, because --cursors alone moves it
  // away from its default. "--cursors --size 32" is therefore refused below as a cursor format,
  // while adding --format png makes it valid.
  if (options.cursors && !options.format_given) options.format = Format::Cur;
  if (options.cursors && options.format != Format::Cur && options.format != Format::Png)
    return u"--cursors writes cursor files (--format cur) or PNG files (--format png)";
  // size is empty unless the option was given, so even "--size largest", which asks for the
  // default, is refused without png.
  if (options.size && options.format != Format::Png) return u"--size goes with --format png";
  // format_given is tested here, not format, because format holds a value even when nobody chose
  // one.
  if (options.info && (options.list || options.output_file || options.format_given || options.cursors ||
                       options.size || !options.indexes.empty()))
    return u"--info writes no icons: no --list, -o, --format, --cursors, --size or --index with it";
#ifdef _WIN32
  // Refused, not ignored, so that nobody takes the run for a confined one.
  if (options.sandbox) return u"--sandbox is not supported on Windows";
#endif
  // --help and --version need no FILE, but they do not skip the other checks: a bad combination
  // beside them is still reported. A list given by --files-from counts as a source before it is
  // read, even if it turns out to be empty.
  if (!options.help && !options.version && options.files.empty() && options.files_from.empty())
    return u"no FILE given";
  if (options.desktop_entry) {
#ifdef _WIN32
    return u"--desktop-entry is for Linux desktops";
#endif
    // These options choose what is written of an icon, or how it is named, and an entry settles
    // both itself. --name-rule is compared with its default because no mark tells whether it was
    // given.
    if (options.list || options.info || options.best || options.format_given || options.cursors ||
        options.output_file || options.size || options.name_rule != NameRule::Window || !options.indexes.empty())
      return u"--desktop-entry writes entries: no --list, --info, --best, --format, --cursors, -o, --size, "
             u"--name-rule or --index with it";
    if (!options.output_dir) return u"--desktop-entry needs --output-dir DIR (~/.local/share/applications)";
    // One name cannot serve several icons. --recursive is refused even with a single FILE, since a
    // folder can turn into many files.
    if (options.icon_name && (options.files.size() > 1 || !options.files_from.empty() || options.recursive))
      return u"--icon-name names the icon of one FILE: give one FILE with it";
  } else {
    // Without --desktop-entry these four would have no effect; a message tells the user, where
    // silence would hide the mistake.
    if (options.icon_dir || options.exec_template || options.categories || options.force)
      return u"--icon-dir, --exec, --categories and --force go with --desktop-entry";
  }
  // --desktop-entry is let through because it names its icon the way hicolor does, and its own
  // branch above has already limited it to one FILE.
  if (options.icon_name && options.format != Format::Hicolor && !options.desktop_entry)
    return u"--icon-name goes with --format hicolor";
  if (options.format == Format::Hicolor) {
    if (options.output_file) return u"--format hicolor writes a folder of files: --output-dir, not -o";
    if (options.name_rule != NameRule::Window)
      return u"--format hicolor names its files SIZE/apps/NAME.png: no --name-rule with it";
    // One number is stored as a range with equal ends, so "3" and "3-3" both pass, while "3-4" or
    // a second --index is refused. The size is tested before element 0 is read.
    if (options.indexes.size() > 1 || (!options.indexes.empty() && options.indexes[0].first != options.indexes[0].last))
      return u"--format hicolor writes one icon of each FILE: --index takes one icon number with it";
    if (options.icon_name && (options.files.size() > 1 || !options.files_from.empty() || options.recursive))
      return u"--icon-name names the icon of one FILE: give one FILE with it";
  }
  if (options.best) {
    // Counts the arguments and no more: whether the one FILE really is a folder is not looked at
    // here.
    if (options.files.size() != 1 || !options.files_from.empty() || options.recursive)
      return u"--best takes one folder";
    if (!options.indexes.empty()) return u"--best chooses the icon itself: no --index with it";
  }
  if (options.output_file) {
    if (options.list) return u"-o writes a file, --list writes none";
    if (options.output_dir) return u"-o names the file itself: no --output-dir with it";
    // The file has not been opened yet, so this can limit the number of FILEs but not the number
    // of icons in the one given.
    if (options.files.size() != 1 || !options.files_from.empty() || options.recursive)
      return u"-o takes the one result of one FILE";
    // Both would write to the same stream, and the JSON lines would end up inside the file's
    // bytes.
    if (*options.output_file == u"-" && options.json)
      return u"-o - writes the file to standard output, where --json would go";
    if (options.size && options.size->kind == PngSize::Kind::All)
      return u"-o takes one image, not --size all";
  }
  return std::nullopt;
}

}  // namespace

// Returns the options, or nothing with the reason in *problem. The pointer must be valid, as every
// failure writes through it; on success the text is left untouched.
std::optional<Options> ParseOptions(const std::vector<std::u16string>& arguments, std::u16string* problem) {
  Options options;
  // Set by the first "--" and not reset, so names that begin with a dash can follow it.
  bool only_files = false;
  const auto fail = [&](std::u16string text) {
    *problem = std::move(text);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    // The value after an option: the next argument (empty at the end).
    const auto next_value = [&]() -> std::u16string_view {
      // Moves the loop's own index, so the value is not read again as an argument. Whatever stands
      // next is taken, even with a dash in front: "--output-dir --list" names a folder "--list".
      return i + 1 < arguments.size() ? std::u16string_view(arguments[++i]) : std::u16string_view();
    };
    // FILEs and options may be mixed. A lone "-" and an empty argument are kept as FILEs, and
    // after "--" so is everything else, a second "--" included.
    if (only_files || argument.empty() || argument[0] != u'-' || argument == u"-") {
      options.files.push_back(argument);
    } else if (argument == u"--") {
      only_files = true;
    } else if (argument.starts_with(u"--")) {
      // The first equals sign divides the argument, so the value may hold more of them:
      // "--exec=env A=1 wine %f" gives "env A=1 wine %f". Without one, the position is npos and
      // the whole argument is the name.
      const auto equals = argument.find(u'=');
      const OptionEntry* entry = Find(std::u16string_view(argument).substr(0, equals));
      if (entry == nullptr) return fail(UnknownOption(argument));
      std::u16string_view value;
      if (equals != std::u16string::npos) {
        // A flag refuses even an empty value, as in "--list=".
        if (!entry->takes_value) return fail(std::u16string(entry->name) + u" takes no value");
        value = std::u16string_view(argument).substr(equals + 1);
      } else if (entry->takes_value) {
        // Reached when there was no equals sign. "--format=" does not come here: its value is
        // empty, and the next argument is not used up.
        value = next_value();
      }
      if (auto bad = entry->set(options, value)) return fail(std::move(*bad));
    } else {
      // Short options, perhaps several together (-rq); one that takes a
      // value takes the rest of the argument, or the next one (-o FILE).
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const OptionEntry* entry = FindLetter(argument[k]);
        // A wrong first letter shows the argument in full, which helps when a long option was
        // typed with one dash: "-list" brings the suggestion --list. Further on, the single letter
        // is shown: "-rx" reports "-x".
        if (entry == nullptr) return fail(UnknownOption(k == 1 ? argument : u"-" + argument.substr(k, 1)));
        if (!entry->takes_value) {
          // The result is dropped because the flags with a short form have setters that cannot
          // fail. One that could would need its text checked as below.
          entry->set(options, {});
          continue;
        }
        // "-oX" gives "X", and "-rqo X" sets two flags and then takes the next argument, as
        // nothing is left after the o. An equals sign directly after the letter is part of the
        // value.
        const std::u16string_view value =
            k + 1 < argument.size() ? std::u16string_view(argument).substr(k + 1) : next_value();
        if (auto bad = entry->set(options, value)) return fail(std::move(*bad));
        // The rest of the argument was the value, so its characters must not be read as more
        // letters.
        break;
      }
    }
  }
  // Needs the complete options, and may still change the format and the cursor flag, so nothing
  // may use them before this call.
  if (auto bad = CheckTogether(options)) return fail(std::move(*bad));
  return options;
}

bool IsSelected(const Options& options, std::int32_t n) {
  // No --index means every icon, not none.
  if (options.indexes.empty()) return true;
  // Both ends of a range belong to it, and one matching range is enough. With --index 2 and
  // --index 5-7, the icons 2, 5, 6 and 7 are taken. n counts from 1, as the ranges do.
  return std::any_of(options.indexes.begin(), options.indexes.end(),
                     [n](const IconRange& range) { return n >= range.first && n <= range.last; });
}

// A view of constant text, so the caller may keep it for as long as the program runs.
std::u16string_view UsageText() { return kUsage; }

}  // namespace nemivar::cli
