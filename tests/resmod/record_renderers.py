#!/usr/bin/python3
"""Record renderers of the resource module, driven through its messages by the ctypes host of resmod_harness.

  record_renderers.py MODULE_SO CONTAINER [unittest arguments]

Records are written here from their layouts. Every record the module renders is placed so that it ends right at
a page the process may not read: a renderer that reads past a record's end crashes the run.
"""
import ctypes
import mmap
import struct
import sys
import unittest

import resmod_harness
from resmod_harness import Host, ModuleTest, libc, properties, read_container

PAGE = mmap.PAGESIZE
libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
FILETIME_OF_UNIX_ZERO = 116444736000000000


def wide(text):
    return (text + "\0").encode("utf-16-le")


class RecordWriter:
    """A fixed part of u32 words, then the blocks and texts that its offsets point at, counted from the start."""

    def __init__(self, words):
        self.words = list(words)
        self.tail = b""
        self.boundaries = [4 * (i + 1) for i in range(len(self.words))]

    def append(self, data):
        offset = 4 * len(self.words) + len(self.tail)
        self.tail += data
        self.boundaries.append(offset + len(data))
        return offset

    def text(self, value):
        return 0 if value is None else self.append(wide(value))

    def set(self, index, value):
        self.words[index] = value

    def bytes(self):
        return struct.pack("<%dI" % len(self.words), *self.words) + self.tail


class GuardedBuffer:
    """Two pages, the second unreadable; data is copied to end at the boundary."""

    def __init__(self, pages=16):
        self.size = pages * PAGE
        self.map = mmap.mmap(-1, self.size + PAGE)
        self.anchor = ctypes.c_char.from_buffer(self.map)
        self.base = ctypes.addressof(self.anchor)
        assert libc.mprotect(self.base + self.size, PAGE, 0) == 0

    def place(self, data):
        assert len(data) <= self.size
        address = self.base + self.size - len(data)
        ctypes.memmove(address, data, len(data))
        return address


def parse_detail_table(raw):
    total, flags, cells, rows = struct.unpack_from("<IIII", raw, 0)
    assert total <= len(raw)
    table = []
    for r in range(rows):
        start = struct.unpack_from("<I", raw, 16 + 4 * r)[0]
        severity = struct.unpack_from("<I", raw, start)[0]
        texts = []
        for c in range(cells):
            at = start + struct.unpack_from("<I", raw, start + 4 + 4 * c)[0]
            end = at
            while raw[end:end + 2] != b"\0\0":
                end += 2
            texts.append(raw[at:end].decode("utf-16-le"))
        table.append((severity, texts))
    return flags, table


def parse_export(raw):
    table_id = struct.unpack_from("<I", raw, 0)[0]

    def block(at):
        size, n = struct.unpack_from("<II", raw, at)
        offsets = struct.unpack_from("<%dI" % n, raw, at + 8)
        return size, n, offsets

    size, n, offsets = block(4)
    columns = []
    for offset in offsets:
        length = struct.unpack_from("<I", raw, 4 + offset + 4)[0]
        columns.append(raw[4 + offset + 8:4 + offset + 8 + length].decode("ascii"))
    at = 4 + size
    rows = []
    while at < len(raw):
        size, n, offsets = block(at)
        ends = list(offsets[1:]) + [size]
        rows.append([raw[at + offset:at + end].decode("utf-8") for offset, end in zip(offsets, ends)])
        at += size
    return table_id, columns, rows


class DateHost(Host):
    """Formats dates as "D<seconds>" and times as "T<seconds>"; either can be made to fail."""

    def __init__(self, blocks):
        super().__init__(blocks)
        self.failing = set()

    def handle(self, message, slots):
        number = message & ~resmod_harness.ARRAY
        if number in (2013, 2014):
            if number in self.failing:
                return 5000
            text = ("D" if number == 2013 else "T") + str(slots[0])
            assert slots[1] == 0 and slots[3] in (16, 32)
            ctypes.memmove(slots[2], wide(text), 2 * len(text) + 2)
            return 0
        return super().handle(message, slots)


class RendererTest(ModuleTest):
    record_type = None
    host_properties = None
    # Text blocks the container is taken to lack, by resource id.
    missing_blocks = ()
    host_class = DateHost

    def setUp(self):
        super().setUp()
        self.host = self.host_class({key: block for key, block in read_container(resmod_harness.CONTAINER).items()
                              if key[1] not in self.missing_blocks})
        self.host.properties = self.host_properties
        self.guarded = GuardedBuffer()
        self.load()

    def render(self, record, form=1, capacity=4096, record_type=None):
        address = self.guarded.place(record)
        out = ctypes.create_string_buffer(capacity)
        answer = self.send(18005, record_type or self.record_type, address, len(record), form,
                           ctypes.addressof(out), capacity)
        return answer, out.raw

    def details(self, record, **kwargs):
        answer, raw = self.render(record, **kwargs)
        self.assertEqual(answer, 0)
        return parse_detail_table(raw)

    def export(self, records, seconds=1_700_000_000, ticks=0):
        data = b""
        offsets = []
        for record in records:
            offsets.append(len(data))
            filetime = FILETIME_OF_UNIX_ZERO + seconds * 10_000_000 + ticks
            header = struct.pack("<IIIIIQII", 0, 36 + len(record), 36, 0, 0, filetime, 0, 0)
            data += header + record
        offset_list = (ctypes.c_uint32 * (len(offsets) + 1))(*offsets, 0xFFFFFFFF)
        address = self.guarded.place(data)
        capacity = ctypes.c_uint64(0)
        answer = self.send(18010, self.record_type, address, len(data), ctypes.addressof(offset_list), 0,
                           ctypes.addressof(capacity), 0)
        if answer != 18002:
            return answer, None
        out = ctypes.create_string_buffer(capacity.value)
        answer = self.send(18010, self.record_type, address, len(data), ctypes.addressof(offset_list),
                           ctypes.addressof(out), ctypes.addressof(capacity), 0)
        self.assertEqual(answer, 0)
        return answer, parse_export(out.raw[:capacity.value])

    def type_text(self, form=1):
        buffer = ctypes.create_string_buffer(512)
        capacity = ctypes.c_uint64(256)
        answer = self.send(18006, self.record_type, form, ctypes.addressof(buffer), ctypes.addressof(capacity))
        return answer, buffer.raw.decode("utf-16-le").split("\0")[0] if answer == 0 else ""

    def assert_every_cut_refused(self, writer):
        record = writer.bytes()
        for cut in sorted(set([0, 1] + writer.boundaries[:-1] + [len(record) - 1])):
            self.assertEqual(self.render(record[:cut])[0], 7011, "cut at %d of %d" % (cut, len(record)))


def change_record(kind, details, user="alice", source=1, header=28, sid=None, upn=None, log_name=None,
                  details_offset=None):
    """Record type 22: header size, length, 0, kind, user, details offset, source[, SID, UPN]."""
    writer = RecordWriter([header, 0, 0, kind, 0, 0, source] + ([0, 0] if header >= 36 else []))
    if details is not None:
        words = list(details)
        block = writer.append(struct.pack("<4I", 0, *words)) if details_offset is None else details_offset
        writer.set(5, block)
        if log_name is not None:
            name = writer.text(log_name)
            writer.tail = writer.tail[:block - 4 * len(writer.words) + 4] + struct.pack("<I", name) + \
                writer.tail[block - 4 * len(writer.words) + 8:]
    writer.set(4, writer.text(user))
    if header >= 36:
        writer.set(7, writer.text(sid))
        writer.set(8, writer.text(upn))
    writer.set(1, len(writer.bytes()))
    return writer


class FeatureChangeRecordTest(RendererTest):
    record_type = 22

    def test_rows_by_kind_and_source(self):
        cases = [
            ("messages", change_record(0, [0x2D020040, 0x2D020041, 0], source=0),
             ["Change", "Quarantine emptied, Scan started", "Local user", "alice", "", ""]),
            ("three messages, one without a text", change_record(0, [0x2D020040, 0x2D020099, 0x2D020041]),
             ["Change", "Quarantine emptied, , Scan started", "Management console", "alice", "", ""]),
            ("no first message", change_record(0, [0, 0x2D020040, 0x2D020041]),
             ["Change", "No message", "Management console", "alice", "", ""]),
            ("lost message", change_record(0, [0xFFFFFFFF, 0x2D020040, 0]),
             ["Change", "Message lost", "Management console", "alice", "", ""]),
            ("known feature", change_record(1, [0x10000, 0, 1], source=6),
             ["Feature state changed", "File guard changed from Off to On", "Remote session", "alice", "", ""]),
            ("unknown feature", change_record(1, [0xABC, 2, 3], source=5),
             ["Feature state changed", "0x00000ABC changed from Paused to Unknown", "Update", "alice", "", ""]),
            ("log without details", change_record(2, None, source=9),
             ["Log action", "A log was cleared", "", "alice", "", ""]),
            ("log by name", change_record(2, [0, 0, 0], log_name="System"),
             ["Log action", "The log System was cleared", "Management console", "alice", "", ""]),
            ("log without its name", change_record(2, [0, 0, 0]),
             ["Log action", "The log  was cleared", "Management console", "alice", "", ""]),
            ("other kind", change_record(7, None), ["", "", "Management console", "alice", "", ""]),
            ("identifiers", change_record(0, [0x2D020040, 0, 0], header=36, sid="S-1-5-21", upn="alice@corp"),
             ["Change", "Quarantine emptied", "Management console", "alice", "S-1-5-21", "alice@corp"]),
            ("identifiers without a principal name", change_record(0, [0x2D020040, 0, 0], header=36, sid="S-1-5"),
             ["Change", "Quarantine emptied", "Management console", "alice", "S-1-5", ""]),
        ]
        for name, writer, cells in cases:
            flags, rows = self.details(writer.bytes())
            self.assertEqual((flags, rows), (0, [(0x10000000, cells)]), name)

    def test_type_text_and_languages(self):
        self.assertEqual(self.type_text(), (0, "Type,Description,Source,User,User SID,User UPN,"))
        self.send(18000, 1031)
        _, rows = self.details(change_record(1, [0x10000, 0, 1]).bytes())
        self.assertEqual(rows[0][1][:2], ["Feature state changed", "File guard wechselte von Off zu On"])

    def test_layout_check(self):
        valid = change_record(0, [0x2D020040, 0, 0], header=36, sid="S-1", upn="u")
        cases = [
            ("identifiers announced, no SID", change_record(0, [1, 0, 0], header=36)),
            ("no user", change_record(0, [1, 0, 0], user=None)),
            ("details outside the record", change_record(0, [1, 0, 0], details_offset=0x7FFF0000)),
            ("log name outside the record", change_record(2, [0, 0, 0], details_offset=0x7FFF0000)),
        ]
        for name, writer in cases:
            self.assertEqual(self.render(writer.bytes())[0], 7011, name)
        longer = bytearray(valid.bytes())
        struct.pack_into("<I", longer, 4, len(longer) + 1)
        self.assertEqual(self.render(bytes(longer))[0], 7011, "shorter than its stated length")
        unterminated = bytearray(valid.bytes())
        struct.pack_into("<I", unterminated, 32, len(unterminated) - 2)
        unterminated[-2:] = b"u\0"
        self.assertEqual(self.render(bytes(unterminated))[0], 7011, "principal name without its NUL")
        short_header = bytearray(change_record(0, [1, 0, 0]).bytes()[:28])
        struct.pack_into("<II", short_header, 0, 40, 28)
        self.assertEqual(self.render(bytes(short_header))[0], 7011, "identifiers announced past the end")
        for writer in [valid, change_record(2, [0, 0, 0], log_name="System"), change_record(1, [0x10000, 0, 1])]:
            self.assert_every_cut_refused(writer)

    def test_output_size_is_reported_then_used(self):
        record = change_record(0, [0x2D020040, 0, 0]).bytes()
        self.assertEqual(self.render(record, capacity=15)[0], 18002)
        answer, raw = self.render(record, capacity=16)
        self.assertEqual(answer, 18002)
        needed = struct.unpack_from("<I", raw, 0)[0]
        self.assertGreater(needed, 16)
        answer, raw = self.render(record, capacity=needed)
        self.assertEqual(answer, 0)
        self.assertLessEqual(struct.unpack_from("<I", raw, 0)[0], needed)

    def test_export_carries_ids_and_english_descriptions(self):
        self.send(18000, 1031)
        records = [change_record(1, [0x10000, 0, 1], source=4).bytes(),
                   change_record(0, [0x2D020040, 0, 0], header=36, sid="S-1", upn="a@b", source=77).bytes(),
                   change_record(7, None).bytes()]
        answer, (table_id, columns, rows) = self.export(records, seconds=1_700_000_123, ticks=5)
        self.assertEqual((table_id, columns),
                         (22, ["Time", "Type", "Description", "Source", "User", "UserSID", "UserUPN"]))
        self.assertEqual(rows, [
            ["1700000123", str(0x2D020029), "File guard changed from Off to On", str(0x2D020030), "alice", "", ""],
            ["1700000123", str(0x2D020028), "Quarantine emptied", str(0xFFFFFFFF), "alice", "S-1", "a@b"],
            ["1700000123", str(0xFFFFFFFF), "", str(0x2D02002D), "alice", "", ""],
        ])
        broken = bytearray(records[0])
        struct.pack_into("<I", broken, 4, len(broken) + 4)
        self.assertEqual(self.export([records[1], bytes(broken)]), (18004, None), "an invalid record fails it")


