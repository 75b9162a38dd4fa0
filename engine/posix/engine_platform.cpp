// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The engine's platform parts on Linux: the POSIX probe, and our own calls
// over the file already open.
#include <utility>

#include "engine/icon_calls.h"
#include "engine/shortcut.h"
#include "iconfile/save_icon_file.h"
#include "platform/icon_handles.h"
#include "platform/portable/output_file.h"
#include "platform/portable/portable_calls.h"
#include "platform/text.h"
#include "platform/posix/posix_file_system.h"
#include "resource/icon_extract.h"

namespace nemivar::engine {

namespace {

class PortableIconCalls final : public IconCalls {
 public:
  explicit PortableIconCalls(const resource::ResourceFile& file) : file_(file) {}

  // What PortableCalls::ExtractIconA does for a path, over the open file.
  std::int32_t Count() override {
    const auto count = resource::CountIcons(file_);
    return count ? *count : 0;
  }
  std::vector<std::byte> Ico16(std::int32_t index) override {
    auto decoded = resource::DecodeIcon(file_, index);
    const OwnedIcon icon(calls_, decoded ? calls_.CreateIconFromDecoded(std::move(decoded).value()) : 0);
    // No window: the batch program's device context is 0 too.
    return IconFileBytes(calls_, 0, icon.get());
  }

 private:
  const resource::ResourceFile& file_;
  portable::PortableCalls calls_;
};

}  // namespace

PathOpening OpenForReading(const std::u16string& path) {
  posix::PosixFileSystem::OpenedFile opened = posix::PosixFileSystem::Open(path);
  PathOpening opening;
  opening.state = opened.state;
  if (opened.state == FileState::NotAFile) opening.folder = posix::PosixFileSystem().IsFolder(path);
  if (opened.state == FileState::Readable) {
    opening.full_path = path;
    opening.source = std::move(opened.source);
  }
  return opening;
}

std::unique_ptr<IconCalls> IconCallsFor(const resource::ResourceFile& file, const std::optional<std::u16string>&,
                                        std::span<const std::byte>) {
  return std::make_unique<PortableIconCalls>(file);
}

std::unique_ptr<OutputFile> CreateOutputFileAt(const std::u16string& path) {
  return portable::CreatePortableOutputFile(Utf16ToUtf8(path));
}

char16_t FolderSeparator() { return u'/'; }

FileSystem& EngineFileSystem() {
  static posix::PosixFileSystem files;
  return files;
}

}  // namespace nemivar::engine
