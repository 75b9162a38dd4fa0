// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/group_facts.h"

#include "resource/group_export.h"
#include "resource/png_image.h"

namespace nemivar::engine {

ImageFacts FactsOf(const resource::IconGroup& group, std::size_t k) {
  const resource::StoredImage& image = group.images[k];
  ImageFacts facts;
  facts.png = resource::HasPngSignature(image.bytes);
  if (group.kind == resource::GroupKind::Cursor) {
    // Cursor groups' entries are not to be trusted for the side (Wine's
    // give the image's height where the colour and mask rows are meant):
    // the image's own header says it.
    const auto shape = resource::ShapeOfStoredImage(group, k);
    facts.width = shape ? shape->width : image.entry.width;
    facts.height = shape ? shape->height : image.entry.height / 2;
  } else {
    facts.width = image.entry.width == 0 ? 256 : image.entry.width;
    facts.height = image.entry.height == 0 ? 256 : image.entry.height;
  }
  facts.bits = image.entry.bit_count;
  return facts;
}

}  // namespace nemivar::engine