def detection_record(severity=0x10000000, uri=None, source=1, reason=1, action=2, process=None, user=None,
                     hash_bytes=b"", first_seen=1_700_000_000, header=52, event_id=None, sid=None, upn=None):
    """Record type 18; the event id and hash bytes come first in the tail, the texts last."""
    words = [header, 0, severity, 0, source, reason, action, 0, 0, 0, len(hash_bytes),
             first_seen & 0xFFFFFFFF, first_seen >> 32]
    if header >= 60:
        words += [0, 0]
    if header >= 68:
        words += [0, 0]
    writer = RecordWriter(words)
    if header >= 60 and event_id is not None:
        writer.set(13, writer.append(event_id))
        writer.set(14, len(event_id))
    if hash_bytes:
        writer.set(9, writer.append(hash_bytes))
    if uri is not None:
        writer.set(3, writer.append(uri + b"\0"))
    writer.set(7, writer.text(process))
    writer.set(8, writer.text(user))
    if header >= 68:
        writer.set(15, writer.text(sid))
        writer.set(16, writer.text(upn))
    return writer


class ObjectDetectionRecordTest(RendererTest):
    record_type = 18
    columns = ["Time", "TimeNanosFraction", "Severity", "Object URI", "Source", "Reason", "Action Taken",
               "Process Name", "User Name", "Hash", "First Seen Time", "Detection Event ID", "UserSID",
               "UserPrincipalName"]

    def test_rows_and_export_cells(self):
        full = detection_record(severity=0x10000003, uri=b"file:///C:/dir%20x/a.txt", process="scan.exe",
                                user="bob", hash_bytes=b"\x0a\xff", header=68, event_id=b"\x01\x02\x03",
                                sid="S-1-5", upn="bob@corp")
        cases = [
            ("every field", full,
             (0x10000003, ["C:\\dir x\\a.txt", "Real-time protection", "Known threat", "Quarantined", "scan.exe",
                           "bob", "0AFF", "D1700000000 T1700000000", "S-1-5", "bob@corp"]),
             ["1700000001", "1200", str(0x10000003), "file:///C:/dir%20x/a.txt", str(0x29020001),
              str(0x29020002), str(0x29020004), "scan.exe", "bob", "0AFF", "1700000000", "AQID", "S-1-5",
              "bob@corp"]),
            ("smallest", detection_record(source=9, reason=0, action=4),
             (0x10000000, ["", "", "", "", "", "", "", "D1700000000 T1700000000", "", ""]),
             ["1700000001", "1200", str(0x10000000), "", str(0xFFFFFFFF), str(0xFFFFFFFF), str(0xFFFFFFFF), "", "",
              "", "1700000000", "AA==", "", ""]),
            # Below their gates the event id and the identifiers are not read, whatever the bytes hold.
            ("header 59", RecordWriter([59, 0, 0x10000000, 0, 1, 1, 3, 0, 0, 0, 0, 5, 0, 52, 1, 0x41414141]),
             (0x10000000, ["", "Real-time protection", "Known threat", "Deleted", "", "", "", "D5 T5", "", ""]),
             ["1700000001", "1200", str(0x10000000), "", str(0x29020001), str(0x29020002), str(0x29020005), "", "",
              "", "5", "AA==", "", ""]),
            ("header 60", detection_record(header=60, event_id=b"\x05", action=1),
             (0x10000000, ["", "Real-time protection", "Known threat", "Blocked", "", "", "",
                           "D1700000000 T1700000000", "", ""]),
             ["1700000001", "1200", str(0x10000000), "", str(0x29020001), str(0x29020002), str(0x29020003), "", "",
              "", "1700000000", "BQ==", "", ""]),
            ("header 67", RecordWriter([67, 0, 0x10000000, 0, 1, 1, 1, 0, 0, 0, 0, 9, 0, 0, 0, 68, 68, 0x41, 0]),
             (0x10000000, ["", "Real-time protection", "Known threat", "Blocked", "", "", "", "D9 T9", "", ""]),
             ["1700000001", "1200", str(0x10000000), "", str(0x29020001), str(0x29020002), str(0x29020003), "", "",
              "", "9", "AA==", "", ""]),
        ]
        for name, writer, (severity, cells), row in cases:
            record = writer.bytes()
            self.assertEqual(self.details(record), (0, [(severity, cells)]), name)
            answer, (table_id, columns, rows) = self.export([record], seconds=1_700_000_001, ticks=12)
            self.assertEqual((table_id, columns, rows), (18, self.columns, [row]), name)

    def test_dates_the_host_cannot_format(self):
        record = detection_record().bytes()
        self.host.failing = {2014}
        self.assertEqual(self.details(record)[1][0][1][7], "D1700000000 ")
        self.host.failing = {2013}
        self.assertEqual(self.details(record)[1][0][1][7], "")

    def test_only_serious_detections_are_exported(self):
        records = [detection_record(severity=0x0FFFFFFF, user="low").bytes(),
                   detection_record(severity=0x10000000, user="high").bytes()]
        _, (_, _, rows) = self.export(records)
        self.assertEqual([row[8] for row in rows], ["high"])

    def test_layout_check(self):
        cases = [
            ("51 bytes", detection_record().bytes()[:51], 7011),
            ("52 bytes", detection_record(action=0).bytes(), 0),
            ("hash length without bytes", RecordWriter([52, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0]).bytes(), 7011),
            ("hash past the end", RecordWriter([52, 0, 1, 0, 0, 0, 0, 0, 0, 50, 3, 0, 0]).bytes(), 7011),
            ("URI without its NUL", RecordWriter([52, 0, 1, 52, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x41414141]).bytes(),
             7011),
            ("principal name without its NUL",
             RecordWriter([68, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 68, 0x41414141]).bytes(), 7011),
        ]
        for name, record, answer in cases:
            self.assertEqual(self.render(record)[0], answer, name)
        for writer in [detection_record(uri=b"file:///a", process="p", user="u", hash_bytes=b"\1\2", header=68,
                                        event_id=b"\7", sid="s", upn="n"),
                       detection_record(uri=b"x", hash_bytes=b"\1")]:
            self.assert_every_cut_refused(writer)
        self.assertEqual(self.type_text(), (0, "Object detection"))


class ObjectDetectionOnUnixTest(RendererTest):
    record_type = 18
    host_properties = properties(os_type=4)

    def test_file_uris_keep_their_slashes(self):
        record = detection_record(uri=b"file:///C:/dir/a%2Eb").bytes()
        self.assertEqual(self.details(record)[1][0][1][0], "/C:/dir/a.b")


def file_action_record(action=1, file="C:\\a.dll", hash_text=None, information=1, extension=None, user=None,
                       flags=0, header=48, sid=None, upn=None, exported=1, severity=0x10000002):
    """Record type 25: header size, export flag, severity, action, file, hash, information, extension id, user,
    flags, user SID, user principal name."""
    writer = RecordWriter([header, exported, severity, action, 0, 0, information, 0, 0, flags, 0, 0])
    writer.set(4, writer.text(file))
    writer.set(5, writer.text(hash_text))
    writer.set(7, writer.text(extension))
    writer.set(8, writer.text(user))
    writer.set(10, writer.text(sid))
    writer.set(11, writer.text(upn))
    return writer


