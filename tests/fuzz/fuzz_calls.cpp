// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes as a file on disk, taken the whole way through
// our own calls as the programs take it: the count and each icon through
// ExtractIconA (reading the file itself), drawn onto DIB sections of every
// depth our calls make (1, 4 and 8 bits through a colour table, 24 and 32
// bits direct), at the corner and at a place the input's last bytes choose
// (partly off the surface too), saved into memory. Every call must end cleanly, every handle must
// be released, and a saved icon is always the 766-byte 32 x 32 file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iconfile/save_icon_file.h"
#include "platform/portable/portable_calls.h"
#include "platform/text.h"
#include "tests/save/memory_services.h"

namespace {

using namespace nemivar;

constexpr Handle kInstance = 0x400000;
constexpr std::int32_t kMostIcons = 4;  // enough to reach icons past the first group
constexpr std::uint16_t kDepths[] = {1, 4, 8, 24, 32};

// A DIB section of 32 x 32 at `bits` per pixel, selected into a memory DC,
// with the icon drawn on it at (x, y); everything released again.
void DrawOnto(portable::PortableCalls& calls, Handle icon, std::uint16_t bits, int x, int y) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = 32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = BI_RGB;
  // A colour table of 16 entries (a 1-bit surface takes the first two, an
  // 8-bit one these 16 of its 256).
  for (int c = 0; c < 16; ++c)
    info.bmiColors[c] = RGBQUAD{static_cast<std::uint8_t>(c * 16), static_cast<std::uint8_t>(c * 8),
                                static_cast<std::uint8_t>(255 - c * 16), 0};
  const Handle dc = calls.CreateCompatibleDC(0);
  void* pixels = nullptr;
  const Handle section = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, 0, 0);
  if (dc == 0 || section == 0 || pixels == nullptr) std::abort();
  const Handle old = calls.SelectObject(dc, section);
  calls.DrawIcon(dc, x, y, icon);
  calls.SelectObject(dc, old);
  if (calls.DeleteObject(section) == 0 || calls.DeleteDC(dc) == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A file without a name in the folder tree, opened by its /proc path as
  // any other file is opened.
  const int fd = ::memfd_create("input", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  const std::u16string path = Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd));
  // Anywhere from 40 pixels off one edge to 40 off the other.
  const int x = size > 0 ? static_cast<int>(data[size - 1] % 113) - 40 : 3;
  const int y = size > 1 ? static_cast<int>(data[size - 2] % 113) - 40 : 5;
  {
    portable::PortableCalls calls;
    test::MemoryServices services;
    const auto count = static_cast<std::int32_t>(calls.ExtractIconA(kInstance, path, -1));
    if (count < 0) std::abort();
    for (std::int32_t i = 0; i < count && i < kMostIcons; ++i) {
      const Handle icon = calls.ExtractIconA(kInstance, path, i);
      if (icon == 0) continue;
      for (const std::uint16_t bits : kDepths) {
        DrawOnto(calls, icon, bits, 0, 0);
        DrawOnto(calls, icon, bits, x, y);
      }
      const std::u16string output = u"/out/" + DecimalText(i) + u".ico";
      if (SaveIconFile(calls, services, icon, output) == 0) {
        const auto file = services.files.find(output);
        if (file == services.files.end() || file->second.size() != 766) std::abort();
      }
      if (services.open_files != 0) std::abort();
      if (calls.DestroyIcon(icon) == 0) std::abort();
    }
    // Past the last icon there is none.
    if (count > 0 && count <= kMostIcons && calls.ExtractIconA(kInstance, path, count) != 0) std::abort();
    if (calls.LiveObjects() != 0) std::abort();  // every icon, bitmap and DC released
  }
  ::close(fd);
  return 0;
}
