// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/report.h"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "app/cli/best.h"
#include "app/cli/info_text.h"
#include "app/cli/sha256.h"
#include "engine/program_info.h"
#include "engine/group_facts.h"
#include "resource/group_export.h"
#include "resource/icon_group.h"
#include "resource/png_image.h"
#include "platform/text.h"

namespace nemivar::cli {

namespace {

using Json = nlohmann::ordered_json;

// Turns the events of a run into lines: results go to standard output as text or as one JSON
// object a line, failures and progress to standard error. Text results pass through Say, which
// drops them under quiet or JSON, while JSON lines go straight to Out and so are written under
// quiet too. Out, Error and Finish first wipe the progress line, as both streams may share a
// terminal. Two flags carry the outcome: output_lost_ silences Out after the first failed write,
// and all_done_ turns false on a failure. Finish comes last, because a failed write may show only
// when the output is flushed.
constexpr std::u16string_view kProgram = u"nemivar-cli: ";

// Text for a JSON string: UTF-8, and where the name holds bytes that are not
// UTF-8, each such byte as U+FFFD.
std::string JsonText(const std::u16string& text) {
  // Works on a copy, one unit for one unit. Without the replacement Utf16ToUtf8 would give the raw
  // byte back, and the JSON text would not be valid UTF-8.
  std::u16string shown = text;
  for (char16_t& unit : shown)
    if (IsEscapedByte(unit)) unit = u'\uFFFD';
  return Utf16ToUtf8(shown);
}

// A name, and beside it its exact bytes in hexadecimal where it holds bytes
// that are not UTF-8.
void PutName(Json& object, const std::string& key, const std::u16string& name) {
  object[key] = JsonText(name);
  // A name that is plain UTF-8 gets no second key, so the presence of "file_bytes" beside "file"
  // tells a reader that the shown name is not exact.
  if (std::none_of(name.begin(), name.end(), IsEscapedByte)) return;
  const std::string bytes = Utf16ToUtf8(name);
  object[key + "_bytes"] = HexDigits(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

using engine::FactsOf;
using engine::ImageFacts;

// The group as stored, for --list: "group 1: 16x16 4 bits, 256x256 32 bits
// PNG" (a named group: group "NAME").
std::u16string GroupText(const resource::IconGroup* group) {
  if (group == nullptr) return u"(the group as stored cannot be read)";
  std::u16string text = u"group ";
  // A group has either a number or a name; the quotes keep a group named "1" apart from group 1.
  text += group->name.id ? DecimalText(*group->name.id) : u"\"" + group->name.name + u"\"";
  text += u":";
  for (std::size_t k = 0; k < group->images.size(); ++k) {
    const ImageFacts facts = FactsOf(*group, k);
    text += (k == 0 ? u" " : u", ") + DecimalText(facts.width) + u"x" + DecimalText(facts.height) + u" " +
            DecimalText(facts.bits) + (facts.bits == 1 ? u" bit" : u" bits") + (facts.png ? u" PNG" : u"");
  }
  return text;
}

// The group as the file stores it: its resource name or id, and its images
// (side, bits, PNG or not). Null where the stored group cannot be read.
void PutGroup(Json& line, const resource::IconGroup* group) {
  // Both keys are set to null first, so they are present, and in the same place, even for a group
  // that could not be read. The assignments below replace the values without moving the keys.
  line["resource"] = nullptr;
  line["images"] = nullptr;
  if (group == nullptr) return;
  if (group->name.id) {
    // The type carries the difference: a numbered group gives a JSON number, a named one a string.
    line["resource"] = *group->name.id;
  } else {
    line["resource"] = JsonText(group->name.name);
  }
  // An explicit array, so that a readable group without images gives [] and not the null of an
  // unreadable one.
  Json images = Json::array();
  for (std::size_t k = 0; k < group->images.size(); ++k) {
    const ImageFacts facts = FactsOf(*group, k);
    images.push_back(Json{{"width", facts.width}, {"height", facts.height}, {"bits", facts.bits}, {"png", facts.png}});
  }
  line["images"] = std::move(images);
}

std::u16string Line(const Json& object) {
  // The indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
  // one line is one object. With the replace handler, invalid UTF-8 becomes U+FFFD where dump
  // would otherwise throw.
  return Utf8ToUtf16(object.dump(-1, ' ', false, Json::error_handler_t::replace)) + u"\n";
}

// One shape for failures of an icon and of a whole file: "icon" is null when the file itself
// failed, and "failure" is null when there is no error number. The "failed" key tells these lines
// from results.
Json FailureObject(const std::u16string& file, std::optional<std::int32_t> icon, std::optional<std::int32_t> number,
                   const std::u16string& description) {
  Json line;
  PutName(line, "file", file);
  line["icon"] = icon ? Json(*icon) : Json(nullptr);
  line["failure"] = number ? Json(*number) : Json(nullptr);
  line["description"] = JsonText(description);
  line["failed"] = true;
  return line;
}

// East Asian wide and fullwidth characters, as terminals draw them.
bool IsWide(char32_t c) {
  // Halfwidth forms are left out on purpose of the range: U+FF71 lies above U+FF60 and counts one
  // column, while U+4E2D lies in 4E00 to 9FFF and counts two.
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}
// Characters that add no column of their own: combining marks, the kana voicing marks, variation
// selectors, and the zero width space and joiner.
bool IsCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0x200B || c == 0x200D;
}

// The character at text[k] and how many code units it takes.
std::pair<char32_t, std::size_t> CharacterAt(std::u16string_view text, std::size_t k) {
  // Needs k below text.size(). The pair D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 in
  // hexadecimal, and 2 units. A surrogate without its partner is returned as it stands with 1
  // unit, so the callers' loops still move on.
  const char16_t unit = text[k];
  if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF)
    return {0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[k + 1] - 0xDC00), 2};
  return {unit, 1};
}

// Combining is asked first: U+3099 is also inside the wide range 3041 to 33FF and would otherwise
// count two columns.
std::size_t ColumnsOf(char32_t c) { return IsCombining(c) ? 0 : IsWide(c) ? 2 : 1; }

}  // namespace

