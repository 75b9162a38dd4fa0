# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Windows: the portable ZIP and the NSIS installer, both from the stripped
# programs and the read-me (a flat folder: nemivar.exe, nemivar-cli.exe,
# README.txt).
#   cmake --build build/windows --target nemivar_zip        -> packages/nemivar-<v>-win32.zip
#   cmake --build build/windows --target nemivar_installer  -> packages/nemivar-<v>-setup.exe
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
# The licence, which the installer also shows before it installs anything.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(packages ${PROJECT_BINARY_DIR}/packages)
set(NEMIVAR_ZIP_FILE ${packages}/nemivar-${PROJECT_VERSION}-win32.zip CACHE INTERNAL "The portable ZIP")
set(NEMIVAR_INSTALLER_FILE ${packages}/nemivar-${PROJECT_VERSION}-setup.exe CACHE INTERNAL
  "The NSIS installer")

add_custom_target(nemivar_zip
  COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Packing the portable ZIP"
  VERBATIM)
add_dependencies(nemivar_zip nemivar-win32 nemivar-cli nemivar_library)

# The window's own icon, made by app/icon (target nemivar_icon), which is read
# after this folder: the path is spelled out here.
set(icon_file ${PROJECT_BINARY_DIR}/generated/nemivar.ico)
find_program(NEMIVAR_MAKENSIS makensis)
set(stage ${packages}/installer-stage)
if(NEMIVAR_MAKENSIS)
  set(makensis ${NEMIVAR_MAKENSIS})
else()
  set(makensis ${CMAKE_COMMAND} -E echo "makensis not found: install the Debian package nsis" &&
    ${CMAKE_COMMAND} -E false)
endif()
add_custom_target(nemivar_installer
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage} --strip
  COMMAND ${makensis} -V2 -DVERSION=${PROJECT_VERSION} "-DPUBLISHER=${NEMIVAR_PUBLISHER}"
    "-DCOPYRIGHT=${NEMIVAR_COPYRIGHT}" -DSTAGE=${stage} -DICON=${icon_file}
    -DOUTFILE=${NEMIVAR_INSTALLER_FILE} ${CMAKE_CURRENT_LIST_DIR}/nemivar.nsi
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Making the installer with NSIS"
  VERBATIM)
add_dependencies(nemivar_installer nemivar-win32 nemivar-cli nemivar_icon)
