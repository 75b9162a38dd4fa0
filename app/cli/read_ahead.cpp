// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/read_ahead.h"

#include <algorithm>
#include <utility>

namespace nemivar::cli {

ReadAhead::ReadAhead(unsigned threads, std::size_t batch, std::size_t most_bytes, Open open, Plan plan)
    : threads_(threads),
      batch_(std::max<std::size_t>(batch, 1)),
      most_bytes_(most_bytes),
      open_(std::move(open)),
      plan_(std::move(plan)) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& reader : readers_) reader.join();
}

ReadInput ReadAhead::ReadNow(const std::u16string& file, bool plan) const {
  ReadInput read = open_(file);
  if (read.file && plan) {
    plan_(read);
    // What is held until its turn is what the run takes, not the blocks
    // read on the way (64 KiB an input).
    read.file->reader().Forget();
  }
  return read;
}

void ReadAhead::Add(std::size_t number, std::u16string file) {
  if (threads_ == 0) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto slot = std::make_shared<Slot>();
    slot->number = number;
    slot->file = std::move(file);
    slots_.push_back(std::move(slot));
    // The threads are woken for a batch of inputs at once, not one by one:
    // a wake costs the adding thread more than a read.
    wake = ++unstarted_ == batch_;
  }
  if (wake) work_.notify_all();
  // A thread the system refuses is a failure of the run, as the writer's.
  while (readers_.size() < threads_) readers_.emplace_back([this] { Work(); });
}

ReadInput ReadAhead::Take(std::size_t number, const std::u16string& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!slots_.empty() && slots_.front()->number < number) {
    Slot& dropped = *slots_.front();
    if (!dropped.started) --unstarted_;
    if (dropped.done) Release(dropped.read.bytes);
    dropped.dropped = true;
    slots_.pop_front();
  }
  if (slots_.empty() || slots_.front()->number != number) {
    lock.unlock();
    return ReadNow(file, false);
  }
  const std::shared_ptr<Slot> slot = std::move(slots_.front());
  slots_.pop_front();
  if (!slot->started) {
    // No thread has come to it yet: read here rather than wait.
    slot->started = true;
    --unstarted_;
    lock.unlock();
    return ReadNow(slot->file, false);
  }
  done_.wait(lock, [&] { return slot->done; });
  Release(slot->read.bytes);
  if (slot->thrown) std::rethrow_exception(slot->thrown);
  return std::move(slot->read);
}

void ReadAhead::Release(std::size_t bytes) {
  const bool full = held_bytes_ >= most_bytes_;
  held_bytes_ -= bytes;
  // Reading goes on once what is held is below the bound again.
  if (full && held_bytes_ < most_bytes_) work_.notify_all();
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::shared_ptr<Slot> slot;
    work_.wait(lock, [&] {
      if (stopping_) return true;
      if (held_bytes_ >= most_bytes_) return false;
      // The latest input not started: the taking thread comes to the
      // earliest first, and reads it itself where no thread has, so the two
      // meet at one input at most, instead of the taking thread waiting for
      // each.
      const auto next = std::find_if(slots_.rbegin(), slots_.rend(), [](const auto& s) { return !s->started; });
      if (next == slots_.rend()) return false;
      slot = *next;
      return true;
    });
    if (stopping_) return;
    slot->started = true;
    --unstarted_;
    lock.unlock();
    try {
      slot->read = ReadNow(slot->file);
    } catch (...) {
      slot->thrown = std::current_exception();
    }
    lock.lock();
    slot->done = true;
    if (!slot->dropped) held_bytes_ += slot->read.bytes;
    done_.notify_all();
  }
}

}  // namespace nemivar::cli
