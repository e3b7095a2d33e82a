#!/usr/bin/python3
"""Loads the resource module's shared object directly and plays its host and framework core.

  resmod_harness.py MODULE_SO CONTAINER [unittest arguments]

The host callback answers memory (100-102), the clock (2002, set by the tests), locks (2110-2113) and the core
messages the module sends (3018/3020/3021/3022 and the block loans 3032/3033, served from the container file).
Replies are decoded with struct; the container's CRCs are checked against zlib.crc32 as it is read.
"""
import ctypes
import mmap
import signal
import struct
import subprocess
import sys
import threading
import unittest
import zlib

ARRAY = 0x80000000
MODULE_SO = None
CONTAINER = None

Callback = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint64))
Allocate = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_uint64)
Free = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
libc = ctypes.CDLL("libc.so.6")
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
libc.free.argtypes = [ctypes.c_void_p]


def read_container(path):
    """{(lcid, resource id): block bytes}, with every CRC checked."""
    with open(path, "rb") as source:
        data = source.read()
    version, count, table_crc = struct.unpack_from("<III", data, 0)
    assert version == 1 and count == 45
    table = data[12:12 + 16 * count]
    assert zlib.crc32(table) == table_crc
    blocks = {}
    lcids = []
    for i in range(count):
        lcid, items, list_offset, list_crc = struct.unpack_from("<IIII", table, 16 * i)
        lcids.append(lcid)
        item_list = data[12 + list_offset:12 + list_offset + 24 * items]
        assert zlib.crc32(item_list) == list_crc
        for j in range(items):
            resource, size, offset, size_again, crc, reserved = struct.unpack_from("<IIIIII", item_list, 24 * j)
            assert size == size_again and reserved == 0
            block = data[12 + offset:12 + offset + size]
            assert zlib.crc32(block) == crc
            blocks[(lcid, resource)] = block
    assert lcids == sorted(lcids)
    return blocks


class Host:
    """The module's host and framework core."""

    def __init__(self, blocks):
        self.blocks = dict(blocks)
        self.now = 1_700_000_000
        self.build = 7
        self.installed_build = 7
        self.lent = {}
        self.buffers = {}
        self.lends = []
        self.releases = []
        self.received = []
        self.locks = {}
        self.destroyed_locks = []
        self.allocations = set()
        self.find_dispatch = None
        self.properties = None
        self.codebase = None
        self.lock = threading.Lock()
        self.callback = Callback(self.handle)

    def handle(self, message, slots):
        number = message & ~ARRAY
        assert message & ARRAY, "the module calls its host in the array form"
        with self.lock:
            self.received.append((number, ctypes.addressof(slots.contents) if slots else 0))
        if number == 100:
            block = libc.malloc(max(1, slots[0]))
            self.allocations.add(block)
            ctypes.c_uint64.from_address(slots[1]).value = block or 0
            return 0 if block else 7002
        if number == 101:
            if slots[0]:
                self.allocations.discard(slots[0])
                libc.free(slots[0])
            return 0
        if number == 2002:
            if not slots[0]:
                return 7010
            ctypes.c_uint64.from_address(slots[0]).value = self.now
            return 0
        if number == 2006:
            if self.properties is None:
                return 7000
            capacity = ctypes.c_uint64.from_address(slots[1])
            needed = len(self.properties)
            if capacity.value < needed:
                capacity.value = needed
                return 7009
            ctypes.memmove(slots[0], self.properties, needed)
            capacity.value = needed
            return 0
        if number == 2023:
            if self.codebase is None:
                return 7000
            ctypes.memmove(slots[0], struct.pack("<4H", *self.codebase), 8)
            return 0
        if number == 2110:
            handle = len(self.locks) + 1
            self.locks[handle] = threading.RLock()
            ctypes.c_uint64.from_address(slots[0]).value = handle
            return 0
        if number == 2111:
            self.locks[slots[0]].acquire()
            return 0
        if number == 2112:
            self.locks[slots[0]].release()
            return 0
        if number == 2113:
            del self.locks[slots[0]]
            self.destroyed_locks.append(slots[0])
            return 0
        if number == 3018:
            ctypes.c_uint64.from_address(slots[5]).value = 0x5000
            return 0
        if number == 3020:
            return 0
        if number == 3021:
            if self.find_dispatch is None:
                return 7011
            ctypes.c_void_p.from_address(slots[1]).value = ctypes.cast(self.find_dispatch, ctypes.c_void_p).value
            return 0
        if number == 3022:
            build = self.installed_build if slots[0] == 0x5000 else self.build
            if slots[3]:
                ctypes.c_uint32.from_address(slots[3]).value = build
            return 0
        if number == 3032:
            key = (slots[1] & 0xFFFFFFFF, slots[2] & 0xFFFFFFFF)
            with self.lock:
                self.lends.append(key)
            block = self.blocks.get(key)
            if block is None:
                return 7016
            buffer = ctypes.create_string_buffer(block, len(block))
            address = ctypes.addressof(buffer)
            self.buffers[address] = buffer
            self.lent[address] = key
            ctypes.c_void_p.from_address(slots[3]).value = address
            if slots[4]:
                ctypes.c_uint64.from_address(slots[4]).value = len(block)
            return 0
        if number == 3033:
            key = self.lent.pop(slots[1])
            with self.lock:
                self.releases.append(key)
            return 0
        return 7000


