#!/usr/bin/python3
"""Writes the seeds of the resource container fuzz target into fuzz/corpus/resmod_container.

Each seed is the selector byte (1: the target puts the CRCs in place; the seeds carry the right ones anyway) and a
container in the layout resmod/tools/build-container writes, with a few languages and small blocks:
  header        u32 format 1, u32 language count, u32 CRC-32 of the language table
  languages     {u32 LCID, u32 item count, u32 item list offset, u32 CRC-32 of the item list}
  items         {u32 resource id, u32 size, u32 offset, u32 size, u32 CRC-32, u32 0}
  block         u32 size, u32 format 2, u8 family, u8 sub, u16 LCID, u16 item count, u16 0,
                u32 offsets x (item count + 1), item data
Offsets count from byte 12. Run it again after the layout changes:  fuzz/make-resmod-container-seeds.py
"""
import pathlib
import struct
import zlib

out = pathlib.Path(__file__).resolve().parent / "corpus" / "resmod_container"
out.mkdir(parents=True, exist_ok=True)


def block(family, sub, lcid, items):
    table_end = 16 + 4 * (len(items) + 1)
    offsets, data, at = [], b"", table_end
    for item in items:
        if item is None:  # an absent item
            offsets.append(0)
            continue
        offsets.append(at)
        data += item
        at += len(item)
    size = at
    offsets.append(size)
    return struct.pack("<IIBBHHH", size, 2, family, sub, lcid, len(items), 0) + struct.pack(
        "<%dI" % len(offsets), *offsets) + data


def container(languages):
    table = b""
    lists = b""
    # The body starts after the language table; lists and blocks follow in language order.
    at = 16 * len(languages)
    entries = []
    for lcid, blocks in languages:
        list_offset = at
        at += 24 * len(blocks)
        placed = []
        for resource, data in blocks:
            placed.append((resource, data, at))
            at += len(data)
        item_list = b"".join(struct.pack("<IIIIII", r, len(d), o, len(d), zlib.crc32(d), 0) for r, d, o in placed)
        entries.append((lcid, len(blocks), list_offset, zlib.crc32(item_list)))
        lists += item_list + b"".join(d for _, d, _ in placed)
    table = b"".join(struct.pack("<IIII", *e) for e in entries)
    return struct.pack("<III", 1, len(languages), zlib.crc32(table)) + table + lists


words = "\0".join(["Hello", "world", "scan"]).encode("utf-16-le")
dictionary = block(0x31, 0x01, 1033, [words])
texts = block(0x10, 0x02, 1033, [struct.pack("<3H", 0, 1, 2), None, b"raw \xc3\xa9 text"])
german = block(0x10, 0x02, 1031, [struct.pack("<H", 1)])
seeds = {
    "one-language": container([(1033, [(0x3101, dictionary), (0x1002, texts)])]),
    "two-languages": container([(1033, [(0x3101, dictionary)]), (1031, [(0x1002, german)])]),
    "empty": container([]),
}
for name, data in seeds.items():
    (out / name).write_bytes(b"\x01" + data)
