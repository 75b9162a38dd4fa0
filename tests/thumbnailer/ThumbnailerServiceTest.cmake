# nemivar_add_thumbnailer_service_test(program_target entry_file)
#
# Adds one CTest test per desktop thumbnail service: Xfce's tumbler (over a
# private D-Bus session) and GNOME's thumbnail factory (libgnome-desktop, which
# runs the command in a bubblewrap sandbox). Each installs entry_file (a
# .thumbnailer entry; a relative path is taken from the calling folder) and
# the program built by program_target as nemivar-thumbnailer, asks the
# service for thumbnails of a folder of Wine's programs and icon files, and
# checks the PNGs in the thumbnail cache (thumbnail_service_test.py says how).
#
# The program's own CMakeLists.txt calls it, after defining the target:
#   include(${PROJECT_SOURCE_DIR}/tests/thumbnailer/ThumbnailerServiceTest.cmake)
#   nemivar_add_thumbnailer_service_test(nemivar-thumbnailer nemivar.thumbnailer)
#
# Needs (scripts/setup installs them): tumbler, gir1.2-gnomedesktop-3.0,
# python3-gi, bubblewrap, dbus, icoutils, imagemagick, and Wine's i386 and
# x86-64 DLLs (wine32, wine64).

function(nemivar_add_thumbnailer_service_test program_target entry_file)
  if(NOT TARGET ${program_target})
    message(FATAL_ERROR "nemivar_add_thumbnailer_service_test: ${program_target} is no target")
  endif()
  if(WIN32)
    message(FATAL_ERROR "nemivar_add_thumbnailer_service_test: the thumbnail services are "
      "those of Linux desktops; call it from the Linux build only")
  endif()
  get_filename_component(entry ${entry_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${entry} AND NOT entry MATCHES "^${CMAKE_BINARY_DIR}/")
    message(FATAL_ERROR "nemivar_add_thumbnailer_service_test: no entry ${entry}")
  endif()
  # Debian's own Python: PyGObject (python3-gi) is installed for it.
  find_program(NEMIVAR_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  if(NOT BUILD_TESTING)
    return()
  endif()
  foreach(service tumbler gnome)
    add_test(NAME thumbnailer_service.${service}
      COMMAND ${NEMIVAR_DEBIAN_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/thumbnail_service_test.py
        --service ${service} --program $<TARGET_FILE:${program_target}> --entry ${entry})
    set_tests_properties(thumbnailer_service.${service} PROPERTIES
      TIMEOUT 900 LABELS thumbnailer)
  endforeach()
endfunction()
