# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed_bytes.cmake
# Writes the bytes of INPUT as the definition of nemivar::WindowIconFile()
# (app/icon/window_icon.h).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "std::byte{0x\\1}," bytes "${hex}")
string(REGEX REPLACE "((std::byte{0x..},){12})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Made from ${INPUT} at build time.
#include \"app/icon/window_icon.h\"

#include <array>

namespace nemivar {
namespace {
constexpr std::array<std::byte, ${size}> kBytes = {
    ${bytes}};
}  // namespace

std::span<const std::byte> WindowIconFile() { return kBytes; }

}  // namespace nemivar
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
