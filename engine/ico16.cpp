// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/ico16.h"

#include "iconfile/save_icon_file.h"
#include "platform/icon_handles.h"

namespace nemivar::engine {

std::vector<std::byte> Ico16Of(WindowsCalls& calls, Handle instance, Handle window_dc, const std::u16string& path,
                               std::int32_t index) {
  const OwnedIcon icon(calls, calls.ExtractIconA(instance, path, index));
  return IconFileBytes(calls, window_dc, icon.get());
}

}  // namespace nemivar::engine
