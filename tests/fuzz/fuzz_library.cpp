// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes handed to libnemivar as a file in memory.
// Every result of every group (the facts, the group's file, the 16-colour
// file, PNG files) is made or fails with a status and a text, and so is the
// version resource's account; nothing is kept past its free.

#include <nemivar/nemivar.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace {

// A failure must say what it is; a success must give no failure.
void Check(int status, nemivar_error* error) {
  if (status < NEMIVAR_OK || status > NEMIVAR_ERROR_MEMORY) std::abort();
  if ((status == NEMIVAR_OK) != (error == nullptr)) std::abort();
  if (error != nullptr && (nemivar_error_status(error) != status || nemivar_error_description(error)[0] == '\0'))
    std::abort();
  nemivar_error_free(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nemivar_file* file = nullptr;
  nemivar_error* error = nullptr;
  const int opened = nemivar_open_memory(data, size, &file, &error);
  if (opened != NEMIVAR_OK || file == nullptr) std::abort();
  for (const nemivar_kind kind : {NEMIVAR_ICONS, NEMIVAR_CURSORS}) {
    std::size_t count = 0;
    int status = nemivar_count(file, kind, &count, &error);
    Check(status, error);
    const std::size_t last = count < 8 ? count : 8;
    for (std::size_t i = 0; i <= last; ++i) {
      nemivar_group_info* info = nullptr;
      status = nemivar_group_info_get(file, kind, i, &info, &error);
      Check(status, error);
      const std::size_t images = info != nullptr ? info->image_count : 0;
      if (info != nullptr) {
        for (std::size_t k = 0; k < info->image_count; ++k)
          if (info->images[k].png != 0 && info->images[k].png != 1) std::abort();
        if (info->name == nullptr) std::abort();
      }
      nemivar_group_info_free(info);
      nemivar_bytes* bytes = nullptr;
      Check(nemivar_group_file(file, kind, i, &bytes, &error), error);
      nemivar_bytes_free(bytes);
      if (kind == NEMIVAR_ICONS) {
        Check(nemivar_ico16(file, i, &bytes, &error), error);
        if (bytes != nullptr && bytes->size != 766) std::abort();
        nemivar_bytes_free(bytes);
      }
      const nemivar_png_request requests[] = {{NEMIVAR_PNG_LARGEST, 0, 0}, {NEMIVAR_PNG_SIDE, 16, 0},
                                              {NEMIVAR_PNG_IMAGE, 0, 1}};
      for (const nemivar_png_request& request : requests) {
        std::size_t image = 0;
        Check(nemivar_png(file, kind, i, &request, &bytes, &image, &error), error);
        if (bytes != nullptr && image >= images) std::abort();
        nemivar_bytes_free(bytes);
      }
    }
  }
  // What the file says of itself: a version resource read, or its reason.
  nemivar_version_info* version = nullptr;
  Check(nemivar_version_info_get(file, &version, &error), error);
  if (version != nullptr) {
    if (version->name == nullptr) std::abort();
    if (version->has_resource == 0 && (version->has_fixed != 0 || version->table_count != 0)) std::abort();
    for (std::size_t t = 0; t < version->table_count; ++t)
      for (std::size_t k = 0; k < version->tables[t].string_count; ++k)
        if (version->tables[t].strings[k].key == nullptr || version->tables[t].strings[k].value == nullptr)
          std::abort();
  }
  nemivar_version_info_free(version);
  nemivar_close(file);
  return 0;
}
