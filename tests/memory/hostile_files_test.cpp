// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// Files built to make a reader ask for far more memory than they hold: icon
// files, PE and NE groups whose entries name one image thousands of times or
// overlap, and images whose sides no icon has. Each is given to every path
// that reads a group (nemivar-cli --list, --format group, --format png, the
// 16-colour save, nemivar-thumbnailer), and each run must end with a result
// or a clear failure (exit status 0 or 1, never a signal), write nothing out
// of proportion to its input, and peak at less than 64 MiB more memory than
// the same run on a small valid icon file takes (the programs' own
// footprint, which a sanitizer build inflates, is the baseline).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resource/png_image.h"
#include "tests/support/byte_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;
using nemivar::test::ReadText;
using nemivar::test::ScratchFolder;
using nemivar::test::ShellQuote;

constexpr long kMostGrowthKiB = 64 * 1024;

using Bytes = nemivar::test::ByteBuilder;

// A DIB as an icon stores it: BITMAPINFOHEADER (its height counts the mask
// rows too), the colour table (black, white, then grey for 1 to 8 bits), the
// colour rows (a pattern, so that scaling has something to average) and, when
// asked, the AND mask rows (all 0: opaque).
std::vector<std::byte> Dib(std::uint32_t width, std::uint32_t height, unsigned bits, bool mask) {
  Bytes b;
  b.Put32(0, 40);
  b.Put32(4, width);
  b.Put32(8, height * 2);
  b.Put16(12, 1);     // planes
  b.Put16(14, bits);  // bit count; compression BI_RGB and the rest 0
  b.Put32(36, 0);
  std::size_t at = 40;
  if (bits <= 8) {
    for (std::uint32_t i = 0; i < (1u << bits); ++i, at += 4)
      b.Put32(at, i == 0 ? 0 : i == 1 ? 0xFFFFFF : i * 0x010101);
  }
  const std::size_t stride = (std::size_t{width} * bits + 31) / 32 * 4;
  const std::size_t mask_stride = (std::size_t{width} + 31) / 32 * 4;
  b.data.resize(at + stride * height + (mask ? mask_stride * height : 0));
  for (std::size_t i = 0; i < stride * height; ++i) b.data[at + i] = static_cast<std::byte>((i * 37) >> 3);
  return b.data;
}

// An icon file of `count` entries; entry i points at `offset(i)` with
// `size(i)` bytes; `images` follow the directory.
std::vector<std::byte> IconFile(std::uint16_t count, const std::vector<std::byte>& images,
                                const std::function<std::uint32_t(std::uint32_t images_at, std::uint32_t i)>& offset,
                                const std::function<std::uint32_t(std::uint32_t i)>& size) {
  Bytes b;
  b.Put16(0, 0);
  b.Put16(2, 1);  // icons
  b.Put16(4, count);
  const std::uint32_t images_at = 6 + 16u * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * std::size_t{i};
    b.Put8(e, 32);            // width
    b.Put8(e + 1, 32);        // height
    b.Put16(e + 4, 1);        // planes
    b.Put16(e + 6, 32);       // bit count
    b.Put32(e + 8, size(i));  // bytes in the image
    b.Put32(e + 12, offset(images_at, i));
  }
  b.data.resize(images_at);
  b.Append(images);
  return b.data;
}

// A group resource: the head, then `count` 14-byte entries naming image id 1
// of `image_size` bytes.
std::vector<std::byte> Group(std::uint16_t count, std::uint32_t image_size) {
  Bytes b;
  b.Put16(0, 0);
  b.Put16(2, 1);
  b.Put16(4, count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 14 * i;
    b.Put8(e, 0);  // 256
    b.Put8(e + 1, 0);
    b.Put16(e + 4, 1);
    b.Put16(e + 6, 32);
    b.Put32(e + 8, image_size);
    b.Put16(e + 12, 1);  // image id 1
  }
  return b.data;
}

