# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# platform_portable_extract: the file formats that our own ExtractIconA
# reads, which live in resource/ (a layer of their own, on both platforms).
# Kept as a name for the targets that link it.
add_library(platform_portable_extract INTERFACE)
target_link_libraries(platform_portable_extract INTERFACE resource platform_core)
