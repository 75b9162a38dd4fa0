// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/file_pattern.h"

namespace nemivar {

namespace {

// One pattern against the whole name. The last '*' seen takes one more
// character whenever the rest fails to match, so there is no recursion and
// the work stays proportional to name length times pattern length.
bool MatchesOnePattern(std::u16string_view name, std::u16string_view pattern, FoldCaseFunction fold) {
  std::size_t n = 0, p = 0;
  std::size_t star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

}  // namespace

char16_t FoldAsciiCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns, FoldCaseFunction fold) {
  while (true) {
    const std::size_t cut = patterns.find(u';');
    const std::u16string_view one = Trimmed(patterns.substr(0, cut));
    if (!one.empty() && MatchesOnePattern(name, one, fold)) return true;
    if (cut == std::u16string_view::npos) return false;
    patterns.remove_prefix(cut + 1);
  }
}

}  // namespace nemivar
