// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/file_system.h"

#include <utility>

#include "platform/failure.h"

namespace nemivar {

// Builds on the platform's own calls: a listing that turns a Failure into no entries, while other
// exceptions pass, and a reader over a list that ReadList has fetched whole.
std::vector<FolderEntry> FileSystem::ListFolder(const std::u16string& folder) {
  try {
    return ReadFolder(folder);
  } catch (const Failure&) {
    return {};
  }
}

namespace {

// A list read whole, given as one piece.
class WholeList final : public ListReader {
 public:
  explicit WholeList(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Next(std::string* piece, std::u16string*) override {
    piece->clear();
    // The swap leaves bytes_ empty, so the second call gives the empty piece that marks the end.
    piece->swap(bytes_);
    return true;
  }

 private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<ListReader> FileSystem::OpenList(const std::u16string& path, std::u16string* problem) {
  std::string bytes;
  if (!ReadList(path, &bytes, problem)) return nullptr;
  return std::make_unique<WholeList>(std::move(bytes));
}

}  // namespace nemivar
