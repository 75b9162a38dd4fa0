// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// Running other programs from a test through sh, and the text helpers that
// go with them: quoting a word, a command's output, a file's text, lines.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace nemivar::test {

// `word` as one word for sh, whatever it holds: in single quotes, each quote
// inside as '\''.
inline std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What `command` (run by sh) writes to standard output; empty when it cannot
// be started.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of `text`, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names in a folder; none when it is not one.
inline std::set<std::string> FileNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A file's SHA-256 in hexadecimal, as coreutils' sha256sum gives it.
inline std::string Sha256Sum(const std::filesystem::path& file) {
  const std::string line = RunCommand("sha256sum " + ShellQuote(file.string()));
  return line.substr(0, line.find(' '));
}

// How a program run by RunProgram ended, and what it wrote.
struct ProgramResult {
  int status = -1;  // its exit status; -1 when it did not exit
  std::string out, err;
};

// `program` (a command for sh, quoted by the caller) run with `arguments`,
// each quoted, after `environment` (assignments for sh, or nothing), with
// no standard input; its output kept in `scratch` on the way. Lines of
// standard error that Wine's X driver writes on its own are left out.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& scratch, const std::string& environment = "") {
  std::string command = environment + " " + program;
  for (const auto& a : arguments) command += " " + ShellQuote(a);
  command += " </dev/null >" + ShellQuote((scratch / "stdout").string()) + " 2>" +
             ShellQuote((scratch / "stderr").string());
  ProgramResult r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(scratch / "stdout");
  for (const auto& line : Lines(ReadText(scratch / "stderr")))
    if (line.rfind("X connection to", 0) != 0) r.err += line + "\n";
  return r;
}

}  // namespace nemivar::test