std::size_t DisplayWidth(std::u16string_view text) {
  std::size_t width = 0;
  for (std::size_t k = 0; k < text.size();) {
    const auto [c, units] = CharacterAt(text, k);
    width += ColumnsOf(c);
    k += units;
  }
  return width;
}

// Cuts between whole characters, so a surrogate pair is not split. With 5 columns and three wide
// characters two are kept, 4 columns in all, since the third would reach 6. Marks of no width that
// follow the last fitting character are still taken, as they do not raise the sum.
std::u16string CutToWidth(std::u16string_view text, std::size_t columns) {
  std::size_t width = 0, k = 0;
  while (k < text.size()) {
    const auto [c, units] = CharacterAt(text, k);
    if (width + ColumnsOf(c) > columns) break;
    width += ColumnsOf(c);
    k += units;
  }
  return std::u16string(text.substr(0, k));
}

Report::Report(Platform& platform, const Settings& settings) : platform_(platform), settings_(settings) {}

void Report::FileCount(const std::u16string& file, std::int32_t count) {
  if (settings_.json) {
    Json head;
    PutName(head, "file", file);
    // The key is "icons" for cursors as well; only the text form changes its word.
    head["icons"] = count;
    return Out(Line(head));
  }
  const std::u16string_view what = settings_.cursors ? (count == 1 ? u" cursor\n" : u" cursors\n")
                                                     : (count == 1 ? u" icon\n" : u" icons\n");
  Say(file + u": " + DecimalText(count) + std::u16string(what));
}

