// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar-thumbnailer: the thumbnail of a Windows program, library or icon
// file for the thumbnail services of Linux desktops (GNOME's, Xfce's
// tumbler), which run it through the nemivar.thumbnailer entry.
//
// It opens its input and its output, then confines itself
// (platform/posix/confinement.h): no file is opened after that, no socket,
// no new process; only the output's folder takes the new file's name. Only
// then is the input parsed.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/thumbnailer/thumbnail.h"
#include "app/thumbnailer/thumbnail_file.h"
#include "platform/failure.h"
#include "platform/posix/confinement.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNoThumbnail = 1;
constexpr int kExitBadUsage = 2;

constexpr std::string_view kUsage =
    "Usage: nemivar-thumbnailer -s SIZE INPUT OUTPUT\n"
    "\n"
    "Writes the icon that Windows shows for INPUT (a .exe, .dll, .cpl, .ocx, .scr,\n"
    ".icl, .mun or .ico file, 16-bit NE or 32/64-bit PE; the kind is read from the\n"
    "content) as a PNG with alpha of at most SIZE x SIZE pixels to OUTPUT.\n"
    "The image is the file's first icon: the one of SIZE pixels, else the smallest\n"
    "larger one scaled down, else the largest one at its own size.\n"
    "\n"
    "  INPUT            a path or a file:// URI\n"
    "  OUTPUT           written whole or not at all; left alone on failure\n"
    "  -s, --size SIZE  the thumbnail's side in pixels\n"
    "  -h, --help       show this help\n"
    "      --version    show the version\n"
    "\n"
    "Exit status: 0 written, 1 no thumbnail (no icon, unreadable file, the output\n"
    "cannot be written), 2 wrong arguments.\n";

void Error(const std::string& text) {
  std::fputs(("nemivar-thumbnailer: " + text + "\n").c_str(), stderr);
}

}  // namespace

#ifdef NEMIVAR_CONFINEMENT_PROBE
// A test build only (tests/thumbnailer/confinement_probe.cpp): tries what
// the confinement refuses and prints what became of each try.
void ProbeConfinement(const std::string& output_folder);
#endif

namespace {

int Thumbnail(int argc, char** argv) {
  using namespace nemivar;
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const auto arguments = thumbnailer::ParseArguments(words);
  if (!arguments) {
    Error(arguments.error().reason + "\n" + std::string(kUsage.substr(0, kUsage.find('\n'))) +
          "  (--help for more)");
    return kExitBadUsage;
  }
  if (arguments->help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return kExitWritten;
  }
  if (arguments->version) {
    std::fputs("nemivar-thumbnailer " NEMIVAR_VERSION "\n", stdout);
    return kExitWritten;
  }
  const auto path = thumbnailer::LocalPathOf(arguments->input);
  if (!path) {
    Error(path.error().reason);
    return kExitNoThumbnail;
  }
  auto file = resource::ResourceFile::OpenPath(*path);
  if (!file) {
    Error(*path + ": " + file.error().reason);
    return kExitNoThumbnail;
  }
  thumbnailer::ThumbnailFile output(arguments->output);
  posix::ConfinementRules rules;
  if (const auto folder = output.Folder()) rules.write_folders.push_back(*folder);
  try {
    posix::Confine(rules);
  } catch (const posix::ConfinementError& failure) {
    Error(std::string("cannot confine itself: ") + failure.what());
    return kExitNoThumbnail;
  }
#ifdef NEMIVAR_CONFINEMENT_PROBE
  ProbeConfinement(rules.write_folders.empty() ? "." : rules.write_folders.front());
#endif
  const auto png = thumbnailer::ThumbnailOf(*file, arguments->size);
  if (!png) {
    Error(*path + ": " + png.error().reason);
    return kExitNoThumbnail;
  }
  try {
    output.Write(*png);
  } catch (const Failure& failure) {
    Error(arguments->output + ": cannot write the thumbnail: " + failure.what());
    return kExitNoThumbnail;
  }
  return kExitWritten;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Thumbnail(argc, argv);
  } catch (const std::bad_alloc&) {
    // The output file is written whole or not at all: a half-made one is
    // gone with the stack that held it.
    Error("out of memory");
    return kExitNoThumbnail;
  }
}
