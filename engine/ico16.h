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
#include "resource/icon_group.h"
#include "resource/resource_file.h"

namespace nemivar::engine {

std::vector<std::byte> Ico16Of(WindowsCalls& calls, Handle instance, Handle window_dc, const std::u16string& path,
                               std::int32_t index);

// ExtractIconA takes no icon of a cursor file or an animated cursor; their
// icons are their groups read as icons (a cursor's images without their hot
// spots: one of a cursor file, one a frame of an animated cursor).
bool IconsBeyondTheCalls(const resource::ResourceFile& file);
// The 16-colour icon file of such a group: the group written as an icon
// file, which the platform's calls then read as they read any icon file
// (on Windows the real calls, from a temporary file). Throws their Failure.
std::vector<std::byte> Ico16OfGroup(const resource::IconGroup& group);

}  // namespace nemivar::engine
