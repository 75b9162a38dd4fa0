// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/save_folder.h"

namespace nemivar {

std::u16string SaveFolderRule::SaveFolder(const std::u16string& program_folder) {
  // IsInstalled is asked first: an installed program goes to the user's folder without its own
  // being tested for writing.
  if (!facts_->IsInstalled(program_folder) && !facts_->RefusesNewFiles(program_folder)) return program_folder;
  return UserSaveFolder();
}

std::u16string SaveFolderRule::UserSaveFolder() {
  if (!user_save_folder_.empty()) return user_save_folder_;
  std::u16string folder = facts_->PicturesFolder();
  if (folder.empty() || folder.back() != facts_->Separator()) folder += facts_->Separator();
  folder += u"Nemivar";
  facts_->MakeFolder(folder);
  // Remembered only once MakeFolder has returned, so a failure that throws leaves the next call to
  // try again.
  user_save_folder_ = folder;
  return folder;
}

}  // namespace nemivar