class ModuleAllocator(ctypes.Structure):
    _fields_ = [("reserved", ctypes.c_void_p), ("allocate", Allocate), ("free", Free)]


def python_allocator():
    return ModuleAllocator(None, Allocate(lambda size: libc.malloc(max(1, size))), Free(libc.free))


class WideString(ctypes.Structure):
    _fields_ = [("storage", ctypes.c_uint8 * 16), ("length", ctypes.c_uint64), ("capacity", ctypes.c_uint64),
                ("ops", ctypes.c_void_p)]


class ByteVector(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("count", ctypes.c_uint64), ("capacity", ctypes.c_uint64),
                ("ops", ctypes.c_void_p)]


class Interface(ctypes.Structure):
    _fields_ = [("reserved", ctypes.c_void_p), ("host", ctypes.c_void_p), ("dispatch", ctypes.c_void_p)]


def string_text(string, unit):
    inline = 16 // unit - 1
    raw = bytes(string.storage)
    if string.capacity > inline:
        pointer = struct.unpack("<Q", raw[:8])[0]
        raw = ctypes.string_at(pointer, (string.length + 1) * unit)
    data = raw[:(string.length + 1) * unit]
    assert data[-unit:] == b"\0" * unit, "the text ends with a NUL"
    return data[:-unit].decode("utf-16-le" if unit == 2 else "utf-8", errors="surrogatepass")


def free_string(string, unit):
    if string.capacity > 16 // unit - 1:
        libc.free(struct.unpack("<Q", bytes(string.storage)[:8])[0])


class ModuleTest(unittest.TestCase):
    def setUp(self):
        self.module = ctypes.CDLL(MODULE_SO)
        self.entry = self.module.module_init_entry
        self.entry.restype = ctypes.c_uint32
        self.entry.argtypes = [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_void_p,
                               ctypes.c_uint32, ctypes.c_uint64]
        self.dispatch = self.module.module_dispatch
        self.dispatch.restype = ctypes.c_uint32
        self.host = Host(read_container(CONTAINER))
        self.allocator = python_allocator()
        self.loaded = False

    def tearDown(self):
        if self.loaded:
            self.assertEqual(self.entry(1, None, 0, 0, None, 0, 0), 0)
            self.assertEqual(self.host.lent, {}, "every lent block is given back at unload")
            self.assertEqual(self.host.locks, {}, "every lock is destroyed at unload")

    def load(self, flags=0, previous=None):
        slot = ctypes.c_void_p(ctypes.addressof(previous) if previous is not None else None)
        answer = self.entry(0, ctypes.byref(slot), 0, 0, ctypes.cast(self.host.callback, ctypes.c_void_p), flags,
                            0x1234)
        self.assertEqual(answer, 0)
        self.loaded = True
        return slot

    def send(self, message, *arguments):
        slots = (ctypes.c_uint64 * max(1, len(arguments)))(*arguments)
        return self.dispatch(ctypes.c_uint32(message | ARRAY), slots)

    def text(self, text_id, lcid=1033, form=1):
        string = WideString()
        string.capacity = 7
        string.ops = ctypes.addressof(self.allocator)
        answer = self.send(18017, text_id, lcid, form, ctypes.addressof(string))
        try:
            return answer, string_text(string, 2)
        finally:
            free_string(string, 2)


