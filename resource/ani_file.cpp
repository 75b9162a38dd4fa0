// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "resource/ani_file.h"

#include <algorithm>
#include <optional>
#include <string>

#include "resource/byte_reader.h"

namespace nemivar::resource {
namespace {

// Reads an animated cursor by walking its chunks through a CachedReader, with every failure handed
// back as a reason. ReadAniFile steps over the top-level chunks with ReadChunk, which checks each
// against the end of its container and says where the next begins. The header is decoded when met
// and frames are only recorded as ranges, while the rate and sequence chunks are remembered and
// decoded after the walk, as their length depends on the header's step count. Ids are compared as
// little-endian numbers, the way CachedReader::U32 loads them, so FourCc puts the first character
// in the lowest byte.
constexpr std::uint32_t FourCc(const char (&id)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24;
}
constexpr std::uint32_t kRiff = FourCc("RIFF");
constexpr std::uint32_t kAcon = FourCc("ACON");
constexpr std::uint32_t kAnih = FourCc("anih");
constexpr std::uint32_t kList = FourCc("LIST");
constexpr std::uint32_t kFram = FourCc("fram");
constexpr std::uint32_t kIcon = FourCc("icon");
constexpr std::uint32_t kRate = FourCc("rate");
// The trailing space belongs to the id: FourCc takes exactly four characters and the terminator.
constexpr std::uint32_t kSeq = FourCc("seq ");
constexpr std::uint64_t kChunkHeadSize = 8;

// A chunk id as reasons write it: its four characters, or its value in hex
// where they are not all printable.
std::string IdText(std::uint32_t id) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, the reverse of FourCc: 0x5453494C gives L, I, S, T.
    const auto c = static_cast<char>((id >> (8 * i)) & 0xFF);
    // Bytes from 0x80 up are caught whether char is signed (they are negative, so below 0x20) or
    // unsigned (above 0x7E).
    if (c < 0x20 || c > 0x7E) return HexText(id);
    text.push_back(c);
  }
  return "\"" + text + "\"";
}

// Where a chunk lies; its bytes are not loaded. Positions are 64-bit although sizes are u32, so
// adding a size to a position does not wrap.
struct Chunk {
  std::uint32_t id = 0;
  std::uint64_t offset = 0;  // of its head
  std::uint64_t data = 0;    // of its bytes
  std::uint32_t size = 0;
  std::uint64_t next = 0;    // where the next chunk starts, after any padding
};

// The chunk at `offset` of a run of chunks that ends at `end`.
Result<Chunk> ReadChunk(CachedReader& reader, std::uint64_t offset, std::uint64_t end) {
  // The subtraction is unsigned and needs offset <= end; both callers loop only while offset <
  // end.
  if (end - offset < kChunkHeadSize) {
    return Fail("ani: " + std::to_string(end - offset) + " bytes at " + HexText(offset) + ", too few for a chunk");
  }
  Chunk chunk;
  chunk.offset = offset;
  NEMIVAR_TRY(chunk.id, reader.U32(offset));
  NEMIVAR_TRY(chunk.size, reader.U32(offset + 4));
  chunk.data = offset + kChunkHeadSize;
  // Compared with the room left, which cannot wrap because the check above put chunk.data at or
  // before end.
  if (chunk.size > end - chunk.data) {
    return Fail("ani: chunk " + IdText(chunk.id) + " at " + HexText(offset) + " of " + std::to_string(chunk.size) +
                " bytes runs past the end of " + (end == reader.size() ? "the file" : "what holds it"));
  }
  // Odd sizes are padded to an even one; the last chunk of a file may leave
  // its padding byte out.
  chunk.next = std::min<std::uint64_t>(chunk.data + chunk.size + (chunk.size & 1u), end);
  return chunk;
}

// A chunk of u32 values, one per step.
Result<std::vector<std::uint32_t>> ReadValues(CachedReader& reader, const Chunk& chunk, std::uint32_t steps) {
  // Dividing the size avoids 4 * steps, which wraps in 32 bits: 0x40000001 steps would seem to
  // need 4 bytes. The remainder test refuses 10 bytes for 2 steps, where the quotient alone would
  // match. Once both pass, the allocation below is bounded by the chunk's size.
  if (chunk.size / 4 != steps || chunk.size % 4 != 0) {
    return Fail("ani: chunk " + IdText(chunk.id) + " of " + std::to_string(chunk.size) + " bytes for " +
                std::to_string(steps) + " steps");
  }
  NEMIVAR_TRY(const std::vector<std::byte> bytes, reader.ReadRange(chunk.data, chunk.size));
  std::vector<std::uint32_t> values(steps);
  // Le32 checks no bounds; the size test above guarantees four bytes for each step.
  for (std::uint32_t i = 0; i < steps; ++i) values[i] = ByteReader::Le32(bytes.data() + 4 * std::size_t{i});
  return values;
}