void Report::ListedIcon(const std::u16string& file, std::int32_t n, const resource::IconGroup* group,
                        const std::vector<std::u16string>& outputs, const std::vector<std::size_t>& images) {
  if (settings_.json) {
    // Outputs and images are paired by position, and the longer list sets the number of lines.
    // Three images without outputs give three lines; with both lists empty one line still tells of
    // the icon.
    const std::size_t lines = std::max<std::size_t>({1, outputs.size(), images.size()});
    for (std::size_t k = 0; k < lines && !output_lost_; ++k) {
      Json line;
      PutName(line, "file", file);
      line["icon"] = n;
      PutGroup(line, group);
      if (k < images.size()) line["image"] = images[k];
      if (k < outputs.size()) PutName(line, "output", outputs[k]);
      Out(Line(line));
    }
    return;
  }
  // The output names without their folder: "  shell31.ico  group 1: ...".
  std::u16string text = u"  ";
  if (outputs.empty()) text += u"icon " + DecimalText(n);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::u16string& output = outputs[k];
    auto cut = std::u16string::npos;
    for (int part = 0; part < settings_.listed_parts; ++part) {
      // Each pass moves the cut one separator to the left, so the last listed_parts parts of the
      // path remain: with 2, "out/a/b.png" is cut at 5, then at 3, and shows "a/b.png". A path
      // with fewer separators is shown whole. The stop at 0 is needed because cut - 1 would wrap
      // round to npos and search from the end again.
      cut = output.find_last_of(platform_.files().FolderSeparators(), cut == std::u16string::npos ? cut : cut - 1);
      if (cut == std::u16string::npos || cut == 0) break;
    }
    text += (k == 0 ? u"" : u", ") + (cut == std::u16string::npos ? output : output.substr(cut + 1));
  }
  Say(text + u"  " + GroupText(group) + u"\n");
}

void Report::Shortcut(const std::u16string& file, const engine::ShortcutOrigin& origin) {
  if (settings_.json) {
    Json line;
    PutName(line, "file", file);
    Json from;
    PutName(from, "target", origin.target);
    PutName(from, "written", origin.written);
    from["icon"] = origin.index;
    // The group is counted from 0 inside and shown from 1; the icon index above is passed on as it
    // is.
    from["group"] = origin.group + 1;
    line["shortcut"] = std::move(from);
    return Out(Line(line));
  }
  Say(file + u": shortcut to " + origin.target + u", icon " + DecimalText(origin.index) + u" (group " +
      DecimalText(static_cast<long long>(origin.group) + 1) + u")\n");
}

void Report::FileInfo(const std::u16string& file, const engine::ProgramInfo& info) {
  using engine::StoredTextUtf8;
  if (!settings_.json) return Say(InfoText(file, info));
  Json line;
  PutName(line, "file", file);
  line["name"] = StoredTextUtf8(info.name);
  // Null and empty values stand until something is found, so a file without a version resource
  // gives the same keys as one with it.
  line["version"] = nullptr;
  line["language"] = nullptr;
  line["strings"] = Json::object();
  if (info.version) {
    const resource::VersionInfo& version = *info.version;
    if (version.fixed) {
      line["version"] = {
          {"file", resource::VersionText(version.fixed->file_version_ms, version.fixed->file_version_ls)},
          {"product", resource::VersionText(version.fixed->product_version_ms, version.fixed->product_version_ls)}};
    }
    // With no chosen table "language" stays null, though "strings" may still hold tables.
    if (const resource::StringTable* chosen = version.Chosen())
      line["language"] = StoredTextUtf8(engine::LanguageKey(chosen->key));
    // The first of two equal keys, as the version calls find it.
    for (const resource::StringTable& table : version.tables) {
      const std::string key = StoredTextUtf8(engine::LanguageKey(table.key));
      // A later table with an equal key is passed over whole; its strings are not merged into the
      // first one.
      if (line["strings"].contains(key)) continue;
      Json strings = Json::object();
      for (const resource::VersionString& string : table.strings) {
        const std::string name = StoredTextUtf8(string.key);
        if (!strings.contains(name)) strings[name] = StoredTextUtf8(string.value);
      }
      line["strings"][key] = std::move(strings);
    }
  }
  Out(Line(line));
}

std::u16string Report::LeftOutText(const resource::UnreadImage& image) {
  return u"image " + DecimalText(static_cast<long long>(image.image + 1)) + u" left out: " + Utf8ToUtf16(image.reason);
}