class LinkAndEntryTest(ModuleTest):
    def test_the_module_needs_only_the_c_library_and_exports_its_two_entry_points(self):
        dynamic = subprocess.run(["readelf", "-dW", MODULE_SO], capture_output=True, text=True, check=True).stdout
        needed = sorted(line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line)
        self.assertTrue(set(needed) <= {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}, needed)
        symbols = subprocess.run(["nm", "-D", "--defined-only", MODULE_SO], capture_output=True, text=True,
                                 check=True).stdout.split()
        exported = sorted(word for word in symbols if word.startswith("module_") or word.startswith("_Z"))
        self.assertEqual(exported, ["module_dispatch", "module_init_entry"])

    def test_unload_destroys_the_exit_list_lock_first_and_releases_every_block(self):
        self.load()
        self.text(0x20000000)
        created = sorted(self.host.locks)
        self.assertGreaterEqual(len(created), 2)
        self.assertEqual(self.entry(1, None, 0, 0, None, 0, 0), 0)
        self.loaded = False
        # The exit list's lock is made last, after the static objects, and destroyed before their routines run.
        self.assertEqual(self.host.destroyed_locks[0], created[-1])
        self.assertEqual(sorted(self.host.destroyed_locks), created)
        self.assertEqual(self.host.allocations, set(), "the exit list and every other block are released")
        self.assertEqual(self.entry(1, None, 0, 0, None, 0, 0), 0, "a second unload runs nothing")

    def test_entry_reasons_and_missing_arguments(self):
        self.assertEqual(self.entry(2, None, 0, 0, None, 0, 0), 7000)
        self.assertEqual(self.entry(1, None, 0, 0, None, 0, 0), 0)
        slot = ctypes.c_void_p(0x77)
        self.assertEqual(self.entry(0, ctypes.byref(slot), 0, 0, None, 0, 0), 7001)
        self.assertEqual(slot.value, 0x77, "a failed load leaves the slot as it was")
        self.assertEqual(self.entry(0, None, 0, 0, ctypes.cast(self.host.callback, ctypes.c_void_p), 0, 0), 7001)

    def test_messages_it_does_not_serve_go_to_the_host_or_the_next_module(self):
        slot = self.load()
        interface = Interface.from_address(slot.value)
        self.assertEqual(interface.dispatch, ctypes.cast(self.dispatch, ctypes.c_void_p).value)
        for message, reaches_host in [(1500, True), (3005, True), (4500, False), (0, False), (18011, False)]:
            self.host.received.clear()
            arguments = (ctypes.c_uint64 * 2)(11, 22)
            answer = self.dispatch(ctypes.c_uint32(message | ARRAY), arguments)
            self.assertEqual(answer, 7000, message)
            forwarded = [entry for entry in self.host.received if entry[0] == message]
            self.assertEqual(forwarded, [(message, ctypes.addressof(arguments))] if reaches_host else [], message)

    def test_core_messages_go_to_the_interface_that_stood_in_the_slot(self):
        seen = []
        other = Callback(lambda message, slots: seen.append((message, slots[0])) or 42)
        previous = Interface(None, None, ctypes.cast(other, ctypes.c_void_p).value)
        slot = self.load(flags=0x8000, previous=previous)
        self.assertNotEqual(slot.value, ctypes.addressof(previous))
        self.assertEqual(self.send(3005, 99), 42)
        self.assertEqual(seen[-1], (3005 | ARRAY, 99))


class TextTest(ModuleTest):
    def test_texts_by_language_with_the_fallback_and_the_aliases(self):
        self.load()
        cases = [
            (0x20000000, 1033, 1, 0, "Sentivar endpoint protection"),
            (0x20000000, 1031, 1, 0, "Sentivar Endpunktschutz"),
            (0x20000004, 1031, 1, 0, "All texts of this module are maintained by the Sentivar team."),
            (0x20000003, 9242, 1, 0, "Jezik"),
            (0x20000003, 1041, 1, 0, "Language"),
            (0x20000005, 1033, 0, 0, "Surrogate test: \U0001F600 and \u00e9"),
            (0x1E000001, 0, 1, 0, "Module framework core"),
            (0x20000099, 1033, 1, 18003, ""),
            (0x55000000, 1033, 1, 18003, ""),
            (0x20000000, 1033, 3, 7000, ""),
            (0x2000000B, 1033, 1, 0, "Tom's <b>&</b>\tend\r\nnext \"line\""),
            (0x2000000B, 1033, 2, 0, "Tom&apos;s &lt;b&gt;&amp;&lt;/b&gt; end<br>next &quot;line&quot;"),
        ]
        for text_id, lcid, form, answer, expected in cases:
            self.assertEqual(self.text(text_id, lcid, form), (answer, expected), hex(text_id))

    def test_wide_copy_out_stores_the_needed_size_then_copies(self):
        self.load()
        capacity = ctypes.c_uint64(0)
        self.assertEqual(self.send(18001, 0x20000003, 0, ctypes.addressof(capacity)), 18002)
        self.assertEqual(capacity.value, len("Language") + 1)
        buffer = ctypes.create_string_buffer(2 * capacity.value)
        self.assertEqual(self.send(18003, 0x20000003, ctypes.addressof(buffer), ctypes.addressof(capacity), 1036), 0)
        self.assertEqual(buffer.raw.decode("utf-16-le"), "Langue\0\0\0")
        self.assertEqual(capacity.value, 9, "a copy leaves the capacity word alone")
        self.assertEqual(self.send(18001, 0x20000003, 0, 0), 7010)

    def test_utf8_text_into_a_narrow_string(self):
        self.load()
        string = WideString()
        string.capacity = 15
        string.ops = ctypes.addressof(self.allocator)
        self.assertEqual(self.send(18022, 0x20000005, 1033, 1, ctypes.addressof(string)), 0)
        self.assertEqual(string_text(string, 1), "Surrogate test: \U0001F600 and \u00e9")
        free_string(string, 1)

    def test_languages_the_current_language_and_its_code(self):
        self.load()
        count = ctypes.c_uint64(0)
        self.assertEqual(self.send(18009, 0, ctypes.addressof(count)), 18002)
        self.assertEqual(count.value, 45)
        codes = (ctypes.c_uint16 * 45)()
        self.assertEqual(self.send(18009, ctypes.addressof(codes), ctypes.addressof(count)), 0)
        self.assertEqual(list(codes)[:3], [3073, 1026, 1027])
        self.assertEqual(list(codes)[9], 1033)
        lcid = ctypes.c_uint16(0)
        code = ctypes.create_string_buffer(8)
        for value, answer, current, text in [(1031, 0, 1031, "DEU"), (1, 18006, 1031, "DEU"),
                                             (64537, 0, 1049, "RUS"), (9242, 0, 2074, "SRL")]:
            self.assertEqual(self.send(18000, value), answer, value)
            self.assertEqual(self.send(18015, ctypes.addressof(lcid), ctypes.addressof(code), 4), 0)
            self.assertEqual((lcid.value, code.raw[:6].decode("utf-16-le")), (current, text))
        self.assertEqual(self.send(18015, ctypes.addressof(lcid), ctypes.addressof(code), 3), 18002)
        self.assertEqual(self.send(18015, ctypes.addressof(lcid), 0, 0), 0)
        self.assertEqual(self.text(0x20000003, 0), (0, "Jezik"), "language 0 is the current one")

    def test_text_ids_of_a_block_and_raw_item_bytes(self):
        self.load()
        count = ctypes.c_uint64(16)
        indices = (ctypes.c_uint16 * 16)()
        self.assertEqual(self.send(18012, 0x20, 0x00, ctypes.addressof(indices), ctypes.addressof(count)), 0)
        self.assertEqual(list(indices)[:count.value], list(range(10)) + list(range(11, 16)))
        size = ctypes.c_uint64(0)
        self.assertEqual(self.send(18002, 0x20000003, 0, ctypes.addressof(size)), 18002)
        self.assertEqual(size.value, 2, "one word, one token")
        self.assertEqual(self.send(18004, 0x31010000, 0, ctypes.addressof(size), 1033), 18002)
        self.assertGreater(size.value, 2)

    def test_a_damaged_token_answers_undecodable_and_the_module_goes_on(self):
        key = (1033, 0x2000)
        block = bytearray(self.host.blocks[key])
        first = struct.unpack_from("<I", block, 16)[0]
        struct.pack_into("<H", block, first, 0xFFFE)
        self.host.blocks[key] = bytes(block)
        self.load()
        self.assertEqual(self.text(0x20000000), (5000, ""))
        self.assertEqual(self.text(0x1E000002), (0, "Update service"))

    def test_a_block_whose_offsets_leave_it_is_not_read(self):
        key = (1031, 0x2000)
        block = bytearray(self.host.blocks[key])
        struct.pack_into("<I", block, 16, len(block) + 100)
        self.host.blocks[key] = bytes(block)
        self.load()
        self.assertEqual(self.text(0x20000000, 1031), (0, "Sentivar endpoint protection"),
                         "an unusable block falls back to 1033")


