// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Inputs read ahead of their turn: while the batch settles input k on its
// own thread, the inputs after it (a bounded number, so memory does not grow
// with the run) are opened, probed, and read on threads of their own: the
// resource file over each, and the stored icons and groups the run will take
// of it. The batch then takes each in order and reads nothing more of it.
// Each input is opened and read once, by whichever thread reads it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "resource/icon_extract.h"
#include "resource/icon_group.h"
#include "resource/resource_file.h"

namespace nemivar::cli {

// One input as it was read: what its probe found, the resource file opened
// over it (when it is Readable), and what the run takes of it, each kept
// until it is asked for.
struct ReadInput {
  FileState state = FileState::Missing;
  std::optional<resource::ResourceFile> file;
  // ExtractIconA's stored image of icon `index` (from 0), by index.
  std::map<std::int32_t, resource::Result<resource::StoredIcon>> icons;
  // Group `index` (from 0) of `kind`, by index.
  resource::GroupKind kind = resource::GroupKind::Icon;
  std::map<std::uint32_t, resource::Result<resource::IconGroup>> groups;
  std::size_t bytes = 0;  // of the images in `icons` and `groups`
};

class ReadAhead {
 public:
  // Opens an input as the probe does (`state`, and `file` when Readable).
  using Open = std::function<ReadInput(const std::u16string& file)>;
  // Reads what the run takes of an input opened Readable.
  using Plan = std::function<void(ReadInput& input)>;
  // Reads on `threads` threads, started at the first Add and woken once
  // `batch` inputs wait for them, while the inputs read and not yet taken
  // hold less than `most_bytes` (an input no thread has started when it is
  // taken is read by the taking thread); with no threads, each input is
  // read when it is taken.
  ReadAhead(unsigned threads, std::size_t batch, std::size_t most_bytes, Open open, Plan plan);
  // The reads under way are finished, those not started are dropped.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Input `number`, to be read ahead of its turn (numbers added in order).
  void Add(std::size_t number, std::u16string file);
  // Input `number` as read: the one added, once its read is done (what a
  // read threw is thrown here), or, not added, read now on this thread.
  // Inputs added before it and not taken are dropped.
  ReadInput Take(std::size_t number, const std::u16string& file);

 private:
  struct Slot {
    std::size_t number = 0;
    std::u16string file;
    bool started = false, done = false, dropped = false;
    ReadInput read;
    std::exception_ptr thrown;
  };
  // `plan`: what the run takes is read too (on a reading thread; the
  // taking thread reads each piece in its turn, as it takes it).
  ReadInput ReadNow(const std::u16string& file, bool plan = true) const;
  // A slot read is taken or dropped: what it held is no longer held.
  void Release(std::size_t bytes);
  void Work();

  unsigned threads_;
  std::size_t batch_;
  std::size_t most_bytes_;
  std::size_t held_bytes_ = 0;  // by the slots read and not yet taken
  Open open_;
  Plan plan_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  // In order; a thread that reads a slot holds it too, so a slot dropped
  // while it is read goes once the read is done.
  std::deque<std::shared_ptr<Slot>> slots_;
  std::size_t unstarted_ = 0;  // slots no thread has started
  bool stopping_ = false;
  std::vector<std::thread> readers_;
};

}  // namespace nemivar::cli
