// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Our own implementation of the Windows icon and drawing calls, for Linux.
// Icons come from the file through the file formats (resource/); bitmaps and memory device
// contexts live in a small GDI (gdi.h). The results and records are those of
// the real calls as measured under Wine:
//   - a handle that is 0, released, or of the wrong kind makes a call fail
//     quietly: it returns 0 and leaves every record as it was;
//   - GetObjectA fills nothing and returns 0 when `size` is below the 24 bytes
//     of the record on 32-bit Windows; otherwise it fills the whole record;
//     without a record it returns the record's size;
//   - DeleteObject on a bitmap that is selected into a DC succeeds but frees
//     the bitmap only when it leaves the DC (another SelectObject or DeleteDC);
//     the DC's stock 1 x 1 bitmap is never freed;
//   - GetBitmapBits copies at most the bitmap's size (a negative count asks
//     for all of it) and returns the bytes copied; without a destination it
//     returns the bitmap's size.
// One instance is one process's worth of objects; it is not thread-safe, as
// the system has one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/portable/gdi.h"
#include "platform/windows_calls.h"
#include "resource/decoded_icon.h"
#include "resource/posix/file_source.h"
#include "resource/resource_file.h"

namespace nemivar::portable {

class PortableCalls final : public WindowsCalls {
 public:
  PortableCalls();
  // For a batch program, whose files stay as they are while it runs: a file
  // opened for a path is read again for the same path without a stat to see
  // whether another file has taken its place.
  explicit PortableCalls(bool same_path_same_file);

  // index -1: the number of icons of the file; otherwise icon `index`. The
  // path is turned into UTF-8 and the file read with pread; the instance is
  // not used. Every failure to read gives 0.
  Handle ExtractIconA(Handle instance, const std::u16string& path, std::int32_t index) override;
  std::int32_t DestroyIcon(Handle icon) override;
  // Draws the icon at 32 x 32 into the bitmap selected into the memory DC.
  std::int32_t DrawIcon(Handle dc, std::int32_t x, std::int32_t y, Handle icon) override;
  std::int32_t GetIconInfo(Handle icon, ICONINFO* info) override;
  std::int32_t GetObjectA(Handle object, std::int32_t size, BITMAP* record) override;
  // `dc` is 0 or a live memory DC; the new DC holds the stock 1 x 1 bitmap.
  Handle CreateCompatibleDC(Handle dc) override;
  // 1, 4, 8, 24 or 32 bpp, BI_RGB, DIB_RGB_COLORS, no file section. The pixels
  // start as zeros; `*bits` receives them (nullptr on failure).
  Handle CreateDIBSection(Handle dc, const BITMAPINFO* info, std::uint32_t usage, void** bits,
                          Handle section, std::uint32_t offset) override;
  // Bitmaps only; returns the bitmap selected before. A bitmap already selected
  // into another DC cannot be selected (0).
  Handle SelectObject(Handle dc, Handle object) override;
  std::int32_t GetBitmapBits(Handle bitmap, std::int32_t count, void* bits) override;
  std::int32_t DeleteObject(Handle object) override;
  std::int32_t DeleteDC(Handle dc) override;

  // --- For the Linux toolkit and the tests -------------------------------

  // A memory DC holding a new width x height, 32 bpp, top-down DIB section
  // (pixels 0), as a picture box's drawing surface; 0 for a side below 1.
  // DeleteDC frees the surface along with the DC.
  Handle CreateSurfaceDC(int width, int height);
  // The pixels of the 32 bpp bitmap selected into `dc`, top row first,
  // blue | green << 8 | red << 16 | alpha << 24 each; empty for anything else.
  // Valid until that bitmap is freed.
  std::span<std::uint32_t> SurfacePixels(Handle dc);
  // An icon handle for a decoded image (what ExtractIconA makes of an image);
  // 0 unless the image is 32 x 32 (32 x 64 of mask for a monochrome one).
  Handle CreateIconFromDecoded(DecodedIcon image);
  // The batch program has opened the file at `path` (UTF-8) already: the
  // calls read that one for the path, without looking at the path again,
  // until they are asked for another file.
  void UseOpenedFile(const std::string& path, std::unique_ptr<resource::PosixFileSource> source);
  // The same with its resources read already (on another thread).
  void UseOpenedFile(const std::string& path, resource::ResourceFile file);
  // The file open for `path` (UTF-8) now, if any.
  const resource::ResourceFile* FileOpenedFor(const std::string& path) const {
    return opened_ && opened_path_ == path ? &*opened_ : nullptr;
  }
  // Objects created and not yet freed (the stock bitmap not counted).
  std::size_t LiveObjects() const { return table_.Live() - 1; }

 private:
  Handle NewBitmap(BitmapObject bitmap);
  // Takes the bitmap out of its DC; frees it when its deletion was pending.
  void Deselect(Handle bitmap);

  // The file of the last ExtractIconA, kept open with its resource index
  // while it stays the same file (same path, device, inode, size and
  // modification time): the system asks for the count and then for every
  // icon of one file in a row.
  const resource::ResourceFile* OpenFile(const std::u16string& path);

  HandleTable table_;
  Handle stock_bitmap_ = 0;
  NearestColourCache nearest_;  // for DrawIcon on 1, 4 and 8 bpp bitmaps
  std::string opened_path_;
  std::optional<resource::FileIdentity> opened_identity_;
  std::optional<resource::ResourceFile> opened_;
  bool opened_given_ = false;  // by UseOpenedFile
  bool same_path_same_file_ = false;
};

}  // namespace nemivar::portable
