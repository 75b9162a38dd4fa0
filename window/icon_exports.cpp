/*
 * Turns an icon group into its largest image and that image's PNG bytes, stopping with the first
 * error met.
 */
#include "window/icon_exports.h"

#include <string_view>

#include "platform/text.h"
#include "resource/png_encode.h"

namespace nemivar {

resource::Result<LargestImageExport> ExportLargestImage(const resource::IconGroup& group) {
  NEMIVAR_TRY(const std::size_t index, resource::LargestImage(group));
  NEMIVAR_TRY(resource::RgbaImage image, resource::DecodeStoredImage(group, index));
  NEMIVAR_TRY(std::vector<std::byte> png, resource::EncodePng(image));
  // Moved only now, because EncodePng reads the image above.
  return LargestImageExport{std::move(image), std::move(png)};
}

}  // namespace nemivar
