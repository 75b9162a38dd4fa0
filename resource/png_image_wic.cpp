// PNG images inside icons on Windows, decoded with the platform's own codec
// (WIC) to 8 bits per channel, with the same results as the libpng decoder
// of the other builds: 16-bit images refused, palette and grey expanded,
// alpha from an alpha channel or a transparent palette entry.

#include <windows.h>
#include <wincodec.h>

#include <cstring>

#include "resource/png_image.h"
#include "resource/wic_com.h"

namespace nemivar::resource {
namespace {

// Turns a PNG held in memory into 32-bit pixels through WIC. Control runs straight down DecodePng:
// a decoder is opened over the caller's bytes, the first frame's size and pixel format are
// checked, and WIC converts the frame to BGRA straight into the result. The side limit is applied
// before the pixel buffer is allocated. Each failed step returns a failure at once, and no state
// is kept between calls.
constexpr std::uint32_t kSideLimit = 4096;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

using wic::Com;
using wic::ComScope;

}  // namespace

bool HasPngSignature(Bytes data) {
  // The size test comes first, so memcmp never reads past input shorter than 8 bytes; empty input
  // gives false.
  return data.size() >= sizeof kSignature && std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

Result<PngPixels> DecodePng(Bytes data) {
  // The stream takes its length as a 32-bit DWORD, and a larger size would be cut by the cast
  // below.
  if (data.size() > 0xFFFF'FFFFu) return Fail("png: image data too large");
  // Declared before the COM pointers, so it is destroyed after them, since locals go in reverse
  // order.
  const ComScope com;
  Com<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out())))) {
    return Fail("png: the system's image codecs are not available");
  }
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  // The stream reads the caller's bytes in place without copying them, so `data` has to stay valid
  // until CopyPixels is done.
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
  if (width == 0 || height == 0 || width > kSideLimit || height > kSideLimit) return Fail("png: bad image size");
  Com<IWICComponentInfo> info;
  Com<IWICPixelFormatInfo2> format_info;
  UINT bits = 0, channels = 0;
  BOOL transparency = FALSE;
  if (FAILED(factory->CreateComponentInfo(format, info.out())) ||
      FAILED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(format_info.out()))) ||
      FAILED(format_info->GetBitsPerPixel(&bits)) || FAILED(format_info->GetChannelCount(&channels)) ||
      FAILED(format_info->SupportsTransparency(&transparency)) || channels == 0) {
    return Fail("png: image kind not taken");
  }
  // Bits per channel: 48-bit RGB gives 48 / 3 = 16 and is refused, 32-bit BGRA gives 32 / 4 = 8
  // and goes on. The zero-channel test above keeps this division valid.
  if (bits / channels == 16) return Fail("png: 16-bit images are not taken");
  bool has_alpha = transparency != FALSE;
  // For an indexed format the alpha is in the palette's entries, so the frame's own palette
  // decides and replaces the format's answer. If the palette cannot be read, the image counts as
  // opaque.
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
  // Gives opaque images alpha 255 whatever the conversion left there: 0x00112233 becomes
  // 0xFF112233.
  if (!has_alpha) {
    for (std::uint32_t& pixel : out.pixels) pixel |= 0xFF00'0000u;
  }
  return out;
}

}  // namespace nemivar::resource
