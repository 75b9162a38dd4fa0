// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "tests/differential/icon_dump.h"

#include <cstring>
#include <vector>

#include "iconfile/icon_layout.h"
#include "iconfile/save_icon_file.h"
#include "platform/failure.h"

namespace nemivar::differential {

namespace {

// Each byte becomes two lowercase digits, high half first, so 0x3a gives "3a" and byte n starts at
// character 2n. The differential test relies on this fixed width to turn a text position back into
// a pixel. A size of 0 writes nothing.
void Hex(std::ostream& out, const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text(2 * size, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out << text;
}

BITMAP Record(WindowsCalls& calls, Handle bitmap, const char* name, std::ostream& out) {
  // Starts as zeros, so a call that fills nothing still prints fixed values, and Bits then
  // computes a size of 0.
  BITMAP record{};
  const std::int32_t filled = calls.GetObjectA(bitmap, static_cast<std::int32_t>(sizeof record), &record);
  // The pixel pointer is printed only as null or not, since an address would differ between two
  // runs.
  out << ' ' << name << "-record " << (filled != 0) << ' ' << record.bmType << ' ' << record.bmWidth << ' '
      << record.bmHeight << ' ' << record.bmWidthBytes << ' ' << record.bmPlanes << ' ' << record.bmBitsPixel << ' '
      << (record.bmBits != nullptr) << '\n';
  return record;
}

// The bits of a bitmap that GetBitmapBits gives for the record's size.
void Bits(WindowsCalls& calls, Handle bitmap, const BITMAP& record, const char* name, std::ostream& out) {
  const std::int32_t size = record.bmWidthBytes * record.bmHeight;
  // A size that is zero, negative or above 1 MiB leaves the buffer empty. GetBitmapBits is then
  // not called and the line shows 0 bytes copied.
  std::vector<unsigned char> bits(size > 0 && size <= 1 << 20 ? static_cast<std::size_t>(size) : 0);
  const std::int32_t copied = bits.empty() ? 0 : calls.GetBitmapBits(bitmap, size, bits.data());
  out << ' ' << name << "-bits " << copied << ' ';
  Hex(out, bits.data(), bits.size());
  out << '\n';
}

// Draws the icon onto a new 32 x 32 DIB section filled with `fill` and
// dumps its bytes.
void Draw(WindowsCalls& calls, Handle icon, int bits, std::uint32_t fill, const char* name, std::ostream& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = 32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  if (bits == 4) {
    info.bmiHeader.biSizeImage = 512;
    for (std::size_t i = 0; i < IconPalette.size(); ++i) info.bmiColors[i] = IconPalette[i];
  }
  const Handle dc = calls.CreateCompatibleDC(0);
  void* pixels = nullptr;
  const Handle dib = calls.CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, 0, 0);
  const Handle previous = calls.SelectObject(dc, dib);
  // 4 bits give 16 bytes a row and 512 in all; 32 bits give 128 a row and 4096 in all. Both divide
  // by 4, so the fill loop below ends exactly at the last byte.
  const std::size_t size = static_cast<std::size_t>(32 * bits / 8) * 32;
  // Stays -1 when there is no section to draw on, which keeps that case apart from a DrawIcon that
  // returned 0.
  std::int32_t drawn = -1;
  if (pixels) {
    auto* p = static_cast<unsigned char*>(pixels);
    for (std::size_t i = 0; i < size; i += 4) std::memcpy(p + i, &fill, 4);
    drawn = calls.DrawIcon(dc, 0, 0, icon);
  }
  out << ' ' << name << ' ' << drawn << ' ';
  if (pixels) Hex(out, pixels, size);
  out << '\n';
  // The section must leave the device context before it can be deleted, and its pixels go with it,
  // so they are dumped above.
  calls.SelectObject(dc, previous);
  calls.DeleteDC(dc);
  calls.DeleteObject(dib);
}

// The icon file of the icon, as the save command would write it.
void Save(WindowsCalls& calls, Handle icon, std::ostream& out) {
  try {
    // Made before anything is printed, so a failure leaves no half-written line and its number
    // becomes part of the comparison.
    const std::vector<std::byte> file = IconFileBytes(calls, 0, icon);
    out << " save ";
    Hex(out, file.data(), file.size());
    out << '\n';
  } catch (const Failure& failure) {
    out << " save failure " << failure.number() << '\n';
  }
}

}  // namespace

// Lines without a leading space open a new entry and indented ones belong to it; the differential
// test splits the dump on that, so a new detail line needs its leading space.
void DumpIcons(WindowsCalls& calls, const std::string& label, const std::u16string& path, std::ostream& out) {
  out << "file " << label << '\n';
  // Index -1 asks for the number of icons, which comes back in place of a handle.
  const auto count = static_cast<std::int32_t>(calls.ExtractIconA(0, path, -1));
  out << "count " << count << '\n';
  for (std::int32_t i = 0; i < count; ++i) {
    const Handle icon = calls.ExtractIconA(0, path, i);
    if (icon == 0) {
      out << "icon " << i << " none\n";
      continue;
    }
    out << "icon " << i << '\n';
    ICONINFO info{};
    calls.GetIconInfo(icon, &info);
    out << " info " << info.fIcon << ' ' << info.xHotspot << ' ' << info.yHotspot << " mask " << (info.hbmMask != 0)
        << " colour " << (info.hbmColor != 0) << '\n';
    const BITMAP mask = Record(calls, info.hbmMask, "mask", out);
    const BITMAP colour = Record(calls, info.hbmColor, "colour", out);
    Bits(calls, info.hbmMask, mask, "mask", out);
    Bits(calls, info.hbmColor, colour, "colour", out);
    Draw(calls, icon, 4, 0, "draw4", out);
    Draw(calls, icon, 32, kGreyPixel, "draw32", out);
    Save(calls, icon, out);
    // GetIconInfo hands over its own copies of both bitmaps, so they are freed here apart from the
    // icon. The test expects no live objects after the dump.
    calls.DeleteObject(info.hbmColor);
    calls.DeleteObject(info.hbmMask);
    calls.DestroyIcon(icon);
  }
  if (count > 0) {
    // Valid indices end at count - 1, so this asks for the first one beyond them.
    const Handle past = calls.ExtractIconA(0, path, count);
    out << "past-end " << (past != 0) << '\n';
    if (past != 0) calls.DestroyIcon(past);
  }
}

}  // namespace nemivar::differential
