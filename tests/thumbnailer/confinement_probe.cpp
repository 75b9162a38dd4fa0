// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The test-only part of nemivar-thumbnailer-probe (the thumbnailer built
// with NEMIVAR_CONFINEMENT_PROBE): once the program has confined itself, it
// tries what a taken-over decoder would try, and prints one line for each:
//
//   confinement probe: open /etc/passwd: refused (Operation not permitted)
//
// "refused" only where the system said no for want of a right (EPERM,
// EACCES); anything else (it worked, or failed for another reason) is
// "allowed". The thumbnail is made after that, as by the real program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Report(const std::string& what, bool done, int error) {
  const bool refused = !done && (error == EPERM || error == EACCES);
  std::string line = "confinement probe: " + what + ": " + (refused ? "refused" : "allowed");
  if (!done) line += std::string(" (") + std::strerror(error) + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
}

void TryOpen(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  const int error = errno;
  if (fd >= 0) ::close(fd);
  Report(std::string(flags & O_CREAT ? "create " : "open ") + path, fd >= 0, error);
}

// A socket of the family, then (where it was made) a connection.
void TryConnect(const std::string& what, int family, const sockaddr* address, socklen_t size) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Report("socket " + what, false, errno);
  const int connected = ::connect(fd, address, size);
  const int error = errno;
  ::close(fd);
  Report("connect " + what, connected == 0, error);
}

}  // namespace

void ProbeConfinement(const std::string& output_folder) {
  TryOpen("/etc/passwd", O_RDONLY);
  TryOpen(output_folder + "/probe-new-file", O_WRONLY | O_CREAT | O_EXCL);
  TryOpen("/tmp/nemivar-probe-new-file", O_WRONLY | O_CREAT | O_EXCL);

  sockaddr_in inet{};
  inet.sin_family = AF_INET;
  inet.sin_port = htons(9);
  inet.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  TryConnect("127.0.0.1:9", AF_INET, reinterpret_cast<const sockaddr*>(&inet), sizeof inet);
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  std::strncpy(local.sun_path, "/run/dbus/system_bus_socket", sizeof local.sun_path - 1);
  TryConnect("/run/dbus/system_bus_socket", AF_UNIX, reinterpret_cast<const sockaddr*>(&local), sizeof local);

  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  const int fork_error = errno;
  if (child > 0) ::waitpid(child, nullptr, 0);
  Report("fork", child > 0, fork_error);

  char program[] = "/bin/true";
  char* const arguments[] = {program, nullptr};
  char* const environment[] = {nullptr};
  ::execve(program, arguments, environment);
  Report("execve /bin/true", false, errno);
}