class FileActionRecordTest(RendererTest):
    record_type = 25
    columns = ["Time", "Severity", "Action", "File", "Hash", "Information", "User", "UserSID", "UserPrincipalName"]

    def test_rows_json_cell_and_export(self):
        allow = "{\n \"DllAllowList\":true,\n \"item\":\"%s\"\n}"
        cases = [
            ("allowed", file_action_record(hash_text="AB12", user="eve", sid="S-1", upn="eve@corp"), 0,
             ["Allowed", "C:\\a.dll", "AB12", "The file was allowed by a rule", "eve", "S-1", "eve@corp"],
             [str(0x10000002), str(0x33000000), "C:\\a.dll", "AB12", "The file was allowed by a rule", "eve",
              "S-1", "eve@corp"]),
            ("extension", file_action_record(action=3, information=3, extension="ext.x"), 0,
             ["Reported", "C:\\a.dll", "", "The file was handled by the extension ext.x", "", "", ""],
             [str(0x10000002), str(0x33000012), "C:\\a.dll", "", "The file was handled by the extension ext.x",
              "", "", ""]),
            ("allowed library", file_action_record(flags=1, information=2), 8,
             ["Allowed", "C:\\a.dll", "", "The file was blocked by a rule", "", "", "", allow % "C:\\\\a.dll"],
             None),
            ("allowed library by extension", file_action_record(flags=1, information=3, extension="E1"), 8,
             ["Allowed", "C:\\a.dll", "", "The file was handled by the extension E1", "", "", "", allow % "E1"],
             None),
            # Below their gates the identifiers are not read.
            ("header 44", file_action_record(header=44, sid="S-2", upn="hidden"), 0,
             ["Allowed", "C:\\a.dll", "", "The file was allowed by a rule", "", "S-2", ""],
             [str(0x10000002), str(0x33000000), "C:\\a.dll", "", "The file was allowed by a rule", "", "S-2", ""]),
            ("header 43", file_action_record(header=43, sid="hidden", upn="hidden"), 0,
             ["Allowed", "C:\\a.dll", "", "The file was allowed by a rule", "", "", ""],
             [str(0x10000002), str(0x33000000), "C:\\a.dll", "", "The file was allowed by a rule", "", "", ""]),
        ]
        for name, writer, flags, cells, row in cases:
            record = writer.bytes()
            answer, raw = self.render(record)
            self.assertEqual(answer, 0, name)
            announced = struct.unpack_from("<I", raw, 8)[0]
            self.assertEqual(announced, 7, name)
            carried = len(cells)
            table = parse_detail_table(raw[:8] + struct.pack("<I", carried) + raw[12:])
            self.assertEqual(table, (flags, [(0x10000000, cells)]), name)
            if row is not None:
                _, (table_id, columns, rows) = self.export([record], seconds=77)
                self.assertEqual((table_id, columns, rows), (25, self.columns, [["77"] + row]), name)

    def test_codes_outside_their_tables(self):
        self.assertEqual(self.render(file_action_record(action=4).bytes())[0], 18004)
        self.assertEqual(self.render(file_action_record(information=5).bytes())[0], 18004)
        _, (_, _, rows) = self.export([file_action_record(action=4).bytes()])
        self.assertEqual(rows[0][2], "4294967295")
        self.assertEqual(self.export([file_action_record(information=0).bytes()]), (18004, None))

    def test_export_language_and_flag(self):
        records = [file_action_record(information=3, extension="X", user="kept").bytes(),
                   file_action_record(exported=0, user="left out").bytes()]
        offsets = [0, 36 + len(records[0])]
        data = b"".join(struct.pack("<IIIIIQII", 0, 36 + len(r), 36, 0, 0, FILETIME_OF_UNIX_ZERO, 0, 0) + r
                        for r in records)
        offset_list = (ctypes.c_uint32 * 3)(*offsets, 0xFFFFFFFF)
        options = (ctypes.c_uint64 * 4)(11, 1031, 0, 0)
        out = ctypes.create_string_buffer(4096)
        capacity = ctypes.c_uint64(4096)
        address = self.guarded.place(data)
        self.assertEqual(self.send(18010, 25, address, len(data), ctypes.addressof(offset_list),
                                   ctypes.addressof(out), ctypes.addressof(capacity), ctypes.addressof(options)), 0)
        _, _, rows = parse_export(out.raw[:capacity.value])
        self.assertEqual([(row[5], row[6]) for row in rows],
                         [("Die Datei wurde von der Erweiterung X behandelt", "kept")])

    def test_layout_check(self):
        for name, record in [("47 bytes", file_action_record().bytes()[:47]),
                             ("no file", file_action_record(file=None).bytes())]:
            self.assertEqual(self.render(record)[0], 7011, name)
        for writer in [file_action_record(hash_text="h", extension="e", user="u", sid="s", upn="n"),
                       file_action_record()]:
            self.assert_every_cut_refused(writer)
        self.assertEqual(self.type_text(), (0, "Action,File,Hash,Information,User,User SID,User UPN,"))


class FileActionWithoutTitleTest(RendererTest):
    record_type = 25
    missing_blocks = (0x1B00,)

    def test_the_json_cell_needs_a_title_that_leaves_room(self):
        answer, raw = self.render(file_action_record().bytes())
        self.assertEqual(answer, 0)
        self.assertEqual(parse_detail_table(raw), (0, [(0x10000000, ["Allowed", "C:\\a.dll", "", "", "", "", "", ""])]))
        self.assertEqual(self.render(file_action_record(flags=1).bytes())[0], 18004)


def device_record(device_class=0x100, action=2, device_texts=None, block=None, user="ann", sid=None, group=None,
                  further=None, event=None, upn=None, header=52, level=2, severity=0x20000001):
    """Record type 9: header size, export level, severity, class, user, action, device block offset and length in
    bytes, user SID, group, further text, event details, user principal name."""
    writer = RecordWriter([header, level, severity, device_class, 0, action, 0, 0, 0, 0, 0, 0, 0])
    if device_texts is not None or block is not None:
        data = block if block is not None else b"".join(wide(text) for text in device_texts)
        writer.set(6, writer.append(data))
        writer.set(7, len(data))
    for index, value in [(4, user), (8, sid), (9, group), (10, further), (11, event), (12, upn)]:
        writer.set(index, writer.text(value))
    return writer


class DeviceControlRecordTest(RendererTest):
    record_type = 9
    columns = ["Time", "TimeNanosFraction", "Severity", "User", "UserSID", "UserPrincipalName", "Group", "ClassId",
               "Manufacturer", "Model", "Version", "Serial", "MediaSize", "EventDetails", "ActionId"]

    def test_rows_and_export_cells(self):
        cases = [
            ("every field", device_record(device_texts=["Acme", "", "1.2"], sid="S-1", group="Staff",
                                          further="note", event="ev", upn="ann@corp"),
             ["Disk drive", "ann", "S-1", "Staff", "note", "Blocked", "Manufacturer: Acme, Version: 1.2", "ev",
              "ann@corp"],
             ["ann", "S-1", "ann@corp", "Staff", str(0x0A020004), "Acme", "", "1.2", "", "", "ev", str(0x0A020002)]),
            ("unknown class, all five texts and more",
             device_record(device_class=0x999, action=3, device_texts=["M", "X", "V", "S", "8 GB", "extra"]),
             ["Other device", "ann", "", "", "", "Warned",
              "Manufacturer: M, Model: X, Version: V, Serial number: S, Media size: 8 GB", "", ""],
             ["ann", "", "", "", str(0x0A02001D), "M", "X", "V", "S", "8 GB", "", str(0x0A020018)]),
            # The block's length counts bytes: its last text is cut at the block's end, never read past it.
            ("text cut at the block's end", device_record(block=wide("Acme") + "Mod".encode("utf-16-le")),
             ["Disk drive", "ann", "", "", "", "Blocked", "Manufacturer: Acme, Model: Mod", "", ""],
             ["ann", "", "", "", str(0x0A020004), "Acme", "Mod", "", "", "", "", str(0x0A020002)]),
            ("header 51", device_record(header=51, upn="hidden"),
             ["Disk drive", "ann", "", "", "", "Blocked", "", "", ""],
             ["ann", "", "", "", str(0x0A020004), "", "", "", "", "", "", str(0x0A020002)]),
        ]
        for name, writer, cells, row in cases:
            record = writer.bytes()
            self.assertEqual(self.details(record), (0, [(0x20000001, cells)]), name)
            _, (table_id, columns, rows) = self.export([record], seconds=5, ticks=3)
            self.assertEqual((table_id, columns, rows),
                             (9, self.columns, [["5", "300", str(0x20000001)] + row]), name)

    def render_with(self, record, *options):
        address = self.guarded.place(record)
        flat = [value for option in options for value in (option[0], option[1])] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        out = ctypes.create_string_buffer(4096)
        return self.send(18007, 9, address, len(record), 1, ctypes.addressof(out), 4096,
                         ctypes.addressof(table)), out.raw

    def test_options_choose_the_class_table_and_receive_the_codes(self):
        device_class, action = ctypes.c_uint32(0xAAAA), ctypes.c_uint32(0xBBBB)
        record = device_record(device_class=4, action=0).bytes()
        self.assertEqual(self.render(record)[0], 0)
        answer, raw = self.render_with(record, (3, 1), (6, ctypes.addressof(device_class)),
                                       (7, ctypes.addressof(action)))
        self.assertEqual(answer, 0)
        self.assertEqual(parse_detail_table(raw)[1][0][1][0], "Bluetooth device")
        self.assertEqual((device_class.value, action.value), (4, 0))
        device_class.value = 0xAAAA
        self.assertEqual(self.render_with(device_record(device_class=0x999).bytes(), (3, 1),
                                          (6, ctypes.addressof(device_class)))[0], 18004)
        self.assertEqual(device_class.value, 0xAAAA, "nothing is stored on a failure")
        self.assertEqual(self.render_with(record, (6, 0), (7, ctypes.addressof(action)))[0], 0)
        self.assertEqual(self.render(device_record(action=8).bytes())[0], 18004)

    def test_export_level(self):
        records = [device_record(level=1, user="one").bytes(), device_record(level=2, user="two").bytes()]
        _, (_, _, rows) = self.export(records)
        self.assertEqual([row[3] for row in rows], ["two"])

    def test_layout_check(self):
        short = RecordWriter([52, 2, 1, 0x100, 0, 2, 0, 4, 0, 0, 0, 0, 0])
        for name, record in [("51 bytes", device_record().bytes()[:51]), ("block length without a block",
                                                                          short.bytes())]:
            self.assertEqual(self.render(record)[0], 7011, name)
        for writer in [device_record(device_texts=["a", "b"], sid="s", group="g", further="f", event="e", upn="u"),
                       device_record(device_texts=["only"], user=None)]:
            self.assert_every_cut_refused(writer)


