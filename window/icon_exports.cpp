#include "window/icon_exports.h"

#include <string_view>

#include "platform/text.h"
#include "resource/png_encode.h"

namespace nemivar {

namespace {

// The 16-colour file's name without its ".ico": every export name starts so.
std::u16string BaseName(const std::u16string& output_file_name) {
  constexpr std::u16string_view kIconExtension = u".ico";
  if (output_file_name.ends_with(kIconExtension))
    return output_file_name.substr(0, output_file_name.size() - kIconExtension.size());
  return output_file_name;
}

}  // namespace

std::u16string GroupFileName(const std::u16string& output_file_name) {
  return BaseName(output_file_name) + u".group.ico";
}

std::u16string PngFileName(const std::u16string& output_file_name, int width, int height) {
  std::u16string name = BaseName(output_file_name);
  name += u'.';
  name += DecimalText(width);
  if (height != width) {
    name += u'x';
    name += DecimalText(height);
  }
  name += u".png";
  return name;
}

resource::Result<LargestImageExport> ExportLargestImage(const resource::IconGroup& group) {
  NEMIVAR_TRY(const std::size_t index, resource::LargestImage(group));
  NEMIVAR_TRY(resource::RgbaImage image, resource::DecodeStoredImage(group, index));
  NEMIVAR_TRY(std::vector<std::byte> png, resource::EncodePng(image));
  return LargestImageExport{std::move(image), std::move(png)};
}

}  // namespace nemivar
