// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The PNG module's codec on Windows: the platform's own (WIC). It decodes to
// 8 bits per channel with the same results as libpng in the other builds:
// palette and grey expanded, 16-bit samples reduced to 8, alpha from an
// alpha channel or a transparent palette entry. It writes 8 bits per channel with alpha.

#include <windows.h>
#include <wincodec.h>

#include <cstring>

#include "resource/png_codec.h"
#include "resource/win32/wic_com.h"

namespace nemivar::resource::png_codec {
namespace {

using wic::Com;
using wic::ComScope;

}  // namespace

Result<PngPixels> Decode(Bytes data, const PngShape& shape) {
  if (data.size() > 0xFFFF'FFFFu) return Fail("png: image data too large");
  const ComScope com;
  Com<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out())))) {
    return Fail("png: the system's image codecs are not available");
  }
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(data.data())),
                                          static_cast<DWORD>(data.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetFrame(0, frame.out()))) {
    return Fail("png: the image data is damaged");
  }
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format))) {
    return Fail("png: the image data is damaged");
  }
  // The sides the header gave, which the module has checked.
  if (width != static_cast<UINT>(shape.width) || height != static_cast<UINT>(shape.height)) {
    return Fail("png: image kind not taken");
  }
  Com<IWICComponentInfo> info;
  Com<IWICPixelFormatInfo2> format_info;
  BOOL transparency = FALSE;
  if (FAILED(factory->CreateComponentInfo(format, info.out())) ||
      FAILED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(format_info.out()))) ||
      FAILED(format_info->SupportsTransparency(&transparency))) {
    return Fail("png: image kind not taken");
  }
  bool has_alpha = transparency != FALSE;
  if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
      IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) || IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) {
    Com<IWICPalette> palette;
    BOOL palette_alpha = FALSE;
    has_alpha = SUCCEEDED(factory->CreatePalette(palette.out())) && SUCCEEDED(frame->CopyPalette(palette.p)) &&
                SUCCEEDED(palette->HasAlpha(&palette_alpha)) && palette_alpha != FALSE;
  }
  Com<IWICBitmapSource> converted;
  if (FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, converted.out()))) {
    return Fail("png: image kind not taken");
  }
  PngPixels out;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.has_alpha = has_alpha;
  out.pixels.resize(std::size_t{width} * height);
  // BGRA bytes in memory are blue | green << 8 | red << 16 | alpha << 24 on
  // this little-endian platform.
  if (FAILED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(out.pixels.data())))) {
    return Fail("png: the image data is damaged");
  }
  if (!has_alpha) {
    for (std::uint32_t& pixel : out.pixels) pixel |= 0xFF00'0000u;
  }
  return out;
}

// WIC has no reading without the pixels: the check is a decoding.
// WIC decodes whole images only.
Result<std::unique_ptr<PngRows>> DecodeRows(Bytes, const PngShape&) { return std::unique_ptr<PngRows>(); }

Status Check(Bytes data, const PngShape& shape) {
  NEMIVAR_TRY(const PngPixels pixels, Decode(data, shape));
  return Done{};
}

Result<std::vector<std::byte>> Encode(int width, int height, const RgbaRowReader& rows, PngEffort) {
  const ComScope com;
  Com<IWICImagingFactory> factory;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))) ||
      FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), options.out()))) {
    return Fail("png: the system's PNG encoder is not available");
  }
  // No row filters, as the other builds write: zlib's default level without
  // filters is smaller and faster on icon images than adaptive filters.
  PROPBAG2 filter_option = {};
  filter_option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
  VARIANT no_filter;
  ::VariantInit(&no_filter);
  no_filter.vt = VT_UI1;
  no_filter.bVal = WICPngFilterNone;
  if (FAILED(options->Write(1, &filter_option, &no_filter)) || FAILED(frame->Initialize(options.p)))
    return Fail("png: the system's PNG encoder is not available");
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  const UINT stride = static_cast<UINT>(width) * 4;
  if (FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) ||
      FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    return Fail("png: the system's PNG encoder could not write the image");
  }
  // The rows one at a time (WIC takes successive calls as successive rows),
  // as blue, green, red, alpha.
  std::vector<std::uint8_t> row(stride);
  std::vector<BYTE> bgra(stride);
  for (int y = 0; y < height; ++y) {
    rows(y, row);
    for (std::size_t i = 0; i < row.size(); i += 4) {
      bgra[i] = row[i + 2];
      bgra[i + 1] = row[i + 1];
      bgra[i + 2] = row[i];
      bgra[i + 3] = row[i + 3];
    }
    if (FAILED(frame->WritePixels(1, stride, stride, bgra.data()))) {
      return Fail("png: the system's PNG encoder could not write the image");
    }
  }
  if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
    return Fail("png: the system's PNG encoder could not write the image");
  }
  HGLOBAL memory = nullptr;
  if (FAILED(::GetHGlobalFromStream(stream.p, &memory))) return Fail("png: the encoded image cannot be read");
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return Fail("png: the encoded image cannot be read");
  const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
  const void* data = ::GlobalLock(memory);
  if (data == nullptr) return Fail("png: the encoded image cannot be read");
  std::vector<std::byte> out(size);
  std::memcpy(out.data(), data, size);
  ::GlobalUnlock(memory);
  return out;
}

}  // namespace nemivar::resource::png_codec
