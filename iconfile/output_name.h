#pragma once
// The name of the icon file for one icon: the first six characters of the
// source file's name (in front of any comma), the icon number, ".ico".
// notepad.exe, 10 -> notepa10.ico; calc.exe, 1 -> calc.e1.ico.

#include <cstdint>
#include <string>

namespace nemivar {

// The part of the text in front of its first comma (all of it without one).
std::u16string CutAtComma(std::u16string text);

// Characters are counted as the user sees them: a surrogate pair is one
// character and is never split.
std::u16string MakeOutputFileName(const std::u16string& source_file_name, std::int16_t icon_number);

}  // namespace nemivar
