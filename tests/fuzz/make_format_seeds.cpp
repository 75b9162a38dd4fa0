// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Writes small seeds for the fuzzing of shortcuts and animated cursors into
// a folder: shortcuts of each way of naming a target and an icon (an ID
// list, link info, environment blocks, the icon location, ANSI and
// Unicode), and animated cursors of icon and cursor frames, with and
// without rates and a sequence.
//
// usage: make_format_seeds FOLDER

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "resource/shell_link.h"
#include "tests/shortcuts/link_builder.h"
#include "tests/support/ani_builder.h"

namespace {

using namespace nemivar::resource;
using nemivar::test::AniContents;
using nemivar::test::AniFileOf;
using nemivar::test::LinkBuilder;

bool Write(const std::string& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// An icon (type 1) or cursor (type 2, hot spot 3,5) file of one 16x16
// 1-bit image: a square drawn in the colour and the mask.
std::vector<std::byte> SmallIconFile(std::uint16_t type) {
  std::vector<std::byte> out;
  const auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t image = 40 + 8 + 16 * 4 + 16 * 4;
  put(0, 2), put(type, 2), put(1, 2);
  put(16, 1), put(16, 1), put(2, 1), put(0, 1);
  put(type == 2 ? 3 : 1, 2), put(type == 2 ? 5 : 1, 2);
  put(image, 4), put(22, 4);
  put(40, 4), put(16, 4), put(32, 4), put(1, 2), put(1, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  put(0x000000, 4), put(0xFFFFFF, 4);
  for (int row = 0; row < 16; ++row) put(row >= 4 && row < 12 ? 0x0FF0 : 0, 4);
  for (int row = 0; row < 16; ++row) put(row >= 4 && row < 12 ? 0 : 0xFFFF, 4);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_format_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  bool ok = true;

  {  // An ID list to a program and an icon location with a variable.
    LinkBuilder link(kLinkHasTargetIdList | kLinkHasIconLocation, 3);
    link.IdList(u"C:\\", {u"windows", u"notepad.exe"}, false);
    link.String(u"%SystemRoot%\\system32\\shell32.dll");
    link.End();
    ok = Write(folder + "lnk-id-list-icon.lnk", link.b.data) && ok;
  }
  {  // Long names in the ID list, ANSI strings.
    LinkBuilder link(kLinkHasTargetIdList | kLinkHasName | kLinkHasWorkingDir, 0, false);
    link.IdList(u"C:\\", {u"Program Files", u"App", u"app.exe"}, true);
    link.String(u"The app");
    link.String(u"C:\\Program Files\\App");
    link.End();
    ok = Write(folder + "lnk-long-names-ansi.lnk", link.b.data) && ok;
  }
  {  // Link info, Unicode forms, arguments.
    LinkBuilder link(kLinkHasLinkInfo | kLinkHasArguments);
    link.LinkInfo(u"D:\\data\\", u"file.ico", true);
    link.String(u"--open x");
    link.End();
    ok = Write(folder + "lnk-link-info.lnk", link.b.data) && ok;
  }
  {  // Link info, ANSI only, and a relative path.
    LinkBuilder link(kLinkHasLinkInfo | kLinkHasRelativePath, -2, false);
    link.LinkInfo(u"C:\\windows\\", u"notepad.exe", false);
    link.String(u".\\App.ICO");
    link.End();
    ok = Write(folder + "lnk-link-info-ansi.lnk", link.b.data) && ok;
  }
  {  // Environment blocks for the target and the icon.
    LinkBuilder link(kLinkHasExpString | kLinkHasExpIcon | kLinkHasIconLocation, 1);
    link.String(u"%USERPROFILE%\\Desktop\\App.ico");
    link.Environment(kEnvironmentBlock, u"%ProgramFiles%\\App\\app.exe", u"%ProgramFiles%\\App\\app.exe");
    link.Environment(kIconEnvironmentBlock, u"%PUBLIC%\\Documents\\a.exe", u"%PUBLIC%\\Documents\\a.exe");
    link.End();
    ok = Write(folder + "lnk-environment.lnk", link.b.data) && ok;
  }
  {  // A relative path only.
    LinkBuilder link(kLinkHasRelativePath);
    link.String(u"..\\..\\..\\windows\\system32\\shell32.dll");
    link.End();
    ok = Write(folder + "lnk-relative.lnk", link.b.data) && ok;
  }

  const std::vector<std::byte> icon = SmallIconFile(1);
  const std::vector<std::byte> cursor = SmallIconFile(2);
  {
    AniContents ani;
    ani.frames = {icon, icon};
    ok = Write(folder + "ani-icons.ani", AniFileOf(ani)) && ok;
  }
  {
    AniContents ani;
    ani.frames = {cursor, icon, cursor};
    ani.rates = {5, 10, 20, 5};
    ani.sequence = {0, 1, 2, 1};
    ani.title = "odd";
    ok = Write(folder + "ani-cursors-sequence.ani", AniFileOf(ani)) && ok;
  }
  {
    AniContents ani;
    ani.frames = {cursor};
    ani.rates = {7};
    ok = Write(folder + "ani-one-frame.ani", AniFileOf(ani)) && ok;
  }
  return ok ? 0 : 1;
}
