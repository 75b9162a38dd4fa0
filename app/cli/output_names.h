// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The output names of a run: the name rule, and the one registry of the
// names this run has claimed and written. A file that this run wrote is
// never replaced by a later result of the same run: different inputs can
// share output names (shell32.dll and shell32.exe both give shell321.ico).
// Under the hash rule the same name means the same bytes, so it is no clash.
//
// The registry is read by the writer's threads (Claim) while a round runs,
// and changed (Record) on the thread that settles, under the claims' lock.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/options.h"

namespace nemivar::cli {

// What a result is, for its name: the 16-colour file, the group, a cursor
// file, or a PNG of width x height (its depth in the name where a group's
// every image is written; and where a group stores more than one image of a
// size and depth, which of them it is, from 1).
struct ResultKind {
  Format format = Format::Ico16;
  bool cursors = false;
  int width = 0, height = 0, bits = 0;
  bool with_depth = false;
  int repeat = 1;
};

class OutputNames {
 public:
  // `prefix`: the output folder with its separator ("" for the current
  // folder); `files`: the FILE arguments, for the messages.
  OutputNames(NameRule rule, Platform& platform, std::u16string prefix, const std::vector<std::u16string>& files,
              const Resume& resume = {});

  NameRule rule() const { return rule_; }
  // The name of a result of icon n of the file called `file_name` (without
  // its folder); under the hash rule the bytes name it.
  std::u16string NameOf(const std::u16string& file_name, std::int32_t n, const ResultKind& kind,
                        std::span<const std::byte> bytes) const;
  // The path of a name: the output folder and the name.
  std::u16string PathOf(const std::u16string& name) const { return prefix_ + name; }
  // Two names that the file system takes for one file have the same key.
  std::string KeyOf(const std::u16string& name) const;

  // The claims of a round: true for the first claim of a name that no
  // earlier round has written; the claimant may write at once. Wrote()
  // says that the claimant's write succeeded.
  // Two rounds can hold claims at once (one made while the one before is
  // settled): a claim belongs to its round, and EndRound(round) drops that
  // round's; EndRound() drops every claim.
  bool Claim(const std::string& key, std::uint64_t round = 0);
  void Wrote(const std::string& key);
  bool WrittenThisRound(const std::string& key);
  void EndRound(std::uint64_t round);
  void EndRound();

  // Settled results: whether a name is written, the message for a result
  // that would take a name written before (nothing under the hash rule,
  // where that is the same file), and the record of a name written by
  // `file`, the FILE numbered `file_number` (without it: the FILE of that
  // number among `files`).
  bool IsWritten(const std::string& key) const { return written_.contains(key); }
  std::optional<std::u16string> Clash(const std::string& key, const std::u16string& name) const;
  void Record(const std::string& key, std::size_t file_number, std::int32_t icon);
  void Record(const std::string& key, std::size_t file_number, std::int32_t icon, const std::u16string& file);
  // The FILE numbered `file_number` is `file`: where an earlier part of the
  // run (Resume) wrote names of it, the messages name it.
  void FileSeen(std::size_t file_number, const std::u16string& file);

  // "icons 32768 to 40000 skipped: icon numbers above 32767 have no output
  // name" for a file of `count` icons (or cursors).
  static std::u16string PastLastNamed(std::u16string_view what, std::int32_t count);

 private:
  struct Origin {
    std::size_t file;  // its number among the FILE arguments
    std::int32_t icon;
  };
  NameRule rule_;
  Platform& platform_;
  std::u16string prefix_;
  const std::vector<std::u16string>& files_;
  // Every file written by this run, by its name's key, with where it came
  // from: kept small, as a run can write many thousands.
  std::unordered_map<std::string, Origin> written_;
  // The FILEs that wrote names, by number, for the messages (not under the
  // hash rule, which has none): one path per FILE that wrote.
  std::unordered_map<std::size_t, std::u16string> origins_;
  std::mutex claims_mutex_;
  struct Claimed {
    std::uint64_t round;
    bool written;
  };
  std::unordered_map<std::string, Claimed> claims_;
};

}  // namespace nemivar::cli
