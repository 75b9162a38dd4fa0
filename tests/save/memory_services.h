// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Services that keep written files in memory and record every message box.
// A write or the opening can be made to fail.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/toolkit.h"

namespace nemivar::test {

struct Message {
  std::u16string text;
  std::int32_t style;
  std::u16string title;
};

class MemoryServices final : public Services {
 public:
  std::map<std::u16string, std::vector<std::byte>> files;  // committed files
  std::vector<Message> messages;
  std::vector<std::u16string> opened;  // paths given to CreateOutputFile
  int open_files = 0;                  // outputs not yet destroyed
  std::optional<FailureKind> fail_open;
  int fail_at_write = 0;  // 1-based number of the Write that fails; 0: none
  Handle main_dc = 0x0077;

  void ShowMessage(const std::u16string& text, std::int32_t style,
                   const std::u16string& title) override {
    messages.push_back({text, style, title});
  }
  Handle MainWindowDeviceContext() override { return main_dc; }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::u16string& path) override {
    opened.push_back(path);
    if (fail_open) throw Failure(*fail_open);
    return std::make_unique<File>(*this, path);
  }
  std::u16string FindNormalFile(const std::u16string&) override { return {}; }
  bool EntryExists(const std::u16string& path) override { return files.contains(path); }
  void RemoveFile(const std::u16string& path) override { files.erase(path); }
  void SetCurrentFolder(const std::u16string&) override {}
  std::u16string ProgramFolder() override { return u"/program"; }
  std::u16string SaveFolder() override { return ProgramFolder(); }
  Handle ProgramInstance() override { return 0x400000; }
  char16_t PathSeparator() const override { return u'/'; }
  PictureRef LoadPicture(const std::u16string&) override { throw Failure(FailureKind::BadPicture); }

 private:
  class File final : public OutputFile {
   public:
    File(MemoryServices& owner, std::u16string path) : owner_(owner), path_(std::move(path)) {
      ++owner_.open_files;
    }
    ~File() override { --owner_.open_files; }
    void Write(std::span<const std::byte> bytes) override {
      if (++writes_ == owner_.fail_at_write) throw Failure(FailureKind::FileAccess);
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void Commit() override { owner_.files[path_] = bytes_; }

   private:
    MemoryServices& owner_;
    std::u16string path_;
    std::vector<std::byte> bytes_;
    int writes_ = 0;
  };
};

}  // namespace nemivar::test