// A 32-bit DLL whose one section holds the resource tree, one RT_ICON (id 1)
// and one RT_GROUP_ICON (id 1), each of language 0x409.
std::vector<std::byte> Pe(const std::vector<std::byte>& image, const std::vector<std::byte>& group) {
  constexpr std::size_t kNt = 0x40, kCoff = kNt + 4, kOptional = kCoff + 20, kSections = kOptional + 0xE0;
  constexpr std::size_t kTree = 0x200;
  constexpr std::uint32_t kRva = 0x1000;
  // Tree layout (offsets from the tree): root 0x00 (2 ids), type 3 at 0x20,
  // type 14 at 0x38, their language directories at 0x50 and 0x68, the data
  // entries at 0x80 and 0x90, the image at 0xA0, the group after it.
  const std::size_t image_at = 0xA0, group_at = image_at + (image.size() + 15) / 16 * 16;
  const std::size_t tree_size = group_at + group.size();
  Bytes b;
  b.data.resize(kTree + tree_size);
  b.Put16(0, 0x5A4D);
  b.Put32(0x3C, kNt);
  b.Put32(kNt, 0x00004550);
  b.Put16(kCoff, 0x14C);
  b.Put16(kCoff + 2, 1);
  b.Put16(kCoff + 16, 0xE0);
  b.Put16(kCoff + 18, 0x2102);
  b.Put16(kOptional, 0x10B);
  b.Put32(kOptional + 92, 16);
  b.Put32(kOptional + 96 + 16, kRva);
  b.Put32(kOptional + 100 + 16, static_cast<std::uint32_t>(tree_size));
  for (int i = 0; i < 5; ++i) b.Put8(kSections + i, static_cast<unsigned>(".rsrc"[i]));
  b.Put32(kSections + 8, static_cast<std::uint32_t>(tree_size));
  b.Put32(kSections + 12, kRva);
  b.Put32(kSections + 16, static_cast<std::uint32_t>(tree_size));
  b.Put32(kSections + 20, kTree);
  const auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    b.Put16(kTree + at + 14, 1);  // one numeric entry
    b.Put32(kTree + at + 16, id);
    b.Put32(kTree + at + 20, target);
  };
  b.Put16(kTree + 14, 2);
  b.Put32(kTree + 16, 3);
  b.Put32(kTree + 20, 0x8000'0000u | 0x20);
  b.Put32(kTree + 24, 14);
  b.Put32(kTree + 28, 0x8000'0000u | 0x38);
  directory(0x20, 1, 0x8000'0000u | 0x50);
  directory(0x38, 1, 0x8000'0000u | 0x68);
  directory(0x50, 0x409, 0x80);
  directory(0x68, 0x409, 0x90);
  b.Put32(kTree + 0x80, static_cast<std::uint32_t>(kRva + image_at));
  b.Put32(kTree + 0x84, static_cast<std::uint32_t>(image.size()));
  b.Put32(kTree + 0x90, static_cast<std::uint32_t>(kRva + group_at));
  b.Put32(kTree + 0x94, static_cast<std::uint32_t>(group.size()));
  std::copy(image.begin(), image.end(), b.data.begin() + static_cast<std::ptrdiff_t>(kTree + image_at));
  std::copy(group.begin(), group.end(), b.data.begin() + static_cast<std::ptrdiff_t>(kTree + group_at));
  return b.data;
}

// A 16-bit NE file: its resource table (alignment shift 4) with one icon
// image (id 1) and one icon group (id 1), each in 16-byte units.
std::vector<std::byte> Ne(const std::vector<std::byte>& image, const std::vector<std::byte>& group) {
  constexpr std::size_t kNe = 0x40, kTable = kNe + 0x40;
  const auto units = [](std::size_t n) { return static_cast<unsigned>((n + 15) / 16); };
  const std::size_t table_size = 2 + 2 * (8 + 12) + 2;
  const std::size_t image_at = (kTable + table_size + 15) / 16 * 16;
  const std::size_t group_at = image_at + units(image.size()) * 16;
  Bytes b;
  b.Put16(0, 0x5A4D);
  b.Put32(0x3C, kNe);
  b.Put16(kNe, 0x454E);                                                   // "NE"
  b.Put16(kNe + 0x24, kTable - kNe);                                      // resource table
  b.Put16(kNe + 0x26, static_cast<unsigned>(kTable - kNe + table_size));  // resident names
  b.Put16(kTable, 4);                                                     // shift: 16-byte units
  const auto block = [&](std::size_t at, unsigned type, std::size_t data_at, std::size_t size) {
    b.Put16(at, type);
    b.Put16(at + 2, 1);  // one record
    b.Put16(at + 8, static_cast<unsigned>(data_at / 16));
    b.Put16(at + 10, units(size));
    b.Put16(at + 14, 0x8001);  // id 1
  };
  block(kTable + 2, 0x8003, image_at, image.size());
  block(kTable + 2 + 20, 0x800E, group_at, group.size());
  b.Put16(kTable + 2 + 40, 0);  // end of the table
  b.data.resize(group_at);
  std::copy(image.begin(), image.end(), b.data.begin() + static_cast<std::ptrdiff_t>(image_at));
  b.Append(group);
  b.data.resize(group_at + units(group.size()) * 16);
  return b.data;
}

struct Ran {
  int status = -1;  // the exit status; -1 when a signal ended the program
  bool signalled = false;
  long peak_kib = 0;
  std::string out, err;
};

// The program with `arguments` under GNU time, which reports the peak
// resident memory of the program alone (a child of this test would start
// its account with the test's own pages).
Ran RunMeasured(const std::vector<std::string>& arguments, const fs::path& scratch) {
  const fs::path out = scratch / "stdout", err = scratch / "stderr", peak = scratch / "peak";
  std::string command = "/usr/bin/time -f %M -o " + ShellQuote(peak.string());
  for (const std::string& a : arguments) command += " " + ShellQuote(a);
  const int status =
      std::system((command + " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string())).c_str());
  Ran ran;
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.out = ReadText(out);
  ran.err = ReadText(err);
  // "Command terminated by signal 6" comes before the figure when a signal
  // ended the program.
  const std::string report = ReadText(peak);
  ran.signalled = report.find("signal") != std::string::npos;
  const std::size_t line = report.find_last_of('\n', report.size() >= 2 ? report.size() - 2 : 0);
  ran.peak_kib = std::stol(report.substr(line == std::string::npos ? 0 : line + 1));
  return ran;
}

std::uintmax_t BytesBelow(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

void Write(const fs::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What each path is asked to do with a file, written into `out`.
struct Path {
  std::string_view label;
  // What it says of a group that is refused (the 16-colour save reads one
  // image, not the group: nothing).
  std::string_view refusal;
  std::function<std::vector<std::string>(const fs::path& input, const fs::path& out)> arguments;
};

constexpr std::string_view kRefused = "its images take more than the file holds";

std::vector<Path> Paths() {
  const std::string cli = NEMIVAR_CLI, thumbnailer = NEMIVAR_THUMBNAILER;
  return {
      {"--list", "the group as stored cannot be read",
       [cli](const fs::path& in, const fs::path&) {
         return std::vector<std::string>{cli, "--list", in};
       }},
      {"--format group", kRefused,
       [cli](const fs::path& in, const fs::path& out) {
         return std::vector<std::string>{cli, "--format", "group", "--output-dir", out, in};
       }},
      {"--format png", kRefused,
       [cli](const fs::path& in, const fs::path& out) {
         return std::vector<std::string>{cli, "--format", "png", "--output-dir", out, in};
       }},
      {"--format png --size 16", kRefused,
       [cli](const fs::path& in, const fs::path& out) {
         return std::vector<std::string>{cli, "--format", "png", "--size", "16", "--output-dir", out, in};
       }},
      {"16-colour save", "",
       [cli](const fs::path& in, const fs::path& out) {
         return std::vector<std::string>{cli, "--output-dir", out, in};
       }},
      {"thumbnailer", kRefused,
       [thumbnailer](const fs::path& in, const fs::path& out) {
         return std::vector<std::string>{thumbnailer, "-s", "256", in, out / "thumbnail.png"};
       }},
  };
}

struct Hostile {
  std::string_view label;
  std::vector<std::byte> bytes;
  bool group_refused;  // every path that reads the group must refuse it
};

std::vector<Hostile> HostileFiles() {
  const std::vector<std::byte> small = Dib(32, 32, 32, true);    // 4,264 bytes
  const std::vector<std::byte> large = Dib(256, 256, 32, true);  // 270,376 bytes
  const auto sized = [](std::size_t n) { return [n](std::uint32_t) { return static_cast<std::uint32_t>(n); }; };
  std::vector<Hostile> files;
  files.push_back({"icon file: 65535 entries name one 32x32 image",
                   IconFile(
                       65535, small, [](std::uint32_t at, std::uint32_t) { return at; }, sized(small.size())),
                   true});
  // Every entry takes the whole file, its own directory included.
  const std::size_t whole = 6 + 16 * std::size_t{65535} + small.size();
  files.push_back({"icon file: 65535 entries each the whole file",
                   IconFile(
                       65535, small, [](std::uint32_t, std::uint32_t) { return 0u; }, sized(whole)),
                   true});
  // 4096 entries a byte apart over one 256x256 image.
  std::vector<std::byte> padded = large;
  padded.resize(large.size() + 4096);
  files.push_back({"icon file: 4096 overlapping entries",
                   IconFile(
                       4096, padded, [](std::uint32_t at, std::uint32_t i) { return at + i; }, sized(large.size())),
                   true});
  files.push_back({"PE: a group names one 256x256 image 4096 times",
                   Pe(large, Group(4096, static_cast<std::uint32_t>(large.size()))), true});
  files.push_back({"PE: a group names one 256x256 image 65535 times",
                   Pe(large, Group(65535, static_cast<std::uint32_t>(large.size()))), true});
  files.push_back({"NE: a group names one 256x256 image 4096 times",
                   Ne(large, Group(4096, static_cast<std::uint32_t>(large.size()))), true});
  // Images in hand: read row by row where they are scaled.
  const std::vector<std::byte> big_mono = Dib(4096, 4096, 1, false);
  files.push_back({"icon file: a 1-bit image of 4096 x 4096",
                   IconFile(
                       1, big_mono, [](std::uint32_t at, std::uint32_t) { return at; }, sized(big_mono.size())),
                   false});
  const std::vector<std::byte> huge_mono = Dib(8192, 8192, 1, false);
  files.push_back({"icon file: a 1-bit image of 8192 x 8192",
                   IconFile(
                       1, huge_mono, [](std::uint32_t at, std::uint32_t) { return at; }, sized(huge_mono.size())),
                   false});
  // A header that claims 32768 x 32768 over 40 bytes of rows.
  std::vector<std::byte> claim = Dib(32768, 1, 1, false);
  claim[8] = std::byte{0};
  claim[9] = std::byte{0};
  claim[10] = std::byte{1};  // height field 65536: 32768 rows of colour and mask
  files.push_back({"icon file: a 1-bit image that claims 32768 x 32768",
                   IconFile(
                       1, claim, [](std::uint32_t at, std::uint32_t) { return at; }, sized(claim.size())),
                   false});
  // A PNG of the largest side the PNG module takes, written row by row.
  constexpr int kPngSide = static_cast<int>(nemivar::resource::kPngSideLimit);
  const auto png = nemivar::resource::EncodePng(
      kPngSide, kPngSide,
      [](int y, std::span<std::uint8_t> row) {
        for (std::size_t i = 0; i < row.size(); ++i)
          row[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(y) * (i % 13)) & 0xFF);
      },
      nemivar::resource::PngEffort::Fastest);
  if (png) {
    files.push_back({"icon file: a PNG image of the largest side taken",
                     IconFile(
                         1, *png, [](std::uint32_t at, std::uint32_t) { return at; }, sized(png->size())),
                     false});
  } else {
    ADD_FAILURE() << png.error().reason;
  }
  return files;
}

TEST(HostileFiles, EveryPathEndsWithAResultOrAClearFailureInBoundedMemory) {
  ScratchFolder scratch("hostile");
  const fs::path baseline_file = scratch.path() / "baseline.ico";
  const std::vector<std::byte> one = Dib(32, 32, 32, true);
  Write(baseline_file, IconFile(
                           1, one, [](std::uint32_t at, std::uint32_t) { return at; },
                           [&](std::uint32_t) { return static_cast<std::uint32_t>(one.size()); }));
  for (const Path& path : Paths()) {
    const fs::path out = scratch.path() / "out";
    fs::create_directories(out);
    const Ran baseline = RunMeasured(path.arguments(baseline_file, out), scratch.path());
    ASSERT_EQ(baseline.status, 0) << path.label << ": " << baseline.err;
    fs::remove_all(out);
    for (const Hostile& file : HostileFiles()) {
      SCOPED_TRACE(std::string(path.label) + " on " + std::string(file.label));
      const fs::path input = scratch.path() / "hostile.dll";
      Write(input, file.bytes);
      fs::create_directories(out);
      const Ran ran = RunMeasured(path.arguments(input, out), scratch.path());
      EXPECT_FALSE(ran.signalled) << ran.err;
      EXPECT_TRUE(ran.status == 0 || ran.status == 1) << ran.status << ": " << ran.err;
      if (ran.status == 1) {
        EXPECT_NE(ran.err, "") << "a failure without a word";
      }
      if (file.group_refused && !path.refusal.empty()) {
        EXPECT_NE((ran.out + ran.err).find(path.refusal), std::string::npos) << ran.out << ran.err;
      }
      // What was written is in proportion to what was read.
      EXPECT_LE(BytesBelow(out), 2 * file.bytes.size() + (1u << 20));
      const long growth = ran.peak_kib - baseline.peak_kib;
      EXPECT_LT(growth, kMostGrowthKiB)
          << "peak " << ran.peak_kib << " KiB, baseline " << baseline.peak_kib;
      std::printf("%-24s %-52s exit %d, peak %ld KiB (baseline %ld KiB), %ju bytes written\n",
                  std::string(path.label).c_str(), std::string(file.label).c_str(), ran.status, ran.peak_kib,
                  baseline.peak_kib, BytesBelow(out));
      fs::remove_all(out);
    }
  }
}

}  // namespace
