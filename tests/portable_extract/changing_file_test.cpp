// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// A file that shrinks or is rewritten while it is read: every read is a
// checked pread (or preadv), so the readers give an icon or a group or a
// reason, never a fault.
// First deterministically (the file is cut between two given reads), then
// as a race against a thread that rewrites the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "resource/icon_extract.h"
#include "resource/icon_group.h"
#include "resource/posix/file_source.h"
#include "resource/resource_file.h"
#include "tests/portable_extract/test_files.h"
#include "tests/support/scratch_folder.h"

namespace nemivar::resource {
namespace {

using test::ExpectWellFormed;
using test::FixtureDir;
using test::ReadWholeFile;
using test::SameIcon;

// A file source that calls `before_read` before every read with the number
// of reads done so far, so that a test can change the file between two
// reads.
class WatchedSource final : public ByteSource {
 public:
  WatchedSource(std::unique_ptr<ByteSource> source, std::function<void(std::uint64_t reads_done)> before_read)
      : source_(std::move(source)), before_read_(std::move(before_read)) {}
  std::uint64_t size() const override { return source_->size(); }
  Status ReadAt(std::uint64_t offset, std::span<std::byte> out) override {
    before_read_(reads_done_++);
    return source_->ReadAt(offset, out);
  }
  Status ReadPieces(std::uint64_t offset, std::span<const std::span<std::byte>> pieces) override {
    before_read_(reads_done_++);
    return source_->ReadPieces(offset, pieces);
  }

 private:
  std::unique_ptr<ByteSource> source_;
  std::function<void(std::uint64_t)> before_read_;
  std::uint64_t reads_done_ = 0;
};

ResourceFile OpenWatched(const std::filesystem::path& path, std::function<void(std::uint64_t)> before_read) {
  return ResourceFile::Open(
      std::make_unique<WatchedSource>(PosixFileSource::Open(path.string()).value(), std::move(before_read)));
}

void WriteFile(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The images' bytes of every icon group of the file (as ReadIconGroup
// reads them: side by side in one read where they lie so), none for a group
// that cannot be read; the reasons of what could not be read are added.
using Groups = std::vector<std::vector<std::vector<std::byte>>>;
Groups GroupsOf(const ResourceFile& file, std::vector<std::string>* reasons) {
  Groups groups;
  const auto count = file.GroupCount(GroupKind::Icon);
  if (!count) reasons->push_back(count.error().reason);
  for (std::uint32_t i = 0; count && i < *count; ++i) {
    groups.emplace_back();
    const auto group = ReadIconGroup(file, GroupKind::Icon, i);
    if (!group) {
      reasons->push_back(group.error().reason);
      continue;
    }
    for (const UnreadImage& image : group->unread) reasons->push_back(image.reason);
    for (const StoredImage& image : group->images) groups.back().push_back(image.bytes);
  }
  return groups;
}

// Every icon of the file: each the same as `expected` has it, or a failure;
// and every group whole, or with each image it has as the file has it.
// Returns the failures' reasons.
std::vector<std::string> ReadAll(const ResourceFile& file, const std::vector<DecodedIcon>& expected,
                                 const Groups& expected_groups) {
  std::vector<std::string> reasons;
  const Groups groups = GroupsOf(file, &reasons);
  if (reasons.empty()) {
    EXPECT_EQ(groups, expected_groups);
  }
  for (std::size_t i = 0; i < groups.size() && i < expected_groups.size(); ++i) {
    for (const auto& image : groups[i]) {
      EXPECT_NE(std::find(expected_groups[i].begin(), expected_groups[i].end(), image), expected_groups[i].end())
          << "group " << i;
    }
  }
  const auto count = CountIcons(file);
  if (!count) {
    reasons.push_back(count.error().reason);
    return reasons;
  }
  EXPECT_EQ(*count, static_cast<std::int32_t>(expected.size()));
  for (std::int32_t i = 0; i < *count; ++i) {
    const auto icon = DecodeIcon(file, i);
    if (!icon) {
      reasons.push_back(icon.error().reason);
      continue;
    }
    ExpectWellFormed(*icon);
    EXPECT_TRUE(SameIcon(*icon, expected[static_cast<std::size_t>(i)])) << "icon " << i;
  }
  return reasons;
}

Groups GroupsOf(std::span<const std::byte> bytes) {
  std::vector<std::string> reasons;
  auto groups = GroupsOf(ResourceFile::Open(std::make_unique<MemorySource>(bytes)), &reasons);
  EXPECT_TRUE(reasons.empty());
  return groups;
}

std::vector<DecodedIcon> IconsOf(std::span<const std::byte> bytes) {
  std::vector<DecodedIcon> icons;
  const auto count = CountIcons(bytes);
  for (std::int32_t i = 0; count && i < *count; ++i) icons.push_back(DecodeIcon(bytes, i).value());
  return icons;
}

TEST(ChangingFile, CutBetweenAnyTwoReadsFailsCleanly) {
  test::ScratchFolder scratch("cut");
  for (const char* name : {"nemivar-fixture.dll", "nemivar-fixture-ne.exe", "g_multi.ico"}) {
    SCOPED_TRACE(name);
    const std::vector<std::byte> original = ReadWholeFile(FixtureDir() / name);
    ASSERT_FALSE(original.empty());
    const std::vector<DecodedIcon> expected = IconsOf(original);
    ASSERT_FALSE(expected.empty());
    const auto groups = GroupsOf(original);
    const std::filesystem::path path = scratch.path() / name;

    // The number of reads of a whole run over the unchanged file.
    WriteFile(path, original);
    std::uint64_t reads = 0;
    EXPECT_TRUE(ReadAll(OpenWatched(path, [&](std::uint64_t done) { reads = done + 1; }), expected, groups).empty());
    ASSERT_GE(reads, 2u);  // a small icon file: its head, then the image

    // Cut the file before read n, for every n: to half, to 10 bytes, to nothing.
    int cut_short = 0;
    for (const std::uint64_t keep : {std::uint64_t{original.size() / 2}, std::uint64_t{10}, std::uint64_t{0}}) {
      for (std::uint64_t n = 0; n < reads; ++n) {
        WriteFile(path, original);
        const ResourceFile file = OpenWatched(path, [&](std::uint64_t done) {
          if (done == n) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(keep)), 0);
          }
        });
        for (const std::string& reason : ReadAll(file, expected, groups)) {
          EXPECT_FALSE(reason.empty());
          if (reason.find("cut short at offset") != std::string::npos) ++cut_short;
        }
      }
    }
    EXPECT_GT(cut_short, 0) << "no read ever met the cut";
  }
}

