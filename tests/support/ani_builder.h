// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The tests' own writer of animated cursors (.ani): a RIFF file of form
// "ACON" with the "anih" header, an "INFO" list, the "fram" list of one
// "icon" chunk per frame, and "rate" and "seq " chunks, every odd-sized
// chunk padded to an even size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nemivar::test {

struct AniContents {
  std::vector<std::vector<std::byte>> frames;  // each an icon or cursor file
  std::uint32_t flags = 1;                     // 1: the frames are icon or cursor files
  std::vector<std::uint32_t> rates;            // none: no "rate" chunk
  std::vector<std::uint32_t> sequence;         // none: no "seq " chunk
  std::string title = "Nemivar test";          // in the "INFO" list ("INAM"); odd lengths are padded
};

inline void PutU32(std::vector<std::byte>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}
inline void PutId(std::vector<std::byte>& out, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(id[i]));
}
inline void PutChunk(std::vector<std::byte>& out, const char (&id)[5], const std::vector<std::byte>& data) {
  PutId(out, id);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(std::byte{0});
}

inline std::vector<std::byte> AniFileOf(const AniContents& contents) {
  const std::size_t steps = !contents.sequence.empty() ? contents.sequence.size()
                            : !contents.rates.empty()  ? contents.rates.size()
                                                    : contents.frames.size();
  std::vector<std::byte> header;
  for (const std::uint32_t v : {36u, static_cast<std::uint32_t>(contents.frames.size()), static_cast<std::uint32_t>(steps),
                                0u, 0u, 0u, 0u, 10u, contents.flags | (contents.sequence.empty() ? 0u : 2u)})
    PutU32(header, v);
  std::vector<std::byte> info;
  PutId(info, "INFO");
  std::vector<std::byte> title;
  for (const char c : contents.title) title.push_back(static_cast<std::byte>(c));
  title.push_back(std::byte{0});
  PutChunk(info, "INAM", title);
  std::vector<std::byte> frames;
  PutId(frames, "fram");
  for (const auto& frame : contents.frames) PutChunk(frames, "icon", frame);

  std::vector<std::byte> body;
  PutId(body, "ACON");
  PutChunk(body, "anih", header);
  PutChunk(body, "LIST", info);
  if (!contents.rates.empty()) {
    std::vector<std::byte> rates;
    for (const std::uint32_t r : contents.rates) PutU32(rates, r);
    PutChunk(body, "rate", rates);
  }
  if (!contents.sequence.empty()) {
    std::vector<std::byte> sequence;
    for (const std::uint32_t s : contents.sequence) PutU32(sequence, s);
    PutChunk(body, "seq ", sequence);
  }
  PutChunk(body, "LIST", frames);
  std::vector<std::byte> file;
  PutChunk(file, "RIFF", body);
  return file;
}

}  // namespace nemivar::test
