// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Private to platform/posix/confinement: the seccomp filter of a set of
// rules as a classic BPF program.
//
// libseccomp makes the program from the rules (MakeFilterProgram). It does
// so at build time, not at every start: nemivar-filter-programs writes the
// program of every choice of ConfinementRules' open_files, make_folders and
// threads, made for two process ids, and the places where the two differ
// (the comparisons with the process's own id, for kill and tgkill). A
// process takes its choice's program and puts its own id in those places
// (StoredFilterProgram): the same program, instruction for instruction, as
// libseccomp would make for it, without libseccomp's work at the start
// (0.2 ms; bench/README).

#include <linux/filter.h>
#include <sys/types.h>

#include <vector>

#include "platform/posix/confinement.h"

#if defined(__SANITIZE_ADDRESS__)
#define NEMIVAR_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NEMIVAR_LEAK_CHECKER 1
#endif
#endif

namespace nemivar::posix {

// Whether the build carries ASan's leak checker, which the rules let work
// (confinement.h).
#ifdef NEMIVAR_LEAK_CHECKER
inline constexpr bool kLeakChecker = true;
#else
inline constexpr bool kLeakChecker = false;
#endif

// The rules' filter for the process `self`, made by libseccomp. Throws
// ConfinementError when libseccomp fails. (The rules' write_folders play no
// part in the filter.)
std::vector<sock_filter> MakeFilterProgram(const ConfinementRules& rules, pid_t self);

// The same program, as made at build time, with `self` put in.
std::vector<sock_filter> StoredFilterProgram(const ConfinementRules& rules, pid_t self);

}  // namespace nemivar::posix
