// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "app/thumbnailer/thumbnail.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "resource/icon_extract.h"
#include "resource/icon_group.h"

namespace nemivar::thumbnailer {

using resource::Fail;
using resource::Result;

Result<std::vector<std::byte>> ThumbnailOf(const resource::ResourceFile& file, int size) {
  // A file without icons fails here, with the reason the reader gives. A
  // cursor file is drawn as its images are (without the hot spot), an
  // animated cursor as its first frame, though the extract call takes no
  // icon of either.
  const bool cursor = file.kind() == resource::FileKind::CursorFile ||
                      file.kind() == resource::FileKind::AnimatedCursor;
  if (!cursor) NEMIVAR_CHECK(resource::CountIcons(file));
  NEMIVAR_TRY(const resource::IconGroup group, resource::ReadIconGroup(file, resource::GroupKind::Icon, 0));
  auto png = resource::IconImageAsPngFile(group, ThumbnailRequest(size), resource::PngEffort::Fastest);
  NEMIVAR_TRY(resource::IconPngFile thumbnail, resource::WithContext(std::move(png), "icon group 0"));
  return std::move(thumbnail.bytes);
}

namespace {

Result<int> SizeOf(std::string_view text) {
  int size = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, size);
  if (text.empty() || error != std::errc() || stop != end || size < 1) {
    return Fail("-s: '" + std::string(text) + "' is not a size in pixels");
  }
  return size;
}

}  // namespace

Result<Arguments> ParseArguments(const std::vector<std::string_view>& arguments) {
  Arguments out;
  std::optional<int> size;
  std::vector<std::string_view> files;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (options_end || a == "-" || !a.starts_with("-")) {
      files.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "-h" || a == "--help") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "-s" || a == "--size") {
      if (i + 1 == arguments.size()) return Fail(std::string(a) + ": a size in pixels must follow");
      NEMIVAR_TRY(size, SizeOf(arguments[++i]));
    } else if (a.starts_with("--size=")) {
      NEMIVAR_TRY(size, SizeOf(a.substr(7)));
    } else if (a.starts_with("-s")) {
      NEMIVAR_TRY(size, SizeOf(a.substr(2)));
    } else {
      return Fail("unknown option " + std::string(a));
    }
  }
  if (out.help || out.version) return out;
  if (!size) return Fail("no size: -s SIZE is needed");
  if (files.size() != 2) {
    return Fail("an input and an output file are needed, " + std::to_string(files.size()) + " given");
  }
  out.size = *size;
  out.input = files[0];
  out.output = files[1];
  return out;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

// The length of a URI's scheme and its colon ("file:" is 5), or 0 when the
// text does not start with one followed by "//" (so "a:b" stays a path).
std::size_t SchemeLength(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text[0])) return 0;
  std::size_t i = 1;
  while (i < text.size() && (letter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  if (i < text.size() && text.substr(i).starts_with("://")) return i + 1;
  return 0;
}

}  // namespace

Result<std::string> LocalPathOf(std::string_view input) {
  const std::size_t scheme = SchemeLength(input);
  if (scheme == 0) return std::string(input);
  const std::string uri(input);
  if (!EqualsIgnoringCase(input.substr(0, scheme), "file:")) return Fail(uri + ": not a local file");
  std::string_view rest = input.substr(scheme + 2);  // after "file://"
  const std::size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !EqualsIgnoringCase(host, "localhost")) {
    return Fail(uri + ": a file on another host (" + std::string(host) + ")");
  }
  if (slash == std::string_view::npos) return Fail(uri + ": no path");
  rest = rest.substr(slash);
  // A fragment has no place in a file name; as GLib, refuse it rather than
  // guess.
  if (rest.find('#') != std::string_view::npos) return Fail(uri + ": a '#' in a file URI");
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path.push_back(rest[i]);
      continue;
    }
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
    if (high < 0 || low < 0) return Fail(uri + ": a '%' not followed by two hex digits");
    const char byte = static_cast<char>(high * 16 + low);
    // An escaped NUL would end the name early, an escaped '/' would make a
    // folder of what the URI calls a name: both are refused, as GLib does.
    if (byte == '\0' || byte == '/') return Fail(uri + ": an escaped NUL or '/' in the path");
    path.push_back(byte);
    i += 2;
  }
  return path;
}

}  // namespace nemivar::thumbnailer