class BuiltinTextTest(ModuleTest):
    def test_aliases_and_texts_composed_from_patterns_and_formats(self):
        self.load()
        path = "C:\\Temp\\x.exe"
        cases = [
            (0x07170005, 1033, (0, "Found by the file guard")),
            (0x07170005, 1031, (0, "Gefunden von dem Dateischutz")),
            (0x07170005, 1036, (5000, "")),  # a pattern with more conversions than arguments
            (0x07170006, 1033, (18003, "")),
            (0x0700003B, 1031, (0, "Detection removed")),
            (0x131D003F, 1033, (0, "Blocked by a rule")),
            (0x07000099, 1033, (18003, "")),
            (0x0E000062, 1033, (0, "Threat found: " + path + " (quarantined, high, scan)")),
            (0x0E000059, 1033, (0, "Threat found: " + path + "&#x0D;&#x0A;see &lt;log&gt; (quarantined, high, scan)")),
            (0x0E000063, 1031, (0, path + " - Bedrohung gefunden [quarantined/high]")),
            (0x0E000064, 1033, (18003, "")),
        ]
        for text_id, lcid, expected in cases:
            self.assertEqual(self.text(text_id, lcid), expected, (hex(text_id), lcid))


class PageTemplateTest(ModuleTest):
    def page(self, template_id, lcid):
        size = ctypes.c_uint64(0)
        answer = self.send(18004, template_id, 0, ctypes.addressof(size), lcid)
        if answer != 18002:
            return answer, b""
        buffer = ctypes.create_string_buffer(size.value)
        answer = self.send(18004, template_id, ctypes.addressof(buffer), ctypes.addressof(size), lcid)
        return answer, buffer.raw[:size.value]

    def test_pages_are_skeletons_with_their_placeholders_replaced(self):
        self.load()
        answer, page = self.page(0x09010000, 1031)
        self.assertEqual(answer, 0)
        self.assertEqual(page.decode("utf-8"),
                         "<html><head><title>Seite gesperrt</title></head><body><h1>Access to this page was blocked.</h1>"
                         "<p>Details</p><p>Web page:</p><p>Category:</p><p>Comment:</p>"
                         "<p>Ask your administrator if you need this page.</p>"
                         "<a href=\"https://help.sentivar.example/blocked\">Learn more</a>"
                         "<footer>Seite gesperrt</footer></body></html>")
        answer, blocked = self.page(0x09010007, 1033)
        self.assertEqual(answer, 0)
        self.assertIn(b"<p>%CATEGORY_LIST%</p>", blocked)
        self.assertNotIn(b"%STR_", blocked)
        answer, by_list = self.page(0x09010008, 1033)
        self.assertIn(b"<p>Blocked by the category list of your policy</p>", by_list)
        self.assertEqual(self.page(0x09010003, 1033), (18003, b""), "its skeleton is missing")
        self.assertEqual(self.page(0x09010001, 1033), (18003, b""))


