// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes as a file on disk, taken the whole way through
// our own calls as the programs take it: the count and each icon through
// ExtractIconA (reading the file itself), drawn onto a 16-colour and a 32-bit
// surface, saved into memory. Every call must end cleanly, every handle must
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

// A DIB section of 32 x 32 at `bits` per pixel, selected into a memory DC,
// with the icon drawn on it; everything released again.
void DrawOnto(portable::PortableCalls& calls, Handle icon, std::uint16_t bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = 32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = BI_RGB;
  for (int c = 0; c < 16; ++c)
    info.bmiColors[c] = RGBQUAD{static_cast<std::uint8_t>(c * 16), static_cast<std::uint8_t>(c * 8),
                                static_cast<std::uint8_t>(255 - c * 16), 0};
  const Handle dc = calls.CreateCompatibleDC(0);
  void* pixels = nullptr;
  const Handle section = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, 0, 0);
  if (dc == 0 || section == 0 || pixels == nullptr) std::abort();
  const Handle old = calls.SelectObject(dc, section);
  calls.DrawIcon(dc, 0, 0, icon);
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
  {
    portable::PortableCalls calls;
    test::MemoryServices services;
    const auto count = static_cast<std::int32_t>(calls.ExtractIconA(kInstance, path, -1));
    if (count < 0) std::abort();
    for (std::int32_t i = 0; i < count && i < kMostIcons; ++i) {
      const Handle icon = calls.ExtractIconA(kInstance, path, i);
      if (icon == 0) continue;
      DrawOnto(calls, icon, 4);
      DrawOnto(calls, icon, 32);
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
