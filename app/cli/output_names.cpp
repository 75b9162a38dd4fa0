// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/cli/output_names.h"

#include "app/cli/sha256.h"
#include "iconfile/output_name.h"
#include "platform/icon_handles.h"
#include "platform/text.h"

namespace nemivar::cli {

// Makes the name of each result and keeps the registry that stops one run from writing a name
// twice. A name from NameOf is turned into a key by KeyOf; Claim reserves the key for a round,
// Wrote marks the claim once the write is through, and Record moves the key into written_, which
// lasts for the whole run. Claims are dropped when their round ends, so a name has to be recorded
// before that or it is free again. The list of FILEs is held by reference and must outlive this
// object.
OutputNames::OutputNames(NameRule rule, Platform& platform, std::u16string prefix,
                         const std::vector<std::u16string>& files, const Resume& resume)
    : rule_(rule), platform_(platform), prefix_(std::move(prefix)), files_(files) {
  // Names of an earlier part of the run go in directly: NameWritten is sent by Record alone, so
  // they are not reported to the platform a second time.
  for (const WrittenName& earlier : resume.written) {
    written_.emplace(earlier.key, Origin{earlier.file_number, earlier.icon});
    // Named when the run passes the FILE again (FileSeen).
    if (rule_ != NameRule::Hash && earlier.file_number >= files.size()) origins_.emplace(earlier.file_number, u"");
  }
}

// Fills just the empty places the constructor made. A number without an entry is ignored, and a
// path already known stays.
void OutputNames::FileSeen(std::size_t file_number, const std::u16string& file) {
  const auto origin = origins_.find(file_number);
  if (origin != origins_.end() && origin->second.empty()) origin->second = file;
}

std::u16string OutputNames::NameOf(const std::u16string& file_name, std::int32_t n, const ResultKind& kind,
                                   std::span<const std::byte> bytes) const {
  std::u16string base;
  switch (rule_) {
    case NameRule::Window:
      // The cast holds numbers up to 32767; 32768 would turn into -32768, so the caller has to
      // keep higher numbers out.
      base = MakeOutputFileName(file_name, static_cast<std::int16_t>(n));
      break;
    case NameRule::Full:
      // The extension stays in the name: icon 1 of shell32.dll gives shell32.dll-1.ico, apart from
      // shell32.exe-1.ico.
      base = file_name + u"-" + DecimalText(n) + u".ico";
      break;
    case NameRule::Hash: {
      const std::string hex = Sha256Hex(bytes);
      base = std::u16string(hex.begin(), hex.end()) + u".ico";
      break;
    }
  }
  // The order of these returns matters: the cursor name replaces the base before the group and PNG
  // names are derived from it, and Hicolor falls through to the PNG name.
  if (kind.format == Format::Ico16) return base;
  if (kind.cursors) base = CursorFileName(base);
  if (kind.format == Format::Group) return GroupFileName(base);
  if (kind.format == Format::Cur) return base;
  std::u16string png = PngFileName(base, kind.width, kind.height);
  // Every image of a group: sizes repeat, so the depth goes in front of
  // ".png" (shell31.32.8bpp.png); a second image of the same size and depth
  // has its number too (shell31.32.8bpp.2.png).
  if (kind.with_depth) {
    std::u16string depth(1, u'.');
    depth += DecimalText(kind.bits);
    depth += u"bpp";
    if (kind.repeat > 1) {
      depth += u'.';
      depth += DecimalText(kind.repeat);
    }
    // The 4 is the length of ".png", which the name from PngFileName has to end in.
    png.insert(png.size() - 4, depth);
  }
  return png;
}

std::string OutputNames::KeyOf(const std::u16string& name) const {
  // Every output goes into the one folder, so the name alone tells files apart.
  return Utf16ToUtf8(platform_.files().PathKey(name));
}

bool OutputNames::Claim(const std::string& key, std::uint64_t round) {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  // A written name is refused before a claim is made for it. A claim held by another live round
  // refuses the name too.
  return !written_.contains(key) && claims_.emplace(key, Claimed{round, false}).second;
}

void OutputNames::Wrote(const std::string& key) {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  const auto claim = claims_.find(key);
  if (claim != claims_.end()) claim->second.written = true;
}

// Has to be asked before EndRound, which removes the claim and with it this answer.
bool OutputNames::WrittenThisRound(const std::string& key) {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  const auto claim = claims_.find(key);
  return claim != claims_.end() && claim->second.written;
}

void OutputNames::EndRound(std::uint64_t round) {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  std::erase_if(claims_, [round](const auto& claim) { return claim.second.round == round; });
}

void OutputNames::EndRound() {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  claims_.clear();
}

// Reads written_ without the lock, so it belongs on the thread that calls Record.
std::optional<std::u16string> OutputNames::Clash(const std::string& key, const std::u16string& name) const {
  if (rule_ == NameRule::Hash) return std::nullopt;
  const auto earlier = written_.find(key);
  if (earlier == written_.end()) return std::nullopt;
  const std::size_t number = earlier->second.file;
  const auto origin = origins_.find(number);
  const std::u16string file = origin != origins_.end() ? origin->second : number < files_.size() ? files_[number] : u"";
  std::u16string text = u"not saved: " + prefix_ + name + u" was already written by this run (" + file + u" icon " +
                        DecimalText(earlier->second.icon) + u")";
  if (rule_ == NameRule::Window) text += u"; --name-rule full names each file's icons apart";
  return text;
}

void OutputNames::Record(const std::string& key, std::size_t file_number, std::int32_t icon,
                         const std::u16string& file) {
  // Tested before the key is added below, since afterwards it would be found every time. Numbers
  // within files_ need no copy of their path.
  if (rule_ != NameRule::Hash && file_number >= files_.size() && !written_.contains(key))
    origins_.try_emplace(file_number, file);
  Record(key, file_number, icon);
}

void OutputNames::Record(const std::string& key, std::size_t file_number, std::int32_t icon) {
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(claims_mutex_);
    added = written_.emplace(key, Origin{file_number, icon}).second;
  }
  // Called after the lock is released, so the platform's work does not hold up Claim, and just for
  // a key that was new.
  if (added) platform_.NameWritten(key, file_number, icon);
}

std::u16string OutputNames::PastLastNamed(std::u16string_view what, std::int32_t count) {
  return std::u16string(what) + u" " + DecimalText(kLastIconNumber + 1) + u" to " + DecimalText(count) +
         u" skipped: icon numbers above " + DecimalText(kLastIconNumber) + u" have no output name";
}

}  // namespace nemivar::cli