Result<AniHeader> ReadHeader(CachedReader& reader, const Chunk& chunk) {
  // A longer chunk is accepted and its extra bytes ignored, but the size field inside the header
  // must still be exactly 36.
  if (chunk.size < kAniHeaderSize) {
    return Fail("ani: header of " + std::to_string(chunk.size) + " bytes, less than " + std::to_string(kAniHeaderSize));
  }
  NEMIVAR_TRY(const std::vector<std::byte> bytes, reader.ReadRange(chunk.data, kAniHeaderSize));
  ByteReader r(bytes);
  NEMIVAR_TRY(const std::uint32_t size, r.ReadU32());
  if (size != kAniHeaderSize) return Fail("ani: the header says it has " + std::to_string(size) + " bytes");
  AniHeader header;
  // Each read moves the cursor on by four bytes, so these lines must stay in the order of the
  // fields in the file.
  NEMIVAR_TRY(header.frames, r.ReadU32());
  NEMIVAR_TRY(header.steps, r.ReadU32());
  NEMIVAR_TRY(header.width, r.ReadU32());
  NEMIVAR_TRY(header.height, r.ReadU32());
  NEMIVAR_TRY(header.bit_count, r.ReadU32());
  NEMIVAR_TRY(header.planes, r.ReadU32());
  NEMIVAR_TRY(header.display_rate, r.ReadU32());
  NEMIVAR_TRY(header.flags, r.ReadU32());
  return header;
}

// The "icon" chunks of a "fram" list whose chunks run from `offset` to `end`.
Status ReadFrames(CachedReader& reader, std::uint64_t offset, std::uint64_t end, std::vector<FileRange>& frames) {
  while (offset < end) {
    NEMIVAR_TRY(const Chunk chunk, ReadChunk(reader, offset, end));
    // Only the range is kept, so an empty "icon" chunk still counts as a frame.
    if (chunk.id == kIcon) frames.push_back({chunk.data, chunk.size});
    // At least 8 bytes further on, since ReadChunk found room for a head; even a run of empty
    // chunks ends the loop.
    offset = chunk.next;
  }
  return Done{};
}

}  // namespace

bool LooksLikeAni(CachedReader& reader) {
  const auto riff = reader.U32(0);
  const auto form = reader.U32(8);
  // A file under 12 bytes makes a read fail, which gives false here rather than an error.
  return riff && form && *riff == kRiff && *form == kAcon;
}

Result<AniFile> ReadAniFile(CachedReader& reader) {
  // Passing this also proves that the file has at least 12 bytes, so subtracting the chunk head
  // from its size below cannot wrap.
  if (!LooksLikeAni(reader)) return Fail("ani: not a RIFF file of form \"ACON\"");
  NEMIVAR_TRY(const std::uint32_t riff_size, reader.U32(4));
  // The chunks end where the RIFF chunk does; it must fit in the file.
  if (riff_size < 4 || riff_size > reader.size() - kChunkHeadSize) {
    return Fail("ani: the RIFF chunk says " + std::to_string(riff_size) + " bytes, the file has " +
                std::to_string(reader.size() - kChunkHeadSize) + " after its head");
  }
  // A RIFF size of 4 gives 12, so the loop does not run and the missing header is reported. Bytes
  // of the file past this point are ignored.
  const std::uint64_t end = kChunkHeadSize + riff_size;
  AniFile ani;
  bool have_header = false, have_frames = false;
  // Kept until the header is known, as these chunks may come before it. A repeated one replaces
  // the earlier, whereas a second header or frame list fails.
  std::optional<Chunk> rate, sequence;
  for (std::uint64_t offset = 12; offset < end;) {
    NEMIVAR_TRY(const Chunk chunk, ReadChunk(reader, offset, end));
    if (chunk.id == kAnih) {
      if (have_header) return Fail("ani: a second header at " + HexText(chunk.offset));
      NEMIVAR_TRY(ani.header, ReadHeader(reader, chunk));
      have_header = true;
    } else if (chunk.id == kList) {
      // Makes room for the type, and keeps the start given to ReadFrames from passing its end.
      if (chunk.size < 4) return Fail("ani: list at " + HexText(chunk.offset) + " without a type");
      NEMIVAR_TRY(const std::uint32_t type, reader.U32(chunk.data));
      if (type == kFram) {
        if (have_frames) return Fail("ani: a second frame list at " + HexText(chunk.offset));
        // Ends at the list's own size, not at chunk.next, so a padding byte is not taken for the
        // start of another chunk.
        NEMIVAR_CHECK(ReadFrames(reader, chunk.data + 4, chunk.data + chunk.size, ani.frames));
        have_frames = true;
      }
    } else if (chunk.id == kRate) {
      rate = chunk;
    } else if (chunk.id == kSeq) {
      sequence = chunk;
    }
    offset = chunk.next;
  }
  // Checked only after the walk, so the chunks may come in any order.
  if (!have_header) return Fail("ani: no header (\"anih\" chunk)");
  if (!have_frames || ani.frames.empty()) return Fail("ani: no frames");
  if ((ani.header.flags & kAniFlagIconFrames) == 0) return Fail("ani: its frames are raw bitmaps, not icons");
  if (ani.header.frames != ani.frames.size()) {
    return Fail("ani: the header says " + std::to_string(ani.header.frames) + " frames, the frame list holds " +
                std::to_string(ani.frames.size()));
  }
  if (rate) {
    NEMIVAR_TRY(ani.rates, ReadValues(reader, *rate, ani.header.steps));
  }
  // The chunk's presence decides this, not the sequence flag in the header.
  if (sequence) {
    NEMIVAR_TRY(ani.sequence, ReadValues(reader, *sequence, ani.header.steps));
    for (std::size_t i = 0; i < ani.sequence.size(); ++i) {
      // Afterwards each entry can be used as an index into ani.frames.
      if (ani.sequence[i] >= ani.frames.size()) {
        return Fail("ani: step " + std::to_string(i) + " shows frame " + std::to_string(ani.sequence[i]) + " of " +
                    std::to_string(ani.frames.size()));
      }
    }
  }
  return ani;
}

}  // namespace nemivar::resource