void Report::FileWritten(const Written& written) {
  // The list may be absent or empty; both mean that the file holds every image.
  const bool partial = written.left_out != nullptr && !written.left_out->empty();
  if (!settings_.json) {
    Say(written.output + u"\n");
  } else {
    Json line;
    PutName(line, "file", written.file);
    line["icon"] = written.icon;
    PutGroup(line, written.group);
    if (written.image) line["image"] = *written.image;
    PutName(line, "output", written.output);
    // The hash and the size describe the bytes as they were written, and are worked out for JSON
    // alone.
    line["sha256"] = Sha256Hex(written.bytes);
    line["bytes"] = written.bytes.size();
    if (partial) {
      Json left_out = Json::array();
      for (const resource::UnreadImage& image : *written.left_out)
        left_out.push_back(Json{{"image", image.image + 1}, {"description", JsonText(Utf8ToUtf16(image.reason))}});
      line["left_out"] = left_out;
    }
    Out(Line(line));
  }
  // Done in both forms, after the result's own line: the file exists, yet each missing image is
  // also told on standard error and the run no longer counts as fully done.
  if (partial) ImagesLeftOut(written.file, written.icon, *written.left_out);
}

void Report::ImagesLeftOut(const std::u16string& file, std::int32_t n,
                           const std::vector<resource::UnreadImage>& left_out) {
  for (const resource::UnreadImage& image : left_out)
    Error(file + u": icon " + DecimalText(n) + u": " + LeftOutText(image));
  // An empty list leaves the flag alone, so the call is harmless for a complete result.
  if (!left_out.empty()) all_done_ = false;
}

void Report::ThemeNamed(const std::u16string& file, std::int32_t n, const std::u16string& name) {
  if (!settings_.json) return Say(u"Icon=" + name + u"\n");
  Json line;
  PutName(line, "file", file);
  line["icon"] = n;
  PutName(line, "icon_name", name);
  Out(Line(line));
}

void Report::DesktopEntryWritten(const std::u16string& file, const std::u16string& path,
                                 const std::u16string& name, const std::u16string& icon_name,
                                 const std::u16string& exec) {
  if (!settings_.json) return Say(path + u"\n");
  Json line;
  PutName(line, "file", file);
  PutName(line, "desktop_entry", path);
  PutName(line, "name", name);
  PutName(line, "icon_name", icon_name);
  PutName(line, "exec", exec);
  Out(Line(line));
}

// The word struct is needed: inside the class the method's name hides the type of the same name.
void Report::Candidate(std::size_t rank, const struct Candidate& candidate) {
  constexpr std::u16string_view kKinds[] = {u"executable", u"icon file", u"shortcut"};
  // The enum's value is the index, so kKinds has to keep the order of the kinds and grow with
  // them.
  const std::u16string_view kind = kKinds[static_cast<int>(candidate.kind)];
  if (settings_.json) {
    Json line;
    line["candidate"] = rank;
    PutName(line, "file", candidate.file);
    line["icon"] = candidate.icon;
    line["width"] = candidate.width;
    line["height"] = candidate.height;
    line["bits"] = candidate.bits;
    // The parts of the score are given as a reader would compare them: 256x128 has side 256 and
    // area 32768, and a name closeness of 750 becomes 0.75.
    line["score"] = Json{{"ranked_last", candidate.ranked_last},
                         {"side", std::max(candidate.width, candidate.height)},
                         {"area", candidate.width * candidate.height},
                         {"bits", candidate.bits},
                         {"kind", Utf16ToUtf8(kind)},
                         {"name", candidate.name_closeness / 1000.0}};
    return Out(Line(line));
  }
  // "1. MyGame/MyGame.exe: icon 1, 256x256 32 bits, executable, name 1000/1000".
  Say(DecimalText(static_cast<long long>(rank)) + u". " + candidate.file + u": icon " + DecimalText(candidate.icon) +
      u", " + DecimalText(candidate.width) + u"x" + DecimalText(candidate.height) + u" " +
      DecimalText(candidate.bits) + (candidate.bits == 1 ? u" bit, " : u" bits, ") + std::u16string(kind) +
      u", name " + DecimalText(candidate.name_closeness) + u"/1000" +
      (candidate.ranked_last ? u", ranked last" : u"") + u"\n");
}

// The number is joined to the description for standard error only; the JSON object keeps the two
// apart. Both are written in JSON mode, and quiet does not hold back the error.
void Report::IconFailed(const std::u16string& file, std::int32_t n, std::optional<std::int32_t> number,
                        const std::u16string& description) {
  const std::u16string what = number ? u"エラー番号 " + DecimalText(*number) + u" " + description : description;
  Error(file + u": icon " + DecimalText(n) + u": " + what);
  if (settings_.json) Out(Line(FailureObject(file, n, number, description)));
  all_done_ = false;
}

