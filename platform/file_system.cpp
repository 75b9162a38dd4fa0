// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/file_system.h"

#include "platform/failure.h"

namespace nemivar {

std::vector<FolderEntry> FileSystem::ListFolder(const std::u16string& folder) {
  try {
    return ReadFolder(folder);
  } catch (const Failure&) {
    return {};
  }
}

}  // namespace nemivar
