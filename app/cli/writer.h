// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The one ordered writer of the batch program, for every format: results
// are made (drawn, laid out, encoded) and written on N threads, a round at a
// time (one round on the threads while the next is gathered), and settled (checked against the names written, written if not yet,
// reported) on the thread that adds them, in the order they were added. So
// the files, the messages and the exit status are the same for every number
// of threads. What a settled round's results hold is let go on the threads,
// while they make the round after it.
//
// A result may be written before its turn only when no result before it in
// the run can take its name: a name known when the result is added is
// claimed then, in order; a name that the bytes give (the hash rule, where
// the same name means the same bytes) is claimed by whichever result has it
// first. Any other result is written when it is settled.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/output_names.h"

namespace nemivar::cli {

// Why a result was not written: the failure's number where it has one (a
// failed save), and its description.
struct ResultFailure {
  std::optional<std::int32_t> number;
  std::u16string description;
};

struct OutputJob {
  std::size_t file_number = 0;  // among the FILE arguments
  std::u16string file;          // that FILE, for the names' messages
  std::int32_t icon = 0;        // from 1
  // Makes the bytes (or sets `failure`) on any thread, through that
  // thread's calls. Empty where the bytes are given.
  std::function<void(WindowsCalls& calls, OutputJob& job)> make;
  std::vector<std::byte> bytes;
  // What follows `bytes` in the file, written from where it is: views into
  // what `make` or `settle` holds (a group's images).
  std::vector<std::span<const std::byte>> held;
  // The output name as planned; where the name comes from what is made (the
  // hash rule, an image in place of a damaged one), `make` sets it.
  std::u16string name;
  // A path of its own (-o), outside the run's names: written as it is.
  std::optional<std::u16string> target;
  // A folder made first where it is missing, with the folders above it (a
  // size folder of an icon theme).
  std::u16string folder;
  // For a PNG file: the stored image (from 0) it is made of.
  std::optional<std::size_t> image;
  // What it holds until it is settled, for the size of a round.
  std::size_t weight = 0;
  // In order, on the adding thread, once the result is written or has
  // failed (`failure` set).
  std::function<void(const OutputJob& job)> settle;

  // Set by the writer.
  std::optional<ResultFailure> failure;
  std::u16string path;  // the path written
  std::string key;
  bool claimed = false;
  bool written = false;
  std::uint64_t round = 0;  // the round whose claims it makes
};

// When the threads start: at the first round of more than one result, or
// (for a thread count the run chose itself) only once a second round is
// gathered: a run whose results all fit in one round makes them on the
// adding thread, as starting the threads would cost more than they save.
enum class ThreadStart { FirstRound, SecondRound };

class OrderedWriter {
 public:
  // `stopped`: once true, nothing more is settled (standard output is lost).
  OrderedWriter(Platform& platform, OutputNames& names, unsigned threads, std::function<bool()> stopped,
                ThreadStart start = ThreadStart::FirstRound);
  ~OrderedWriter();
  OrderedWriter(const OrderedWriter&) = delete;
  OrderedWriter& operator=(const OrderedWriter&) = delete;

  void Add(OutputJob job);
  // Something to say in its place among the results (a failed file).
  void AddNote(std::function<void()> note);
  // Makes, writes and settles everything added so far.
  void Flush();

  // A round ends at this many results or this much held, whichever first.
  // (A group's file of Wine's programs is about 50 KB: a round of 4 MiB is
  // some 80 of them, so the threads are woken and waited for once for 80
  // results, not once for 10.)
  static constexpr std::size_t kResultsAtOnce = 64;
  static constexpr std::size_t kWeightAtOnce = std::size_t{1} << 22;

 private:
  class Pool;
  struct Entry {
    OutputJob job;
    std::function<void()> note;  // for a note, in place of a job
  };
  // A round made on the threads while the next is gathered.
  struct Running {
    std::vector<Entry> entries;
    std::vector<OutputJob*> jobs;
    std::function<void(WindowsCalls&, std::size_t)> work;
    std::uint64_t number = 0;
    bool started = false;
    // The round settled before this one: what its results hold is let go
    // on the threads, beside this round's work, not on the adding thread.
    std::unique_ptr<Running> settled;
  };
  // `last`: nothing is added after this round.
  void StartRound(bool last = false);
  void SettleRunning();
  void Prepare(WindowsCalls& calls, OutputJob& job);
  void Write(OutputJob& job);
  void Settle(OutputJob& job);

  Platform& platform_;
  OutputNames& names_;
  unsigned threads_;
  std::function<bool()> stopped_;
  ThreadStart start_;
  std::vector<Entry> round_;
  std::size_t weight_ = 0;
  std::uint64_t round_number_ = 1;
  std::unique_ptr<Running> running_;
  std::unique_ptr<Running> settled_;  // the round settled last
  std::unique_ptr<Pool> pool_;
};

}  // namespace nemivar::cli
