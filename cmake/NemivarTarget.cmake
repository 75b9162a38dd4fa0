# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# One place for the language standard, warnings and sanitizers of every target.
function(nemivar_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      -Wno-sign-conversion)
  endif()
  if(NEMIVAR_FUZZ)
    # Every library is instrumented for libFuzzer; the fuzz targets link its driver.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  elseif(NEMIVAR_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  elseif(NOT WIN32)
    # The hardening of a distribution's packages: checked string and memory
    # calls where the compiler optimizes, a stack protector, and relocations
    # bound at start and then made read-only.
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>" "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
    target_link_options(${target} PUBLIC -Wl,-z,relro -Wl,-z,now)
    # Start-up: no library is named that no symbol needs, and the dynamic
    # symbol tables are GNU hash tables, which the loader searches fastest.
    target_link_options(${target} PUBLIC -Wl,--as-needed -Wl,-O1 -Wl,--hash-style=gnu)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
      _WIN32_WINNT=0x0601)
    # One self-contained .exe: no MinGW runtime DLLs to carry around.
    target_link_options(${target} PUBLIC -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

# The programs that are started once for every file (nemivar-cli from
# scripts, nemivar-thumbnailer by a desktop's thumbnail service) start
# faster with fewer shared libraries to load and bind: measured on
# `--version`, the C++ runtime linked in takes 0.6 ms off, libpng and zlib
# linked in 0.2 ms more (bench/README). Only these programs:
# never libnemivar or the Python module, whose users share the system's
# runtime. Sanitizer and fuzz builds keep the shared ones (the sanitizers'
# runtime wants them).
option(NEMIVAR_STATIC_RUNTIME "Link the C++ runtime into nemivar-cli and nemivar-thumbnailer" ON)
option(NEMIVAR_STATIC_LIBRARIES "Link libpng and zlib into nemivar-cli and nemivar-thumbnailer" ON)
if(NOT WIN32 AND NOT NEMIVAR_SANITIZE AND NOT NEMIVAR_FUZZ AND NEMIVAR_STATIC_LIBRARIES)
  foreach(archive png16 z)
    find_library(NEMIVAR_${archive}_ARCHIVE NAMES lib${archive}.a)
    if(NOT NEMIVAR_${archive}_ARCHIVE)
      message(FATAL_ERROR "lib${archive}.a not found (Debian's libpng-dev and zlib1g-dev ship it); "
                          "-DNEMIVAR_STATIC_LIBRARIES=OFF links the shared library instead")
    endif()
  endforeach()
endif()

function(nemivar_quick_start target)
  if(WIN32 OR NEMIVAR_SANITIZE OR NEMIVAR_FUZZ)
    return()
  endif()
  if(NEMIVAR_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(NEMIVAR_STATIC_LIBRARIES)
    set_property(TARGET ${target} PROPERTY NEMIVAR_STATIC_LIBRARIES ON)
  endif()
endfunction()

# `target` (a static library) links the shared library `shared` (an
# imported target); a program given nemivar_quick_start that links `target`
# takes the archives named after it instead (png16, z: the ones
# found above; any other name is linked as it is, as "m" for libm), in the
# order given.
function(nemivar_link_system_library target shared)
  set(static "$<BOOL:$<TARGET_PROPERTY:NEMIVAR_STATIC_LIBRARIES>>")
  target_link_libraries(${target} PRIVATE "$<$<NOT:${static}>:${shared}>")
  foreach(name ${ARGN})
    if(DEFINED NEMIVAR_${name}_ARCHIVE)
      set(name ${NEMIVAR_${name}_ARCHIVE})
    endif()
    target_link_libraries(${target} PRIVATE "$<${static}:${name}>")
  endforeach()
endfunction()
