#!/usr/bin/python3
"""Writes compound files for the reader's tests, sound or deliberately broken.

Usage: make_compound.py OUTPUT LAYOUT.json

The layout names the sector size (512 or 4096), the root's class identifier, the members (streams with
their bytes given as a length and a seed, storages with members of their own) and the damage to do
afterwards: a chain that loops, a member tree that loops, a DIFAT chain that loops, a cut file, a
header field overwritten. Streams below 4096 bytes go to the mini stream, as readers expect.
"""
import json
import struct
import sys

FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
NOSTREAM = 0xFFFFFFFF


def stream_bytes(length, seed):
    return bytes(((i * 31 + seed * 7 + 11) & 0xFF) for i in range(length))


def name_key(name):
    return (len(name), name.upper())


class Entry:
    def __init__(self, name, kind, clsid=b"\0" * 16, data=b"", members=()):
        self.name, self.kind, self.clsid, self.data = name, kind, clsid, data
        self.members = list(members)
        self.left = self.right = self.child = NOSTREAM
        self.start, self.size, self.id = END, 0, 0


def parse_members(items):
    out = []
    for item in items:
        clsid = bytes.fromhex(item.get("clsid", "00" * 16))
        if item["kind"] == "stream":
            data = stream_bytes(item["length"], item.get("seed", 1))
            out.append(Entry(item["name"], 2, clsid, data))
        else:
            out.append(Entry(item["name"], 1, clsid, members=parse_members(item.get("members", []))))
    return out