class MessageRecordTest(ModuleTest):
    def message(self, text_id, arguments, lcid=1033, record=None):
        if record is None:
            tail = wide(arguments) if arguments is not None else b""
            record = struct.pack("<IIII", 16, 16 + len(tail), text_id, 16 if arguments is not None else 0) + tail
        # The record ends right at a page the process may not read.
        pages = mmap.mmap(-1, 2 * mmap.PAGESIZE)
        anchor = ctypes.c_char.from_buffer(pages)
        base = ctypes.addressof(anchor)
        libc.mprotect(base + mmap.PAGESIZE, mmap.PAGESIZE, 0)
        address = base + mmap.PAGESIZE - len(record)
        ctypes.memmove(address, record, len(record))
        string = WideString()
        string.capacity = 7
        string.ops = ctypes.addressof(self.allocator)
        try:
            answer = self.send(18016, address, ctypes.addressof(string), lcid)
            return answer, string_text(string, 2)
        finally:
            free_string(string, 2)
            libc.mprotect(base + mmap.PAGESIZE, mmap.PAGESIZE, 3)
            del anchor
            pages.close()

    def test_messages_read_nothing_past_their_stated_size(self):
        self.load()
        arguments = wide("${Count}=2")
        unended = arguments[:-2]
        cases = [
            ("size below the fixed part", struct.pack("<IIII", 16, 15, 0x2000000C, 0), 7011),
            ("arguments inside the fixed part", struct.pack("<IIII", 16, 16 + len(arguments), 0x2000000C, 8)
             + arguments, 7011),
            ("arguments at the end", struct.pack("<IIII", 16, 16, 0x2000000C, 16), 7011),
            ("arguments without their NUL", struct.pack("<IIII", 16, 16 + len(unended), 0x2000000C, 16) + unended,
             7011),
            ("NUL past the stated size", struct.pack("<IIII", 16, 16 + len(unended), 0x2000000C, 16) + arguments,
             7011),
            ("arguments up to the end", struct.pack("<IIII", 16, 16 + len(arguments), 0x2000000C, 16) + arguments,
             0),
            ("no arguments", struct.pack("<IIII", 16, 16, 0x2000000C, 0), 0),
        ]
        for name, record, answer in cases:
            self.assertEqual(self.message(0, None, record=record)[0], answer, name)
        self.assertEqual(self.message(0, None, record=cases[5][1]), (0, "Moved 2 to ."))

    def test_messages_take_their_arguments_and_plural_forms(self):
        self.load()
        place = "#{Place}=%d" % 0x2000000E
        cases = [
            ("#{Count}=%d,1|%s" % (0x2000000D, place), 1033, (0, "Moved one item to the quarantine.")),
            ("#{Count}=%d,3|%s" % (0x2000000D, place), 9242, (0, "Moved 3 items to the quarantine.")),
            ("#{Count}=%d,7|%s" % (0x2000000D, place), 1033, (0, "Moved 7 items in all to the quarantine.")),
            ("#{Count}=%d,0|%s" % (0x2000000D, place), 1033, (0, "Moved  to the quarantine.")),
            ("${Count}=a \\| b|%s" % place, 1033, (0, "Moved a | b to the quarantine.")),
            (None, 1033, (0, "Moved ${Count} to ${Place}.")),
            ("#{Count}", 1033, (5000, "")),
            ("#{Count}=%d" % 0x20000099, 1033, (18003, "")),
            ("#{Count}=%d,2" % 0x2000000D, 1, (18006, "")),
        ]
        for arguments, lcid, expected in cases:
            self.assertEqual(self.message(0x2000000C, arguments, lcid), expected, arguments)


