// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// version-dump --list REQUEST --out OUT: what the version calls give for
// files, as a program asks for them (GetFileVersionInfoSizeW,
// GetFileVersionInfoW, VerQueryValueW). Built for Windows only and run
// under Wine; Linux paths are reached through Wine's drive Z:.
//
// REQUEST (UTF-8) holds a line per file, each followed by the lines
// "<TAB>TABLE<TAB>KEY" of the strings to ask for beside the standard ones.
// OUT gets one JSON object a line (UTF-8) per file:
//
//   {"file": PATH, "size": N (0: no version resource),
//    "fixed": {"file": "1.2.3.4", "product": "5.6.7.8"} or null,
//    "translation": "041104b0" or null (the first entry of the table),
//    "language": the first of that translation, 040904B0, 040904E4 and
//                000004B0 whose table the calls find, or null,
//    "strings": {KEY: VALUE} of the standard keys in that table,
//    "queries": {"TABLE/KEY": VALUE or null}}

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kStandardKeys[] = {L"ProductName",      L"FileDescription", L"CompanyName",
                                            L"FileVersion",      L"ProductVersion",  L"LegalCopyright",
                                            L"OriginalFilename", L"InternalName"};

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A JSON string of UTF-8 text.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// "/a/b" names "Z:\a\b" under Wine; other paths are left alone.
std::wstring HostPath(const std::string& path) {
  std::wstring windows = Wide(path);
  if (!windows.empty() && windows[0] == L'/') {
    windows = L"Z:" + windows;
    for (wchar_t& c : windows)
      if (c == L'/') c = L'\\';
  }
  return windows;
}

std::string VersionText(DWORD ms, DWORD ls) {
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(ms)), static_cast<unsigned>(LOWORD(ms)),
                static_cast<unsigned>(HIWORD(ls)), static_cast<unsigned>(LOWORD(ls)));
  return text;
}

// The string at \StringFileInfo\TABLE\KEY, read as a program reads it: up
// to its terminating zero.
bool QueryString(const std::vector<BYTE>& data, const std::wstring& table, const std::wstring& key,
                 std::wstring* value) {
  const std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + key;
  void* found = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), path.c_str(), &found, &length) || found == nullptr) return false;
  *value = static_cast<const wchar_t*>(found);
  return true;
}

bool HasTable(const std::vector<BYTE>& data, const std::wstring& table) {
  const std::wstring path = L"\\StringFileInfo\\" + table;
  void* found = nullptr;
  UINT length = 0;
  return VerQueryValueW(data.data(), path.c_str(), &found, &length) != 0;
}

struct Request {
  std::string file;
  std::vector<std::pair<std::string, std::string>> queries;  // table, key
};

std::string Dump(const Request& request) {
  const std::wstring path = HostPath(request.file);
  std::string line = "{\"file\": " + Json(request.file);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  line += ", \"size\": " + std::to_string(size);
  std::vector<BYTE> data(size);
  const bool read = size != 0 && GetFileVersionInfoW(path.c_str(), 0, size, data.data());
  if (!read) {
    return line + ", \"fixed\": null, \"translation\": null, \"language\": null, \"strings\": {}, \"queries\": {}}";
  }

  void* found = nullptr;
  UINT length = 0;
  line += ", \"fixed\": ";
  if (VerQueryValueW(data.data(), L"\\", &found, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    line += "{\"file\": " + Json(VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS)) +
            ", \"product\": " + Json(VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS)) + "}";
  } else {
    line += "null";
  }

  std::vector<std::wstring> candidates;
  line += ", \"translation\": ";
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &found, &length) && length >= 4) {
    const auto* words = static_cast<const WORD*>(found);
    wchar_t key[16];
    std::swprintf(key, 16, L"%04x%04x", words[0], words[1]);
    candidates.push_back(key);
    line += Json(Utf8(key));
  } else {
    line += "null";
  }
  for (const wchar_t* fallback : {L"040904B0", L"040904E4", L"000004B0"}) candidates.push_back(fallback);
  const std::wstring* language = nullptr;
  for (const std::wstring& candidate : candidates) {
    if (HasTable(data, candidate)) {
      language = &candidate;
      break;
    }
  }
  line += ", \"language\": " + (language != nullptr ? Json(Utf8(*language)) : std::string("null"));
  line += ", \"strings\": {";
  bool first = true;
  if (language != nullptr) {
    for (const wchar_t* key : kStandardKeys) {
      std::wstring value;
      if (!QueryString(data, *language, key, &value)) continue;
      line += (first ? "" : ", ") + Json(Utf8(key)) + ": " + Json(Utf8(value));
      first = false;
    }
  }
  line += "}, \"queries\": {";
  first = true;
  for (const auto& [table, key] : request.queries) {
    std::wstring value;
    const bool have = QueryString(data, Wide(table), Wide(key), &value);
    line += (first ? "" : ", ") + Json(table + "/" + key) + ": " + (have ? Json(Utf8(value)) : std::string("null"));
    first = false;
  }
  return line + "}}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "--list" || std::string(argv[3]) != "--out") {
    std::fprintf(stderr, "usage: version-dump --list REQUEST --out OUT\n");
    return 2;
  }
  FILE* in = _wfopen(HostPath(argv[2]).c_str(), L"rb");
  if (in == nullptr) {
    std::fprintf(stderr, "version-dump: cannot read %s\n", argv[2]);
    return 2;
  }
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  std::vector<Request> requests;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = text.substr(start, stop - start);
    start = stop + 1;
    if (line.empty()) continue;
    if (line[0] != '\t') {
      requests.push_back({line, {}});
      continue;
    }
    const std::size_t tab = line.find('\t', 1);
    if (requests.empty() || tab == std::string::npos) continue;
    requests.back().queries.emplace_back(line.substr(1, tab - 1), line.substr(tab + 1));
  }
  FILE* out = _wfopen(HostPath(argv[4]).c_str(), L"wb");
  if (out == nullptr) {
    std::fprintf(stderr, "version-dump: cannot write %s\n", argv[4]);
    return 2;
  }
  for (const Request& request : requests) {
    const std::string line = Dump(request) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
