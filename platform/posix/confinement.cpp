// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/posix/confinement.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/posix/confinement_filter.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/filter_programs.inc"

namespace nemivar::posix {
namespace {

[[noreturn]] void Fail(const std::string& step, int error) {
  throw ConfinementError(step + ": " + std::strerror(error));
}

using posix::Descriptor;

// ---------------------------------------------------------------- Landlock
// The kernel's structures, as its headers define them from ABI 4 and 6 on
// (older headers stop at the first field): the kernel reads as many bytes
// as it is told.
struct RulesetAttributes {
  std::uint64_t handled_access_fs = 0;
  std::uint64_t handled_access_net = 0;
  std::uint64_t scoped = 0;
};

// The rights on files, by the ABI that brought them.
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kRightsOfAbi1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr std::uint64_t kRefer = 1ULL << 13;               // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;            // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;            // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;           // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

std::uint64_t FileRightsOf(int abi) {
  std::uint64_t rights = kRightsOfAbi1;
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

// The Landlock ABI of the kernel, or 0 where there is none (not built in,
// turned off, or a caller's filter that hides it).
int LandlockAbi() {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

void AllowBeneath(int ruleset, const std::string& folder, std::uint64_t rights) {
  const Descriptor parent(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) Fail("cannot open the folder " + folder, errno);
  struct landlock_path_beneath_attr beneath {};
  beneath.allowed_access = rights;
  beneath.parent_fd = parent.get();
  if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
    Fail("cannot give Landlock the folder " + folder, errno);
}

// True where the rules are in place, false where the kernel has no Landlock.
bool RestrictNames(const ConfinementRules& rules) {
  const int abi = LandlockAbi();
  if (abi == 0) return false;
  RulesetAttributes attributes;
  attributes.handled_access_fs = FileRightsOf(abi);
  std::size_t size = sizeof attributes.handled_access_fs;
  if (abi >= 4) {
    attributes.handled_access_net = kNetBindTcp | kNetConnectTcp;
    size += sizeof attributes.handled_access_net;
  }
  if (abi >= 6) {
    attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    size += sizeof attributes.scoped;
  }
  const Descriptor ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0)));
  if (ruleset.get() < 0) Fail("cannot make a Landlock ruleset", errno);

  const std::uint64_t read = kReadFile | kReadDir;
  // Making, writing, cutting, replacing (within the folder) and removing
  // (reading there only as anywhere else).
  const std::uint64_t write =
      (kWriteFile | kMakeReg | kRemoveFile | (abi >= 3 ? kTruncate : 0) | (rules.make_folders ? kMakeDir : 0)) &
      attributes.handled_access_fs;
  if (rules.open_files) AllowBeneath(ruleset.get(), "/", read);
  else if (kLeakChecker) AllowBeneath(ruleset.get(), "/proc", read);
  for (const std::string& folder : rules.write_folders) AllowBeneath(ruleset.get(), folder, write);
  if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) Fail("cannot restrict the file names", errno);
  return true;
}

// ------------------------------------------------------------------ seccomp

// Puts the program in place: 0, or the kernel's own errno (which tells a
// caller's sandbox from a failure, in Confine).
int LoadFilter(std::vector<sock_filter> program) {
  sock_fprog described{};
  described.len = static_cast<unsigned short>(program.size());
  described.filter = program.data();
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &described) == 0) return 0;
  if (errno != ENOSYS) return errno;
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &described, 0, 0) == 0 ? 0 : errno;
}

// The caller's seccomp mode: 2 where a filter is in place already.
int SeccompMode() {
  const int mode = ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0);
  if (mode >= 0) return mode;
  // Read with the C library's calls: no stream is linked into the programs.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(std::fopen("/proc/self/status", "re"), &std::fclose);
  char line[256];
  while (status && std::fgets(line, sizeof line, status.get())) {
    if (std::strncmp(line, "Seccomp:", 8) == 0) return std::atoi(line + 8);
  }
  return 0;
}

}  // namespace

std::vector<sock_filter> StoredFilterProgram(const ConfinementRules& rules, pid_t self) {
  const stored::Program& stored =
      stored::kPrograms[(rules.open_files ? 4 : 0) + (rules.make_folders ? 2 : 0) + (rules.threads ? 1 : 0)];
  std::vector<sock_filter> program(stored.lines, stored.lines + stored.size);
  for (unsigned i = 0; i < stored.id_count; ++i) program[stored.id_places[i]].k = static_cast<__u32>(self);
  return program;
}

Confinement Confine(const ConfinementRules& rules) {
  Confinement confinement;
  const bool filtered_already = SeccompMode() == 2;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("cannot give up new privileges", errno);
  confinement.landlock = RestrictNames(rules);
  if (const int error = LoadFilter(StoredFilterProgram(rules, ::getpid())); error != 0) {
    if (filtered_already && (error == EPERM || error == EACCES)) {
      confinement.by_caller = true;
      return confinement;
    }
    Fail("cannot install the system call filter", error);
  }
  confinement.filter = true;
  return confinement;
}

}  // namespace nemivar::posix
