#!/usr/bin/python3
"""Writes the seeds of the updater files fuzz target into fuzz/corpus/updater_files.

Each seed is the selector byte (bits 0-1 the reader: 0 package, 1 difference, 2 profile, 3 XML store; bit 2 the
reader's flag) and the file. Run it again after a format changes:  fuzz/make-updater-seeds.py
"""
import pathlib
import struct
import zlib

out = pathlib.Path(__file__).resolve().parent / "corpus" / "updater_files"
out.mkdir(parents=True, exist_ok=True)


def signed_crc(data):
    value = zlib.crc32(data)
    return value - (1 << 32) if value >= 1 << 31 else value


def package(payload, extra=""):
    header = "[update_info]\r\nfilesize=%d\r\ncrc=%d\r\n%s" % (len(payload), signed_crc(payload), extra)
    return header.encode() + b"[update_data]\r\n\x1a\x00\x00" + payload


def difference(base, operations, result):
    head = b"KDIF" + struct.pack("<IIII", len(base), zlib.crc32(base), len(result), zlib.crc32(result))
    return struct.pack(">H", len(base)) + base + head + operations


base = b"0123456789abcdef"
ops = b"C" + struct.pack("<II", 4, 6) + b"I" + struct.pack("<I", 3) + b"xyz" + b"C" + struct.pack("<II", 0, 2)
seeds = {
    "package": b"\x00" + package(b"module bytes", "version=1.2.3\r\nname=\"em000_64.dll\"\r\n"),
    "package-header-only": b"\x04" + package(b"", "[other]\r\nkey=value\r\n"),
    "difference": b"\x01" + difference(base, ops, b"456789xyz01"),
    "difference-fixed-base": b"\x05" + difference(base, b"I" + struct.pack("<I", 1) + b"!", b"!"),
    "profile": b"\x02" + b"[update_info]\r\n  filesize=42\r\ncrc=\"-5\"\r\nno equals\r\n[Second]\nk=v\n[\"Quoted]\nx=\n",
    "xml": b"\x0b" + b'<?xml version="1.0" encoding="UTF-8"?>\n<!-- c --><files a="1&amp;2" b="&#x41;&nbsp;&copy;">'
                      b'<file id="0xDEADBEEF" name="a.dll">text &lt;x&gt;</file><file/></files>',
    "xml-copied": b"\x0f" + b"<r><a x=\"&#233;&reg;\">&quot;q&apos;</a><a><b><c/></b></a></r>",
}
for name, data in seeds.items():
    (out / name).write_bytes(data)
