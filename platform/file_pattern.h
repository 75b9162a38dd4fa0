// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// File patterns as a file list takes them: "*.exe;*.dll" is two patterns
// separated by ';', each with '*' (any run of characters) and '?' (any one
// character), matched against the whole name without regard to case.

#include <string_view>

namespace nemivar {

// How a platform folds one code unit for comparison without regard to case.
using FoldCaseFunction = char16_t (*)(char16_t);

// Folds A-Z only; enough where names are ASCII.
char16_t FoldAsciiCase(char16_t c);

// Blanks around each pattern are ignored; empty patterns match nothing.
bool MatchesFilePattern(std::u16string_view name, std::u16string_view patterns,
                        FoldCaseFunction fold);

}  // namespace nemivar