TEST(ChangingFile, RewritingWhileReadingNeverCrashes) {
  test::ScratchFolder scratch("race");
  const std::vector<std::byte> original = ReadWholeFile(FixtureDir() / "nemivar-fixture.dll");
  ASSERT_FALSE(original.empty());
  const std::vector<DecodedIcon> expected = IconsOf(original);
  const auto groups = GroupsOf(original);
  const std::filesystem::path path = scratch.path() / "racing.dll";
  WriteFile(path, original);

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> rewrites{0};
  std::thread writer([&] {
    // Cut the file to ever other lengths and write it back whole, in place.
    std::size_t step = 0;
    while (!stop.load()) {
      const auto keep = static_cast<off_t>((step * 7919) % original.size());
      if (::truncate(path.c_str(), keep) != 0) break;
      WriteFile(path, original);
      ++step;
      rewrites = step;
      // A pause with the file whole, so that some runs read it whole.
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + step % 5));
    }
  });
  // At least kRuns runs, and on until the file has been rewritten often
  // enough to race with them (a loaded machine may give the writer little
  // time), within a minute.
  constexpr int kRuns = 400;
  constexpr std::size_t kRewrites = 20;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int runs = 0;
  int failed = 0;
  int whole = 0;
  for (; runs < kRuns || (rewrites.load() < kRewrites && std::chrono::steady_clock::now() < give_up); ++runs) {
    auto file = ResourceFile::OpenPath(path);
    ASSERT_TRUE(file) << file.error().reason;  // the path always names a file
    const std::vector<std::string> reasons = ReadAll(*file, expected, groups);
    (reasons.empty() ? whole : failed) += 1;
  }
  stop = true;
  writer.join();
  // Every run ended with icons equal to the file's or with reasons; the race
  // decides how many of each.
  EXPECT_GE(rewrites.load(), kRewrites) << "the file was hardly rewritten: no race";
  EXPECT_EQ(failed + whole, runs);
  RecordProperty("runs_whole", whole);
  RecordProperty("runs_failed", failed);
}

}  // namespace
}  // namespace nemivar::resource
