// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-filter-programs: run at build time, writes to standard output the
// C++ source of the seccomp filter programs of confinement_filter.h, one for
// every choice of open_files, make_folders and threads (index open_files *
// 4 + make_folders * 2 + threads), each with the places that hold the
// process's id. Each program is made by libseccomp for three ids; it is
// refused (exit status 1) unless the three differ only in those places, and
// there exactly by the ids.
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/posix/confinement_filter.h"

namespace {

using nemivar::posix::ConfinementRules;
using nemivar::posix::MakeFilterProgram;

// Ids no process has (above the kernel's largest, 2^22) and no other
// constant of the rules is.
constexpr pid_t kIds[] = {0x5A5A01, 0x6B6B02, 0x7C7C03};

bool SameBut(const sock_filter& a, const sock_filter& b) { return a.code == b.code && a.jt == b.jt && a.jf == b.jf; }

// The places of the process id, or false when the programs differ elsewhere.
bool IdPlaces(const ConfinementRules& rules, std::vector<sock_filter>* program, std::vector<unsigned>* places) {
  std::vector<std::vector<sock_filter>> made;
  for (const pid_t id : kIds) made.push_back(MakeFilterProgram(rules, id));
  for (const auto& other : made)
    if (other.size() != made[0].size()) return false;
  for (unsigned i = 0; i < made[0].size(); ++i) {
    bool differs = false;
    for (std::size_t k = 0; k < made.size(); ++k) {
      if (!SameBut(made[k][i], made[0][i])) return false;
      if (made[k][i].k != made[0][i].k) differs = true;
    }
    bool holds_id = true;
    for (std::size_t k = 0; k < made.size(); ++k) holds_id = holds_id && made[k][i].k == static_cast<__u32>(kIds[k]);
    if (differs != holds_id) return false;
    if (holds_id) places->push_back(i);
  }
  *program = made[0];
  return !places->empty();
}

}  // namespace

int main() {
  try {
    std::printf(
        "// Made by nemivar-filter-programs (platform/posix/filter_programs.cpp) at build time.\n"
        "#include <linux/filter.h>\n\n"
        "namespace nemivar::posix::stored {\n\n");
    for (unsigned choice = 0; choice < 8; ++choice) {
      ConfinementRules rules;
      rules.open_files = (choice & 4) != 0;
      rules.make_folders = (choice & 2) != 0;
      rules.threads = (choice & 1) != 0;
      std::vector<sock_filter> program;
      std::vector<unsigned> places;
      if (!IdPlaces(rules, &program, &places)) {
        std::fprintf(stderr, "nemivar-filter-programs: the programs of choice %u differ beyond the process id\n",
                     choice);
        return 1;
      }
      std::printf("constexpr sock_filter kProgram%u[] = {\n", choice);
      for (const sock_filter& line : program)
        std::printf("    {0x%04x, %u, %u, 0x%08x},\n", line.code, line.jt, line.jf, line.k);
      std::printf("};\nconstexpr unsigned kIdPlaces%u[] = {", choice);
      for (const unsigned place : places) std::printf("%u, ", place);
      std::printf("};\n\n");
    }
    std::printf("struct Program {\n  const sock_filter* lines;\n  unsigned size;\n  const unsigned* id_places;\n"
                "  unsigned id_count;\n};\n#define NEMIVAR_PROGRAM(n) {kProgram##n, sizeof kProgram##n / sizeof *kProgram##n, "
                "kIdPlaces##n, sizeof kIdPlaces##n / sizeof *kIdPlaces##n}\n");
    std::printf("constexpr Program kPrograms[8] = {NEMIVAR_PROGRAM(0), NEMIVAR_PROGRAM(1), NEMIVAR_PROGRAM(2), "
                "NEMIVAR_PROGRAM(3),\n    NEMIVAR_PROGRAM(4), NEMIVAR_PROGRAM(5), NEMIVAR_PROGRAM(6), NEMIVAR_PROGRAM(7)};\n"
                "#undef NEMIVAR_PROGRAM\n\n}  // namespace nemivar::posix::stored\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "nemivar-filter-programs: %s\n", failure.what());
    return 1;
  }
}