def device_detail_record(first="USB stick", second="E:", state=1, model=None, manufacturer=None, serial=None):
    """Record type 17: 8 bytes not read, first and second text, state, model, manufacturer, serial number."""
    writer = RecordWriter([0, 0, 0, 0, state, 0, 0, 0])
    for index, value in [(2, first), (3, second), (5, model), (6, manufacturer), (7, serial)]:
        writer.set(index, writer.text(value))
    return writer


class DeviceDetailRecordTest(RendererTest):
    record_type = 17

    def test_rows_in_the_current_and_a_given_language(self):
        cases = [
            ("labelled texts", device_detail_record(model="X1", manufacturer="Acme", serial="42"), 0,
             ["USB stick", "E:", "Disabled", "Model: X1, Manufacturer: Acme, Serial number: 42"]),
            ("serial only", device_detail_record(state=5, serial="42"), 0,
             ["USB stick", "E:", "Encrypted", "Serial number: 42"]),
            ("German", device_detail_record(state=0, manufacturer="Acme"), 1031,
             ["USB stick", "E:", "Unbekannter Zustand", "Hersteller: Acme"]),
        ]
        for name, writer, lcid, cells in cases:
            if lcid:
                self.send(18000, lcid)
            self.assertEqual(self.details(writer.bytes()), (0, [(0x10000000, cells)]), name)

    def test_refusals(self):
        self.assertEqual(self.render(device_detail_record(state=6).bytes())[0], 18004)
        self.assertEqual(self.render(device_detail_record().bytes()[:31])[0], 7011)
        self.assertEqual(self.render(device_detail_record(second=None).bytes())[0], 7011)
        self.assertEqual(self.export([device_detail_record().bytes()]), (18004, None), "it has no export table")
        for writer in [device_detail_record(model="m", manufacturer="a", serial="s"), device_detail_record()]:
            self.assert_every_cut_refused(writer)
        self.assertEqual(self.type_text(), (0, "Device"))


class DeviceDetailWithoutLabelsTest(RendererTest):
    record_type = 17
    missing_blocks = (0x0A02,)

    def test_labels_that_cannot_be_had_leave_their_entries_out(self):
        record = device_detail_record(state=0, model="X1", serial="42").bytes()
        self.assertEqual(self.details(record), (0, [(0x10000000, ["USB stick", "E:", "Unknown state", ""])]))


def ipv4_endpoint(address, port):
    return struct.pack("<IHH", 1, 14, 2) + struct.pack(">H", port) + bytes(address) + bytes(8)


def ipv6_endpoint(groups, port):
    return struct.pack("<IHH", 1, 26, 23) + struct.pack(">HI", port, 0) + struct.pack(">8H", *groups) + bytes(4)


