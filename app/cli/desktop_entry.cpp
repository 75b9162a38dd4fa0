// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/desktop_entry.h"

#include <algorithm>

#include "platform/text.h"

namespace nemivar::cli {
namespace {

// Builds the text of a desktop entry from the facts about a Windows program, and splits Windows
// command lines. MakeDesktopEntry checks the template and the texts, expands the template with
// QuoteExecArgument, then writes the keys through AddKey, which escapes each value once more. That
// order matters, because a desktop undoes the value escaping first and the quoting second. The
// functions share no state and work on UTF-16 units until the finished entry is turned into UTF-8.
bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// The characters after which the desktop would not take an argument as it
// stands.
bool IsReserved(char16_t unit) {
  return std::u16string_view(u" \t\n\"'\\><~|&;$*?#()`").find(unit) != std::u16string_view::npos;
}

// The string value's own escapes: \s for a leading blank, \n \t \r \\.
std::u16string EscapeValue(std::u16string_view value) {
  std::u16string out;
  // Only a blank at index 0 needs an escape: blanks next to the equals sign are ignored, so \s in
  // first place also keeps the blanks behind it.
  for (std::size_t k = 0; k < value.size(); ++k) {
    const char16_t unit = value[k];
    if (unit == u'\\') out += u"\\\\";
    else if (unit == u'\n') out += u"\\n";
    else if (unit == u'\t') out += u"\\t";
    else if (unit == u'\r') out += u"\\r";
    else if (unit == u' ' && k == 0) out += u"\\s";
    else out += unit;
  }
  return out;
}

// A text a key can hold: valid Unicode (a file name with bytes that are not
// UTF-8 has none) and no control characters but the escaped ones.
bool Representable(std::u16string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char16_t unit = text[k];
    if (unit < 0x20 && unit != u'\n' && unit != u'\t' && unit != u'\r') return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The size test must come first, as it guards the read of the next unit. The step over the
      // low half keeps it from being taken for a lone one on the next turn.
      if (k + 1 == text.size() || text[k + 1] < 0xDC00 || text[k + 1] > 0xDFFF) return false;
      ++k;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// One line: the key, "=", the value as escaped.
void AddKey(std::u16string& entry, std::u16string_view key, std::u16string_view value) {
  entry += key;
  entry += u'=';
  entry += EscapeValue(value);
  entry += u'\n';
}

std::u16string Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

// Folds A to Z only, so other letters must match exactly. An empty text holds no part, which lets
// EntryComment pass a comment that is still empty.
bool ContainsFolded(std::u16string_view text, std::u16string_view part) {
  auto fold = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char16_t a, char16_t b) { return fold(a) == fold(b); }) != text.end();
}

}  // namespace

std::u16string QuoteExecArgument(std::u16string_view argument) {
  std::u16string out;
  // An empty argument is quoted as "" because it would otherwise vanish between blanks. A percent
  // sign alone does not call for quotes: 50% becomes 50%%.
  const bool quote = argument.empty() || std::any_of(argument.begin(), argument.end(), IsReserved);
  if (quote) out += u'"';
  for (char16_t unit : argument) {
    if (quote && (unit == u'"' || unit == u'`' || unit == u'$' || unit == u'\\')) out += u'\\';
    if (unit == u'%') out += u'%';  // a field code starts with one
    out += unit;
  }
  if (quote) out += u'"';
  return out;
}

std::vector<std::u16string> SplitWindowsArguments(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  std::size_t k = 0;
  while (true) {
    while (k < line.size() && IsBlank(line[k])) ++k;
    if (k == line.size()) return arguments;
    std::u16string argument;
    bool quoted = false;
    // Quotes may open and close inside one argument, so a"b c"d gives ab cd. A quote left open
    // runs to the end of the line, and "" alone still gives an empty argument.
    while (k < line.size() && (quoted || !IsBlank(line[k]))) {
      std::size_t slashes = 0;
      while (k < line.size() && line[k] == u'\\') ++slashes, ++k;
      if (k < line.size() && line[k] == u'"') {
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash, and the quote then groups.
        argument.append(slashes / 2, u'\\');
        if (slashes % 2 == 1) {
          argument += u'"';
        } else if (quoted && k + 1 < line.size() && line[k + 1] == u'"') {
          argument += u'"';
          ++k;
        } else {
          quoted = !quoted;
        }
        ++k;
      } else {
        argument.append(slashes, u'\\');
        if (k < line.size() && slashes == 0) argument += line[k++];
      }
    }
    arguments.push_back(std::move(argument));
  }
}

