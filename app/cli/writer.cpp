// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/writer.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/failure.h"

namespace nemivar::cli {

// Threads that run a round's work, each through calls of its own; they live
// as long as the writer and wait between rounds.
class OrderedWriter::Pool {
 public:
  Pool(Platform& platform, unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) calls_.push_back(platform.NewCalls());
    try {
      for (unsigned t = 0; t < threads; ++t) {
        WindowsCalls* calls = calls_[t].get();
        workers_.emplace_back([this, calls] { Work(*calls); });
      }
    } catch (...) {
      // A thread the system refused: the ones started end before the
      // failure goes on.
      Stop();
      throw;
    }
  }
  ~Pool() { Stop(); }
  // Starts work(calls, k) once for each k below count on the threads;
  // Wait() returns when all are done. `work` lives until then.
  // One thread is woken here; each thread woken wakes two more while work
  // is left (so the adding thread wakes one, not all of them, each round).
  void Start(std::size_t count, const std::function<void(WindowsCalls&, std::size_t)>& work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      next_ = 0;
      count_ = left_ = count;
      ++round_;
    }
    wake_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return left_ == 0; });
    work_ = nullptr;
    // An exception on a thread (memory running out) ends the round on the
    // thread that waits for it, as it would have on one thread.
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  }

 private:
  void Work(WindowsCalls& calls) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      if (next_ + 1 < count_) {
        lock.unlock();
        wake_.notify_one();
        wake_.notify_one();
        lock.lock();
      }
      while (!stopping_ && next_ < count_) {
        const std::size_t k = next_++;
        const auto* work = work_;
        lock.unlock();
        std::exception_ptr thrown;
        try {
          (*work)(calls, k);
        } catch (...) {
          thrown = std::current_exception();
        }
        lock.lock();
        if (thrown && !thrown_) thrown_ = thrown;
        if (--left_ == 0) done_.notify_one();
      }
    }
  }

  void Stop() {
    {
      // What is left of a round is not started (the writer is going away
      // with a failure).
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      next_ = count_;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  std::vector<std::unique_ptr<WindowsCalls>> calls_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(WindowsCalls&, std::size_t)>* work_ = nullptr;
  std::size_t next_ = 0, count_ = 0, left_ = 0;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
  std::exception_ptr thrown_;  // the first a thread's work threw in this round
};

OrderedWriter::OrderedWriter(Platform& platform, OutputNames& names, unsigned threads,
                             std::function<bool()> stopped, ThreadStart start)
    : platform_(platform),
      names_(names),
      threads_(threads == 0 ? 1 : threads),
      stopped_(std::move(stopped)),
      start_(start) {}

OrderedWriter::~OrderedWriter() {
  // The threads end before the round they may still work on goes.
  pool_.reset();
}

void OrderedWriter::Add(OutputJob job) {
  if (threads_ == 1) {
    // On one thread nothing is gained by working ahead, and each result is
    // settled before the next file is read.
    if (stopped_()) return;
    Prepare(platform_.calls(), job);
    return Settle(job);
  }
  if (!job.name.empty() && !job.target) {
    job.key = names_.KeyOf(job.name);
    job.claimed = names_.Claim(job.key, round_number_);
  }
  job.round = round_number_;
  weight_ += job.weight;
  round_.push_back(Entry{std::move(job), {}});
  if (round_.size() >= kResultsAtOnce || weight_ >= kWeightAtOnce) StartRound();
}

void OrderedWriter::AddNote(std::function<void()> note) {
  if (round_.empty() && !running_) {
    if (!stopped_()) note();
    return;
  }
  round_.push_back(Entry{{}, std::move(note)});
}

// On any thread: the bytes made, the name known, and the file written where
// this result holds the claim to its name.
void OrderedWriter::Prepare(WindowsCalls& calls, OutputJob& job) {
  const std::u16string planned = job.name;
  if (job.make) job.make(calls, job);
  if (job.failure) return;
  job.path = job.target ? *job.target : names_.PathOf(job.name);
  if (job.target || threads_ == 1) return;
  if (planned.empty()) {
    // Named by its bytes: whichever result has the name first writes it.
    job.key = names_.KeyOf(job.name);
    job.claimed = names_.Claim(job.key, job.round);
  } else if (job.name != planned) {
    // Named anew by what was made: written in its turn.
    job.key = names_.KeyOf(job.name);
    job.claimed = false;
  }
  if (!job.claimed) return;
  // Claimed when it was added, the name may since have been written by an
  // earlier result of the round before, named anew by what it made: that
  // one came first, and this one is the clash when it is settled. (No
  // result is settled while a round is being made.)
  if (names_.IsWritten(job.key)) return void(job.claimed = false);
  Write(job);
  if (!job.failure) names_.Wrote(job.key);
}

void OrderedWriter::Write(OutputJob& job) {
  job.written = true;
  if (job.target && *job.target == u"-") {
    bool written = platform_.WriteOutBytes(job.bytes);
    for (const std::span<const std::byte> piece : job.held) written = written && platform_.WriteOutBytes(piece);
    if (!written || !platform_.FlushOut())
      job.failure = ResultFailure{std::nullopt, u"cannot write to standard output: " + platform_.LastWriteProblem()};
    return;
  }
  if (!job.folder.empty()) {
    if (auto problem = platform_.MakeFolders(job.folder)) {
      job.failure = ResultFailure{std::nullopt, u"cannot make the folder " + job.folder + u": " + *problem};
      return;
    }
  }
  try {
    const std::unique_ptr<OutputFile> output = platform_.services().CreateOutputFile(job.path);
    output->WriteHeld(job.bytes);  // the job outlives the output
    for (const std::span<const std::byte> piece : job.held) output->WriteHeld(piece);
    output->Commit();
  } catch (const Failure& failure) {
    job.failure = ResultFailure{failure.number(), failure.description()};
  }
}

// The round gathered so far goes to the threads, once the round before it
// is settled: the threads make one round while this thread reads the files
// of the next.
void OrderedWriter::StartRound(bool last) {
  SettleRunning();
  if (stopped_()) {
    // Nothing more is settled, so nothing more is made.
    round_.clear();
    weight_ = 0;
  }
  if (round_.empty()) return;
  running_ = std::make_unique<Running>();
  running_->entries = std::move(round_);
  running_->number = round_number_++;
  round_.clear();
  weight_ = 0;
  for (Entry& entry : running_->entries)
    if (!entry.note) running_->jobs.push_back(&entry.job);
  if (running_->jobs.empty()) return;
  // One result is made here: no thread is started for it; nor for a run
  // that is all one round, where the threads are started only past it.
  if (running_->jobs.size() == 1 || (last && !pool_ && start_ == ThreadStart::SecondRound)) {
    settled_.reset();
    for (OutputJob* job : running_->jobs) Prepare(platform_.calls(), *job);
    return;
  }
  if (!pool_) pool_ = std::make_unique<Pool>(platform_, threads_);
  running_->settled = std::move(settled_);
  running_->work = [this, running = running_.get()](WindowsCalls& calls, std::size_t k) {
    if (const Running* settled = running->settled.get()) {
      // Result k of the round before, and every count-th after it, let go.
      for (std::size_t done = k; done < settled->jobs.size(); done += running->jobs.size())
        *settled->jobs[done] = OutputJob{};
    }
    Prepare(calls, *running->jobs[k]);
  };
  pool_->Start(running_->jobs.size(), running_->work);
  running_->started = true;
}

// The round on the threads, waited for and settled in order.
void OrderedWriter::SettleRunning() {
  if (!running_) return;
  std::unique_ptr<Running> running = std::move(running_);
  if (running->started) pool_->Wait();
  running->settled.reset();
  for (Entry& entry : running->entries) {
    if (stopped_()) break;
    if (entry.note) {
      entry.note();
    } else {
      Settle(entry.job);
    }
  }
  names_.EndRound(running->number);
  settled_ = std::move(running);
}

void OrderedWriter::Flush() {
  StartRound(true);
  SettleRunning();
  settled_.reset();
}

// In order: a name that an earlier result wrote is a clash (under the hash
// rule the same file); a result not yet written is written now, unless the
// same bytes were this round (the hash rule). Under the other rules a later
// result of the round may have written the name first (this one was named
// anew by what was made): this one comes first, so its bytes replace those,
// and the later one is the clash.
void OrderedWriter::Settle(OutputJob& job) {
  if (!job.failure && job.target) {
    if (!job.written) Write(job);
  } else if (!job.failure) {
    if (job.key.empty()) job.key = names_.KeyOf(job.name);
    if (auto clash = names_.Clash(job.key, job.name)) {
      job.failure = ResultFailure{std::nullopt, std::move(*clash)};
    } else if (!names_.IsWritten(job.key)) {
      const bool same_bytes_written = names_.rule() == NameRule::Hash && names_.WrittenThisRound(job.key);
      if (!job.written && !same_bytes_written) Write(job);
      if (!job.failure) names_.Record(job.key, job.file_number, job.icon, job.file);
    }
  }
  if (job.settle) job.settle(job);
}

}  // namespace nemivar::cli
