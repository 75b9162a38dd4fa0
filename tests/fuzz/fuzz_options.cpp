// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: the batch program's options. The input, split at each
// NUL, is an argument list (UTF-8, any bytes kept as they are). A list that
// is refused says why; one that is read is written back out in the longest
// form of each option (--name=value, the FILEs after "--") and must read
// back to the same options; and every --index range asked for is selected
// at both its ends.

#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "platform/icon_handles.h"
#include "platform/text.h"

namespace {

using namespace nemivar;
using namespace nemivar::cli;

// A check that must hold: the line of the one that fails is said first.
void Require(bool condition, int line = __builtin_LINE()) {
  // As a default argument, __builtin_LINE() gives the line of the call, so the message points at
  // the check and not at this function. The abort after it is what libFuzzer takes as a crash, and
  // it keeps the input.
  if (condition) return;
  std::fprintf(stderr, "%s:%d: a check failed\n", __FILE__, line);
  std::abort();
}

std::u16string FormatName(Format format) {
  switch (format) {
    case Format::Ico16: return u"ico16";
    case Format::Group: return u"group";
    case Format::Png: return u"png";
    case Format::Cur: return u"cur";
    case Format::Hicolor: return u"hicolor";
  }
  // Reached only by a value that is none of the enumerators above. With no default in the switch,
  // a compiler can warn when a new format has no name here.
  std::abort();
}

std::u16string RuleName(NameRule rule) {
  switch (rule) {
    case NameRule::Window: return u"window";
    case NameRule::Full: return u"full";
    case NameRule::Hash: return u"hash";
  }
  std::abort();
}

// The options as an argument list of long forms.
std::vector<std::u16string> Written(const Options& o) {
  std::vector<std::u16string> out;
  // A flag that is off leaves no argument, so reading the list back must find it off by default.
  const auto flag = [&](bool set, const char16_t* name) {
    if (set) out.emplace_back(name);
  };
  flag(o.help, u"--help");
  flag(o.version, u"--version");
  flag(o.list, u"--list");
  flag(o.quiet, u"--quiet");
  flag(o.json, u"--json");
  flag(o.recursive, u"--recursive");
  flag(o.nul_separated, u"--null");
  flag(o.sandbox, u"--sandbox");
  flag(o.cursors, u"--cursors");
  flag(o.info, u"--info");
  flag(o.best, u"--best");
  // Presence is tested, not emptiness: a value that is there but empty is written as
  // "--icon-name=" and stays distinct from an option not given.
  if (o.icon_name) out.push_back(u"--icon-name=" + *o.icon_name);
  flag(o.desktop_entry, u"--desktop-entry");
  flag(o.force, u"--force");
  if (o.icon_dir) out.push_back(u"--icon-dir=" + *o.icon_dir);
  if (o.exec_template) out.push_back(u"--exec=" + *o.exec_template);
  if (o.categories) out.push_back(u"--categories=" + *o.categories);
  if (o.output_dir) out.push_back(u"--output-dir=" + *o.output_dir);
  if (o.output_file) out.push_back(u"--output=" + *o.output_file);
  for (const std::u16string& list : o.files_from) out.push_back(u"--files-from=" + list);
  // Zero jobs is written as no option at all, so it has to be what a list without --jobs reads as.
  if (o.jobs != 0) out.push_back(u"--jobs=" + DecimalText(o.jobs));
  // Written only when it was given: Same also compares format_given, and a default format spelled
  // out here would come back as a given one.
  if (o.format_given) out.push_back(u"--format=" + FormatName(o.format));
  if (o.size) {
    switch (o.size->kind) {
      case PngSize::Kind::Largest: out.emplace_back(u"--size=largest"); break;
      case PngSize::Kind::All: out.emplace_back(u"--size=all"); break;
      // Only this kind writes its side. Same compares the side for the other kinds too, so there
      // it must come back the same without being written.
      case PngSize::Kind::Side: out.push_back(u"--size=" + DecimalText(o.size->side)); break;
    }
  }
  // Both ends are written even when they are equal: a range from 3 to 3 becomes --index=3-3.
  for (const IconRange& range : o.indexes)
    out.push_back(u"--index=" + DecimalText(range.first) + u"-" + DecimalText(range.last));
  // Options has no mark for a rule that was given, so the rule is written each time, the default
  // one too.
  out.push_back(u"--name-rule=" + RuleName(o.name_rule));
  // Whatever follows this is a FILE, so a name such as "-x" is not read as an option.
  out.emplace_back(u"--");
  out.insert(out.end(), o.files.begin(), o.files.end());
  return out;
}

// A new field of Options belongs both here and in Written. Left out here, its loss on the way goes
// unnoticed; left out of Written alone, the first input that sets it fails.
bool Same(const Options& a, const Options& b) {
  const auto same_size = [](const std::optional<PngSize>& x, const std::optional<PngSize>& y) {
    // The first test makes both present or both absent, so looking at x alone is enough before
    // both are dereferenced.
    return x.has_value() == y.has_value() && (!x || (x->kind == y->kind && x->side == y->side));
  };
  // Ranges are compared one by one in order: 1-2 and 3-4 are not the same as 1-4, though they
  // select the same icons.
  const auto same_ranges = [](const std::vector<IconRange>& x, const std::vector<IconRange>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k)
      if (x[k].first != y[k].first || x[k].last != y[k].last) return false;
    return true;
  };
  return a.output_dir == b.output_dir && a.output_file == b.output_file && a.list == b.list && a.help == b.help &&
         a.version == b.version && a.quiet == b.quiet && a.json == b.json && a.recursive == b.recursive &&
         a.nul_separated == b.nul_separated && a.sandbox == b.sandbox && a.name_rule == b.name_rule &&
         a.format == b.format && a.format_given == b.format_given && a.cursors == b.cursors &&
         same_size(a.size, b.size) && same_ranges(a.indexes, b.indexes) && a.jobs == b.jobs &&
         a.files_from == b.files_from && a.files == b.files && a.info == b.info && a.best == b.best &&
         a.icon_name == b.icon_name && a.desktop_entry == b.desktop_entry && a.icon_dir == b.icon_dir &&
         a.exec_template == b.exec_template && a.categories == b.categories && a.force == b.force;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::u16string> arguments;
  std::string argument;
  // The step at i == size ends the last argument and is tested before data[i] is read. So "a",
  // NUL, "b" gives two arguments, "a", NUL gives "a" and an empty one, and no input at all gives
  // one empty argument.
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      arguments.push_back(Utf8ToUtf16(argument));
      argument.clear();
    } else {
      argument.push_back(static_cast<char>(data[i]));
    }
  }
  std::u16string problem;
  const std::optional<Options> options = ParseOptions(arguments, &problem);
  if (!options) {
    Require(!problem.empty());
    return 0;
  }
  // The bounds are checked before IsSelected is asked, so a reversed or out of range pair fails on
  // its own numbers.
  for (const IconRange& range : options->indexes)
    Require(range.first >= 1 && range.first <= range.last && range.last <= kLastIconNumber &&
            IsSelected(*options, range.first) && IsSelected(*options, range.last));
  // A list that is read must leave something to do: a file, a list of files, the help or the
  // version.
  Require(options->files.size() + options->files_from.size() > 0 || options->help || options->version);
  std::u16string again_problem;
  const std::optional<Options> again = ParseOptions(Written(*options), &again_problem);
  // A written list that is refused fails at has_value(), before the second options are
  // dereferenced.
  Require(again.has_value() && Same(*options, *again));
  return 0;
}
