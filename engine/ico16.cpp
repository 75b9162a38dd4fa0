// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "engine/ico16.h"

#include <memory>
#include <optional>

#include "engine/icon_calls.h"
#include "iconfile/save_icon_file.h"
#include "platform/icon_handles.h"
#include "resource/group_file.h"

namespace nemivar::engine {

// Makes the 16-colour icon file in two ways: from a path through ExtractIconA, or from a group
// rewritten as an icon file in memory, whose icon 0 is then read through the platform's calls.
std::vector<std::byte> Ico16Of(WindowsCalls& calls, Handle instance, Handle window_dc, const std::u16string& path,
                               std::int32_t index) {
  const OwnedIcon icon(calls, calls.ExtractIconA(instance, path, index));
  return IconFileBytes(calls, window_dc, icon.get());
}

bool IconsBeyondTheCalls(const resource::ResourceFile& file) {
  return file.kind() == resource::FileKind::CursorFile || file.kind() == resource::FileKind::AnimatedCursor;
}

std::vector<std::byte> Ico16OfGroup(const resource::IconGroup& group) {
  // Must stay alive until Ico16 returns, since both the source and the calls read this buffer.
  const std::vector<std::byte> stand_in = resource::IconFileOfGroup(group);
  const resource::ResourceFile file = resource::ResourceFile::Open(std::make_unique<resource::MemorySource>(stand_in));
  return IconCallsFor(file, std::nullopt, stand_in)->Ico16(0);
}

}  // namespace nemivar::engine
