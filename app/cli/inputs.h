// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The FILEs of a run, one at a time: the arguments, the names in each
// --files-from list (read a piece at a time), and with --recursive the files
// below each folder among them (each folder listed when the walk gets to
// it, sorted by name). Nothing is kept of a FILE once it is handed out, so
// a run over a million names holds no list of them; only a run that shows
// its progress ("[12/345]") reads them all first, to know the count.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/options.h"

namespace nemivar::cli {

// One FILE, and whether a folder walk (-r) found it: such a file may have no
// icons without that being a failure.
struct Input {
  std::u16string file;
  bool walked = false;
};

class Inputs {
 public:
  Inputs(const Options& options, Platform& platform);
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;
  ~Inputs();

  // Opens every --files-from list: false, said on standard error, when one
  // cannot be opened (nothing is done then).
  bool Open();
  // The next FILE; nothing at the end, or when a list cannot be read on
  // (said on standard error; failed() is then true).
  std::optional<Input> Next();
  bool failed() const { return failed_; }
  // Whether there are at least `count` FILEs still to come (those looked at
  // are kept until they are handed out).
  bool AtLeast(std::size_t count);
  // How many FILEs are still to come: all of them are read and kept.
  std::size_t CountRest();

 private:
  struct Folder;
  std::optional<Input> Produce();
  // Lists a folder of the walk, to be walked next.
  void Enter(std::u16string folder);
  std::optional<std::u16string> NextGiven();
  std::optional<std::u16string> NextListed();
  void ListProblem(const std::u16string& list, const std::u16string& problem);

  const Options& options_;
  Platform& platform_;
  std::size_t next_argument_ = 0;
  std::vector<std::unique_ptr<ListReader>> lists_;
  std::size_t list_ = 0;
  std::string pending_;         // bytes of the list being read, not yet a whole name
  std::size_t pending_start_ = 0;
  bool list_ended_ = false;     // the list being read has given its last piece
  std::vector<Folder> walk_;    // the folders being walked, outermost first
  std::deque<Input> ahead_;     // FILEs looked at and not yet handed out
  bool failed_ = false;
};

}  // namespace nemivar::cli
