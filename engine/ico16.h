// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Icon `index` (from 0) of the file at `path` as the 16-colour icon file:
// ExtractIconA, then IconFileBytes onto `window_dc` (0 without a window), the
// icon destroyed again. As the window's save command makes it; throws its
// Failure (an icon that cannot be extracted is drawn from handle 0 and fails
// as the save does).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_calls.h"

namespace nemivar::engine {

std::vector<std::byte> Ico16Of(WindowsCalls& calls, Handle instance, Handle window_dc, const std::u16string& path,
                               std::int32_t index);

}  // namespace nemivar::engine