class CacheTest(ModuleTest):
    def test_blocks_are_fetched_once_and_swept_after_five_idle_minutes(self):
        self.load()
        self.text(0x20000000)
        self.text(0x20000001)
        self.assertEqual(self.host.lends.count((1033, 0x2000)), 1)
        self.host.now += 301
        self.text(0x1E000001)  # the first sweep only starts the clock
        self.host.now += 301
        self.text(0x1E000001)
        self.assertIn((1033, 0x2000), self.host.releases)
        self.text(0x20000000)
        self.assertEqual(self.host.lends.count((1033, 0x2000)), 2)

    def test_a_changed_installed_build_answers_module_changed_and_caches_nothing(self):
        self.load()
        self.assertEqual(self.text(0x20000000), (0, "Sentivar endpoint protection"))
        self.host.installed_build = 8
        self.assertEqual(self.text(0x20000001), (0, "Resource module"), "hits keep working")
        self.assertEqual(self.text(0x1E000001), (18008, ""))
        self.assertIn((1033, 0x1E00), self.host.releases)
        self.assertEqual(self.text(0x1E000001), (18008, ""))
        self.assertEqual(self.host.lends.count((1033, 0x1E00)), 2, "nothing was cached")

    def test_kept_blocks_never_expire_and_are_never_version_checked(self):
        self.load(flags=0x4000)
        self.host.installed_build = 8
        self.assertEqual(self.text(0x20000000), (0, "Sentivar endpoint protection"))
        for _ in range(3):
            self.host.now += 1000
            self.text(0x1E000001)
        self.assertEqual(self.host.releases, [])
        self.assertFalse([entry for entry in self.host.received if entry[0] in (3018, 3020)])
        self.assertIn(2064, [entry[0] for entry in self.host.received])

    def test_concurrent_lookups_share_the_cache(self):
        self.load()
        failures = []

        def lookups():
            for _ in range(50):
                if self.text(0x20000000, 1031) != (0, "Sentivar Endpunktschutz"):
                    failures.append(1)
        threads = [threading.Thread(target=lookups) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        self.assertEqual(self.host.lends.count((1031, 0x2000)), 1)


def item(item_id, value):
    return struct.pack("<II", item_id, len(value)) + value


def wide(text):
    return (text + "\0").encode("utf-16-le")


def properties(flags=None, flags32=None, product_type=None, version=None, package=None, os_type=None, kind=None,
               kind_text=None):
    data = b""
    if flags is not None:
        data += item(0x00062F0F, struct.pack("<Q", flags))
    if flags32 is not None:
        data += item(0x00052EF7, struct.pack("<I", flags32))
    if product_type is not None:
        data += item(0x000E2EF8, wide(product_type))
    if version is not None:
        data += item(0x000E2EE2, wide(version))
    if package is not None:
        data += item(0x00052F11, struct.pack("<I", package))
    if os_type is not None:
        data += item(0x00052EE1, struct.pack("<I", os_type))
    if kind is not None:
        data += item(0x00052EED, struct.pack("<I", kind))
    if kind_text is not None:
        data += item(0x000E2EEC, wide(kind_text))
    return data


ORDINARY = "Sentivar endpoint protection"


class ProductConditionTest(ModuleTest):
    def text_for(self, text_id, data, lcid=1033):
        string = WideString()
        string.capacity = 7
        string.ops = ctypes.addressof(self.allocator)
        buffer = ctypes.create_string_buffer(data, max(1, len(data)))
        answer = self.send(18024, text_id, lcid, ctypes.addressof(buffer), len(data), ctypes.addressof(string))
        try:
            return answer, string_text(string, 2)
        finally:
            free_string(string, 2)

    def test_a_callers_product_decides_the_wording(self):
        self.load()
        cases = [
            (0x20000000, properties(product_type="SRV-Edge", version="12.1"), "Sentivar server protection"),
            (0x20000000, properties(product_type="SRV-Edge", version="11.9.9.9"), ORDINARY),
            (0x20000000, properties(product_type="XSRV-Edge", version="13.0"), ORDINARY),
            (0x20000000, properties(flags=0x2), "Sentivar home protection"),
            (0x20000000, properties(flags=0, flags32=0x2), "Sentivar home protection"),
            (0x20000000, properties(flags=0x8), ORDINARY),
            (0x20000004, properties(package=300), "The texts of this package are maintained by its distributor."),
            (0x20000004, properties(package=301), "All texts of this module are maintained by the Sentivar team."),
            (0x20000001, properties(os_type=4), "Resource module for Linux"),
            (0x20000001, properties(os_type=0x104), "Resource module"),
            (0x2000000A, b"\0" * 8, "Resource module"),
            # The walk stops at an item that claims more bytes than remain: the home flag behind it is not seen.
            (0x20000000, struct.pack("<II", 1, 64) + properties(flags=0x2), ORDINARY),
        ]
        for text_id, data, expected in cases:
            self.assertEqual(self.text_for(text_id, data), (0, expected), (hex(text_id), data))
        self.assertEqual(self.text_for(0x20000000, b""), (7010, ""))

    def test_the_modules_own_product_comes_from_the_host_once(self):
        self.host.properties = properties(flags=0x2, version="17.1")
        self.host.codebase = (10, 60, 1, 0)
        self.load()
        self.assertEqual(self.text(0x20000000), (0, "Sentivar home protection"))
        self.assertEqual(self.text(0x20000000, 1031), (0, "Sentivar Heimschutz"))
        self.host.properties = properties(flags=0x8)
        self.assertEqual(self.text(0x20000000), (0, "Sentivar home protection"), "read once while loaded")
        self.assertEqual([entry[0] for entry in self.host.received].count(2006), 1)

    def test_a_property_list_larger_than_the_first_buffer_is_asked_for_again(self):
        self.host.properties = struct.pack("<II", 0x7777, 5000) + b"\1" * 5000 + properties(flags=0x2)
        self.load()
        self.assertEqual(self.text(0x20000000), (0, "Sentivar home protection"))

    def test_console_wording_of_module_names(self):
        self.host.properties = properties(kind=3, kind_text="Server")
        self.load()
        result = ctypes.c_uint32(0)
        self.assertEqual(self.send(18014, 9, 18, ctypes.addressof(result)), 0)
        self.assertEqual(result.value, 0x1E00002A)

    def test_pattern_conditions_evaluate_on_many_threads_at_once(self):
        self.load()
        server = properties(product_type="SRV-Edge", version="12.1")
        other = properties(product_type="Desk", version="12.1")
        failures = []

        def lookups(data, expected):
            for _ in range(100):
                if self.text_for(0x20000000, data) != (0, expected):
                    failures.append(data)
        threads = [threading.Thread(target=lookups, args=(server if i % 2 else other,
                                                          "Sentivar server protection" if i % 2 else ORDINARY))
                   for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])


