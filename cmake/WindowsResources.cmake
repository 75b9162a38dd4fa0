# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The version information that every Windows program carries, from one
# template (packaging/windows/version_info.rc.in):
#
#   nemivar_version_info(<variable> NAME <program> DESCRIPTION <text>)
#
# writes <program>-version.rc into the current binary folder and sets
# <variable> to its path, for the program's .rc file to #include. The
# program's InternalName is NAME, its OriginalFilename NAME.exe, its
# FileDescription the (UTF-8) text; the version numbers are the project's.
function(nemivar_version_info variable)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;DESCRIPTION" "")
  if(NOT arg_NAME OR NOT arg_DESCRIPTION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "nemivar_version_info(<variable> NAME <program> DESCRIPTION <text>)")
  endif()
  if(arg_DESCRIPTION MATCHES "[\"\\\\]")
    message(FATAL_ERROR "nemivar_version_info: a quote or backslash in '${arg_DESCRIPTION}'")
  endif()
  set(NEMIVAR_VERSION_INTERNAL_NAME ${arg_NAME})
  set(NEMIVAR_VERSION_FILE_NAME ${arg_NAME}.exe)
  set(NEMIVAR_VERSION_DESCRIPTION ${arg_DESCRIPTION})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version_info.rc.in ${output} @ONLY)
  set(${variable} ${output} PARENT_SCOPE)
endfunction()
