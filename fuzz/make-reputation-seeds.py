#!/usr/bin/python3
"""Writes the seeds of the reputation reply fuzz target into fuzz/corpus/reputation_reply.

Each seed is the selector byte 1 (the target puts the checksums in place) and a reply whose checksum fields are
left zero: a version 1 (18-byte) or version 2 (42-byte) header, then a payload of record count, type, the record
area from byte 16 with its records at the type's first record offset, and for some types fixed fields at 80.
Run it again after the reply layout changes:  fuzz/make-reputation-seeds.py
"""
import pathlib
import struct

out = pathlib.Path(__file__).resolve().parent / "corpus" / "reputation_reply"
out.mkdir(parents=True, exist_ok=True)

# Field sizes by flag bit of the fixed-size record layouts.
SIZES = {1: [20, 1, 3, 1, 1, 41], 11: [4, 1, 3, 1, 1], 19: [4, 1, 3, 1, 1, 4], 20: [20, 1, 3, 1, 1, 4],
         23: [32, 1, 3, 1, 1, 4], 8: [2, 41], 25: [2]}
LAYOUT = {1: 1, 8: 8, 11: 11, 19: 19, 20: 20, 22: 19, 23: 23, 24: 19, 25: 25}
FIRST = {1: 0, 8: 0, 11: 64, 19: 64, 20: 72, 22: 68, 23: 72, 24: 77, 25: 64, 26: 85, 27: 72}


def record(kind, flags):
    body = bytes([flags])
    if LAYOUT.get(kind) is None:  # types 26 and 27: bit 0 is a length byte and its bytes
        sizes = [None, 1, 3, 1, 1, 4, 2]
    else:
        sizes = SIZES[LAYOUT[kind]]
    for bit, size in enumerate(sizes):
        if flags & (1 << bit):
            if size is None:
                body += b"\x05hello"
            else:
                body += bytes((bit * 16 + i) & 0xFF for i in range(size))
    return body


def payload(kind, records):
    area = bytearray(FIRST.get(kind, 0))
    for r in records:
        area += r
    data = bytearray(struct.pack("<HH", len(records), kind) + bytes(12) + area)
    if len(data) < 101:
        data += bytes(101 - len(data))
    return bytes(data)


def reply(body, version=1):
    if version == 1:
        header = bytearray(18)
        struct.pack_into("<H", header, 2, 12)
        header[4], header[6] = 1, 2
        struct.pack_into("<I", header, 10, len(body))
    else:
        header = bytearray(42)
        struct.pack_into("<H", header, 2, 36)
        header[4], header[30] = 2, 2
        header[10:30] = bytes(range(20))
        struct.pack_into("<I", header, 34, len(body))
    return b"\x01" + bytes(header) + body


seeds = {
    "type1-two-records": reply(payload(1, [record(1, 0x3F), record(1, 0x05)])),
    "type11": reply(payload(11, [record(11, 0x1F)])),
    "type19-v2": reply(payload(19, [record(19, 0x3F), record(19, 0x01)]), 2),
    "type20": reply(payload(20, [record(20, 0x21)])),
    "type23": reply(payload(23, [record(23, 0x3F)])),
    "type24-fixed": reply(payload(24, [record(24, 0x3F)])),
    "type26-fixed-pair": reply(payload(26, [record(26, 0x7F), record(26, 0x02)])),
    "type27-v2": reply(payload(27, [record(27, 0x41)]), 2),
    "type8-one": reply(payload(8, [record(8, 0x03)])),
    "type25-one": reply(payload(25, [record(25, 0x01)])),
    "type10-none": reply(payload(10, [])),
    "refused": reply(payload(0xFFFE, [])),
}
for name, data in seeds.items():
    (out / name).write_bytes(data)