class NamesAndCountriesTest(ModuleTest):
    def named(self, message, name, lcid=1033, unit=2):
        string = WideString()
        string.capacity = 7 if unit == 2 else 15
        string.ops = ctypes.addressof(self.allocator)
        text = ctypes.create_string_buffer(name.encode("utf-8"))
        answer = self.send(message, ctypes.addressof(text), lcid, 1, ctypes.addressof(string))
        try:
            return answer, string_text(string, unit)
        finally:
            free_string(string, unit)

    def test_texts_by_name(self):
        self.load()
        cases = [
            (18019, "about.product", 1031, 2, (0, "Sentivar Endpunktschutz")),
            (18019, "module.update-service", 1033, 2, (0, "Update service")),
            (18023, "module.translation-tables", 1031, 1, (0, "\u00dcbersetzungstabellen")),
            (18019, "about.unknown", 1033, 2, (18003, "")),
            (18019, "", 1033, 2, (18003, "")),
        ]
        for message, name, lcid, unit, expected in cases:
            self.assertEqual(self.named(message, name, lcid, unit), expected, name)
        self.assertEqual(self.send(18019, 0, 1033, 1, 0), 7010)

    def test_named_text_ids_are_listed_in_ascending_order(self):
        self.load()
        vector = ByteVector()
        vector.ops = ctypes.addressof(self.allocator)
        self.assertEqual(self.send(18018, ctypes.addressof(vector)), 0)
        ids = list(struct.unpack("<%dI" % vector.count, ctypes.string_at(vector.data, 4 * vector.count)))
        libc.free(vector.data)
        self.assertEqual(ids, sorted(ids))
        self.assertIn(0x20000000, ids)
        self.assertIn(0x1E000002, ids)

    def test_country_codes_and_their_names(self):
        self.load()
        string = WideString()
        string.capacity = 15
        string.ops = ctypes.addressof(self.allocator)
        self.assertEqual(self.send(18020, ctypes.addressof(string)), 0)
        listing = ctypes.string_at(struct.unpack("<Q", bytes(string.storage)[:8])[0], string.length)
        free_string(string, 1)
        self.assertEqual(len(listing), 748)
        codes = listing.split(b"\0")[:-2]
        self.assertEqual(len(codes), 249)
        self.assertEqual((codes[0], codes[-1]), (b"AD", b"ZW"))
        self.assertTrue(listing.endswith(b"ZW\0\0"))
        result = ctypes.c_uint32(7)
        for code, answer, text_id in [(b"de", 0, 0x25000000 + codes.index(b"DE")), (b"DE", 0, 0x25000000 + codes.index(b"DE")),
                                      (b"XX", 18003, 0), (b"D", 18003, 0)]:
            buffer = ctypes.create_string_buffer(code)
            self.assertEqual(self.send(18021, ctypes.addressof(buffer), ctypes.addressof(result)), answer, code)
            self.assertEqual(result.value, text_id, code)
        self.assertEqual(self.text(0x25000000 + codes.index(b"DE"), 1031), (0, "Germany"))


class RecordMessageTest(ModuleTest):
    def test_record_messages_check_their_arguments_before_the_record_type(self):
        self.load()
        record = ctypes.create_string_buffer(64)
        out = ctypes.create_string_buffer(64)
        capacity = ctypes.c_uint64(64)
        offsets = (ctypes.c_uint32 * 1)(0xFFFFFFFF)
        options = (ctypes.c_uint64 * 4)(11, 1031, 0, 0)
        data, buffer = ctypes.addressof(record), ctypes.addressof(out)
        cases = [
            ("small output", 18005, (1, data, 64, 1, buffer, 15), 18002),
            ("no record", 18005, (1, 0, 64, 1, buffer, 64), 7010),
            ("type 0", 18005, (0, data, 64, 1, buffer, 64), 18000),
            ("type 35", 18007, (35, data, 64, 1, buffer, 64, ctypes.addressof(options)), 18000),
            ("type text", 18006, (35, 1, buffer, ctypes.addressof(capacity)), 18000),
            ("type text without capacity", 18006, (35, 1, buffer, 0), 7010),
            ("type text with options", 18008, (0, 1, buffer, ctypes.addressof(capacity), ctypes.addressof(options)),
             18000),
            ("export of an empty block", 18010, (1, data, 0, ctypes.addressof(offsets), buffer,
                                                  ctypes.addressof(capacity), 0), 7010),
            ("export without offsets", 18010, (1, data, 64, 0, buffer, ctypes.addressof(capacity), 0), 7010),
            ("export of type 35", 18010, (35, data, 64, ctypes.addressof(offsets), buffer,
                                          ctypes.addressof(capacity), 0), 18000),
        ]
        for name, message, arguments, answer in cases:
            self.assertEqual(self.send(message, *arguments), answer, name)
        self.assertEqual(bytes(out.raw), bytes(64), "nothing was written")


