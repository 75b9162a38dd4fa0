// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Time from starting a program to its first window on screen, measured from
// outside the program, the same way for any X client:
//
//   first-paint [--timeout SECONDS] [--verbose] -- PROGRAM [ARGS...]
//
// Watches the root window of $DISPLAY for new top-level windows, starts
// PROGRAM, and prints two numbers in milliseconds from the start: when the
// program's first top-level window was mapped, and when that window was first
// drawn into (the first DAMAGE report on it after the map). Then it ends the
// program's process group (SIGTERM, then SIGKILL) and exits 0; exits 1 when
// nothing was drawn in time.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

extern char** environ;

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "first-paint: %s\n", what);
  std::exit(2);
}

int damage_request = -1;  // the DAMAGE extension's major opcode

// A top-level window may be gone before its DAMAGE object is made, or be an
// input-only window, which has no contents: the request then fails, and the
// window is not the one drawn into. Any other error ends the tool, as Xlib's
// own handler would.
int IgnoreDamageErrors(Display* display, XErrorEvent* error) {
  if (error->request_code == damage_request) return 0;
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "first-paint: X error: %s (request %d)\n", text, error->request_code);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  double timeout_ms = 10000;
  bool verbose = false;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string_view arg = argv[first];
    if (arg == "--") {
      ++first;
      break;
    }
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--timeout" && first + 1 < argc) {
      timeout_ms = std::atof(argv[++first]) * 1000;
    } else {
      Die("usage: first-paint [--timeout SECONDS] [--verbose] -- PROGRAM [ARGS...]");
    }
  }
  if (first >= argc) Die("no program given");

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Die("cannot open the display");
  int damage_event = 0;
  int damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error))
    Die("the display has no DAMAGE extension");
  int first_event = 0;
  int first_error = 0;
  if (!XQueryExtension(display, "DAMAGE", &damage_request, &first_event, &first_error))
    Die("the display has no DAMAGE extension");
  XSetErrorHandler(IgnoreDamageErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = Now();
  // The program gets a process group of its own, so that ending it also ends
  // whatever it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[first], nullptr, &attributes, argv + first, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) Die("cannot start the program");

  std::set<Window> created;
  Window shown = 0;
  double mapped_at = -1;
  double painted_at = -1;
  const int fd = ConnectionNumber(display);
  while (painted_at < 0) {
    if (XPending(display) == 0) {
      const double left = start + timeout_ms - Now();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left) + 1);
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = 0;
        break;
      }
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    const double at = Now() - start;
    if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
      const Window window = event.xcreatewindow.window;
      created.insert(window);
      XDamageCreate(display, window, XDamageReportNonEmpty);
      XFlush(display);
      if (verbose) std::fprintf(stderr, "%8.2f create 0x%lx\n", at, window);
    } else if (event.type == MapNotify && created.count(event.xmap.window) != 0) {
      if (verbose) std::fprintf(stderr, "%8.2f map    0x%lx\n", at, event.xmap.window);
      if (shown == 0 && !event.xmap.override_redirect) {
        shown = event.xmap.window;
        mapped_at = at;
      }
    } else if (event.type == damage_event + XDamageNotify) {
      XDamageNotifyEvent damage;
      static_assert(sizeof damage <= sizeof event);
      std::memcpy(&damage, &event, sizeof damage);
      if (verbose)
        std::fprintf(stderr, "%8.2f damage 0x%lx %dx%d\n", at, damage.drawable, damage.area.width,
                     damage.area.height);
      if (damage.drawable == shown) painted_at = at;
    }
  }
  if (child != 0) {
    // SIGTERM, and SIGKILL for a group that is still there a second later.
    kill(-child, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(child, nullptr, WNOHANG) == child;
      if (!ended) usleep(10000);
    }
    kill(-child, SIGKILL);
    if (!ended) waitpid(child, nullptr, 0);
  }
  XCloseDisplay(display);
  if (painted_at < 0) {
    std::fprintf(stderr, "first-paint: no window was drawn within %.0f ms\n", timeout_ms);
    return 1;
  }
  std::printf("%.2f %.2f\n", mapped_at, painted_at);
  return 0;
}