void Report::FileFailed(const std::u16string& file, const std::u16string& what) {
  Error(file + u": " + what);
  if (settings_.json) Out(Line(FailureObject(file, std::nullopt, std::nullopt, what)));
  all_done_ = false;
}

// A skipped file is no failure, so all_done_ is left as it is. JSON puts the note on standard
// output, the text form puts it on standard error unless quiet is set.
void Report::FileSkipped(const std::u16string& file, const std::u16string& why) {
  if (settings_.json) {
    Json line;
    PutName(line, "file", file);
    line["skipped"] = true;
    line["description"] = JsonText(why);
    return Out(Line(line));
  }
  if (!settings_.quiet) Error(file + u": skipped: " + why);
}

// A note like that of FileSkipped, with the same choice of stream and no effect on all_done_.
void Report::IconsFrom(const std::u16string& file, const std::u16string& resources) {
  if (settings_.json) {
    Json line;
    PutName(line, "file", file);
    PutName(line, "resources", resources);
    return Out(Line(line));
  }
  if (!settings_.quiet) Error(file + u": icons from " + resources);
}

// Belongs to no FILE, so there is no JSON object for it even in JSON mode.
void Report::RunFailed(const std::u16string& what) {
  Error(what);
  all_done_ = false;
}

void Report::Say(const std::u16string& text) {
  // Under JSON the text is dropped, so that standard output holds nothing but objects.
  if (!settings_.quiet && !settings_.json) Out(text);
}

// Once standard output is lost the run stops (what it would write could not
// be seen), reported once.
void Report::Out(const std::u16string& text) {
  if (output_lost_) return;
  ClearProgress();
  if (!platform_.WriteOut(text)) OutputLost();
}

void Report::OutputLost() {
  // The flag is set first, and Error writes to the other stream, so this cannot come back here
  // through Out. The reason is fetched before Error writes anything, while it still belongs to the
  // failed output.
  output_lost_ = true;
  all_done_ = false;
  Error(u"cannot write to standard output: " + platform_.LastWriteProblem());
}

void Report::Error(const std::u16string& text) {
  ClearProgress();
  platform_.WriteErr(std::u16string(kProgram) + text + u"\n");
}

// "[12/345] shell32.dll", cut to the terminal's width (less one column, so
// that the cursor stays on the line).
void Report::Progress(std::size_t k, const std::u16string& file_name) {
  if (!settings_.progress) return;
  std::u16string line(1, u'[');
  line += DecimalText(static_cast<long long>(k)) + u"/" + DecimalText(static_cast<long long>(settings_.files));
  line += u"] " + file_name;
  // A reported width of 0 or 1 is taken as 2, so the subtraction leaves at least one column and
  // cannot wrap. A width of 80 gives 79.
  const std::size_t columns = std::max<std::size_t>(platform_.ErrColumns(), 2) - 1;
  const std::u16string shown = CutToWidth(line, columns);
  // The old line is wiped before the new one is drawn, as a shorter name would leave the old one's
  // tail. It has to come before progress_width_ changes, which still holds the old width.
  ClearProgress();
  platform_.WriteErr(u"\r" + shown);
  progress_width_ = DisplayWidth(shown);
}

void Report::ClearProgress() {
  if (progress_width_ == 0) return;
  // For a width of 5 this is a carriage return, 5 spaces and a carriage return: back to the start,
  // over the old text, and back again. The width is in columns, so wide characters are covered
  // too.
  std::u16string blank(progress_width_ + 2, u' ');
  blank.front() = blank.back() = u'\r';
  platform_.WriteErr(blank);
  progress_width_ = 0;
}

void Report::Finish() {
  ClearProgress();
  // Skipped when the output is already lost, which keeps the message to one. As this can still
  // turn all_done_ false, the outcome is to be read after it.
  if (!output_lost_ && !platform_.FlushOut()) OutputLost();
}

}  // namespace nemivar::cli