std::optional<std::u16string> CheckExecTemplate(std::u16string_view exec_template) {
  std::size_t programs = 0;
  for (std::size_t k = 0; k < exec_template.size(); ++k) {
    const char16_t unit = exec_template[k];
    if (unit < 0x20) return u"--exec takes one line";
    if (unit != u'%') continue;
    // MakeDesktopEntry relies on this test, as it reads the unit after a % without checking the
    // length.
    if (k + 1 == exec_template.size()) return u"--exec: a % ends the template (%% is a percent sign)";
    // Stepping over the unit after the % makes %%f a percent sign and an f, not a place for the
    // program.
    if (exec_template[++k] == u'f') ++programs;
  }
  if (programs != 1) return u"--exec needs %f, once, where the program's path goes";
  if (!Representable(exec_template)) return u"--exec: the template is not valid text";
  return std::nullopt;
}

std::u16string EntryComment(std::u16string_view name, std::u16string_view product,
                            std::u16string_view company) {
  const std::u16string product_part = Trimmed(product);
  const std::u16string company_part = Trimmed(company);
  std::u16string comment;
  // For the name Paint, product Paint Suite and company Acme give "Paint Suite — Acme", while
  // product paint leaves just "Acme".
  if (!product_part.empty() && !ContainsFolded(name, product_part)) comment = product_part;
  if (!company_part.empty() && !ContainsFolded(name, company_part) &&
      !ContainsFolded(comment, company_part)) {
    comment += comment.empty() ? u"" : u" — ";
    comment += company_part;
  }
  return comment;
}

std::u16string WineWindowClass(std::u16string_view program) {
  // Both separators count, since the path may be in Unix or Windows form; without one the whole
  // text is the name.
  const std::size_t slash = program.find_last_of(u"/\\");
  std::u16string name(slash == std::u16string_view::npos ? program : program.substr(slash + 1));
  for (char16_t& unit : name)
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit + 32);
  return name;
}

DesktopEntryText MakeDesktopEntry(const DesktopEntryFacts& facts) {
  if (const auto failure = CheckExecTemplate(facts.exec_template)) return {{}, *failure};
  const std::u16string name = Trimmed(facts.name);
  if (name.empty()) return {{}, u"the program has no name to put in the entry"};
  if (!Representable(facts.program))
    return {{}, u"the program's path is not valid text, which a desktop entry cannot name"};
  // The template is not in this list because CheckExecTemplate has already tested it.
  for (const std::u16string* text : {&facts.name, &facts.product_name, &facts.company_name, &facts.icon,
                                     &facts.working_folder, &facts.categories})
    if (!Representable(*text)) return {{}, u"the program's facts hold text a desktop entry cannot carry"};
  for (const std::u16string& argument : facts.arguments)
    if (!Representable(argument)) return {{}, u"the shortcut's arguments are not valid text"};

  std::u16string command;
  const std::u16string_view exec_template = facts.exec_template;
  for (std::size_t k = 0; k < exec_template.size(); ++k) {
    if (exec_template[k] == u'%' && exec_template[k + 1] == u'f') {
      command += QuoteExecArgument(facts.program);
      for (const std::u16string& argument : facts.arguments) {
        command += u' ';
        command += QuoteExecArgument(argument);
      }
      ++k;
    } else {
      // Other codes are copied as a pair, so the second % of %% cannot be read as the start of %f.
      if (exec_template[k] == u'%') command += exec_template[k++];
      command += exec_template[k];
    }
  }

  std::u16string entry = u"[Desktop Entry]\n";
  AddKey(entry, u"Type", u"Application");
  AddKey(entry, u"Name", name);
  const std::u16string comment = EntryComment(name, facts.product_name, facts.company_name);
  if (!comment.empty()) AddKey(entry, u"Comment", comment);
  if (!facts.icon.empty()) AddKey(entry, u"Icon", facts.icon);
  AddKey(entry, u"Exec", command);
  if (!facts.working_folder.empty()) AddKey(entry, u"Path", facts.working_folder);
  AddKey(entry, u"StartupWMClass", WineWindowClass(facts.program));
  if (!facts.categories.empty()) {
    std::u16string categories = facts.categories;
    // Categories is a list whose items each end in a semicolon: Game becomes Game; and Game; stays
    // as it is.
    if (categories.back() != u';') categories += u';';
    AddKey(entry, u"Categories", categories);
  }
  return {Utf16ToUtf8(entry), {}};
}

}  // namespace nemivar::cli
