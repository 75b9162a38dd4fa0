// RGBA pixels as a PNG file on Windows, written with the platform's own
// codec (WIC): 8 bits per channel with alpha.

#include <windows.h>
#include <wincodec.h>

#include <cstring>

#include "resource/png_encode.h"
#include "resource/wic_com.h"

namespace nemivar::resource {
namespace {

using wic::Com;
using wic::ComScope;

}  // namespace

// The effort has no name because it is not used: every image is written with the encoder's default
// options.
Result<std::vector<std::byte>> EncodePng(const RgbaImage& image, PngEffort) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return Fail("png: no pixels to write");
  }
  // WIC takes blue, green, red, alpha.
  std::vector<BYTE> bgra(image.rgba.size());
  // Red and blue change places while green and alpha stay: the bytes 10, 20, 30, 255 become 30,
  // 20, 10, 255.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    bgra[i] = image.rgba[i + 2];
    bgra[i + 1] = image.rgba[i + 1];
    bgra[i + 2] = image.rgba[i];
    bgra[i + 3] = image.rgba[i + 3];
  }
  // Declared before the interface pointers, so that it is destroyed after them.
  const ComScope com;
  Com<IWICImagingFactory> factory;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  // The order matters: each step uses an interface that an earlier one filled in, and the first
  // failure stops the chain. TRUE makes the stream own its memory and free it on its last release.
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))) ||
      FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), options.out())) || FAILED(frame->Initialize(options.p))) {
    return Fail("png: the system's PNG encoder is not available");
  }
  // SetPixelFormat may replace this with the nearest format the encoder supports, hence the
  // comparison after the call; otherwise the rows would be in the wrong layout.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  const UINT stride = static_cast<UINT>(image.width) * 4;
  // The frame has to be committed before the encoder, and the stream holds a complete file only
  // after both.
  if (FAILED(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height))) ||
      FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) ||
      FAILED(frame->WritePixels(static_cast<UINT>(image.height), stride, static_cast<UINT>(bgra.size()),
                                bgra.data())) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
    return Fail("png: the system's PNG encoder could not write the image");
  }
  HGLOBAL memory = nullptr;
  if (FAILED(::GetHGlobalFromStream(stream.p, &memory))) return Fail("png: the encoded image cannot be read");
  STATSTG stat{};
  // The length comes from the stream because the memory block behind it can be larger than what
  // was written. The flag leaves out the name, which would otherwise have to be freed.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return Fail("png: the encoded image cannot be read");
  const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
  const void* data = ::GlobalLock(memory);
  if (data == nullptr) return Fail("png: the encoded image cannot be read");
  // The bytes are copied because the memory goes away with the stream when this function returns.
  std::vector<std::byte> out(size);
  std::memcpy(out.data(), data, size);
  ::GlobalUnlock(memory);
  return out;
}

}  // namespace nemivar::resource
