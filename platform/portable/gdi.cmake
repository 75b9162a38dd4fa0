# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# platform_portable: the small GDI (handles, bitmaps, memory DCs, DrawIcon) and
# PortableCalls, the WindowsCalls of the Linux build.
add_library(platform_portable STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portable_calls.cpp
)
target_link_libraries(platform_portable PUBLIC platform_portable_extract platform_core)
nemivar_target_defaults(platform_portable)
