#pragma once
// SaveIconFile: one icon of the platform written as a 16-colour icon file.
//
// The icon is drawn onto a 4-bit drawing surface whose colour table is
// IconPalette, so every icon comes out in those 16 colours whatever its own;
// its mask is read from the platform and turned bottom row first; the file is
// laid out by LayOutIconImage and written through the services. Every drawing
// object made here is released again, after a failure too.

#include <cstdint>
#include <string>

#include "platform/toolkit.h"
#include "platform/windows_calls.h"

namespace nemivar {

// 0 when the file was written; otherwise the positive number of the failure,
// returned after the error box (style 48, title "エラー発生！") has been shown.
std::int32_t SaveIconFile(WindowsCalls& calls, Services& services, Handle icon,
                          const std::u16string& path);

// The text of the error box for a failure's number and description.
std::u16string SaveFailureText(std::int32_t number, const std::u16string& description);

inline constexpr std::u16string_view kSaveFailureTitle = u"エラー発生！";

}  // namespace nemivar
