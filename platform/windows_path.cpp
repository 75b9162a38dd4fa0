// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/windows_path.h"

#include <algorithm>

#include "platform/join_path.h"

namespace nemivar {
namespace {

// Turns a path written the Windows way, perhaps with %NAME% variables, into a path the running
// system can open, or into the path that was looked for when no file is there. FindWindowsPath
// drives it: where backslash is a folder separator it expands the text and asks the system
// directly. Elsewhere it looks for a Wine prefix above the shortcut, expands from that prefix's
// own table, chooses a base folder and lets Walk match the parts one at a time. Names compare
// through a fixed case fold covering basic Latin, Latin-1, Greek and Cyrillic letters; other
// characters must match exactly.
char16_t Folded(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

bool IsSlash(char16_t c) { return c == u'\\' || c == u'/'; }

// Runs of slashes and slashes at either end yield no empty parts: "\a\\b/" gives "a" and "b".
std::vector<std::u16string> Components(std::u16string_view path) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (const char16_t c : path) {
    if (IsSlash(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      // A moved-from string has no guaranteed content, so it is cleared before the next part is
      // collected.
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// The folder part of a full path of this system.
std::u16string FolderOf(std::u16string_view path, std::u16string_view separators) {
  // A cut at 0 keeps the separator, so "/a" gives "/" and "/" gives itself; WinePrefixOf relies on
  // that to stop at the root.
  const std::size_t cut = path.find_last_of(separators);
  if (cut == std::u16string_view::npos) return u".";
  return std::u16string(path.substr(0, cut == 0 ? 1 : cut));
}

// Only the first two characters count, so "C:a" has a drive as much as "C:\a" does.
bool HasDrive(std::u16string_view path) {
  return path.size() >= 2 && path[1] == u':' &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

// `parts` followed from `base` (a folder of this system), each matched as
// Windows matches names; the first that is not there and the rest are kept
// as written in the path looked for.
WindowsPathLookup Walk(FileSystem& files, std::u16string base, const std::vector<std::u16string>& parts) {
  const std::u16string_view separators = files.FolderSeparators();
  std::u16string current = std::move(base);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::u16string& part = parts[k];
    if (part == u".") continue;
    std::u16string next = JoinPath(current, part, separators);
    // The spelling as written wins if it exists; the folder is listed only when it does not, and
    // the first entry equal but for case is taken.
    if (part != u".." && files.KindOf(next) == PathKind::Missing) {
      bool matched = false;
      for (const FolderEntry& entry : files.ListFolder(current)) {
        if (SameNameIgnoringCase(entry.name, part)) {
          next = JoinPath(current, entry.name, separators);
          matched = true;
          break;
        }
      }
      if (!matched) {
        for (std::size_t rest = k + 1; rest < parts.size(); ++rest) next = JoinPath(next, parts[rest], separators);
        return {std::nullopt, next};
      }
    }
    current = std::move(next);
  }
  // A path that ends at a folder counts as not found, though it is still reported as the path
  // looked for.
  if (files.KindOf(current) == PathKind::File) return {current, current};
  return {std::nullopt, current};
}

std::optional<std::u16string> Lookup(const std::vector<std::pair<std::u16string, std::u16string>>& table,
                                     std::u16string_view name) {
  for (const auto& [key, value] : table)
    if (SameNameIgnoringCase(key, name)) return value;
  return std::nullopt;
}

}  // namespace

// The size test comes first because std::equal is given no end for b and would read past a shorter
// one.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

// Inserted values are not scanned again. An unknown or empty name stays as written, as does
// everything when lookup is empty.
std::u16string ExpandVariables(std::u16string_view text, const Environment& lookup) {
  std::u16string out;
  std::size_t k = 0;
  while (k < text.size()) {
    const std::size_t open = text.find(u'%', k);
    if (open == std::u16string_view::npos) break;
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    out.append(text.substr(k, open - k));
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    const std::optional<std::u16string> value = name.empty() || !lookup ? std::nullopt : lookup(name);
    if (value) {
      out += *value;
      k = close + 1;
    } else {
      // Kept as written; its closing % may open the next name.
      out.append(text.substr(open, close - open));
      // For "100%%APPDATA%", the empty name between the first two signs puts out one % and leaves
      // k on the second, which then opens APPDATA.
      k = close;
    }
  }
  out.append(text.substr(k));
  return out;
}

// Climbs from the folder itself towards the root, so the nearest prefix wins: "/h/p/drive_c/x"
// gives "/h/p".
std::optional<std::u16string> WinePrefixOf(FileSystem& files, std::u16string_view folder) {
  const std::u16string_view separators = files.FolderSeparators();
  std::u16string current(folder);
  for (;;) {
    for (const char16_t* marker : {u"drive_c", u"dosdevices"})
      if (files.IsFolder(JoinPath(current, marker, separators))) return current;
    const std::u16string up = FolderOf(current, separators);
    if (up == current || up == u".") return std::nullopt;
    current = up;
  }
}

std::vector<std::pair<std::u16string, std::u16string>> PrefixVariables(FileSystem& files,
                                                                       std::u16string_view prefix) {
  std::vector<std::pair<std::u16string, std::u16string>> table = {
      {u"SystemDrive", u"C:"},
      {u"SystemRoot", u"C:\\windows"},
      {u"windir", u"C:\\windows"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"ProgramW6432", u"C:\\Program Files"},
      {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"CommonProgramW6432", u"C:\\Program Files\\Common Files"},
      {u"CommonProgramFiles(x86)", u"C:\\Program Files (x86)\\Common Files"},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"PUBLIC", u"C:\\users\\Public"},
  };
  // The prefix's user: the one folder of C:\users that is no shared one.
  const std::u16string_view separators = files.FolderSeparators();
  // Links to folders count as users too. With no user or several, the choice would be a guess, so
  // the per-user variables stay undefined and ExpandVariables leaves them as written.
  std::vector<std::u16string> users;
  for (const FolderEntry& entry : files.ListFolder(JoinPath(JoinPath(prefix, u"drive_c", separators), u"users", separators))) {
    if (entry.kind != FolderEntry::Kind::Folder && !entry.link_to_folder) continue;
    bool shared = false;
    for (const char16_t* name : {u"Public", u"Default", u"Default User", u"All Users"})
      shared = shared || SameNameIgnoringCase(entry.name, name);
    if (!shared) users.push_back(entry.name);
  }
  if (users.size() == 1) {
    const std::u16string home = u"C:\\users\\" + users.front();
    table.insert(table.end(), {{u"USERPROFILE", home},
                               {u"USERNAME", users.front()},
                               {u"HOMEDRIVE", u"C:"},
                               {u"HOMEPATH", u"\\users\\" + users.front()},
                               {u"APPDATA", home + u"\\AppData\\Roaming"},
                               {u"LOCALAPPDATA", home + u"\\AppData\\Local"},
                               {u"TEMP", home + u"\\AppData\\Local\\Temp"},
                               {u"TMP", home + u"\\AppData\\Local\\Temp"}});
  }
  return table;
}

WindowsPathLookup FindWindowsPath(FileSystem& files, std::u16string_view shortcut, std::u16string_view windows_path,
                                  const Environment& environment) {
  const std::u16string_view separators = files.FolderSeparators();
  const std::u16string folder = FolderOf(shortcut, separators);
  if (separators.find(u'\\') != std::u16string_view::npos) {
    // Windows: the system finds it.
    std::u16string path = ExpandVariables(windows_path, environment);
    // Tested after expansion, since a variable may supply the drive.
    const bool absolute = HasDrive(path) || (!path.empty() && IsSlash(path.front()));
    if (!absolute) path = JoinPath(folder, path, separators);
    if (files.KindOf(path) == PathKind::File) return {path, path};
    return {std::nullopt, path};
  }
  const std::optional<std::u16string> prefix = WinePrefixOf(files, folder);
  std::u16string path(windows_path);
  // The variables come from the prefix, not from the environment argument; without a prefix the
  // text is not expanded.
  if (prefix) {
    const auto table = PrefixVariables(files, *prefix);
    path = ExpandVariables(path, [&table](std::u16string_view name) { return Lookup(table, name); });
  }
  if (!HasDrive(path) && !(path.size() >= 1 && IsSlash(path.front()))) return Walk(files, folder, Components(path));
  if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1])) return {std::nullopt, path};  // a network share
  // Setting bit 0x20 lowers an ASCII letter, 'D' (0x44) to 'd' (0x64), to form the name looked for
  // in dosdevices. A path with a leading slash but no drive is taken to be on c.
  const char16_t drive = HasDrive(path) ? static_cast<char16_t>(path[0] | 0x20) : u'c';
  const std::vector<std::u16string> parts = Components(HasDrive(path) ? path.substr(2) : path);
  // Without a prefix the drive letter is dropped and the rest is followed from the root:
  // "D:\Games\a.ico" is looked for as "/Games/a.ico".
  if (!prefix) return Walk(files, std::u16string(1, separators.front()), parts);
  const std::u16string devices = JoinPath(JoinPath(*prefix, u"dosdevices", separators), std::u16string{drive, u':'},
                                          separators);
  // The dosdevices entry is preferred for every drive, c included; drive_c is the fallback for c
  // alone.
  if (files.IsFolder(devices)) return Walk(files, devices, parts);
  if (drive == u'c') return Walk(files, JoinPath(*prefix, u"drive_c", separators), parts);
  // There is no folder to walk for this drive, so the parts are joined as written, just to report
  // where the file was expected.
  WindowsPathLookup missing{std::nullopt, devices};
  for (const std::u16string& part : parts) missing.looked_for = JoinPath(missing.looked_for, part, separators);
  return missing;
}

}  // namespace nemivar
