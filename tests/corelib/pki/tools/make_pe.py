#!/usr/bin/python3
"""Writes a small PE image for the signed-object tests.

Usage: make_pe.py OUTPUT [--plus] [--body N] [--rva-count N] [--subsystem N] [--dll-characteristics N]
                  [--table HEX] [--after-table HEX] [--digest sha256]

One section of N bytes of code-like filler; --table appends a certificate table (the bytes given) at an
8-byte aligned offset and points the security directory at it; --after-table appends bytes behind it.
--digest prints the image digest computed here, independently of the reader under test.
"""
import argparse
import hashlib
import struct


def build(args):
    plus = args.plus
    optional_size = 240 if plus else 224
    pe_offset = 0x80
    dos = bytearray(pe_offset)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 60, pe_offset)
    coff = struct.pack("<HHIIIHH", 0x8664 if plus else 0x14C, 1, 0, 0, 0, optional_size, 0x0102)
    headers_size = 0x200
    body = bytes(((i * 13 + 5) & 0xFF) for i in range(args.body))
    raw_size = (len(body) + 0x1FF) & ~0x1FF
    opt = bytearray(optional_size)
    struct.pack_into("<H", opt, 0, 0x20B if plus else 0x10B)
    struct.pack_into("<I", opt, 4, raw_size)  # SizeOfCode
    struct.pack_into("<I", opt, 16, 0x1000)  # AddressOfEntryPoint
    struct.pack_into("<I", opt, 20, 0x1000)  # BaseOfCode
    if plus:
        struct.pack_into("<Q", opt, 24, 0x140000000)
    else:
        struct.pack_into("<I", opt, 28, 0x400000)
    struct.pack_into("<II", opt, 32, 0x1000, 0x200)  # alignments
    struct.pack_into("<HH", opt, 40, 6, 0)
    struct.pack_into("<HH", opt, 48, 6, 0)
    struct.pack_into("<I", opt, 56, 0x1000 + ((len(body) + 0xFFF) & ~0xFFF))  # SizeOfImage
    struct.pack_into("<I", opt, 60, headers_size)
    struct.pack_into("<I", opt, 64, 0x12345678)  # CheckSum, excluded from the digest
    struct.pack_into("<HH", opt, 68, args.subsystem, args.dll_characteristics)
    if plus:
        struct.pack_into("<QQQQ", opt, 72, 0x100000, 0x1000, 0x100000, 0x1000)
        struct.pack_into("<I", opt, 108, args.rva_count)
        directory = 112
    else:
        struct.pack_into("<IIII", opt, 72, 0x100000, 0x1000, 0x100000, 0x1000)
        struct.pack_into("<I", opt, 92, args.rva_count)
        directory = 96
    section = struct.pack("<8sIIIIIIHHI", b".text", len(body), 0x1000, raw_size, headers_size, 0, 0, 0, 0,
                          0x60000020)
    image = bytearray(dos + b"PE\0\0" + coff)
    opt_start = len(image)
    image += opt + section
    image += b"\0" * (headers_size - len(image))
    image += body
    if args.pad_body:
        image += b"\0" * (raw_size - len(body))
    if args.table is not None:
        while len(image) % 8:
            image += b"\0"
        table = bytes.fromhex(args.table)
        struct.pack_into("<II", image, opt_start + directory + 4 * 8, len(image), len(table))
        image += table
    if args.after_table:
        image += bytes.fromhex(args.after_table)
    return bytes(image), opt_start, directory


def digest(image, opt_start, directory, name):
    checksum = opt_start + 64
    entry = opt_start + directory + 32
    table_offset, table_size = struct.unpack_from("<II", image, entry)
    h = hashlib.new(name)
    h.update(image[:checksum])
    h.update(image[checksum + 4:entry])
    if table_offset:
        h.update(image[entry + 8:table_offset])
        h.update(image[table_offset + table_size:])
    else:
        h.update(image[entry + 8:])
    if len(image) % 8:
        h.update(b"\0" * (8 - len(image) % 8))
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--plus", action="store_true")
    parser.add_argument("--body", type=int, default=1000)
    parser.add_argument("--pad-body", action="store_true")
    parser.add_argument("--rva-count", type=int, default=16)
    parser.add_argument("--subsystem", type=int, default=3)
    parser.add_argument("--dll-characteristics", type=int, default=0)
    parser.add_argument("--table")
    parser.add_argument("--after-table")
    parser.add_argument("--digest")
    args = parser.parse_args()
    image, opt_start, directory = build(args)
    with open(args.output, "wb") as out:
        out.write(image)
    if args.digest:
        print(digest(image, opt_start, directory, args.digest))


if __name__ == "__main__":
    main()
