// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// What the batch program says: plain text or JSON Lines on standard output,
// failures on standard error, the progress line, --quiet, and the end of the
// run once standard output is lost. The only part that knows JSON.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "engine/shortcut.h"

namespace nemivar::resource {
struct IconGroup;
struct UnreadImage;
}
namespace nemivar::engine {
struct ProgramInfo;
}

namespace nemivar::cli {

struct Candidate;

class Report {
 public:
  struct Settings {
    bool json = false;
    bool quiet = false;
    bool cursors = false;          // the counts are of cursors
    bool progress = false;         // a progress line on standard error
    std::size_t files = 0;         // for the progress line
    // How many parts of an output path --list shows (3 for an icon theme's
    // SIZE/apps/NAME.png).
    int listed_parts = 1;
  };
  Report(Platform& platform, const Settings& settings);

  // --list: a file's count of icons, and one icon: its output paths (none
  // with the hash rule), its group as stored (null where it cannot be read)
  // and, for PNG files, the image (from 1) each is made of.
  void FileCount(const std::u16string& file, std::int32_t count);
  void ListedIcon(const std::u16string& file, std::int32_t n, const resource::IconGroup* group,
                  const std::vector<std::u16string>& outputs, const std::vector<std::size_t>& images);

  // A shortcut's one icon: where it comes from. Text: "FILE: shortcut to
  // TARGET, icon INDEX (group G)"; JSON: a line {"file", "shortcut":
  // {"target", "written", "icon", "group"}} before the file's others.
  void Shortcut(const std::u16string& file, const engine::ShortcutOrigin& origin);
  // --info: what a file says of itself.
  void FileInfo(const std::u16string& file, const engine::ProgramInfo& info);

  // A file written: its path and what it holds. A file that holds the
  // group with images left out (`left_out`, not empty) is a partial
  // result: "FILE: icon N: image K left out: WHY" on standard error for each
  // (K from 1), in JSON "left_out": [{"image", "description"}] on its line.
  struct Written {
    const std::u16string& file;
    std::int32_t icon;
    const resource::IconGroup* group;  // null where the stored group cannot be read
    std::optional<std::size_t> image;  // from 1, for a PNG file
    const std::u16string& output;      // the path written
    std::span<const std::byte> bytes;
    const std::vector<resource::UnreadImage>* left_out = nullptr;
  };
  void FileWritten(const Written& written);

  // --format hicolor: the name of icon n's theme files, for a desktop
  // entry's Icon= key ("Icon=NAME"; JSON {"file", "icon", "icon_name"}).
  void ThemeNamed(const std::u16string& file, std::int32_t n, const std::u16string& name);

  // --desktop-entry: a FILE's entry written. Text: its path; JSON {"file",
  // "desktop_entry", "name", "icon_name", "exec"}.
  void DesktopEntryWritten(const std::u16string& file, const std::u16string& path, const std::u16string& name,
                           const std::u16string& icon_name, const std::u16string& exec);

  // --best: a candidate and its place (from 1, the best first).
  void Candidate(std::size_t rank, const struct Candidate& candidate);

  // "image K left out: WHY" of an image of a group (K from 1).
  static std::u16string LeftOutText(const resource::UnreadImage& image);
  // The images left out of a file written where nothing else is said of it
  // (standard output): the lines on standard error, a partial result.
  void ImagesLeftOut(const std::u16string& file, std::int32_t n, const std::vector<resource::UnreadImage>& left_out);

  // A failure of one icon: "FILE: icon N: WHAT", with the failure's number
  // where it has one (then WHAT is "エラー番号 N DESCRIPTION", as the
  // window's error box ends).
  void IconFailed(const std::u16string& file, std::int32_t n, std::optional<std::int32_t> number,
                  const std::u16string& description);
  // A failure of a whole file: "FILE: WHAT".
  void FileFailed(const std::u16string& file, const std::u16string& what);
  // A file found in a folder that has nothing to take: said, not a failure.
  void FileSkipped(const std::u16string& file, const std::u16string& why);
  // The icons of a file are taken from another (a Windows file's .mun file,
  // platform/mun_file.h): said, not a failure. JSON: {"file", "resources"};
  // text: "FILE: icons from RESOURCES" on standard error, but with --quiet.
  void IconsFrom(const std::u16string& file, const std::u16string& resources);
  // A failure of the run itself, said on standard error only.
  void RunFailed(const std::u16string& what);

  // The progress line: the file numbered k (from 1) is being read.
  void Progress(std::size_t k, const std::u16string& file_name);
  // Ends the report: the progress line gone and standard output flushed.
  void Finish();

  // False once anything failed or was skipped.
  bool all_done() const { return all_done_; }
  // True once standard output could not be written to: the run stops.
  bool output_lost() const { return output_lost_; }

 private:
  void Out(const std::u16string& text);
  void Say(const std::u16string& text);  // plain text only
  void Error(const std::u16string& text);
  void OutputLost();
  void ClearProgress();

  Platform& platform_;
  Settings settings_;
  std::size_t progress_width_ = 0;
  bool all_done_ = true;
  bool output_lost_ = false;
};

// The columns that text takes on a terminal: two for the wide characters of
// East Asian scripts (Japanese names), none for combining marks, one for the
// rest. (A name's escaped bytes count one each.)
std::size_t DisplayWidth(std::u16string_view text);
// The text cut to at most `columns` columns.
std::u16string CutToWidth(std::u16string_view text, std::size_t columns);

}  // namespace nemivar::cli
