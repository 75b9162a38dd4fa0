// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Where the save and window-icon commands write (Services::SaveFolder),
// written once for every platform. An installed program (one in the folders
// where the system keeps its programs, or where its package put it) never
// writes into its own folder, not even for root or an administrator: it
// saves into the user's own pictures folder + "Nemivar", made the first time
// it is asked for, and the same folder afterwards. A copy run from a folder
// of its own (the portable use) saves beside itself, as the tool was made to
// do, whenever a file can be made there, and into the user's folder where
// that folder exists and takes no new file from this user. The platform
// gives the facts the rule asks for (SaveFolderFacts).

#include <string>

namespace nemivar {

class SaveFolderFacts {
 public:
  virtual ~SaveFolderFacts() = default;
  // Whether the program in this folder is an installed one: files written
  // here would be files its package does not know, left behind when it is
  // removed.
  virtual bool IsInstalled(const std::u16string& program_folder) = 0;
  // Whether the folder exists and this user can make no file in it (no right
  // to write, a medium that cannot be written); a missing folder is not one.
  virtual bool RefusesNewFiles(const std::u16string& folder) = 0;
  // The user's own pictures folder; throws Failure when the platform names
  // none.
  virtual std::u16string PicturesFolder() = 0;
  // Makes the folder unless it exists; throws Failure, naming it, when it
  // cannot be made.
  virtual void MakeFolder(const std::u16string& folder) = 0;
  virtual char16_t Separator() const = 0;
};

class SaveFolderRule {
 public:
  // The facts must outlive the rule.
  explicit SaveFolderRule(SaveFolderFacts& facts) : facts_(&facts) {}

  // UserSaveFolder() for an installed program; else the program folder
  // unless it takes no new file.
  std::u16string SaveFolder(const std::u16string& program_folder);
  // The pictures folder + "Nemivar", made when first asked for.
  std::u16string UserSaveFolder();

 private:
  SaveFolderFacts* facts_;
  std::u16string user_save_folder_;  // once made
};

}  // namespace nemivar