def network_record(event=0x40002, flags=0, protocol=6, marker=0, threat=0, source=None, target=None, name=None,
                   process=None, user=None, header=48, older_action=0, severity=0, event_id=None, action=0,
                   hardware=None, sha1=None, exclusion=0, signer=None, package=None, application=None,
                   service=None, digest=None, sid=None, upn=None):
    """Record type 4 in its default form; the fields past 48 bytes up to the header size (at most 156)."""
    fixed = bytearray(max(48, min(header, 156)))
    writer = RecordWriter([])
    writer.words = []
    tail = []

    def put(at, fmt, value):
        if at + struct.calcsize(fmt) <= len(fixed):
            struct.pack_into(fmt, fixed, at, value)

    put(0, "<I", header)
    put(6, "<B", protocol)
    put(7, "<B", marker)
    put(8, "<I", event)
    put(12, "<I", flags)
    put(16, "<i", threat)
    put(56, "<I", older_action)
    put(60, "<I", severity)
    put(72, "<I", action)
    put(104, "<I", exclusion)
    if sha1 is not None and len(fixed) >= 104:
        fixed[84:104] = sha1
    body = bytearray()

    def append(data):
        offset = len(fixed) + len(body)
        body.extend(data)
        boundaries.append(offset + len(data))
        return offset

    boundaries = []
    if source is not None:
        put(20, "<I", append(source))
        put(24, "<I", len(source))
    if target is not None:
        put(28, "<I", append(target))
        put(32, "<I", len(target))
    if event_id is not None:
        put(64, "<I", append(event_id))
    if hardware is not None:
        put(80, "<I", append(hardware))
    if digest is not None:
        kind, data, length = digest
        put(124, "<I", kind)
        put(128, "<I", length)
        put(132, "<I", append(data))
    for at, text in [(36, name), (40, process), (44, user), (108, signer), (112, package), (116, application),
                     (120, service), (148, sid), (152, upn)]:
        if text is not None:
            put(at, "<I", append(wide(text)))
    record = bytes(fixed) + bytes(body)
    return record, sorted(set([4 * i for i in range(1, len(fixed) // 4)] + boundaries))


class NetworkEventRecordTest(RendererTest):
    record_type = 4
    columns = ["Time", "TimeNanosFraction", "Severity", "Event", "SourceIpv4", "SourceIpv6", "SourcePort",
               "TargetIpv4", "TargetIpv6", "TargetPort", "Protocol", "ProcessName", "App", "UserName", "RuleName",
               "RuleNameId", "Inbound", "Threat", "DetectionEventId", "Action", "Handled", "Hash",
               "ExclusionAlertId", "Signer", "Package name", "Service", "UserSID", "UserPrincipalName"]

    def render_in(self, record, lcid, form=1):
        address = self.guarded.place(record)
        options = (ctypes.c_uint64 * 4)(11, lcid, 0, 0)
        out = ctypes.create_string_buffer(8192)
        answer = self.send(18007, 4, address, len(record), form, ctypes.addressof(out), 8192,
                           ctypes.addressof(options))
        return answer, out.raw

    def test_newest_layout_in_rows_and_export(self):
        record, _ = network_record(
            event=0x40002, flags=0x100, source=ipv4_endpoint([10, 0, 0, 1], 4321),
            target=ipv6_endpoint([0x2001, 0xdb8, 0, 0, 0, 0, 0, 1], 443), name="Allow web", process="web.exe",
            user="carl", header=156, action=2, event_id=bytes(range(16)),
            hardware=bytes([0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff]),
            exclusion=77, signer="Signer Ltd", package="pkg", application="Web", service="svc",
            digest=(1, bytes([0xAB]) * 32, 32), sid="S-1-9", upn="carl@corp")
        flags, rows = self.details(record)
        self.assertEqual(flags, 0)
        severity, cells = rows[0]
        self.assertEqual(severity, 0x40020000)
        self.assertEqual(cells[0], "Inbound connection blocked")
        self.assertEqual(cells[1], "Blocked")
        self.assertTrue(cells[2].startswith("10.0.0.1") and "4321" in cells[2], cells[2])
        self.assertTrue(cells[2].endswith(" [00:1a:2b:3c:4d:5e]"), cells[2])
        self.assertTrue("2001:db8::1" in cells[3] and cells[3].endswith(" [aa:bb:cc:dd:ee:ff]"), cells[3])
        self.assertEqual(cells[4:], ["TCP", "Allow web", "web.exe", "Web", "AB" * 32, "carl", "Signer Ltd", "pkg",
                                     "svc", "S-1-9", "carl@corp"])
        _, (table_id, columns, export_rows) = self.export([record], seconds=9, ticks=1)
        self.assertEqual((table_id, columns), (4, self.columns))
        self.assertEqual(export_rows, [["9", "100", str(0x40020000), str(0x07020016), "10.0.0.1", "", "4321", "",
                                        "2001:db8::1", "443", "TCP", "web.exe", "Web", "carl", "Allow web",
                                        str(0xFFFFFFFF), "1", "", "AAECAwQFBgcICQoLDA0ODw==", str(0x33000001), "1",
                                        "AB" * 32, "77", "Signer Ltd", "pkg", "svc", "S-1-9", "carl@corp"]])

    def test_title_decides_where_the_application_goes(self):
        record, _ = network_record(header=156, application="App", user="u", digest=(0, bytes([1]) * 20, 20))
        answer, raw = self.render_in(record, 1031)
        self.assertEqual(answer, 0)
        cells = parse_detail_table(raw)[1][0][1]
        self.assertEqual(len(cells), 9)
        self.assertEqual(cells[7:], ["01" * 20, "u"])
        self.assertEqual(cells[0], "Inbound connection blocked", "the event text is in the current language")
        self.assertEqual(self.render_in(record, 1033)[0], 0)
        cells = parse_detail_table(self.render_in(record, 1033)[1])[1][0][1]
        self.assertEqual((len(cells), cells[7:10]), (15, ["App", "01" * 20, "u"]))

    def test_value_rules(self):
        cases = [
            # (record arguments, severity, event cell, protocol cell, name cell, export event id, action, handled)
            (dict(event=0x99999), 0x100200FF, "Network event 629145", "TCP", "", 0x07020000, 0xFFFFFFFF, 1),
            (dict(event=0x40002), 0xA0020000, "Inbound connection blocked", "TCP", "", 0x07020016, 0xFFFFFFFF, 1),
            (dict(event=0x20001, flags=0x10000000), 0x18020000, "Network event 131073", "TCP", "", 0x07020010, 0xFFFFFFFF, 1),
            (dict(event=0x80001, flags=0x10000000), 0xE0020022, "Attack detected", "TCP", "", 0x0702003D,
             0xFFFFFFFF, 0),
            (dict(event=0x40001, flags=0x10000, severity=0x12345678, header=64), 0x12345678, "Network event 262145",
             "TCP", "",
             0x07020015, 0xFFFFFFFF, 0),
            (dict(protocol=58), 0xA0020000, "Inbound connection blocked", "IPv6-ICMP", "", 0x07020016,
             0xFFFFFFFF, 1),
            (dict(protocol=200), 0xA0020000, "Inbound connection blocked", "200", "", 0x07020016, 0xFFFFFFFF, 1),
            (dict(protocol=0, marker=0x41), 0xA0020000, "Inbound connection blocked", "ARP", "", 0x07020016,
             0xFFFFFFFF, 1),
            (dict(protocol=0), 0xA0020000, "Inbound connection blocked", "HOPOPT", "", 0x07020016, 0xFFFFFFFF, 1),
            (dict(protocol=99), 0xA0020000, "Inbound connection blocked", "any private enc", "", 0x07020016,
             0xFFFFFFFF, 1),
            (dict(protocol=253), 0xA0020000, "Inbound connection blocked", "Use for experim", "", 0x07020016,
             0xFFFFFFFF, 1),
            (dict(name="x@NAME=Block all@rest"), 0xA0020000, "Inbound connection blocked", "TCP", "Block all",
             0x07020016, 0xFFFFFFFF, 1),
            (dict(event=0x50001, name="x@NAME=Block all@rest"), 0x40020021, "Network event 327681", "TCP", "x@NAME=Block all@rest",
             0x07020019, 0xFFFFFFFF, 1),
            (dict(threat=-0x7FCFFE7C, name="rule"), 0xA0020000, "Inbound connection blocked", "TCP", "Port scan",
             0x07020016, 0xFFFFFFFF, 1),
            (dict(header=60, older_action=0xE9), 0xA0020000, "Inbound connection blocked", "TCP", "", 0x07020016,
             0x33000001, 1),
            (dict(header=60, older_action=0x10005), 0xA0020000, "Inbound connection blocked", "TCP", "",
             0x07020016, 0x33000000, 1),
            (dict(flags=0x400), 0xA0020000, "Inbound connection blocked", "TCP", "", 0x07020016, 0x33000001, 1),
            (dict(header=76, action=1, older_action=0xE9), 0xA0020000, "Inbound connection blocked", "TCP", "",
             0x07020016, 0x33000000, 1),
        ]
        for arguments, severity, event_cell, protocol_cell, name_cell, event_id, action, handled in cases:
            record, _ = network_record(**arguments)
            _, rows = self.details(record)
            self.assertEqual((rows[0][0], rows[0][1][0], rows[0][1][4], rows[0][1][5]),
                             (severity, event_cell, protocol_cell, name_cell), arguments)
            _, (_, _, export_rows) = self.export([record])
            self.assertEqual((export_rows[0][3], export_rows[0][19], export_rows[0][20]),
                             (str(event_id), str(action), str(handled)), arguments)
        threats = [(dict(threat=-0x7FCFFADB), 0x131D003D), (dict(threat=-0x7FCFFADB, flags=0x8000000), 0x133D0525),
                   (dict(threat=-0x6CE2EDCC, flags=0x8000000), 0x131D1234), (dict(threat=5), 0xFFFFFFFF)]
        for arguments, text_id in threats:
            _, (_, _, export_rows) = self.export([network_record(name="n", **arguments)[0]])
            self.assertEqual(export_rows[0][15], str(text_id), arguments)

    def test_gated_fields_and_digests(self):
        cases = [
            ("no event id", dict(), "AAAAAAAAAAAAAAAAAAAAAA==", ""),
            ("SHA-1 of zeros", dict(header=104, sha1=bytes(20)), "AAAAAAAAAAAAAAAAAAAAAA==", ""),
            ("SHA-1", dict(header=104, sha1=bytes([0x0f]) * 20), "AAAAAAAAAAAAAAAAAAAAAA==", "0F" * 20),
            ("SHA-256 too short", dict(header=136, digest=(1, bytes(32), 31)), "AAAAAAAAAAAAAAAAAAAAAA==", ""),
            ("other kind", dict(header=136, digest=(2, bytes(32), 32)), "AAAAAAAAAAAAAAAAAAAAAA==", ""),
            ("event id below its gate", dict(header=64, event_id=bytes([1]) * 16), "AAAAAAAAAAAAAAAAAAAAAA==", ""),
        ]
        for name, arguments, event_id, digest in cases:
            _, (_, _, rows) = self.export([network_record(**arguments)[0]])
            self.assertEqual((rows[0][18], rows[0][21]), (event_id, digest), name)
        below, _ = network_record(header=151, sid="hidden", upn="hidden", signer="s")
        _, (_, _, rows) = self.export([below])
        self.assertEqual(rows[0][23:], ["s", "", "", "", ""])

    def test_refusals_and_left_out_events(self):
        self.assertEqual(self.render(network_record()[0], form=3)[0], 18005)
        _, (_, _, rows) = self.export([network_record(event=0x30002)[0], network_record(user="kept")[0]])
        self.assertEqual([row[13] for row in rows], ["kept"])
        bad_id, _ = network_record(header=68)
        bad_id = bytearray(bad_id)
        struct.pack_into("<I", bad_id, 64, len(bad_id) - 8)
        self.assertEqual(self.render(bytes(bad_id))[0], 7011, "detection event id past the end")
        for record, boundaries in [network_record(header=156, source=ipv4_endpoint([1, 2, 3, 4], 5), name="n",
                                                  process="p", user="u", signer="s", package="k", application="a",
                                                  service="v", sid="i", upn="n"),
                                   network_record(header=48, target=ipv4_endpoint([1, 2, 3, 4], 5), user="u")]:
            for cut in boundaries[:-1]:
                self.assertEqual(self.render(record[:cut])[0], 7011, cut)


def ipv4_block(address, port, length=14):
    return struct.pack("<HH", length, 2) + struct.pack(">H", port) + bytes(address) + bytes(8)


def ipv6_block(groups, port):
    return struct.pack("<HH", 26, 23) + struct.pack(">HI", port, 0) + struct.pack(">8H", *groups) + bytes(4)


class ShortNetworkEventRecordTest(RendererTest):
    record_type = 4
    host_properties = properties(os_type=4, version="11.2.0.0")
    columns = ["Time", "TimeNanosFraction", "Severity", "Event", "SourceIpv4", "SourceIpv6", "SourcePort",
               "TargetIpv4", "TargetIpv6", "TargetPort", "Protocol", "ProcessName", "UserName", "RuleName",
               "RuleNameId", "Inbound", "Threat", "DetectionEventId", "Action", "Handled", "Hash",
               "ExclusionAlertId", "UserSID", "UserPrincipalName"]

    def options(self, *pairs):
        flat = [value for pair in pairs for value in pair] + [0, 0]
        self.kept = (ctypes.c_uint64 * len(flat))(*flat)
        return ctypes.addressof(self.kept)

    def render_short(self, record, form=1, options=((3, 1),)):
        out = ctypes.create_string_buffer(4096)
        answer = self.send(18007, 4, self.guarded.place(record), len(record), form, ctypes.addressof(out), 4096,
                           self.options(*options))
        return answer, out.raw

    def export_short(self, records):
        data = b"".join(struct.pack("<IIIIIQII", 0, 36 + len(r), 36, 0, 0, FILETIME_OF_UNIX_ZERO + 20_000_000, 0, 0)
                        + r for r in records)
        offsets, at = [], 0
        for r in records:
            offsets.append(at)
            at += 36 + len(r)
        offset_list = (ctypes.c_uint32 * (len(offsets) + 1))(*offsets, 0xFFFFFFFF)
        out = ctypes.create_string_buffer(8192)
        capacity = ctypes.c_uint64(8192)
        answer = self.send(18010, 4, self.guarded.place(data), len(data), ctypes.addressof(offset_list),
                           ctypes.addressof(out), ctypes.addressof(capacity), self.options((3, 1)))
        self.assertEqual(answer, 0)
        return parse_export(out.raw[:capacity.value])

    def test_rows_and_export_of_short_endpoints(self):
        record, _ = network_record(event=0x30001, flags=0x10000100, source=ipv4_block([192, 168, 1, 2], 80),
                                   target=ipv6_block([0xfe80, 0, 0, 0, 0, 0, 0, 5], 8080), name="r", process="p",
                                   user="u", header=156, sid="S", upn="U", signer="not read")
        answer, raw = self.render_short(record)
        self.assertEqual(answer, 0)
        severity, cells = parse_detail_table(raw)[1][0]
        self.assertEqual(severity, 0x18020000)
        self.assertEqual(cells[0], "Connection refused")
        self.assertTrue(cells[1].startswith("192.168.1.2") and "80" in cells[1], cells[1])
        self.assertIn("fe80::5", cells[2])
        self.assertEqual(cells[3:], ["TCP", "r", "p", "u"])
        default = parse_detail_table(self.render(record)[1])[1][0][1][0]
        self.assertEqual(default, "Connection allowed", "18005 keeps the default renderer and its event table")
        table_id, columns, rows = self.export_short([record, network_record(event=0x30002, flags=0x10000)[0]])
        self.assertEqual((table_id, columns), (4, self.columns))
        self.assertEqual(rows[0], ["2", "0", str(0x18020000), str(0x07020013), "192.168.1.2", "", "80", "",
                                   "fe80::5", "8080", "TCP", "p", "u", "r", str(0xFFFFFFFF), "1", "",
                                   "AAAAAAAAAAAAAAAAAAAAAA==", str(0xFFFFFFFF), "1", "", "0", "S", "U"])
        self.assertEqual((rows[1][2], rows[1][3]), ("0", str(0x07020012)), "0x30002 is exported here")

    def test_endpoints_that_do_not_convert_and_option_choices(self):
        record, _ = network_record(event=1, protocol=17, source=ipv4_block([1, 2, 3, 4], 9, length=13))
        answer, raw = self.render_short(record)
        severity, cells = parse_detail_table(raw)[1][0]
        self.assertEqual((severity, cells[1], cells[3]), (0x00020000, "", "UDP"))
        _, _, rows = self.export_short([record])
        self.assertEqual(rows[0][4:7], ["", "", ""])
        # The block claims IPv6 but its address data would pass the record's end.
        cut = struct.pack("<HH", 26, 23) + bytes(6)
        record, _ = network_record(source=cut)
        self.assertEqual(parse_detail_table(self.render_short(record)[1])[1][0][1][1], "")
        self.assertEqual(self.render_short(record, form=3)[0], 18005)
        for options in [((3, 0),), ((2, 5), (0, 0), (3, 1))]:
            answer, raw = self.render_short(network_record()[0], options=options)
            self.assertEqual(len(parse_detail_table(raw)[1][0][1]), 15, options)


class ShortNetworkEventOnOlderLinuxTest(ShortNetworkEventRecordTest):
    host_properties = properties(os_type=4, version="11.1.0.0")

    def test_inbound_is_a_text_id_on_older_products(self):
        _, _, rows = self.export_short([network_record(flags=0x100)[0], network_record()[0]])
        self.assertEqual([row[15] for row in rows], [str(0x07000023), str(0x07000024)])

    test_rows_and_export_of_short_endpoints = None
    test_endpoints_that_do_not_convert_and_option_choices = None


def localized_event_record(kind=0, severity=0x10000001, event=0x38020020, description=0, session=None, user=None,
                           argument=None, fixed=36, length=None):
    """Record type 33: fixed part size, record length, kind, severity, event and description text ids, session,
    user and description argument texts."""
    writer = RecordWriter([fixed, 0, kind, severity, event, description, 0, 0, 0])
    for index, value in [(6, session), (7, user), (8, argument)]:
        writer.set(index, writer.text(value))
    writer.set(1, len(writer.bytes()) if length is None else length)
    return writer


class LocalizedEventRecordTest(RendererTest):
    record_type = 33

    def test_rows_and_export_cells(self):
        cases = [
            ("smallest", localized_event_record(), 1031, ["Richtlinie angewendet", "", "", ""],
             ["Policy applied", "", "", ""]),
            ("argument", localized_event_record(description=0x38020021, argument="Z", session="S1", user="me"), 0,
             ["Policy applied", "Applied Z to the host", "S1", "me"], ["Policy applied", "Applied Z to the host",
                                                                       "me", "S1"]),
            ("no argument", localized_event_record(description=0x38020021), 0,
             ["Policy applied", "Applied ${x} to the host", "", ""],
             ["Policy applied", "Applied ${x} to the host", "", ""]),
            ("first placeholder only", localized_event_record(description=0x38020022, argument="Q"), 0,
             ["Policy applied", "Applied Q and ${b}", "", ""], ["Policy applied", "Applied Q and ${b}", "", ""]),
            ("no closing brace", localized_event_record(description=0x38020023, argument="Q"), 0,
             ["Policy applied", "Open ${ without end", "", ""], ["Policy applied", "Open ${ without end", "", ""]),
            ("missing texts", localized_event_record(event=0x38020099, description=0x38020098, argument="Q"), 0,
             ["", "", "", ""], ["", "", "", ""]),
        ]
        for name, writer, lcid, cells, row in cases:
            if lcid:
                self.send(18000, lcid)
            record = writer.bytes()
            self.assertEqual(self.details(record), (0, [(0x10000001, cells)]), name)
            _, (table_id, columns, rows) = self.export([record], seconds=3)
            self.assertEqual((table_id, columns, rows),
                             (33, ["Time", "Event", "Description", "User", "Session"], [["3"] + row]), name)
            self.send(18000, 1033)

    def test_kinds_and_layout(self):
        _, (_, _, rows) = self.export([localized_event_record(kind=2, user="two").bytes(),
                                       localized_event_record(kind=1, user="one").bytes()])
        self.assertEqual([row[3] for row in rows], ["one"])
        self.assertEqual(self.render(localized_event_record(kind=2).bytes())[0], 0)
        record = localized_event_record().bytes()
        for name, bad in [("longer than the view", localized_event_record(length=37).bytes()),
                          ("fixed part of 40", localized_event_record(fixed=40).bytes()),
                          ("35 bytes", record[:35])]:
            self.assertEqual(self.render(bad)[0], 7011, name)
        self.assert_every_cut_refused(localized_event_record(session="s", user="u", argument="a",
                                                             description=0x38020021))
        self.assertEqual(self.type_text(), (0, "Localized event"))


def property_item(item_id, value):
    return struct.pack("<II", item_id, len(value)) + value


def application_record(application="app.exe", action=1, target="file", account="root", action_size=4):
    return (property_item(1, wide(application)) + property_item(2, struct.pack("<I", action) + bytes(action_size - 4))
            + property_item(3, wide(target)) + property_item(4, wide(account)))


class ApplicationActionRecordTest(RendererTest):
    record_type = 27

    def test_rows_and_export_cells(self):
        for action, cells in [(1, ["app.exe", "Started", "file", "root"]), (2, ["app.exe", "Stopped", "file", "root"])]:
            self.assertEqual(self.details(application_record(action=action)), (0, [(0x10000000, cells)]), action)
        _, (table_id, columns, rows) = self.export([application_record(action=3), application_record(action=7),
                                                    application_record(action=0)], seconds=4)
        self.assertEqual((table_id, columns), (27, ["Time", "Application", "Action", "Target", "Account"]))
        self.assertEqual(rows, [["4", "app.exe", "906100740", "file", "root"],
                                ["4", "app.exe", "4294967295", "file", "root"]], "action 0 is left out")
        for action in [3, 7]:
            self.assertEqual(self.render(application_record(action=action))[0], 18004, action)

    def test_property_list_rules(self):
        first_wins = application_record(target="first") + property_item(3, wide("second"))
        self.assertEqual(self.details(first_wins)[1][0][1][2], "first")
        self.assertEqual(self.details(application_record(target=""))[1][0][1][2], "")
        cases = [
            ("action of 8 bytes", application_record(action_size=8)),
            ("odd text item", property_item(1, b"a") + application_record()[len(property_item(1, wide("app.exe"))):]),
            ("text without its NUL", property_item(1, "ab".encode("utf-16-le")) +
             application_record()[len(property_item(1, wide("app.exe"))):]),
            ("no account", application_record()[:-len(property_item(4, wide("root")))]),
            ("item claiming more than remains", application_record()[:-2]),
            ("3 bytes", b"\1\0\0"),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
        whole = application_record()
        for cut in range(len(whole)):
            self.assertEqual(self.render(whole[:cut])[0], 7011, "cut at %d" % cut)
        _, (_, _, rows) = self.export([application_record(action_size=8), application_record()])
        self.assertEqual(len(rows), 1, "invalid records are left out of the export")
        self.assertEqual(self.type_text(), (0, "Application action"))


class ExclusionRecordTest(RendererTest):
    record_type = 24

    def test_export_only(self):
        good = struct.pack("<II", 8, 8) + b"abc\0"
        _, (table_id, columns, rows) = self.export([good, struct.pack("<II", 8, 8) + b"abcd",
                                                    struct.pack("<II", 9, 8) + b"abc\0"], seconds=12)
        self.assertEqual((table_id, columns, rows), (24, ["Time", "Severity", "ExclusionId"],
                                                     [["12", "268435456", "abc"]]), "invalid ids are left out")
        for record in [b"\1", good]:
            answer, raw = self.render(record)
            self.assertEqual((answer, raw[:16]), (0, bytes(16)))
        self.assertEqual(self.type_text(), (0, ""))


def address_record(number=3, code=1, address=0xC0A80001, cell2=None, cell3=None, cell0=None, narrow=b"n"):
    """Record type 6: 52 bytes of fixed fields, then the texts."""
    writer = RecordWriter([0, 0, number, code, address, 0, 0, 0, 0, 0, 0, 0, 0])
    for index, value in [(8, cell2), (9, cell3), (11, cell0)]:
        writer.set(index, writer.text(value))
    writer.set(12, writer.append(narrow + b"\0"))
    return writer


class NetworkAddressRecordTest(RendererTest):
    record_type = 6

    def test_rows(self):
        cases = [
            (address_record(cell0="eth0", cell2="gw", cell3="dns"),
             ["eth0", "192.168.0.1", "gw", "dns", "Static", "Seen 3 times"]),
            (address_record(code=2, number=65535, address=0x0A000001), ["", "10.0.0.1", "", "", "Reserved",
                                                                         "Seen 65535 times"]),
            (address_record(code=4), ["", "192.168.0.1", "", "", "", "Seen 3 times"]),
        ]
        for writer, cells in cases:
            self.assertEqual(self.details(writer.bytes()), (0, [(0x10000000, cells)]))
        self.assertEqual(self.type_text(), (0, "Network address"))
        self.assertEqual(self.export([address_record().bytes()]), (18004, None), "it has no export table")

    def test_layout_check(self):
        unterminated = bytearray(address_record(cell3="x").bytes())
        struct.pack_into("<I", unterminated, 36, len(unterminated) - 2)
        unterminated[-2:] = b"x\0"
        self.assertEqual(self.render(bytes(unterminated))[0], 7011)
        self.assertEqual(self.render(address_record().bytes()[:51])[0], 7011)
        self.assert_every_cut_refused(address_record(cell0="a", cell2="b", cell3="c"))


def scan_record(size=40, skip=0, start=0, end=0, status=1, scan_type=2, count=2 ** 40):
    return struct.pack("<IIqqIIQ", size, skip, start, end, status, scan_type, count)


class VulnerabilityScanRecordTest(RendererTest):
    record_type = 28

    def test_export_only(self):
        records = [scan_record(), scan_record(start=100, end=200, status=5, scan_type=0),
                   scan_record(skip=1), scan_record(size=39), scan_record() + b"\0"]
        _, (table_id, columns, rows) = self.export(records, seconds=50)
        self.assertEqual((table_id, columns), (28, ["Start Time", "End Time", "Status", "Type", "Vulnerabilities"]))
        self.assertEqual(rows, [["50", "50", str(0x35100001), str(0x35100004), str(2 ** 40)],
                                ["100", "200", "4294967295", str(0x33000009), str(2 ** 40)]])
        self.assertEqual(self.render(scan_record())[0], 7000)
        self.assertEqual(self.type_text()[0], 7000)


def rule_properties(kind=1, severity=None, operation=0x05020010, decision=1, result=0, application="app",
                    target="t", second="t2", rule="Rule A", event_id=None, codes=None, hashes=(), user=None, sid=None,
                    upn=None, leave_out=()):
    """Record type 7 in its property list form."""
    items = [(0x00010014, struct.pack("<I", 0)), (0x0001000B, struct.pack("<I", kind)),
             (0x00010010, struct.pack("<I", operation)), (0x0001000A, struct.pack("<I", decision)),
             (0x00000013, struct.pack("<i", result))]
    if severity is not None:
        items.append((0x0001000D, struct.pack("<I", severity)))
    for item_id, text in [(4, application), (5, target), (6, second), (18, rule), (0x1A, user), (0x21, sid),
                          (0x22, upn)]:
        if text is not None and item_id not in leave_out:
            items.append((item_id, wide(text)))
    if event_id is not None:
        items.append((2, event_id))
    if codes is not None:
        items.append((0x00030011, struct.pack("<%dI" % len(codes), *codes)))
    items.extend(hashes)
    return b"".join(property_item(i, v) for i, v in items)


def rule_fixed_record(kind=1, operation=0x05020010, codes=(2,), codes_offset=None, decision=2, result=0,
                      header=104, severity=0x30000000, embedded=None):
    """Record type 7 in its older fixed layout: 104 bytes, then the rule codes, texts and an embedded list."""
    writer = RecordWriter([header, 0, 0, 0, 0, kind, operation, 0, len(codes), 0, decision, 0, 0, result & 0xFFFFFFFF,
                           0, 0, 0, 0, 0, severity, 0, 0, 0, 0, 0, 0])
    if codes:
        writer.set(7, writer.append(struct.pack("<%dI" % len(codes), *codes)) if codes_offset is None
                   else codes_offset)
    elif codes_offset is not None:
        writer.set(7, codes_offset)
    if embedded is not None:
        writer.set(24, writer.append(embedded))
        writer.set(25, len(embedded))
    for index, text in [(4, "app"), (9, "target"), (11, "Rule F"), (12, "second")]:
        writer.set(index, writer.text(text))
    return writer


class RuleOperationRecordTest(RendererTest):
    record_type = 7

    def test_rows_and_export_cells(self):
        record = rule_properties(rule="@12", codes=[2, 0xF0001000, 7], user="me", sid="S", upn="U",
                                 hashes=[(0x0003001B, b"\x0a\xff"), (0x00030020, b"\x01")])
        _, rows = self.details(record)
        self.assertEqual(rows, [(0x10000000, ["app", "Write", "t", "Allowed", "Rule twelve",
                                              "Known program,Process rule,Other rule", "0AFF", "01", "S", "U"])])
        _, (table_id, columns, export_rows) = self.export([record], seconds=6, ticks=5)
        self.assertEqual((table_id, len(columns)), (7, 15))
        self.assertEqual(export_rows, [["6", "500", str(0x10000000), "app", str(0x05020010), "t", str(0x33000000),
                                        "", str(0x0600000C), "AAAAAAAAAAAAAAAAAAAAAA==", "1", "0AFF", "me", "S",
                                        "U"]])

    def test_value_rules(self):
        cases = [
            # (record arguments, severity, action cell, rule cell, export rule name, export rule id, export action)
            (dict(kind=0x6008, severity=0x20000000), 0xA0000000, "Allowed", "Rule A", "Rule A", 0xFFFFFFFF,
             0x33000000),
            (dict(severity=0x20000000, decision=2, result=-1), 0x20000000, "Blocked", "Rule A", "Rule A",
             0xFFFFFFFF, 0x33000001),
            (dict(decision=0, result=-1), 0x10000000, "Allowed", "Rule A", "Rule A", 0xFFFFFFFF, 0x33000000),
            (dict(decision=3, result=0), 0x10000000, "Blocked", "Rule A", "Rule A", 0xFFFFFFFF, 0x33000001),
            (dict(kind=0xF0003001, decision=1), 0x10000000, "Permitted by the rule", "Rule A", "Rule A",
             0xFFFFFFFF, 0x05020005),
            (dict(rule="@999999999999"), 0x10000000, "Allowed", "Not set", "", 0x33000009, 0x33000000),
            (dict(rule="@ -999999999999"), 0x10000000, "Allowed", "Not set", "", 0x33000009, 0x33000000),
            (dict(rule="@77"), 0x10000000, "Allowed", "Not set", "", 0x0600004D, 0x33000000),
            (dict(kind=0x6004, target="a", second="b"), 0x10000000, "Allowed", "Rule A", "Rule A", 0xFFFFFFFF,
             0x33000000),
        ]
        for arguments, severity, action, rule_cell, rule_name, rule_id, export_action in cases:
            record = rule_properties(**arguments)
            _, rows = self.details(record)
            self.assertEqual((rows[0][0], rows[0][1][3], rows[0][1][4]), (severity, action, rule_cell), arguments)
            _, (_, _, export_rows) = self.export([record])
            self.assertEqual((export_rows[0][6], export_rows[0][7], export_rows[0][8]),
                             (str(export_action), rule_name, str(rule_id)), arguments)
        _, rows = self.details(rule_properties(kind=0x6004, target="a", second="b"))
        self.assertEqual(rows[0][1][2], "a to b")
        _, rows = self.details(rule_properties(operation=0x05020099))
        self.assertEqual(rows[0][1][1], "Other rule", "an operation without a text")

    def test_hashes_event_ids_and_refusals(self):
        long_hash = rule_properties(hashes=[(0x0003001E, bytes(33))])
        self.assertEqual(self.details(long_hash)[1][0][1][6], "")
        self.assertEqual(self.export([long_hash]), (18004, None))
        self.assertEqual(self.export([rule_properties(event_id=b"")]), (18004, None), "an empty event id")
        _, (_, _, rows) = self.export([rule_properties(event_id=b"\1\2\3")])
        self.assertEqual(rows[0][9], "AQID")
        for leave_out in [(6,), (4,), (18,)]:
            self.assertEqual(self.render(rule_properties(leave_out=leave_out))[0], 7011, leave_out)
        self.assertEqual(self.type_text(), (0, "Rule operation"))

    def test_fixed_layout_is_converted(self):
        embedded = property_item(9, b"x") + property_item(2, b"\7\7")
        record = rule_fixed_record(embedded=embedded).bytes()
        _, rows = self.details(record)
        self.assertEqual(rows, [(0x30000000, ["app", "Write", "target", "Blocked", "Rule F", "Known program", "",
                                              "", "", ""])])
        _, (_, _, export_rows) = self.export([record])
        self.assertEqual(export_rows[0][3:10], ["app", str(0x05020010), "target", str(0x33000001), "Rule F",
                                                str(0xFFFFFFFF), "Bwc="])
        # The rule codes take four bytes each: a count whose array would pass the record's end is refused.
        short_codes = rule_fixed_record(codes=(2, 3)).bytes()
        offset = struct.unpack_from("<I", short_codes, 28)[0]
        cases = [
            ("codes without an array", rule_fixed_record(codes=(), codes_offset=0).bytes(), 0),
            ("count without an array", bytearray(rule_fixed_record(codes=()).bytes()), 7011),
            ("array past the end", bytearray(short_codes), 7011),
            ("55 bytes", rule_fixed_record().bytes()[:55], 7011),
        ]
        struct.pack_into("<I", cases[1][1], 32, 1)
        struct.pack_into("<I", cases[2][1], 28, len(short_codes) - 6)
        self.assertGreater(offset, 0)
        for name, bad, answer in cases:
            self.assertEqual(self.render(bytes(bad))[0], answer, name)
        embedded_outside = bytearray(rule_fixed_record(embedded=embedded).bytes())
        struct.pack_into("<I", embedded_outside, 100, len(embedded_outside))
        self.assertEqual(self.render(bytes(embedded_outside))[0], 7011, "embedded list past the end")
        self.assert_every_cut_refused(rule_fixed_record(embedded=embedded))


def object_record(code=257, header=92, uri="http://x.test/a", process="br.exe", user="amy", block=None,
                  severity=None, event_id=None, flags=0, hash20=bytes(range(20)), hash_bytes=None, sid=None, upn=None,
                  agent=None):
    """Record type 11: 92 bytes of fixed fields whatever the header size says, then the address block and texts."""
    writer = RecordWriter([header, 0, 0, code & 0xFFFFFFFF, 0, 0, 0, 0] + list(struct.unpack("<5I", hash20)) +
                          [severity or 0, 0, flags, 0, 0, 0, 0, 0, 0, 0])
    writer.set(6, writer.append(block if block is not None else ipv4_block([8, 8, 4, 4], 53)))
    if event_id is not None:
        writer.set(14, writer.append(event_id))
    if hash_bytes is not None:
        writer.set(17, writer.append(hash_bytes))
        writer.set(18, len(hash_bytes))
    for index, text in [(2, uri), (4, process), (5, user), (20, sid), (21, upn)]:
        writer.set(index, writer.text(text))
    if agent is not None:
        writer.set(22, writer.append(agent + b"\0"))
    return writer


class NetworkObjectRecordTest(RendererTest):
    record_type = 11

    def export_with(self, records, *options):
        flat = [value for pair in options for value in pair] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        data, offsets = b"", []
        for r in records:
            offsets.append(len(data))
            data += struct.pack("<IIIIIQII", 0, 36 + len(r), 36, 0, 0, FILETIME_OF_UNIX_ZERO + 70_000_000, 0, 0) + r
        offset_list = (ctypes.c_uint32 * (len(offsets) + 1))(*offsets, 0xFFFFFFFF)
        out = ctypes.create_string_buffer(16384)
        capacity = ctypes.c_uint64(16384)
        answer = self.send(18010, 11, self.guarded.place(data), len(data), ctypes.addressof(offset_list),
                           ctypes.addressof(out), ctypes.addressof(capacity), ctypes.addressof(table))
        return answer, parse_export(out.raw[:capacity.value])[2] if answer == 0 else None

    def test_newest_layout(self):
        record = object_record(header=92, severity=0x50000000, event_id=bytes([9]) * 16, hash_bytes=b"\xab\xcd",
                               sid="S", upn="U", agent=b"Agent/1.0",
                               block=ipv6_block([0x2001, 0xdb8, 0, 0, 0, 0, 0, 7], 443)).bytes()
        self.assertEqual(self.details(record), (0, [(0x50000000, ["http://x.test/a", "Access denied",
                                                                  "Malicious page", "br.exe", "amy", "2001:db8::7",
                                                                  "ABCD", "S", "U"])]))
        answer, rows = self.export_with([record])
        self.assertEqual(rows, [["7", "0", str(0x50000000), str(0x08020010), str(0x08020009), str(0x0802001E),
                                 "http://x.test/a", "br.exe", "amy", "ABCD", "", "2001:db8::7", str(0x1600004E),
                                 "CQkJCQkJCQkJCQkJCQkJCQ==", "1", "S", "U", "Agent/1.0"]])

    def test_older_layouts_and_codes(self):
        cases = [
            # (record arguments, detail severity, action cell, detection cell, hash cell)
            (dict(header=52, code=257), 0x10090001, "Access denied", "Malicious page",
             "000102030405060708090A0B0C0D0E0F10111213"),
            (dict(header=64, code=769, flags=4), 0x00090000, "Allowed", "Tracking page",
             "000102030405060708090A0B0C0D0E0F10111213"),
            (dict(header=48, code=-1), 0x00090000, "Allowed", "Other detection", ""),
            (dict(code=1), 0x10090001, "Connection reset", "", ""),
        ]
        for arguments, severity, action, detection, hash_text in cases:
            row = self.details(object_record(**arguments).bytes())[1][0]
            self.assertEqual((row[0], row[1][1], row[1][2], row[1][6]), (severity, action, detection, hash_text),
                             arguments)
        self.assertEqual(self.render(object_record(code=258).bytes())[0], 18003, "a detection text it lacks")
        # Codes 0, 1 and -1 are exported only with option 14; code 769 only with a severity in 0x40-0x7F.
        records = [object_record(code=0, user="zero").bytes(), object_record(code=769, severity=0x50000000,
                                                                            user="kept").bytes(),
                   object_record(code=769, severity=0xA0000000, user="high").bytes(),
                   object_record(code=769, severity=0x30000000, user="low").bytes()]
        _, rows = self.export_with(records)
        self.assertEqual([row[8] for row in rows], ["kept"])
        _, rows = self.export_with(records, (14, 0))
        self.assertEqual([(row[8], row[4], row[5]) for row in rows],
                         [("zero", str(0x33000000), str(0x33000000)), ("kept", str(0x0802000B), str(0x0802001E))])
        _, rows = self.export_with([object_record(header=64, code=300, flags=4).bytes(),
                                    object_record(header=52, code=300).bytes(),
                                    object_record(block=ipv4_block([1, 2, 3, 4], 5, length=13)).bytes()])
        self.assertEqual([(row[2], row[4], row[5], row[10]) for row in rows],
                         [("0", str(0x08020004), str(0x33000000), "8.8.4.4"),
                          (str(0x00090000), str(0x08020004), str(0x0802001E), "8.8.4.4"),
                          ("0", str(0x08020009), str(0x0802001E), "")], "a stored severity counts from 56 on")
        self.assertEqual(rows[1][13], "AAAAAAAAAAAAAAAAAAAAAA==")

    def test_layout_check(self):
        no_block = bytearray(object_record().bytes())
        struct.pack_into("<I", no_block, 24, 0)
        self.assertEqual(self.render(bytes(no_block))[0], 7011)
        self.assertEqual(self.export_with([bytes(no_block)])[0], 18004)
        self.assertEqual(self.render(object_record().bytes()[:91])[0], 7011)
        outside = bytearray(object_record(event_id=bytes(16)).bytes())
        struct.pack_into("<I", outside, 56, len(outside) - 8)
        self.assertEqual(self.render(bytes(outside))[0], 7011, "event id past the end")
        self.assert_every_cut_refused(object_record(event_id=bytes(16), hash_bytes=b"\1", sid="s", upn="u",
                                                    agent=b"a"))
        self.assertEqual(self.type_text(), (0, "URI,Action,Detection,Process,User,Address,Hash,User SID,User UPN,"))


def patch_record(kind, words=(), texts=(), variant=0, severity=0x10000005, fixed=24):
    """Record type 26: a 24-byte header, then the payload of u32 words; `texts` maps a word index to the text
    whose offset, counted from the payload, that word holds."""
    payload = list(words)
    tail = b""
    base = 4 * len(payload)
    for index, text in texts:
        payload[index] = base + len(tail)
        tail += wide(text)
    body = struct.pack("<%dI" % len(payload), *payload) + tail
    record = struct.pack("<6I", fixed, 24 + len(body), variant, severity, kind, 24) + body
    return record


class PatchEventRecordTest(RendererTest):
    record_type = 26

    def test_messages_by_kind(self):
        cases = [
            ("counts", patch_record(3, [16, 5, 0, 12], variant=1),
             "5 vulnerable and 0 unpatched applications, 12 system vulnerabilities", 0x3502000E,
             "${VulnerableAppsCount}=5|${UnpatchedAppsCount}=0|${OsVulnerabilitiesCount}=12"),
            ("result of another kind", patch_record(3, [24, 0, 0, 0, 7, 9]), "", 0xFFFFFFFF, "${Result}=9"),
            ("short install payload", patch_record(5, [12, 0, 2, 1], texts=[(1, "KB1")]), "Installing KB1",
             0x3502000F, "${PatchTitle}=KB1"),
            ("version change", patch_record(8, [16, 0, 0, 0], texts=[(1, "A|B"), (2, "1"), (3, "2")]),
             "A|B: 1 to 2", 0x3502001A, "${PatchTitle}=A\\|B|${CurrentVersionName}=1|${NewVersionName}=2"),
            ("restart", patch_record(7, []), "Restart needed", 0x3502000D, ""),
            ("scan", patch_record(1, [12, 1, 1, 9]), "Scan started", 0x35020002, ""),
            ("status", patch_record(2, [8, 1]), "Patch database updated", 0x3502000A, ""),
            ("other kind", patch_record(11, []), "", 0xFFFFFFFF, ""),
        ]
        for name, record, text, text_id, parameters in cases:
            self.assertEqual(self.details(record), (0, [(0x10000005, [text])]), name)
            _, (table_id, columns, rows) = self.export([record], seconds=8)
            self.assertEqual((table_id, columns, rows),
                             (26, ["Time", "Event", "StringId", "Params"], [["8", text, str(text_id), parameters]]),
                             name)
        self.send(18000, 1031)
        record = patch_record(8, [16, 0, 0, 0], texts=[(1, "T"), (2, "1"), (3, "2")])
        self.assertEqual(self.details(record)[1][0][1], ["T: 1 auf 2"])
        _, (_, _, rows) = self.export([record])
        self.assertEqual(rows[0][1], "T: 1 to 2", "the export is in English")

    def test_variants_and_layout(self):
        record = patch_record(7, [], variant=3)
        self.assertEqual(self.details(record)[0], 0)
        _, (_, _, rows) = self.export([record, patch_record(7, [], variant=2)])
        self.assertEqual(len(rows), 1)
        self.assertEqual(self.render(patch_record(7, [], fixed=28))[0], 7011)
        past = bytearray(patch_record(4, [12, 1, 2]))
        struct.pack_into("<I", past, 20, len(past) - 4)
        self.assertEqual(self.render(bytes(past))[0], 7011, "payload past the end")
        untermin = bytearray(patch_record(9, [12, 0, 1], texts=[(1, "T")]))
        untermin[-2:] = b"x\0"
        self.assertEqual(self.render(bytes(untermin))[0], 7011, "title without its NUL")
        record = patch_record(10, [12, 0, 0], texts=[(1, "T"), (2, "http://u")])
        for cut in range(len(record)):
            self.assertEqual(self.render(record[:cut])[0], 7011, cut)
        self.assertEqual(self.type_text(), (0, "Patch management"))


def plugin_record(code=0x01000100, severity=0x10000001, message="Hello", text_id=None, arguments=None, user="ann",
                  data=None, header=36, sid="S-1", upn=None):
    """Record type 2: header size, plug-in code, severity, message, user, user data, embedded flag, SID, UPN."""
    writer = RecordWriter([header, code, severity, 0, 0, 0, 0 if text_id is None else 1, 0, 0][:9 if header >= 36
                                                                                               else 6])
    if text_id is not None:
        args = wide(arguments) if arguments is not None else b""
        embedded = struct.pack("<4I", 0, 16 + len(args), text_id, 16 if arguments is not None else 0) + args
        writer.set(3, writer.append(embedded))
    else:
        writer.set(3, writer.text(message))
    writer.set(4, writer.text(user))
    writer.set(5, writer.text(data))
    if header >= 36:
        writer.set(7, writer.text(sid))
        writer.set(8, writer.text(upn))
    return writer


class PluginEventRecordTest(RendererTest):
    record_type = 2

    def test_rows_and_export_cells(self):
        cases = [
            ("known plug-in, plain message", plugin_record(message="A <b>bold</b> word", upn="u@corp"), 0,
             ["File guard", "A bold word", "ann", "S-1", "u@corp"]),
            ("unknown plug-in, unclosed tag", plugin_record(code=0x1234, message="keep <lost"), 0,
             ["1234", "keep ", "ann", "S-1", ""]),
            ("known code without a text", plugin_record(code=0x01000101 + 1), 0,
             ["1000102", "Hello", "ann", "S-1", ""]),
            ("embedded message", plugin_record(text_id=0x02020010, arguments="${App}=Chess"), 0,
             ["File guard", "Game mode turned on by Chess", "ann", "S-1", ""]),
            ("header 24", plugin_record(header=24), 0, ["File guard", "Hello", "ann", "", ""]),
        ]
        for name, writer, flags, cells in cases:
            self.assertEqual(self.details(writer.bytes()), (flags, [(0x10000001, cells)]), name)
        self.assertEqual(self.render(plugin_record(text_id=0x02020099).bytes())[0], 18004, "a message it lacks")

    def test_json_cell_and_export(self):
        data = "${Other}=1|${UserData}=abc\\|d|${X}=2"
        answer, raw = self.render(plugin_record(severity=0x10030002, data=data).bytes())
        self.assertEqual(answer, 0)
        self.assertEqual(struct.unpack_from("<I", raw, 8)[0], 5, "the header announces the title's cells")
        flags, rows = parse_detail_table(raw[:8] + struct.pack("<I", 6) + raw[12:])
        self.assertEqual(flags, 8)
        self.assertEqual(rows[0][1][5], "{\n \"gamer_mode_enabled_by_app\":\"%s\"\n}" % data.replace("\\", "\\\\"))
        records = [plugin_record(text_id=0x02020010, arguments="${App}=X", data=data, upn="U").bytes(),
                   plugin_record(text_id=0x02020010, data="${UserData}abc").bytes(),
                   plugin_record(text_id=0x02020010, severity=0x0FFFFFFF, user="low").bytes(),
                   plugin_record(header=24, user="plain").bytes(), plugin_record(user="plain").bytes()]
        _, (table_id, columns, rows) = self.export(records, seconds=21)
        self.assertEqual((table_id, columns), (2, ["Time", "Severity", "PluginId", "Code", "Params", "User",
                                                   "UserSID", "UserPrincipalName", "UserData"]))
        self.assertEqual(rows, [["21", str(0x10000001), str(0x03000001), str(0x02020010), "${App}=X", "ann", "S-1",
                                 "U", "abc\\"],
                                ["21", str(0x10000001), str(0x03000001), str(0x02020010), "", "ann", "S-1", "", ""]])
        _, (_, _, rows) = self.export([plugin_record(code=0x1234, text_id=0x02020010).bytes()])
        self.assertEqual(rows[0][2], "4294967295")

    def test_layout_check(self):
        cases = [
            ("23 bytes", plugin_record(header=24).bytes()[:23]),
            ("identifiers without a SID", plugin_record(sid=None).bytes()),
            ("header 36 on 32 bytes", plugin_record(header=24).bytes()[:24] + bytes(8)),
        ]
        bad_embedded = bytearray(plugin_record(text_id=0x02020010, arguments="x").bytes())
        struct.pack_into("<I", bad_embedded, struct.unpack_from("<I", bad_embedded, 12)[0] + 4, 0xFFFF)
        cases.append(("embedded size past the end", bytes(bad_embedded)))
        for name, record in cases:
            if name == "header 36 on 32 bytes":
                record = bytearray(record)
                struct.pack_into("<I", record, 0, 36)
                record = bytes(record)
            self.assertEqual(self.render(record)[0], 7011, name)
        for writer in [plugin_record(text_id=0x02020010, arguments="${App}=X", data="d", upn="u"),
                       plugin_record(data="d", upn="u")]:
            self.assert_every_cut_refused(writer)
        self.assertEqual(self.type_text(), (0, "Plug-in,Message,User,User SID,User UPN,"))


if __name__ == "__main__":
    resmod_harness.MODULE_SO, resmod_harness.CONTAINER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
