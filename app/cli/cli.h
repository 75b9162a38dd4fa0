// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// nemivar-cli: the batch form of the window's extract and save commands.
//
//   nemivar-cli [OPTION]... [--output-dir DIR] [--list] FILE...
//
// The work is written once here against the interfaces; main_linux.cpp and
// main_windows.cpp supply the platform.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/read_ahead.h"
#include "platform/file_system.h"
#include "platform/icon_handles.h"
#include "platform/toolkit.h"
#include "platform/windows_calls.h"

namespace nemivar::cli {

// The file system's answers under the names the batch code has used.
using FileState = nemivar::FileState;
using FolderEntry = nemivar::FolderEntry;

// What the batch program needs of its platform beyond the calls and services.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual WindowsCalls& calls() = 0;
  // Calls of their own for another thread (each thread takes, draws and
  // releases its icons through its own); Processors() says how many threads
  // the platform offers for the work by default.
  virtual std::unique_ptr<WindowsCalls> NewCalls() = 0;
  virtual unsigned Processors() = 0;
  // The most threads the platform allows for the work, whatever is asked.
  virtual unsigned MostThreads() { return 4096; }
  virtual Services& services() = 0;
  // Files and folders: probe, list, full path, same-file key, --files-from
  // lists, separators.
  virtual FileSystem& files() = 0;
  // False when standard output could not take the text (a full device, a
  // closed pipe); LastWriteProblem then says why. FlushOut writes what is
  // still buffered.
  virtual bool WriteOut(std::u16string_view text) = 0;
  virtual bool FlushOut() = 0;
  virtual std::u16string LastWriteProblem() = 0;
  // Bytes as they are, for a file written to standard output (-o -).
  virtual bool WriteOutBytes(std::span<const std::byte> bytes) = 0;
  virtual void WriteErr(std::u16string_view text) = 0;
  virtual bool ErrIsTerminal() = 0;
  // The width of the terminal that standard error is, in columns.
  virtual std::size_t ErrColumns() { return 80; }
  // The path to hand the system's icon reader for a full path, or nothing,
  // with the reason in *problem, when the reader cannot take it.
  virtual std::optional<std::u16string> ReaderPath(const std::u16string& full_path,
                                                   std::u16string* problem) {
    (void)problem;
    return full_path;
  }

  // What takes icon `index` (from 0) of the file at `reader_path` as
  // ExtractIconA does, through the calls of whichever thread draws it. Made
  // on the thread that reads the files: by default the calls read the path
  // again; where the calls read files through the file formats, the stored
  // image is read now from the file they hold, and no thread opens it again.
  virtual std::function<Handle(WindowsCalls& calls)> IconTaker(Handle instance, const std::u16string& reader_path,
                                                              std::int32_t index) {
    return [instance, reader_path, index](WindowsCalls& calls) {
      return calls.ExtractIconA(instance, reader_path, index);
    };
  }
  // Makes a folder and the folders above it where they are missing (from
  // several threads at once); the problem when it cannot.
  virtual std::optional<std::u16string> MakeFolders(const std::u16string& path);

  // The file that the calls have open for a full path, where they read it
  // through the file formats: its reasons need not be read again.
  virtual const resource::ResourceFile* FileHeldByCalls(const std::u16string& full_path) {
    (void)full_path;
    return nullptr;
  }

  // True where an output file writes the pieces given to WriteHeld with
  // one call at its commit (Linux: one writev), so that a group file is
  // better written from its images than laid out whole; false (the
  // default) where each piece would be a write of its own.
  virtual bool WritesHeldPiecesAtOnce() const { return false; }

  // Inputs read ahead of their turn (app/cli/read_ahead.h): how the
  // platform opens one on any thread, as its probe does, with the resource
  // file over it; nothing (the default) where each input is read in its turn
  // (the Windows calls read by path).
  virtual std::function<ReadInput(const std::u16string& file)> InputOpener() { return nullptr; }
  // An input so read, in its turn, in place of files().Probe: ReaderPath
  // hands its file to the calls, and IconTaker and ReadGroup take what was
  // read of it.
  virtual void UseReadInput(ReadInput read) { (void)read; }
  // Group `index` of `kind` of a file that StoredFile gave: read now, or
  // what was read of it ahead.
  virtual resource::Result<resource::IconGroup> ReadGroup(const resource::ResourceFile& file,
                                                          resource::GroupKind kind, std::uint32_t index);

  // What the run has done so far, for a platform that runs the work in a
  // child process and restarts it past a file that killed it.
  virtual void FileStarted(std::size_t file_number, const std::u16string& file) {
    (void)file_number, (void)file;
  }
  virtual void NameWritten(const std::string& key, std::size_t file_number, std::int32_t icon) {
    (void)key, (void)file_number, (void)icon;
  }
};

// A name written by an earlier part of the run: its key, and the file (its
// number among the FILE arguments) and icon it came from.
struct WrittenName {
  std::string key;
  std::size_t file_number = 0;
  std::int32_t icon = 0;
};

// Where a run resumes: the first FILE to do, and what was written before.
struct Resume {
  std::size_t first_file = 0;
  std::vector<WrittenName> written;
};

inline constexpr int kExitAllWritten = 0;
inline constexpr int kExitSomethingFailed = 1;
inline constexpr int kExitBadUsage = 2;

// Icon numbers are 16-bit: icons past this one have no output name.
inline constexpr std::int32_t kLastNamedIcon = kLastIconNumber;

// Runs the program on its arguments (without the program name).
int Run(const std::vector<std::u16string>& arguments, Platform& platform, const Resume& resume = {});

// Every file below a folder whose name matches `pattern` (the window's form:
// "*.exe;*.ico"), handed to `take` in name order, files and folders mixed as
// they sort; links to folders are not entered.
void WalkFolder(const std::u16string& folder, std::u16string_view pattern, Platform& platform,
                const std::function<void(const std::u16string& path)>& take);

// The file name of a path without its folder.
std::u16string FileNameOf(const std::u16string& path, std::u16string_view separators);

}  // namespace nemivar::cli
