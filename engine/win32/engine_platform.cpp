// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The engine's platform parts on Windows: the probe of the batch program,
// and the real calls, which read a path. Bytes in memory are written to a
// temporary file of their own for them (when the first 16-colour icon file
// is asked for), removed again with the calls.
// First: windows_calls.h names constants (BI_RGB) that <windows.h> defines as macros.
#include "platform/windows_calls.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/ico16.h"
#include "engine/icon_calls.h"
#include "engine/shortcut.h"
#include "iconfile/save_icon_file.h"
#include "platform/text.h"
#include "platform/windows/win32_calls.h"
#include "platform/windows/win32_file_system.h"
#include "platform/windows/win32_services.h"
#include "platform/windows/win32_text.h"
#include "resource/icon_extract.h"
#include "resource/win32/file_source.h"

namespace nemivar::engine {

namespace {

// A temporary file holding `bytes`, deleted with the object; no path when
// it cannot be made.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::span<const std::byte> bytes) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"nmv", 0, name) == 0) return;
    path_ = reinterpret_cast<const char16_t*>(name);
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    bool written = file != INVALID_HANDLE_VALUE;
    for (std::size_t done = 0; written && done < bytes.size();) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD put = 0;
      written = WriteFile(file, bytes.data() + done, piece, &put, nullptr) && put == piece;
      done += put;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!written) {
      DeleteFileW(name);
      path_.clear();
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) DeleteFileW(reinterpret_cast<const wchar_t*>(path_.c_str()));
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
};

// The system's reader can fault on a damaged file (Wine's does on a group
// that claims 65535 images), and a library cannot put the reading into a
// process of its own as the batch program does: the count is our own
// reader's (which counts as ExtractIconA(-1) does), and the real calls are
// asked only for an icon that our own reader decodes. An icon it cannot
// decode fails as the save of no icon fails.
class Win32IconCalls final : public IconCalls {
 public:
  Win32IconCalls(const resource::ResourceFile& file, const std::optional<std::u16string>& path,
                 std::span<const std::byte> bytes)
      : file_(file), path_(path.value_or(u"")), bytes_(bytes) {}
  std::int32_t Count() override {
    const auto count = resource::CountIcons(file_);
    return count ? *count : 0;
  }
  std::vector<std::byte> Ico16(std::int32_t index) override {
    if (!resource::DecodeIcon(file_, index)) return IconFileBytes(calls_, 0, 0);
    // Bytes in memory: a file for the real calls, made once.
    if (path_.empty() && !temporary_) {
      temporary_ = std::make_unique<TemporaryFile>(bytes_);
      path_ = temporary_->path();
    }
    if (path_.empty()) return IconFileBytes(calls_, 0, 0);
    return Ico16Of(calls_, Instance(), 0, path_, index);
  }

 private:
  static Handle Instance() { return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr))); }
  const resource::ResourceFile& file_;
  Win32Calls calls_;
  std::u16string path_;
  std::span<const std::byte> bytes_;
  std::unique_ptr<TemporaryFile> temporary_;
};

}  // namespace

PathOpening OpenForReading(const std::u16string& path) {
  win32::Win32FileSystem files;
  PathOpening opening;
  opening.state = files.Probe(path);
  if (opening.state == FileState::NotAFile) opening.folder = files.IsFolder(path);
  if (opening.state != FileState::Readable) return opening;
  opening.full_path = files.FullPath(path);
  const std::u16string& full = opening.full_path;
  auto source = resource::Win32FileSource::Open(std::wstring(full.begin(), full.end()));
  if (source) {
    opening.source = std::move(source).value();
  } else {
    opening.why = Utf8ToUtf16(source.error().reason);
  }
  return opening;
}

std::unique_ptr<IconCalls> IconCallsFor(const resource::ResourceFile& file, const std::optional<std::u16string>& path,
                                        std::span<const std::byte> bytes) {
  return std::make_unique<Win32IconCalls>(file, path, bytes);
}

std::unique_ptr<OutputFile> CreateOutputFileAt(const std::u16string& path) {
  return Win32Services(u"").CreateOutputFile(path);
}

char16_t FolderSeparator() { return u'\\'; }

FileSystem& EngineFileSystem() {
  static win32::Win32FileSystem files;
  return files;
}

}  // namespace nemivar::engine
