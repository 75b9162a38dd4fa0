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