class LanguageRecordAndCodeTest(ModuleTest):
    def test_the_language_record_is_appended_to_what_the_vector_held(self):
        self.load()
        self.send(18000, 1036)
        vector = ByteVector()
        vector.ops = ctypes.addressof(self.allocator)
        self.assertEqual(self.send(60005, ctypes.addressof(vector)), 0)
        self.assertEqual(self.send(60005, ctypes.addressof(vector)), 0)
        self.assertEqual(ctypes.string_at(vector.data, vector.count), struct.pack("<IIII", 8, 1036, 8, 1036))
        libc.free(vector.data)

    def test_adopting_another_modules_language(self):
        self.load()
        self.assertEqual(self.send(60001, 0), 0)
        records = {"good": struct.pack("<II", 8, 1041), "short": struct.pack("<I", 8)}
        chosen = ["good"]

        def other(message, slots):
            vector = ByteVector.from_address(slots[0])
            data = records[chosen[0]]
            allocator = ModuleAllocator.from_address(vector.ops)
            block = allocator.allocate(len(data))
            ctypes.memmove(block, data, len(data))
            vector.data, vector.count, vector.capacity = block, len(data), len(data)
            return 0
        self.host.find_dispatch = Callback(other)
        self.assertEqual(self.send(60001, 0x99), 0)
        lcid = ctypes.c_uint16(0)
        self.send(18015, ctypes.addressof(lcid), 0, 0)
        self.assertEqual(lcid.value, 1041)
        chosen[0] = "short"
        self.assertEqual(self.send(60001, 0x99), 7011)

    def test_text_ids_of_codes(self):
        self.load()
        result = ctypes.c_uint32(0)
        for kind, code, answer, text_id in [(9, 3, 0, 0x1E000000), (9, 40, 0, 0x1E000014), (9, 12, 18003, 0xFFFFFFFF),
                                            (6, 65, 0, 0x17000009), (6, 7, 18003, 0xFFFFFFFF),
                                            (10, 1, 18003, 0xFFFFFFFF), (2, 5, 0, 0x0910005D),
                                            (2, 0, 0, 0x09100000), (2, 512, 0, 0x09100001), (2, 2, 18003, 0xFFFFFFFF),
                                            (2, 513, 18003, 0xFFFFFFFF), (3, 54, 0, 0x0B020006),
                                            (3, 5, 18003, 0xFFFFFFFF), (8, 0x01030200, 0, 0x1600004E),
                                            (8, 0, 0, 0x1600004C), (8, 0x02020108, 0, 0x1600006E)]:
            self.assertEqual(self.send(18014, kind, code, ctypes.addressof(result)), answer, (kind, code))
            self.assertEqual(result.value, text_id, (kind, code))
        self.assertEqual(self.send(18014, 9, 3, 0), 7010)

    def test_the_modules_own_runtime_terminates_through_its_host_and_never_returns(self):
        # No message makes the module terminate, so a child process calls the std::terminate of the module's own
        # static C++ runtime, found by its local symbol, and reports what its host received.
        child = subprocess.run([sys.executable, __file__, "--terminate-child", MODULE_SO, CONTAINER],
                               capture_output=True, text=True, timeout=120)
        self.assertIn("host received 2068", child.stdout, child.stderr)
        self.assertNotIn("terminate returned", child.stdout)
        self.assertEqual(child.returncode, -signal.SIGILL, child.stderr)


def local_symbol_offsets(module_so, names):
    listing = subprocess.run(["nm", "--defined-only", module_so], capture_output=True, text=True, check=True).stdout
    offsets = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] in names:
            offsets[parts[2]] = int(parts[0], 16)
    return offsets


def terminate_child(module_so, container):
    """Loads the module, then calls its runtime's std::terminate; the module must call its host with 2068 and
    trap rather than come back."""
    offsets = local_symbol_offsets(module_so, {"module_dispatch", "_ZSt9terminatev"})
    module = ctypes.CDLL(module_so)
    host = Host(read_container(container))

    def reporting(message, slots):
        if message & ~ARRAY == 2068:
            print("host received 2068", flush=True)
            return 0
        return host.handle(message, slots)

    host.callback = Callback(reporting)
    entry = module.module_init_entry
    entry.restype = ctypes.c_uint32
    entry.argtypes = [ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_void_p,
                      ctypes.c_uint32, ctypes.c_uint64]
    slot = ctypes.c_void_p(None)
    if entry(0, ctypes.byref(slot), 0, 0, ctypes.cast(host.callback, ctypes.c_void_p), 0, 0x1234) != 0:
        print("load failed", flush=True)
        sys.exit(3)
    base = ctypes.cast(module.module_dispatch, ctypes.c_void_p).value - offsets["module_dispatch"]
    terminate = ctypes.CFUNCTYPE(None)(base + offsets["_ZSt9terminatev"])
    terminate()
    print("terminate returned", flush=True)
    sys.exit(4)


if __name__ == "__main__":
    if sys.argv[1] == "--terminate-child":
        terminate_child(sys.argv[2], sys.argv[3])
    MODULE_SO, CONTAINER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
