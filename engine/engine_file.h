// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// One file opened by the engine, by path or as bytes, and every result the
// batch program can write of it, made as the batch program makes it: the
// icons counted and saved as the window does, the groups as the file stores
// them, PNG files of their images. Every failure is an EngineError with the
// batch program's text. One thread at a time per file; nothing is shared
// between files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_error.h"
#include "engine/group_exports.h"
#include "engine/shortcut.h"
#include "engine/program_info.h"
#include "resource/icon_group.h"
#include "resource/icon_png.h"

namespace nemivar::engine {

class EngineFile {
 public:
  // "no such file", "not a file", "is a folder", "cannot be read[: why]".
  // A shortcut opens as its one icon (engine/shortcut.h), which Origin
  // then names; its failures are FollowShortcut's.
  static EngineFile OpenPath(const std::u16string& path);
  static EngineFile OpenBytes(std::vector<std::byte> bytes);

  // The icons as the window counts them, or the cursor groups; 0 where
  // there are none.
  std::size_t Count(resource::GroupKind kind);
  // Group `index` (from 0) as stored.
  std::shared_ptr<const resource::IconGroup> Group(resource::GroupKind kind, std::size_t index);
  // Icon `index` as the 16-colour icon file (766 bytes).
  std::vector<std::byte> Ico16(std::size_t index);
  std::vector<std::byte> GroupFile(resource::GroupKind kind, std::size_t index);
  resource::IconPngFile Png(resource::GroupKind kind, std::size_t index, const resource::PngRequest& request);
  // Icon group `index` as the desktop's icon theme wants it (engine/icon_theme.h):
  // folder/SIDExSIDE/apps/NAME.png for each size, the folders made where
  // missing; every file is made before the first is written, and each is
  // written as the batch program writes one. The paths written, smallest
  // side first. A write that fails is a Save failure "PATH: WHY".
  std::vector<std::u16string> WriteTheme(std::size_t index, const std::u16string& folder, const std::u16string& name);
  // Where the icon comes from, when the file opened is a shortcut.
  const std::optional<ShortcutOrigin>& Origin() const;
  // What the file says of itself (its version resource) and its name (for
  // a file opened as bytes without a version name: ""); a damaged version
  // resource is a Format failure with the reader's reason.
  ProgramInfo Info();

 private:
  struct State;
  explicit EngineFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;

 public:
  EngineFile(EngineFile&&) noexcept;
  EngineFile& operator=(EngineFile&&) noexcept;
  ~EngineFile();
};

}  // namespace nemivar::engine