def build(layout):
    shift = 12 if layout.get("sector_size", 512) == 4096 else 9
    size = 1 << shift
    per_fat = size // 4
    root = Entry("Root Entry", 5, bytes.fromhex(layout.get("clsid", "00" * 16)),
                 members=parse_members(layout.get("members", [])))

    entries = []

    def number(entry):
        entry.id = len(entries)
        entries.append(entry)
        for member in entry.members:
            number(member)

    number(root)

    def tree(members):
        # A binary search tree in the readers' order, balanced; every node black. Asked for an unordered one,
        # a chain of right siblings in reverse order, which only a full scan searches.
        ordered = sorted(members, key=lambda e: name_key(e.name))
        if layout.get("unordered") and ordered:
            ordered.reverse()
            for node, following in zip(ordered, ordered[1:] + [None]):
                node.left = NOSTREAM
                node.right = following.id if following else NOSTREAM
            return ordered[0].id

        def make(lo, hi):
            if lo >= hi:
                return NOSTREAM
            mid = (lo + hi) // 2
            node = ordered[mid]
            node.left = make(lo, mid)
            node.right = make(mid + 1, hi)
            return node.id

        return make(0, len(ordered))

    for entry in entries:
        if entry.kind in (1, 5):
            entry.child = tree(entry.members)

    sectors = []  # bytes of each sector
    fat = []

    def chain(data):
        count = (len(data) + size - 1) // size
        if count == 0:
            return END
        first = len(sectors)
        for i in range(count):
            sectors.append(data[i * size:(i + 1) * size].ljust(size, b"\0"))
            fat.append(first + i + 1 if i + 1 < count else END)
        return first

    mini = bytearray()
    minifat = []
    for entry in entries:
        if entry.kind != 2:
            continue
        entry.size = len(entry.data)
        if entry.size == 0:
            entry.start = END
        elif entry.size < 4096:
            count = (entry.size + 63) // 64
            first = len(minifat)
            for i in range(count):
                minifat.append(first + i + 1 if i + 1 < count else END)
            mini += entry.data.ljust(count * 64, b"\0")
            entry.start = first
        else:
            entry.start = chain(entry.data)

    root.start = chain(bytes(mini)) if mini else END
    root.size = len(mini)
    minifat_bytes = b"".join(struct.pack("<I", v) for v in minifat)
    minifat_start = chain(minifat_bytes) if minifat else END
    minifat_count = (len(minifat_bytes) + size - 1) // size

    def entry_bytes(entry):
        encoded = entry.name.encode("utf-16-le")[:62]
        raw = encoded.ljust(64, b"\0")
        raw += struct.pack("<HBB", len(encoded) + 2, entry.kind, 1)
        raw += struct.pack("<III", entry.left, entry.right, entry.child)
        raw += entry.clsid + b"\0" * 20
        raw += struct.pack("<IQ", entry.start if entry.kind != 1 else 0, entry.size)
        return raw

    directory = b"".join(entry_bytes(e) for e in entries)
    empty = b"\0" * 64 + struct.pack("<HBBIII", 0, 0, 0, NOSTREAM, NOSTREAM, NOSTREAM) + b"\0" * 48
    while len(directory) % size:
        directory += empty
    directory_start = chain(directory)

    # FAT and DIFAT sectors are placed last; their count depends on itself.
    difat_per = per_fat - 1
    fat_count, difat_count = 1, 0
    while True:
        total = len(sectors) + fat_count + difat_count
        need_fat = (total + per_fat - 1) // per_fat
        need_difat = 0 if need_fat <= 109 else (need_fat - 109 + difat_per - 1) // difat_per
        if need_fat == fat_count and need_difat == difat_count:
            break
        fat_count, difat_count = need_fat, need_difat
    fat_first = len(sectors)
    fat_numbers = list(range(fat_first, fat_first + fat_count))
    fat += [FATSECT] * fat_count
    difat_first = fat_first + fat_count
    fat += [DIFSECT] * difat_count
    fat += [FREE] * (fat_count * per_fat - len(fat))
    for i in range(fat_count):
        sectors.append(b"".join(struct.pack("<I", v) for v in fat[i * per_fat:(i + 1) * per_fat]))
    rest = fat_numbers[109:]
    for i in range(difat_count):
        part = rest[i * difat_per:(i + 1) * difat_per]
        part += [FREE] * (difat_per - len(part))
        nxt = difat_first + i + 1 if i + 1 < difat_count else END
        sectors.append(b"".join(struct.pack("<I", v) for v in part) + struct.pack("<I", nxt))

    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 0x18, 0x3E, 4 if shift == 12 else 3, 0xFFFE, shift, 6)
    struct.pack_into("<I", header, 0x28, (len(directory) // size) if shift == 12 else 0)
    struct.pack_into("<IIIIIIII", header, 0x2C, fat_count, directory_start, 0, 4096, minifat_start,
                     minifat_count, difat_first if difat_count else END, difat_count)
    head_difat = fat_numbers[:109] + [FREE] * (109 - min(109, fat_count))
    header[0x4C:512] = b"".join(struct.pack("<I", v) for v in head_difat)
    header = bytes(header).ljust(size, b"\0")

    image = bytearray(header + b"".join(sectors))

    def offset(sector):
        return (sector + 1) * size

    def set_fat(sector, value):
        fat_sector = fat_numbers[sector // per_fat]
        struct.pack_into("<I", image, offset(fat_sector) + (sector % per_fat) * 4, value)

    def chain_of(start):
        out = []
        while start < 0xFFFFFFFA and len(out) < len(fat):
            out.append(start)
            start = fat[start]
        return out

    def by_name(name):
        return next(e for e in entries if e.name == name)

    for damage in layout.get("damage", []):
        what = damage["what"]
        if what == "stream_chain_loop":
            # A sector of the stream's chain points back at an earlier one (or itself).
            ch = chain_of(by_name(damage["name"]).start)
            set_fat(ch[damage.get("from", -1)], ch[damage.get("back_to", 0)])
        elif what == "directory_chain_to":
            # The directory chain goes on to the sector given (outside the file, say).
            set_fat(chain_of(directory_start)[-1], damage["sector"])
        elif what == "directory_chain_loop":
            ch = chain_of(directory_start)
            set_fat(ch[-1], ch[0])
        elif what == "minifat_loop":
            entry = by_name(damage["name"])
            start = entry.start
            count = (entry.size + 63) // 64
            source = start + damage.get("from", count - 1)
            # The mini FAT lives in its own chain; its first sector holds entries 0 .. per_fat - 1.
            struct.pack_into("<I", image, offset(minifat_start) + source * 4, start + damage.get("back_to", 0))
        elif what == "difat_loop":
            # The first DIFAT sector names itself as the next one.
            struct.pack_into("<I", image, offset(difat_first) + size - 4, difat_first)
        elif what == "tree_loop":
            # The member's right sibling becomes the storage's tree root.
            entry = by_name(damage["name"])
            parent = next(e for e in entries if entry in e.members)
            struct.pack_into("<I", image, offset(directory_start) + entry.id * 128 + 0x48, parent.child)
        elif what == "child_zero":
            entry = by_name(damage["name"])
            struct.pack_into("<I", image, offset(directory_start) + entry.id * 128 + 0x4C, 0)
        elif what == "set_size":
            entry = by_name(damage["name"])
            struct.pack_into("<I", image, offset(directory_start) + entry.id * 128 + 0x78, damage["size"])
        elif what == "header_u16":
            struct.pack_into("<H", image, damage["offset"], damage["value"])
        elif what == "header_bytes":
            image[damage["offset"]:damage["offset"] + len(bytes.fromhex(damage["hex"]))] = bytes.fromhex(damage["hex"])
        elif what == "truncate":
            del image[damage["length"]:]
        else:
            raise SystemExit("unknown damage " + what)
    return bytes(image)


def main():
    with open(sys.argv[2]) as handle:
        layout = json.load(handle)
    with open(sys.argv[1], "wb") as out:
        out.write(build(layout))


if __name__ == "__main__":
    main()
