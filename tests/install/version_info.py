#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""Prints a version resource (wrestool -x --raw --type=16) as text, one value a line:

    version_info.py FILE

    fixed FileVersion 1.0.0.0
    fixed ProductVersion 1.0.0.0
    fixed FileFlagsMask 0x3f
    ...
    string 041104B0 CompanyName Nemivar
    ...
    var Translation 0x0411 1200

Each block is read with its length checked against the block around it: a
length that runs past its parent, a key without its terminating zero or a
fixed part without its signature ends the program with status 1.
"""

import struct
import sys


class Bad(Exception):
    pass


def block(data, at, end):
    """One block (wLength, wValueLength, wType, szKey, value, children) at
    offset at; returns (key, value bytes, value type, [(start, end) of each
    child], end of the block)."""
    if at + 6 > end:
        raise Bad(f"a block header at {at} runs past {end}")
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    stop = at + length
    if length < 6 or stop > end:
        raise Bad(f"the block at {at} has length {length}, past {end}")
    key_end = at + 6
    while True:
        if key_end + 2 > stop:
            raise Bad(f"the key at {at + 6} has no terminating zero")
        if data[key_end:key_end + 2] == b"\0\0":
            break
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    # Text values count their length in characters, binary ones in bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    if value_at + value_bytes > stop:
        raise Bad(f"the value of {key!r} runs past its block")
    value = data[value_at:value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < stop:
        child_length = struct.unpack_from("<H", data, child)[0] if child + 2 <= stop else 0
        if child_length == 0:
            raise Bad(f"an empty child block at {child} in {key!r}")
        children.append((child, stop))
        child = (child + child_length + 3) & ~3
    return key, value, value_type, children, stop


def text(value):
    return value.decode("utf-16-le").rstrip("\0")


def dump(data):
    lines = []
    key, fixed, _, children, _ = block(data, 0, len(data))
    if key != "VS_VERSION_INFO":
        raise Bad(f"the root block is {key!r}")
    if len(fixed) != 52:
        raise Bad(f"the fixed part has {len(fixed)} bytes, not 52")
    fields = struct.unpack("<13I", fixed)
    if fields[0] != 0xFEEF04BD:
        raise Bad(f"the fixed part's signature is {fields[0]:#x}")

    def version(high, low):
        return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"

    lines.append(f"fixed StrucVersion {fields[1]:#x}")
    lines.append(f"fixed FileVersion {version(fields[2], fields[3])}")
    lines.append(f"fixed ProductVersion {version(fields[4], fields[5])}")
    for name, value in zip(("FileFlagsMask", "FileFlags", "FileOS", "FileType", "FileSubtype", "FileDateMS",
                            "FileDateLS"), fields[6:]):
        lines.append(f"fixed {name} {value:#x}")
    for start, end in children:
        name, _, _, grandchildren, _ = block(data, start, end)
        for child_start, child_end in grandchildren:
            child, value, _, entries, _ = block(data, child_start, child_end)
            if name == "StringFileInfo":  # string tables, by language and code page
                for entry_start, entry_end in entries:
                    entry, value, _, _, _ = block(data, entry_start, entry_end)
                    lines.append(f"string {child} {entry} {text(value)}")
            elif name == "VarFileInfo":  # Var blocks: pairs of language and code page
                if len(value) % 4:
                    raise Bad(f"{child!r} has {len(value)} bytes, not pairs of words")
                words = struct.unpack(f"<{len(value) // 2}H", value)
                lines.append(f"var {child} " + " ".join(
                    f"{words[k]:#06x} {words[k + 1]}" for k in range(0, len(words), 2)))
            else:
                raise Bad(f"an unknown block {name!r}")
    return lines


def main():
    data = open(sys.argv[1], "rb").read()
    try:
        print("\n".join(dump(data)))
    except (Bad, struct.error, UnicodeDecodeError) as error:
        print(f"{sys.argv[1]}: not a version resource: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
