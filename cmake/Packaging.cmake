# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Installation and packages.
#
# Linux:   cmake --install build/linux --prefix P   (bin/, share/...)
#          dpkg-buildpackage -us -uc                -> ../nemivar_<version>_amd64.deb
#          (debian/; scripts/package-test deb builds it in a clean Debian 12)
# Windows: cmake --build build/windows --target nemivar_zip nemivar_installer
#          -> build/windows/packages/nemivar-<version>-win32.zip and
#             nemivar-<version>-setup.exe (NSIS)
#
# The names every packaging file shares are set here, before the programs'
# folders read them.
set(NEMIVAR_APP_ID io.github.nemivar.Nemivar)
set(NEMIVAR_HOMEPAGE https://github.com/nemivar/nemivar)
# The publisher, named the same in the Debian package, the AppStream
# metadata, the Windows version resources and the uninstall entry.
set(NEMIVAR_PUBLISHER "Nemivar developers")
set(NEMIVAR_COPYRIGHT "Copyright 2026 ${NEMIVAR_PUBLISHER}")
set(NEMIVAR_MAINTAINER "${NEMIVAR_PUBLISHER} <maintainers@users.noreply.c-seed-1aecf953.example>")
set(NEMIVAR_RELEASE_DATE 2026-12-22)

# The MIME types of the files that the window opens and the thumbnailer draws
# (.exe, .dll, .cpl, .ocx, .scr, .icl, .mun, .ico, .cur and .ani files), under every name
# that a Linux desktop gives them. Each file that lists them is made from this
# list: the desktop entry's and the thumbnailer entry's MimeType keys
# (NEMIVAR_MIME_TYPES_ENTRY, the list with a ";" after each type) and the
# AppStream metadata's <mediatype> elements (packaging/CMakeLists.txt), and
# the test tests/install/check_mime_types.py reads the installed files with it.
set(NEMIVAR_MIME_TYPES
  # shared-mime-info up to 2.2 (Debian 12; GIO, and so the file managers and
  # the thumbnail services): every file that starts with "MZ", whatever its
  # name, PE and NE alike.
  application/x-ms-dos-executable
  # shared-mime-info from 2.3 on: the same files, the name above an alias of
  # this one (which the releases before do not know, so both are listed).
  application/x-msdownload
  # libmagic (file --mime-type) from 5.44 on: PE32 and PE32+ files.
  application/vnd.microsoft.portable-executable
  # libmagic: 16-bit NE files.
  application/x-ms-ne-executable
  # libmagic: the other "MZ" files, and before 5.44 the PE files too.
  application/x-dosexec
  # Icon files: shared-mime-info's name and its alias, which libmagic and the
  # web use.
  image/vnd.microsoft.icon
  image/x-icon
  # Cursor files and animated cursors (.cur, .ani): shared-mime-info's names,
  # which libmagic gives them too.
  image/x-win-bitmap
  application/x-navi-animation)
set(NEMIVAR_MIME_TYPES_ENTRY "${NEMIVAR_MIME_TYPES};")

if(WIN32)
  # A flat folder: the programs beside their read-me.
  set(NEMIVAR_INSTALL_BINDIR .)
else()
  include(GNUInstallDirs)
  set(NEMIVAR_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

# CPack makes the Windows ZIP (packaging/windows); the Debian packages come
# from debian/.
if(NOT WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME nemivar)
set(CPACK_PACKAGE_VENDOR ${NEMIVAR_PUBLISHER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "show the icons of Windows programs and save them as icon files")
set(CPACK_PACKAGE_HOMEPAGE_URL ${NEMIVAR_HOMEPAGE})
set(CPACK_PACKAGE_CONTACT ${NEMIVAR_MAINTAINER})
set(CPACK_STRIP_FILES ON)
# The packages hold what is installed without a component; the Python module
# (component python, python/) is left to cmake --install (and to the Debian
# package python3-nemivar).
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME nemivar-${PROJECT_VERSION}-win32)
include(CPack)
