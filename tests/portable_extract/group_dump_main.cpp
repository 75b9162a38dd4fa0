// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// group-dump.exe: the group dump of each file named on the command line
// (host paths, which Wine's drive Z: reaches), read through the Win32 byte
// source, written to the file after --out.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "resource/win32/file_source.h"
#include "tests/portable_extract/group_dump.h"

namespace {

std::wstring WindowsPath(const std::string& path) {
  std::wstring out = path.starts_with("/") ? L"Z:" : L"";
  for (char c : path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::string out_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out_path = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  std::ofstream out(std::filesystem::path(WindowsPath(out_path)), std::ios::binary);
  if (!out) {
    std::cerr << "group-dump: cannot write " << out_path << '\n';
    return 2;
  }
  for (const std::string& path : files) {
    out << "file " << path << '\n';
    auto source = nemivar::resource::Win32FileSource::Open(WindowsPath(path));
    if (!source) {
      out << source.error().reason << '\n';
      continue;
    }
    nemivar::test::DumpGroups(nemivar::resource::ResourceFile::Open(std::move(source).value()), out);
  }
  out.flush();
  return out ? 0 : 1;
}
