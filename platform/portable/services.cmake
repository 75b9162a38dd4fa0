# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# platform_portable_services: files, messages, folders and pictures for the
# Linux programs.
add_library(platform_portable_services STATIC ${CMAKE_CURRENT_LIST_DIR}/portable_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp)
target_link_libraries(platform_portable_services PUBLIC platform_core platform_posix platform_portable_extract)
nemivar_target_defaults(platform_portable_services)
# The bin folder of the prefix this build is made for: a program there is an
# installed one (platform/save_folder.h).
target_compile_definitions(platform_portable_services PRIVATE
  NEMIVAR_INSTALL_FULL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")
