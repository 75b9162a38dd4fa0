#pragma once
// Text is UTF-16 in the core; these convert at the platform boundary.
// Unpaired surrogates and invalid UTF-8 become U+FFFD.

#include <string>
#include <string_view>

namespace nemivar {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Decimal digits of a number, with a minus sign for negatives only.
std::u16string DecimalText(long long value);

}  // namespace nemivar
