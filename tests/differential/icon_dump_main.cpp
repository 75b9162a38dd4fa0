// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// icon-dump: the dump of icon_dump.h for each file named on the command line
// or, with --list FILE, for each line of FILE; --out FILE writes the dump
// there instead of to standard output. Built for Windows (the real calls) and
// for Linux (our own). The Windows build, run under Wine, takes Linux paths
// and reaches them through Wine's drive Z:.

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/differential/icon_dump.h"

#ifdef _WIN32
#include "platform/windows/win32_calls.h"
#else
#include "platform/portable/portable_calls.h"
#endif

namespace {

// "/a/b" names "Z:\a\b" under Wine; other paths are left alone.
std::string HostPath(const std::string& path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') {
    std::string windows = "Z:" + path;
    for (char& c : windows)
      if (c == '/') c = '\\';
    return windows;
  }
#endif
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::string out_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--list" || arg == "--out") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--out") {
        out_path = value;
        continue;
      }
      std::ifstream list(HostPath(value), std::ios::binary);
      if (!list) {
        std::cerr << "icon-dump: cannot read " << value << '\n';
        return 2;
      }
      for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) files.push_back(line);
      }
    } else {
      files.push_back(arg);
    }
  }
  std::ofstream file_out;
  if (!out_path.empty()) {
    file_out.open(HostPath(out_path), std::ios::binary);
    if (!file_out) {
      std::cerr << "icon-dump: cannot write " << out_path << '\n';
      return 2;
    }
  }
  std::ostream& out = out_path.empty() ? std::cout : file_out;
#ifdef _WIN32
  nemivar::Win32Calls calls;
#else
  nemivar::portable::PortableCalls calls;
#endif
  for (const std::string& file : files) nemivar::differential::DumpIcons(calls, file, nemivar::Utf8ToUtf16(HostPath(file)), out);
  out.flush();
  return out ? 0 : 1;
}
