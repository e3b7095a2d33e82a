#!/usr/bin/python3
"""Record renderers of web accesses, mail and scan logs, driven through the module's messages by the ctypes host.

  url_mail_scan_renderers.py MODULE_SO CONTAINER [unittest arguments]

Records are written here from their layouts and placed to end at a page the process may not read, as in
record_renderers.
"""
import ctypes
import struct
import sys
import unittest

import resmod_harness
from record_renderers import DateHost, RecordWriter, RendererTest, parse_detail_table, parse_export
from resmod_harness import properties


def narrow(text):
    return (text.encode("latin-1") if isinstance(text, str) else text) + b"\0"


def url_record(category=5, severity=0x10000002, url="http://a.test/x", entry="*.test", sid="S-1-5", account="amy",
               unshown="u", group="staff", action=1, header=48, upn="amy@corp", category_text=0):
    """Record type 10: size, category, severity, six 8-bit texts, action[, principal name[, category text id]]."""
    words = [header, category, severity, 0, 0, 0, 0, 0, 0, action]
    if header >= 44:
        words.append(0)
    if header >= 48:
        words.append(category_text)
    while 4 * len(words) < 48:
        words.append(0)
    writer = RecordWriter(words)
    for index, text in zip(range(3, 9), [url, entry, sid, account, unshown, group]):
        writer.set(index, writer.append(narrow(text)) if text is not None else 0)
    if header >= 44 and upn is not None:
        writer.set(10, writer.append(narrow(upn)))
    return writer


def with_word(writer, index, value):
    """The writer with one word of its fixed part replaced."""
    writer.set(index, value)
    return writer



class UrlCategoryRecordTest(RendererTest):
    record_type = 10
    columns = ["Time", "TimeNanosFraction", "Severity", "Account", "UserSID", "UserPrincipalName", "Group", "Url",
               "MatchingUrl", "CategoryId", "ActionId"]

    def render_with(self, record, *options):
        flat = [value for option in options for value in option] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        out = ctypes.create_string_buffer(4096)
        answer = self.send(18007, 10, self.guarded.place(record), len(record), 1, ctypes.addressof(out), 4096,
                           ctypes.addressof(table))
        return answer, out.raw

    def test_rows_and_export_cells(self):
        cases = [
            ("blocked by category", url_record(),
             ["amy", "staff", "http://a.test/x", "*.test", "Nudity", "Blocked by category", "S-1-5", "amy@corp"],
             [str(0x10000002), "amy", "S-1-5", "amy@corp", "staff", "http://a.test/x", "*.test", str(0x0910005D),
              str(0x0B020003)]),
            ("category not listed", url_record(category=2, action=51),
             ["amy", "staff", "http://a.test/x", "*.test", "2", "Blocked by category after a warning", "S-1-5",
              "amy@corp"],
             [str(0x10000002), "amy", "S-1-5", "amy@corp", "staff", "http://a.test/x", "*.test", "4294967295",
              str(0x0B02000C)]),
            ("category text of the record", url_record(action=55, category_text=0x09100001),
             ["amy", "staff", "http://a.test/x", "*.test", "Safe sites", "Reported by category", "S-1-5", "amy@corp"],
             [str(0x10000002), "amy", "S-1-5", "amy@corp", "staff", "http://a.test/x", "*.test", str(0x09100001),
              str(0x0B020007)]),
            ("category text id without a text", url_record(action=1, category_text=0x09109999),
             ["amy", "staff", "http://a.test/x", "*.test", "5", "Blocked by category", "S-1-5", "amy@corp"],
             [str(0x10000002), "amy", "S-1-5", "amy@corp", "staff", "http://a.test/x", "*.test", str(0x09109999),
              str(0x0B020003)]),
            ("list action", url_record(action=3, severity=0x40000000),
             ["amy", "staff", "http://a.test/x", "*.test", "", "Blocked by the address list", "S-1-5", "amy@corp"],
             [str(0x40000000), "amy", "S-1-5", "amy@corp", "staff", "http://a.test/x", "*.test", str(0x0910005D),
              str(0x0B020005)]),
            ("UTF-8 and Latin-1 texts", url_record(account=b"\xef\xbb\xbf\xc3\xa9mile", group=b"caf\xe9",
                                                   url=b"A\xef\xbb\xbf", action=4),
             ["\u00e9mile", "caf\u00e9", "A\u00ef\u00bb\u00bf", "*.test", "", "Blocked as malicious", "S-1-5",
              "amy@corp"],
             [str(0x10000002), "\u00e9mile", "S-1-5", "amy@corp", "caf\u00e9", "A\u00ef\u00bb\u00bf", "*.test",
              str(0x0910005D), str(0x0B020006)]),
            # Below 48 bytes of fixed part the word at 44 is not a category text id, below 44 no principal name.
            ("header 47", url_record(header=47, action=1, category_text=0x09100001),
             ["amy", "staff", "http://a.test/x", "*.test", "Nudity", "Blocked by category", "S-1-5", "amy@corp"],
             [str(0x10000002), "amy", "S-1-5", "amy@corp", "staff", "http://a.test/x", "*.test", str(0x0910005D),
              str(0x0B020003)]),
            ("header 44 without a principal name", url_record(header=44, upn=None),
             ["amy", "staff", "http://a.test/x", "*.test", "Nudity", "Blocked by category", "S-1-5", ""],
             [str(0x10000002), "amy", "S-1-5", "", "staff", "http://a.test/x", "*.test", str(0x0910005D),
              str(0x0B020003)]),
            ("header 43", with_word(url_record(header=44), 0, 43),
             ["amy", "staff", "http://a.test/x", "*.test", "Nudity", "Blocked by category", "S-1-5", ""],
             [str(0x10000002), "amy", "S-1-5", "", "staff", "http://a.test/x", "*.test", str(0x0910005D),
              str(0x0B020003)]),
        ]
        for name, writer, cells, row in cases:
            record = writer.bytes()
            severity = struct.unpack_from("<I", record, 8)[0]
            self.assertEqual(self.details(record), (0, [(severity, cells)]), name)
            _, (table_id, columns, rows) = self.export([record], seconds=1_700_000_002, ticks=7)
            self.assertEqual((table_id, columns, rows), (10, self.columns, [["1700000002", "700"] + row]), name)

    def test_principal_name_past_the_record_is_left_out(self):
        writer = url_record(header=44, upn=None)
        writer.set(10, 0x7FFF0000)
        self.assertEqual(self.details(writer.bytes())[1][0][1][7], "")

    def test_allowed_accesses_are_shown_but_not_exported(self):
        for action, cells in [(2, ("", "Allowed by the address list")), (0, ("Nudity", "Allowed by category")),
                              (50, ("Nudity", "Allowed by category after a warning")),
                              (52, ("", "Allowed by the address list after a warning"))]:
            record = url_record(action=action).bytes()
            self.assertEqual(tuple(self.details(record)[1][0][1][4:6]), cells, action)
            self.assertEqual(self.export([record, url_record(action=1, account="kept").bytes()])[1][2][0][3], "kept")
            self.assertEqual(len(self.export([record, url_record(action=1).bytes()])[1][2]), 1, action)

    def test_actions_without_a_text_fail_the_table_but_export(self):
        record = url_record(action=5).bytes()
        self.assertEqual(self.render(record)[0], 18004)
        self.assertEqual(self.export([record])[1][2][0][-1], "4294967295")

    def test_options_receive_the_action_and_category_codes(self):
        action, category = ctypes.c_uint32(0xAAAA), ctypes.c_uint32(0xBBBB)
        options = ((8, ctypes.addressof(action)), (9, ctypes.addressof(category)))
        self.assertEqual(self.render_with(url_record(action=5, category=7).bytes(), *options)[0], 18004)
        self.assertEqual((action.value, category.value), (0xAAAA, 0xBBBB), "nothing is handed back on failure")
        self.assertEqual(self.render_with(url_record(action=3).bytes(), *options)[0], 0)
        self.assertEqual((action.value, category.value), (3, 0xBBBB), "no category for a list action")
        self.assertEqual(self.render_with(url_record(action=56, category=5).bytes(), *options)[0], 0)
        self.assertEqual((action.value, category.value), (56, 5))
        answer, raw = self.render_with(url_record(action=1).bytes(), (11, 1031), (8, ctypes.addressof(action)))
        self.assertEqual(answer, 0)
        self.assertEqual(action.value, 1)

    def test_layout_check(self):
        for index in range(3, 9):
            writer = url_record()
            writer.set(index, 0)
            self.assertEqual(self.render(writer.bytes())[0], 7011, "text %d absent" % index)
        unended = url_record(group=None)
        unended.set(8, unended.append(b"staff"))
        self.assertEqual(self.render(unended.bytes())[0], 7011, "a text without its NUL")
        self.assertEqual(self.export([unended.bytes()]), (0, (10, self.columns, [])), "skipped by the export")
        self.assertEqual(self.render(url_record().bytes()[:47])[0], 7011)
        self.assert_every_cut_refused(url_record(upn=None))
        # The principal name is not part of the layout check: cut, it is left out.
        cut = url_record().bytes()[:-1]
        self.assertEqual(self.details(cut)[1][0][1][7], "")
        self.assertEqual(self.type_text(), (0, "Account,Group,Address,Matching entry,Category,Action,User SID,"
                                               "User UPN,"))

    def test_languages_and_the_cell_count_of_the_title(self):
        self.send(18000, 1031)
        flags, rows = self.details(url_record().bytes())
        self.assertEqual(rows[0][1][4:6], ["Nacktheit", "Nach Kategorie gesperrt"])


class UrlCategoryOnHomeProductsTest(RendererTest):
    record_type = 10
    host_properties = properties(flags=2)

    def test_identifiers_are_left_out(self):
        _, rows = self.details(url_record().bytes())
        self.assertEqual(rows[0][1], ["amy", "staff", "http://a.test/x", "*.test", "Nudity", "Blocked by category"])
        self.assertEqual(self.type_text(), (0, "Account,Group,Address,Matching entry,Category,Action,"))


def wide(text):
    return (text + "\0").encode("utf-16-le")


class MailWriter:
    """A mail log record (type 15): a fixed part of `fixed` bytes (at least 64) with bytes, halves and words at
    their offsets, then the texts and blocks its offsets point at."""

    def __init__(self, fixed=64, size=None):
        self.fixed = bytearray(max(fixed, 64) if size is None else size)
        struct.pack_into("<I", self.fixed, 0, fixed)
        self.tail = b""
        self.boundaries = [4, 5, 6, 8, 10, 12, 14, 16] + list(range(20, len(self.fixed) + 1, 4))

    def put(self, at, fmt, value):
        struct.pack_into("<" + fmt, self.fixed, at, value)
        return self

    def append(self, data):
        offset = len(self.fixed) + len(self.tail)
        self.tail += data
        self.boundaries.append(offset + len(data))
        return offset

    def text(self, at, value):
        return self.put(at, "I", self.append(wide(value)))

    def narrow(self, at, value):
        return self.put(at, "I", self.append(value + b"\0"))

    def bytes(self):
        return bytes(self.fixed) + self.tail


def item(item_type, value):
    return struct.pack("<II", item_type, len(value)) + value


def spam_mail(reasons, verdict=2, fixed=64):
    writer = MailWriter(fixed).put(4, "B", 0x02).put(5, "B", 0x02).put(8, "h", verdict)
    return writer.narrow(52, reasons) if reasons is not None else writer


class MailLogRecordTest(RendererTest):
    record_type = 15
    host_properties = properties(version="10.1.0.0")
    columns = ["Time", "Severity", "IP", "IPVersion", "MessageID", "Sender", "Recipients", "Subject",
               "ProtectionType", "Action", "Reason", "AdditionalInfo", "MessageSource", "OriginalRecipients",
               "UserUuid", "ItemUuid"]

    def lines(self, record):
        flags, rows = self.details(record, form=3)
        self.assertEqual(flags, 0)
        self.assertTrue(all(severity == 0x10000000 and len(cells) == 1 for severity, cells in rows))
        return [cells[0] for _, cells in rows]

    def full(self):
        writer = MailWriter(86).put(4, "B", 0x04).put(7, "B", 33).put(10, "H", 0x0204).put(12, "H", 3)
        writer.put(16, "I", 0xC0A80001)
        for at, value in [(32, "mx.corp"), (36, "<id@corp>"), (40, "eve@x.test"), (44, "ann|bob"),
                          (48, "Offer"), (56, "phishing link"), (82, "cell three")]:
            writer.text(at, value)
        return writer

    def test_rows_of_form_one(self):
        cases = [
            ("every field", self.full(), 0x10000000,
             ["192.168.0.1", "mx.corp", "eve@x.test", "cell three", "ann,bob", "Offer", "Phishing filter",
              "Moved to the junk folder", "phishing link"]),
            ("IPv6 text, spam verdict, reasons", spam_mail(b"RN=5:0:1;RNP=a@x,b@y").text(28, "::1").put(12, "H", 12)
             .put(14, "H", 3), 0x40000000,
             ["::1", "", "", "", "", "", "Spam filter", "Delayed by 3 minutes", "From a@x to b@y"]),
            ("nothing known", MailWriter(64).put(12, "H", 31).put(4, "B", 0x03), 0x10000000,
             ["", "", "", "", "", "", "Spam filter", "N/A", ""]),
            ("no defense", MailWriter(64).put(10, "H", 4), 0x10000000,
             ["", "", "", "", "", "", "N/A", "N/A", "Could not be scanned"]),
            # Bit 8 of the status is checked before bit 9.
            ("encrypted", MailWriter(64).put(10, "H", 0x0304), 0x10000000,
             ["", "", "", "", "", "", "N/A", "N/A", "Could not be scanned: encrypted"]),
            ("failed status", MailWriter(64).put(10, "H", 3).put(8, "h", 2), 0xA0000000,
             ["", "", "", "", "", "", "N/A", "N/A", ""]),
            ("section state 2 at 68", MailWriter(74).put(68, "H", 2).put(4, "B", 0x10).text(70, "a,b"), 0x40000000,
             ["", "", "", "", "", "", "Content filter", "N/A", "a,b"]),
            # Below 74 bytes of fixed part the half at 68 and the text at 70 are not read.
            ("section state below its gate", MailWriter(72, size=76).put(68, "H", 2).put(4, "B", 0x10), 0x10000000,
             ["", "", "", "", "", "", "Content filter", "N/A", ""]),
            ("cell 3 below its gate", MailWriter(85, size=88).put(82, "I", 64), 0x10000000,
             ["", "", "", "", "", "", "N/A", "N/A", ""]),
        ]
        for name, writer, severity, cells in cases:
            flags, rows = self.details(writer.bytes())
            self.assertEqual((flags, rows), (1, [(severity, cells)]), name)

    def test_lines_of_form_three(self):
        note = self.full()
        note.fixed = note.fixed[:64] + bytearray(4) + note.fixed[68:]
        cases = [
            ("empty record", MailWriter(64), []),
            ("header lines", self.full().put(5, "B", 0x04),
             ["Sender address:  192.168.0.1", "Server:  mx.corp", "Message id:  <id@corp>", "Source:  Web mail", "",
              "Scan status:  Could not be scanned: too large", "phishing link"]),
            ("spam reasons", spam_mail(b"  RN=5:0:1,7,1000;RNP=x,y").put(7, "B", 0x10),
             ["Source:  Outgoing mail", "", "Spam verdict:  Spam", "From x to y", "Unknown sender", "Reason (1000)"]),
            ("positional parameters", spam_mail(b"RNP=a,,b;RN=6:0:1,1:1", verdict=1),
             ["", "Spam verdict:  Not spam", "Sent by b on behalf of a", "The sender b is on the block list"]),
            ("missing parameters", spam_mail(b"XRN=5:9", verdict=0),
             ["", "Spam verdict:  Not judged", "From N/A to N/A"]),
            ("a reason list that breaks off", spam_mail(b"RN=5,,7"), ["", "Spam verdict:  Spam"]),
            ("an index that is not a number", spam_mail(b"RN=5:x"), ["", "Spam verdict:  Spam"]),
            ("note and held mail", MailWriter(68).text(64, "first\nsecond").put(12, "H", 22),
             ["Note:  first", "", "Details:  second"]),
            ("note below its gate", MailWriter(67, size=68).put(64, "I", 68).put(12, "H", 22), []),
            ("kept for later", MailWriter(64).put(12, "H", 18), ["", "The message was kept for later delivery."]),
            ("content list", MailWriter(74).put(5, "B", 0x10).put(68, "H", 1).text(70, "a,,b,"),
             ["", "Content filter:  Passed", "a", "", "b", ""]),
            ("links", MailWriter(92).put(5, "B", 0x20).put(86, "H", 2).text(88, "http://x.test"),
             ["", "Link filter:  Link blocked", "http://x.test"]),
            ("links below their gate", MailWriter(91, size=92).put(5, "B", 0x20).put(86, "H", 2), []),
            ("malware", MailWriter(64).put(4, "B", 0x08), ["", "The message carried malware."]),
            ("mailbox", MailWriter(112).put(4, "B", 0x40).text(96, "trojan").text(92, "inbox")
             .text(108, "a|b"), ["", "Found:  trojan", "", "Object  inbox", "", "Original recipients:  a,b"]),
            ("mailbox below 100", MailWriter(99, size=100).put(4, "B", 0x40), []),
        ]
        for name, writer, lines in cases:
            self.assertEqual(self.lines(writer.bytes()), lines, name)
        self.assertEqual(self.render(MailWriter(64).bytes(), form=9)[0], 18004)

    def test_additional_info(self):
        def group(kind=None, name=None, detection=None, file_type=None, members=()):
            value = b""
            if name is not None:
                value += item(2, wide(name))
            if kind is not None:
                value += item(3, struct.pack("<H", kind))
            if detection is not None:
                value += item(4, wide(detection))
            if file_type is not None:
                value += item(9, struct.pack("<I", file_type))
            for member_name, member_detection, member_type in members:
                member = item(6, wide(member_name)) + item(7, wide(member_detection))
                if member_type is not None:
                    member += item(8, struct.pack("<I", member_type))
                value += item(5, member)
            return item(1, value)

        def record(block, fixed=82):
            writer = MailWriter(fixed, size=84).put(5, "B", 0x01).text(60, "blocked type")
            if block:
                writer.put(74, "I", writer.append(block)).put(78, "I", len(block))
            return writer

        archive = group(kind=2, name="doc.zip", members=[("a.exe", "Trojan", 0x101E), ("b.txt", "", None)])
        cases = [
            ("archive with members", archive,
             ["Archive  doc.zip", "Archive member  doc.zip/a.exe  (detected as Trojan, file type Executable)",
              "Archive member  doc.zip/b.txt  (detected as )"]),
            ("file", item(7, b"skipped") + group(kind=1, name="a.js", detection="Worm", file_type=31),
             ["File  a.js  (detected as Worm, file type Script)"]),
            ("nameless group and an unknown file type", group(file_type=8),
             ["Object    (detected as , file type )"]),
            ("first item longer than the block", struct.pack("<II", 1, 1000) + bytes(8), []),
            ("second item cut", archive + struct.pack("<II", 1, 9), None),
        ]
        for name, block, info in cases:
            if info is None:
                info = cases[0][2]
            self.assertEqual(self.lines(record(block).bytes()), ["", "Attachment filter:  blocked type"] + info,
                             name)
            _, (_, _, rows) = self.export([record(block).bytes()])
            self.assertEqual(rows[0][11], "".join(line + "\r\n" for line in info), name)
        self.assertEqual(self.lines(record(archive, fixed=81).bytes()), ["", "Attachment filter:  blocked type"],
                         "no block below 82 bytes")

    def test_export(self):
        mailbox = MailWriter(112).put(4, "B", 0x40).text(44, "orig@x").text(108, "now@x").text(96, "found")
        mailbox.text(92, "more").narrow(100, b"user-1").narrow(104, b"item-1")
        cases = [
            ("every field", self.full(),
             [str(0x10000000), "192.168.0.1", "4", "<id@corp>", "eve@x.test", "ann|bob", "Offer", str(0x1D020015),
              str(0x1D020007), "phishing link", "", str(0x1D020020), "", "", ""]),
            ("no address", MailWriter(64).put(4, "B", 0x03),
             [str(0x10000000), "", "6", "", "", "", "", str(0x1D020014), "0", "", "", str(0x1D020019), "", "", ""]),
            ("spam reason", spam_mail(b"RN=6:1:0;RNP=a,b").put(12, "H", 12),
             [str(0x40000000), "", "6", "", "", "", "", str(0x1D020014), "0", "Sent by a on behalf of b", "",
              str(0x1D020019), "", "", ""]),
            ("mailbox", mailbox,
             [str(0x10000000), "", "6", "", "", "now@x", "", str(0x1D020069), "0", "found", "more", str(0x1D020019),
              "orig@x", "user-1", "item-1"]),
        ]
        for name, writer, row in cases:
            _, (table_id, columns, rows) = self.export([writer.bytes()], seconds=77)
            self.assertEqual((table_id, columns, rows), (15, self.columns, [["77"] + row]), name)
        short_mailbox = MailWriter(96).put(4, "B", 0x40).bytes()
        self.assertEqual(self.export([short_mailbox]), (18004, None), "a mailbox record without its texts")

    def test_layout_check(self):
        cases = [
            ("63 bytes", MailWriter(64).bytes()[:63]),
            ("fixed part past the record", MailWriter(112, size=100).bytes()),
            ("reason string without its NUL", MailWriter(64).put(52, "I", 63).put(63, "B", 1).bytes()),
            ("block past the record", MailWriter(82).put(74, "I", 80).put(78, "I", 3).bytes()),
            ("block size without an offset", MailWriter(82).put(78, "I", 1).bytes()),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
            self.assertEqual(self.render(record, form=3)[0], 7011, name)
        writer = MailWriter(112)
        for at in [28, 32, 36, 40, 44, 48, 56, 60, 64, 70, 82, 88, 92, 96, 108]:
            writer.text(at, "t%d" % at)
        for at in [52, 100, 104]:
            writer.narrow(at, b"RN=1")
        block = item(1, item(2, wide("n")))
        writer.put(74, "I", writer.append(block)).put(78, "I", len(block))
        self.assertEqual(self.render(writer.bytes())[0], 0)
        self.assert_every_cut_refused(writer)
        self.assertEqual(self.type_text(1), (0, "Mail log"))
        self.assertEqual(self.type_text(3), (0, "Mail log details"))
        self.assertEqual(self.type_text(2)[0], 18001)

    def test_languages(self):
        self.send(18000, 1031)
        self.assertEqual(self.lines(spam_mail(b"RN=1:0;RNP=x").bytes()),
                         ["", "Spam-Urteil:  Spam", "Der Absender x ist gesperrt"])


class OlderMailLogTest(RendererTest):
    record_type = 15
    host_properties = properties(version="7.2.0.0")

    def test_older_row_and_spam_log_export(self):
        flags, rows = self.details(MailLogRecordTest.full(self).bytes())
        self.assertEqual(rows, [(0x10000000, ["192.168.0.1", "mx.corp", "eve@x.test", "ann,bob", "Offer",
                                              "Phishing filter", "Moved to the junk folder", "phishing link", ""])])
        records = [spam_mail(b"RN=42").text(40, "kept").text(28, "::2").put(16, "I", 0x0A000001).bytes(),
                   spam_mail(b"RN=42", verdict=1).bytes(), MailWriter(64).put(8, "h", 2).bytes(),
                   spam_mail(None).text(40, "no reasons").bytes()]
        _, (table_id, columns, rows) = self.export(records, seconds=9)
        self.assertEqual((table_id, columns), (5, ["Time", "Severity", "Sender", "Recipients", "Subject", "Score",
                                                   "Reason", "Action", "MessageSource", "SenderIpv4",
                                                   "SenderIpv6"]))
        self.assertEqual(rows, [
            ["9", "1073741824", "kept", "", "", "100", str(0x0010000E), "0", str(0x1D020019), "10.0.0.1", "::2"],
            ["9", "1073741824", "no reasons", "", "", "100", "1048576", "0", str(0x1D020019), "", ""],
        ])


class MailLogBeforeItsCurrentExportTest(RendererTest):
    record_type = 15
    host_properties = properties(version="10.0.5.0")

    def test_the_spam_log_table_is_kept(self):
        _, (table_id, columns, rows) = self.export([spam_mail(b"RN=1").bytes()])
        self.assertEqual((table_id, len(columns), len(rows)), (5, 11, 1))
        self.assertEqual(len(self.details(MailLogRecordTest.full(self).bytes())[1][0][1]), 9)


class CodePageHost(DateHost):
    """Converts 8-bit texts as a host whose system code page is Latin-1 (service 600); `failing` may hold 600."""

    def handle(self, message, slots):
        number = message & ~resmod_harness.ARRAY
        if number != 600:
            return super().handle(message, slots)
        source, length, out, capacity, code_page, count = (slots[i] for i in range(6))
        assert code_page == 0 and length & 0xFFFFFFFF == 0xFFFFFFFF
        text = (ctypes.string_at(source) + b"\0").decode("latin-1")
        written = 0
        if 600 not in self.failing and out and len(text) <= capacity:
            ctypes.memmove(out, text.encode("utf-16-le"), 2 * len(text))
            written = len(text)
        if count:
            ctypes.c_int32.from_address(count).value = written
        return 0


def spam_record(kind=2, sender="ann@x", recipients="me@y", subject="Win", score=87, verdict=1, action=0x08,
                source=2, address=0, filetime=0, list_verdict=0, second=None, reasons=None, report=None,
                scores=None, additional=None):
    """Record type 5: the fixed part of 60 bytes, then its texts."""
    writer = MailWriter(60)
    writer.put(0, "I", 0).put(6, "H", source).put(8, "H", score).put(10, "H", verdict).put(12, "H", action)
    writer.put(14, "H", kind).put(16, "I", address).put(20, "Q", filetime).put(28, "i", list_verdict)
    for at, value in [(32, sender), (36, recipients), (40, subject), (44, second)]:
        if value is not None:
            writer.text(at, value)
    for at, value in [(48, reasons if reasons is not None else report), (52, scores), (56, additional)]:
        if value is not None:
            writer.narrow(at, value)
    return writer


LOCAL_REPORT = b"a,b,c,d,e,x:.lbl:L-62.0.0.103,f,g,h,i"
SPAM_TIME = 116444736000000000 + 1_700_000_000 * 10_000_000


class SpamLogRecordTest(RendererTest):
    record_type = 5
    host_class = CodePageHost
    columns = ["Time", "Severity", "Sender", "Recipients", "Subject", "Score", "Reason", "Action", "MessageSource",
               "SenderIpv4", "SenderIpv6"]

    def render_with(self, record, *options, form=1):
        flat = [value for option in options for value in option] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        out = ctypes.create_string_buffer(8192)
        answer = self.send(18007, 5, self.guarded.place(record), len(record), form, ctypes.addressof(out), 8192,
                           ctypes.addressof(table))
        return answer, out.raw

    def row(self, record, *options):
        answer, raw = self.render_with(record, *options)
        self.assertEqual(answer, 0)
        return parse_detail_table(raw)

    def lines(self, record, *options):
        answer, raw = self.render_with(record, *options, form=3)
        self.assertEqual(answer, 0)
        return [cells[0] for _, cells in parse_detail_table(raw)[1]]

    def test_rows_by_options(self):
        record = spam_record(reasons=b"RN=5:0:1;RNP=a,b", filetime=SPAM_TIME, action=0x01).bytes()
        cases = [
            ("no options", (), 1,
             ["ann@x", "me@y", "Win", "D1700000000 T1700000000", "87", "From a to b", "Delivered",
              "H|RN=5:0:1;RNP=a,b"]),
            ("everything", ((5, 1),), 1,
             ["ann@x", "me@y", "Win", "D1700000000 T1700000000", "87", "From a to b", "Delivered", "Mail server",
              "H|RN=5:0:1;RNP=a,b"]),
            ("second form off", ((2, 0),), 0,
             ["ann@x", "me@y", "Win", "D1700000000 T1700000000", "87", "From a to b", "", "Mail server",
              "H|RN=5:0:1;RNP=a,b"]),
        ]
        for name, options, flags, cells in cases:
            self.assertEqual(self.row(record, *options), (flags, [(0x40000000, cells)]), name)
        moment = ctypes.c_uint64(0)
        self.row(record, (4, ctypes.addressof(moment)))
        self.assertEqual(moment.value, 1_700_000_000, "option 4 receives the time")
        plain = spam_record(reasons=None, action=0, source=9, verdict=4).bytes()
        self.assertEqual(self.row(plain, (5, 1)), (0, [(0x10000000, ["ann@x", "me@y", "Win", "", "87", "", "", "",
                                                                     "H|"])]))

    def test_severities_actions_and_export(self):
        cases = [(1, 0x40000000), (6, 0x40000000), (7, 0x80000000), (8, 0x80000000), (4, 0x10000000),
                 (0, 0x10000000)]
        for verdict, severity in cases:
            self.assertEqual(self.row(spam_record(verdict=verdict).bytes())[1][0][0], severity, verdict)
        actions = [(0x0A, 0x20003), (0x02, 0x20004), (0x0220, 0x20005), (0x0020, 0x20006), (0x08, 0x20007),
                   (0x1000, 0x20034), (0x8001, 0x20037), (0x01, 0x20008), (0x0, 0xFFFFFFFF)]
        records = [spam_record(action=flags, reasons=b"RN=42", address=0x0A000001).bytes() for flags, _ in actions]
        _, (table_id, columns, rows) = self.export(records, seconds=5)
        self.assertEqual((table_id, columns), (5, self.columns))
        self.assertEqual([row[7] for row in rows], [str(text_id) for _, text_id in actions])
        self.assertEqual(rows[0], ["5", str(0x40000000), "ann@x", "me@y", "Win", "87", str(0x0010000E),
                                   str(0x20003), str(0x20039), "10.0.0.1", ""])
        _, (_, _, rows) = self.export([spam_record(reasons=None, source=7).bytes(),
                                       spam_record(kind=1, report=LOCAL_REPORT).bytes()])
        self.assertEqual([(row[6], row[8]) for row in rows],
                         [(str(0x00100000), "4294967295"), ("4294967295", str(0x20039))])
        self.assertEqual(self.export([spam_record(kind=4).bytes()]), (18004, None))

    def test_list_verdicts(self):
        def reason(list_verdict, sender="a, b, c", verdict=1):
            record = spam_record(kind=1, sender=sender, list_verdict=list_verdict, verdict=verdict,
                                 report=LOCAL_REPORT).bytes()
            return self.row(record)[1][0][1][5]

        blocked = -0x80000000 | (1 << 16)
        cases = [
            (blocked | 2, "a, b, c", "On your blocked senders: c"),
            (blocked | 0, "a, b, c", "On your blocked senders: a"),
            (blocked | 1, "a, b, c", "On your blocked senders: b"),
            (blocked | 5, "a, b, c", "On your blocked senders: c"),
            (blocked | 0, None, "On your blocked senders: ?"),
            (blocked | 0, "", "On your blocked senders: "),
            # Exceptions do not decide: the report's reason stands.
            (-0x80000000 | (2 << 16), "a", "Listed by the local list x.lbl (score 100)"),
            (-0x80000000 | (9 << 16), "a", "Listed by the local list x.lbl (score 100)"),
        ]
        for list_verdict, sender, expected in cases:
            self.assertEqual(reason(list_verdict, sender), expected, hex(list_verdict & 0xFFFFFFFF))
        self.assertEqual(reason(0, verdict=7), "Judged by the administrator as spam")
        self.send(18000, 1031)
        self.assertEqual(reason(blocked | 1), "Auf Ihren gesperrten Absendern: b")

    def test_report_reasons(self):
        twelve = b",".join(b"%d %d" % (code, code) for code in range(1, 13))
        cases = [
            ("four commas", b"a,b,c,d,x:.lbl:L-62.0.0.103", b"", []),
            ("nothing after the fifth comma", b"a,b,c,d,e,", b"", []),
            ("local hit", LOCAL_REPORT, b"", ["Listed by the local list x.lbl (score 100)"]),
            ("local answer not from the list", LOCAL_REPORT.replace(b"62.", b"127."), b"",
             ["No reason found (score 100)"]),
            ("realtime before DNS hits", b"a,b,c,d,e,zen-rbl-127.0.0.105,f,g,h,spam-dnsbl-127.0.0.102,7:3", b"",
             ["Listed by the realtime list zen (score 100)"]),
            ("DNS hits and the highest code", b"a,b,c,d,e,f,g,h,i,one-dnsbl-1.1.1.102,two-dnsbl-1.1.1.109,x", b"",
             ["Listed by the DNS list two (score 100)"]),
            ("score sum only", b"a,b,c,d,e,f,g,h,i,j,5:5", b"", ["Overall spam score (score 100)"]),
            ("scores below 100 with a sum", b"a,b,c,d,e,f,g,h,i,j,5:5", b" 3 40,5 -10",
             ["Overall spam score (score 50)", "Suspicious links (score 40)", "Known spam wording (score -10)"]),
            ("ignored scores", b"a,b,c,d,e,f,g,h,i,j", b"31 50,0 50,7 0,9,,", ["No reason found (score 100)"]),
            ("ten of twelve", b"a,b,c,d,e,f,g,h,i,j", twelve, None),
            ("trusted hit", LOCAL_REPORT, b"1 -5", ["The sender is on a trusted list"]),
            ("rule 1 with a hit", LOCAL_REPORT, b"1 100,4 3",
             ["Listed by the local list x.lbl (score 100)", "Hidden text (score 3)"]),
            ("rule 1 without a hit", b"a,b,c,d,e,f,g,h,i,j", b"1 -5", ["Trusted sender (score -5)"]),
        ]
        for name, report, scores, lines in cases:
            record = spam_record(kind=3, report=report, scores=scores).bytes()
            if lines is None:
                self.assertEqual(len(self.lines(record)), 10, name)
                self.assertEqual(self.row(record)[1][0][1][5], "Missing message id (score 12)", name)
                continue
            self.assertEqual(self.lines(record), lines, name)
            self.assertEqual(self.row(record)[1][0][1][5], lines[0] if lines else "", name)
        self.host.failing = {600}
        self.assertEqual(self.lines(spam_record(kind=1, report=LOCAL_REPORT).bytes()), [],
                         "a report the host cannot convert")

    def test_lines_of_reason_strings(self):
        record = spam_record(address=0x0A000001, second="relay.test", reasons=b"RN=5:0:1,7,1000;RNP=x,y").bytes()
        reasons = ["From x to y", "Unknown sender", "Reason (1000)"]
        self.assertEqual(self.lines(record), ["Sent from the address 10.0.0.1", "Also sent through relay.test", ""]
                         + reasons)
        self.assertEqual(self.lines(record, (2, 0)), reasons)
        self.assertEqual(self.lines(spam_record(reasons=b"RN=5,,7").bytes()), ["From N/A to N/A"],
                         "reasons before a break")
        report = spam_record(kind=1, address=0x0A000001, report=LOCAL_REPORT, list_verdict=-0x80000000 | 1 << 16,
                             verdict=1).bytes()
        self.assertEqual(self.lines(report), ["On your blocked senders: ann@x", "Sent from the address 10.0.0.1"])
        self.send(18000, 1031)
        self.assertEqual(self.type_text(3), (0, "Spam-Gr\u00fcnde"))

    def test_info_cell_of_report_records(self):
        record = spam_record(kind=3, report=LOCAL_REPORT, additional=b"one\r\ntwo\rthree\tfour\n",
                             list_verdict=-0x80000000 | (4 << 16) | 7).bytes()
        cells = self.row(record, (5, 1))[1][0][1]
        self.assertEqual(cells[8], "B,GBL:7|" + LOCAL_REPORT.decode() + "|one, two,three four")
        self.assertEqual(self.row(record)[1][0][1][7], "", "no info without the options")

    def test_layout_and_forms(self):
        self.assertEqual(self.render(spam_record().bytes()[:59])[0], 7011)
        self.assertEqual(self.render(spam_record(kind=4).bytes())[0], 18007)
        self.assertEqual(self.render(spam_record().bytes(), form=9)[0], 18001)
        unended = spam_record(reasons=b"RN=1")
        unended.tail = unended.tail[:-1] + b"x"
        self.assertEqual(self.render(unended.bytes())[0], 7011)
        self.assert_every_cut_refused(spam_record(second="s", reasons=b"RN=1"))
        self.assert_every_cut_refused(spam_record(kind=1, second="s", report=b"r", scores=b"1 2", additional=b"a"))

    def type_text_with(self, form, *options):
        flat = [value for option in options for value in option] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        buffer = ctypes.create_string_buffer(512)
        capacity = ctypes.c_uint64(256)
        answer = self.send(18008, 5, form, ctypes.addressof(buffer), ctypes.addressof(capacity),
                           ctypes.addressof(table))
        return answer, buffer.raw.decode("utf-16-le").split("\0")[0] if answer == 0 else ""

    def test_type_texts(self):
        plain = "Sender,Recipients,Subject,Time,Score,Reason,Action,Details,"
        sourced = "Sender,Recipients,Subject,Time,Score,Reason,Action,Source,Details,"
        cases = [(1, (), plain), (1, ((2, 0),), sourced), (1, ((2, 1),), plain), (5, ((2, 1), (5, 1)), sourced),
                 (3, (), "Spam reasons"), (6, ((5, 1),), "Spam reasons")]
        for form, options, text in cases:
            self.assertEqual(self.type_text_with(form, *options), (0, text), (form, options))
        self.assertEqual(self.type_text_with(9)[0], 18001)


def prop(prop_id, value):
    return struct.pack("<II", prop_id, len(value)) + value


def u32p(prop_id, value):
    return prop(prop_id, struct.pack("<I", value))


def u64p(prop_id, value):
    return prop(prop_id, struct.pack("<Q", value))


def textp(prop_id, value):
    return prop(prop_id, wide(value))


def element(*props):
    return prop(0x00022774, b"".join(props))


DETECTION_COLUMNS = [
    "Time", "TimeNanosFraction", "Threat Type", "Threat Name", "Threat Flags", "Severity", "Scanner Sensitivity",
    "Scanner ID", "On-demand Scan ID", "Engine Version", "Object Type", "Object URI", "Action Taken", "Action Error",
    "Threat Handled", "Need Restart", "User Name", "Process Name", "Process ID", "Process Start Key",
    "Process Integrity Level", "Process Create Filetime", "Process Command Line", "Parent Process Command Line",
    "Circumstances", "First Seen Time", "Hash", "Hash SHA1", "Hash SHA256", "Detection Event ID", "Raw Threat Name",
    "UserSID", "UserPrincipalName", "MailFrom", "MailTo", "MailSubject", "MailAttachment", "FileCompanyName",
    "FileDescription", "FileVersion", "FileInternalName", "FileLegalCopyright", "FileOriginalFilename",
    "FileProductName", "FileProductVersion", "FileCertStatus", "FileCertThumb", "FileCertSubject"]
NONE = str(0xFFFFFFFF)
DEFAULT_DETECTION = dict(zip(DETECTION_COLUMNS, [
    "1700000000", "1200", NONE, "", NONE, "0", "0", str(0x1600004C), "", "", str(0x1600002E), "",
    str(0x33000007), NONE, "1", "0", "", "", "0", "0", NONE, "0", "", "", NONE, "0", "", "", "", "AA==", "", "", "",
    "", "", "", ""] + [""] * 8 + ["0", "", ""]))


class DetectionRecordTest(RendererTest):
    record_type = 1
    maxDiff = None

    def rows(self, body, *options, record_type=1):
        flat = [value for option in options for value in option] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        data = struct.pack("<IIIIIQII", 0, 36 + len(body), 36, 0, 0,
                           116444736000000000 + 1_700_000_000 * 10_000_000 + 12, 0, 0) + body
        offsets = (ctypes.c_uint32 * 2)(0, 0xFFFFFFFF)
        address = self.guarded.place(data)
        capacity = ctypes.c_uint64(0)
        answer = self.send(18010, record_type, address, len(data), ctypes.addressof(offsets), 0,
                           ctypes.addressof(capacity), ctypes.addressof(table))
        if answer != 18002:
            return answer, None
        out = ctypes.create_string_buffer(capacity.value)
        answer = self.send(18010, record_type, address, len(data), ctypes.addressof(offsets), ctypes.addressof(out),
                           ctypes.addressof(capacity), ctypes.addressof(table))
        self.assertEqual(answer, 0)
        table_id, columns, rows = parse_export(out.raw[:capacity.value])
        self.assertEqual((table_id, columns), (1, DETECTION_COLUMNS))
        return answer, [dict(zip(columns, row)) for row in rows]

    def cells(self, body, *options):
        answer, rows = self.rows(body, *options)
        self.assertEqual((answer, len(rows)), (0, 1))
        return {key: value for key, value in rows[0].items() if DEFAULT_DETECTION[key] != value}

    def test_action_and_threat_cells(self):
        kind6 = u32p(0x00451389, 6)
        cases = [
            ("kind 6 only", [kind6], {}),
            ("code 2 without flags", [kind6, u32p(0x00450BC1, 2)], {"Action Taken": str(0x33000002)}),
            ("flags bit 4 and severity bit 0x400", [kind6, u32p(0x00450BC2, 0x10), u32p(0x00052775, 0x400)],
             {"Action Taken": str(0x16000023), "Severity": "1024"}),
            ("code 1 and severity bit 0x400", [kind6, u32p(0x00450BC1, 1), u32p(0x00052775, 0x401)],
             {"Action Taken": str(0x160000AD), "Severity": "1025"}),
            ("flags bit 3 with a code of 0x34", [kind6, u32p(0x00450BC1, 0x1004), u32p(0x00450BC2, 0x9)],
             {"Action Taken": str(0x1600002F), "Need Restart": "1"}),
            ("flags bit 3 without", [kind6, u32p(0x00450BC1, 2), u32p(0x00450BC2, 0x8)], {"Action Taken": NONE}),
            ("flags bit 1", [kind6, u32p(0x00450BC1, 2), u32p(0x00450BC2, 0x2)], {"Action Taken": str(0x33000003)}),
            # Kind 3 takes the same Action Taken as a kind-6 element without an action code.
            ("kind 3", [u32p(0x00451389, 3)], {"Threat Handled": "0"}),
            ("kind 3 with severity", [u32p(0x00451389, 3), u32p(0x00052775, 0x400)],
             {"Threat Handled": "0", "Action Taken": str(0x160000AD), "Severity": "1024"}),
            ("kind 5 error detail", [u32p(0x00451389, 5), u32p(0x0045138A, 12008)],
             {"Threat Handled": "0", "Action Taken": NONE, "Action Error": str(0x16000002)}),
            ("kind 5 error code", [u32p(0x00451389, 5), u32p(0x0045138A, 99), u32p(0x00450BC1, 0x1004)],
             {"Threat Handled": "0", "Action Taken": NONE, "Action Error": str(0x16000009)}),
            ("kind 5 neither", [u32p(0x00451389, 5)],
             {"Threat Handled": "0", "Action Taken": NONE, "Action Error": str(0x1600000A)}),
            ("sandbox by type", [kind6, textp(0x000E2780, "Blocked"), u32p(0x0005277E, 10)],
             {"Threat Name": "Korvan Sandvault"}),
            ("blocked of another type", [kind6, textp(0x000E2780, "Blocked"), u32p(0x0005277E, 9)],
             {"Threat Name": "Blocked", "Threat Type": str(0x16000047)}),
            ("sandbox by name", [kind6, textp(0x000E2780, "Dyvault/Blocked"), u32p(0x0005277E, 2)],
             {"Threat Name": "Korvan Sandvault", "Threat Type": str(0x1600001B)}),
            ("blocked and a blank", [kind6, textp(0x000E2780, "Blocked "), u32p(0x0005277E, 10)],
             {"Threat Name": "Blocked "}),
            ("short properties are defaults", [kind6, prop(0x0005277F, b"\1\0"), prop(0x00450BBA, b"\3"),
                                               prop(0x000E2784, b"a")], {}),
            ("codes", [kind6, u32p(0x0005277F, 4), u32p(0x00450BBA, 7), u32p(0x004513B2, 9),
                       u64p(0x0046139F, 2 ** 40), prop(0x0042139E, b"\x0a\xff"), prop(0x004213AD, b""),
                       prop(0x004213AE, b"\x01"), textp(0x000E2784, "raw"), textp(0x004E03F5, "S-1")],
             {"Threat Flags": str(0x1600009E), "Object Type": str(0x1600002D), "FileCertStatus": "9",
              "First Seen Time": str(2 ** 40), "Hash": "0AFF", "Hash SHA256": "01", "Raw Threat Name": "raw",
              "UserSID": "S-1"}),
        ]
        for name, props, changed in cases:
            self.assertEqual(self.cells(element(*props)), changed, name)

    def test_context_and_current_elements(self):
        context = element(u32p(0x00451389, 6), u32p(0x00450BC3, 0x01020103), textp(0x000E2782, "9.1"),
                          textp(0x004E03EE, "amy"), textp(0x004E0BC4, "p.exe"), u64p(0x00452790, 77),
                          u64p(0x00462791, 78), u32p(0x004513B0, 2), u64p(0x004613B1, 79), textp(0x004E13A7, "cmd"),
                          textp(0x004E13A9, "parent"), u32p(0x004532C8, 4), prop(0x004213A0, b"\1\2\3"),
                          textp(0x004E03F6, "amy@corp"), textp(0x004E2788, "Maker"), textp(0x004E278F, "1.0"),
                          prop(0x004213B3, b"\xab"), textp(0x004E13B4, "CN=x"), textp(0x000E2780, "first"),
                          u32p(0x00450001, 1))
        second = element(u32p(0x00451389, 6), textp(0x000E2780, "second"), u32p(0x004532C8, 1),
                         u32p(0x00450BC3, 0x00010000))
        shared = {"Scanner ID": str(0x160000B4), "Engine Version": "9.1", "User Name": "amy",
                  "Process Name": "p.exe", "Process ID": "77", "Process Start Key": "78",
                  "Process Integrity Level": "2", "Process Create Filetime": "79", "Process Command Line": "cmd",
                  "Parent Process Command Line": "parent", "Detection Event ID": "AQID",
                  "UserPrincipalName": "amy@corp", "FileCompanyName": "Maker", "FileProductVersion": "1.0",
                  "FileCertThumb": "AB", "FileCertSubject": "CN=x", "Object URI": "mailto%3A?"}
        answer, rows = self.rows(context + u32p(0x1234, 5) + second, (10, ctypes.addressof(self.log_path)))
        self.assertEqual(answer, 0)
        first_cells = {key: value for key, value in rows[0].items() if DEFAULT_DETECTION[key] != value}
        second_cells = {key: value for key, value in rows[1].items() if DEFAULT_DETECTION[key] != value}
        # The context's scanner is of the mail class (bits 16 to 23); the second element's own is a file scanner,
        # which its circumstance code words.
        self.assertEqual(first_cells, dict(shared, **{"Threat Name": "first", "Circumstances": str(0x160000AE),
                                                      "On-demand Scan ID": "scan-7.log"}))
        self.assertEqual(second_cells, dict(shared, **{"Threat Name": "second", "Circumstances": str(0x16000091),
                                                       "On-demand Scan ID": "scan-7.log"}))

    def setUp(self):
        super().setUp()
        self.log_path = ctypes.create_string_buffer("C:\\logs/2024\\scan-7.log\0".encode("utf-16-le"))

    def test_which_elements_become_rows(self):
        body = element(u32p(0x00451389, 6), textp(0x000E2780, "a")) + element(u32p(0x00451389, 4)) + \
            element(u32p(0x00451389, 5), textp(0x000E2780, "c")) + element(u32p(0x00451389, 7)) + element()
        _, rows = self.rows(body)
        self.assertEqual([row["Threat Name"] for row in rows], ["a", "c"])
        _, rows = self.rows(body, (12, 0))
        self.assertEqual([row["Threat Name"] for row in rows], ["a", "", "c"])
        self.assertEqual((rows[1]["Action Taken"], rows[1]["Action Error"]), (str(0x132601F3), str(0x1600000F)))
        cut = element(u32p(0x00451389, 6)) + struct.pack("<II", 0x00022774, 1000) + element(u32p(0x00451389, 6))
        self.assertEqual(len(self.rows(cut)[1]), 1, "an item past the end ends the walk")
        for name, body in [("empty first element", element() + element(u32p(0x00451389, 6))),
                           ("no element", u32p(0x1, 1)),
                           ("filtered by 4", element(u32p(0x00451389, 6), u32p(0x00450001, 4))),
                           ("filtered by 3", element(u32p(0x00451389, 6), u32p(0x00450001, 3)))]:
            self.assertEqual(self.rows(body)[1], [], name)
        self.assertEqual(len(self.rows(element(u32p(0x00451389, 6), prop(0x00450001, b"\4\0")))[1]), 1)
        self.assertEqual(self.rows(element(u32p(0x00451389, 6), prop(0x004213A0, b""))), (18004, None),
                         "an empty event id fails the record")

    def test_object_uris_and_mail_cells(self):
        mail = [textp(0x004E1B63, "eve@x"), textp(0x004E1B65, "Hi you")]
        cases = [
            (0x01010000, "C:\\dir\\a.exe", [], "file%3A%2F%2F%2FC%3A%2Fdir%2Fa.exe"),
            (0x02010000, "/home/u/a", [], "file%3A%2F%2F%2Fhome%2Fu%2Fa"),
            (0x00010000, "/home/u/a", [], "file%3A%2F%2F%2F%2Fhome%2Fu%2Fa"),
            (0x01010000, "http://x.test/a\\b", [], "http%3A%2F%2Fx.test%2Fa%2Fb"),
            (0x01010000, "C:\\a.zip>ZIP>b.txt>", [], "korvan.archive%3Afile%3A%2F%2F%2FC%3A%2Fa.zip%2Fb.txt"),
            (0x01010000, "C:\\a.zip>ZIP>b.txt", [], "korvan.archive%3Afile%3A%2F%2F%2FC%3A%2Fa.zip"),
            (0x01010000, "C:\\x|>y.exe", [], "file%3A%2F%2F%2FC%3A%2Fx%3Ey.exe"),
            (0x00000000, "a b>k>\u00e9>", [], "korvan.archive%3Aa%20b%2F%C3%A9"),
            (0x00020000, "a>b>att.doc>", mail, "mailto%3A?from=eve%40x&subject=Hi%20you&attachment=att.doc"),
            (0x00020000, "a>b>att.doc", [textp(0x004E1B64, "me")], "mailto%3A?to=me"),
        ]
        for scanner, name, context_props, uri in cases:
            body = element(u32p(0x00451389, 6), u32p(0x00450BC3, scanner), textp(0x000E2781, name), *context_props)
            _, rows = self.rows(body)
            self.assertEqual(rows[0]["Object URI"], uri, name)
        body = element(u32p(0x00451389, 6), u32p(0x00450BC3, 0x00020000), textp(0x000E2781, "a>b>att.doc>"), *mail)
        row = self.rows(body)[1][0]
        self.assertEqual((row["MailFrom"], row["MailTo"], row["MailSubject"], row["MailAttachment"]),
                         ("eve@x", "", "Hi you", "att.doc"))

    def test_type_texts_and_no_details(self):
        cases = [(1, 1, "Detection"), (1, 3, "Detection details"), (1, 6, "Detection"), (1, 9, "Detection"),
                 (3, 3, "Detection by a scan, details"), (3, 6, "Detection by a scan"),
                 (14, 6, "Detection by a scan, details"), (14, 5, "Blocked object")]
        for record_type, form, text in cases:
            self.record_type = record_type
            self.assertEqual(self.type_text(form), (0, text), (record_type, form))
        self.record_type = 14
        self.assertEqual(self.type_text(9)[0], 18001)
        for record_type in (1, 3, 14):
            answer, raw = self.render(element(u32p(0x00451389, 6)), record_type=record_type)
            self.assertEqual(answer, 7000)
        self.assertEqual(raw[:16], bytes(16))


class DetectionOnUnixTest(DetectionRecordTest):
    host_properties = properties(os_type=4)

    def test_object_uris_and_mail_cells(self):
        body = element(u32p(0x00451389, 6), u32p(0x00450BC3, 0x00010000), textp(0x000E2781, "/home/u/a"))
        self.assertEqual(self.rows(body)[1][0]["Object URI"], "file%3A%2F%2F%2Fhome%2Fu%2Fa")


def statistics_xml(*nodes, root="SCANSTATISTICS"):
    body = "".join('<STAT %s/>' % " ".join('%s="%s"' % pair for pair in node) for node in nodes)
    return ('<?xml version="1.0"?><%s>%s</%s>' % (root, body, root)).encode("utf-8")


def stat(name, value):
    return (("NAME", name), ("VALUE", value))


def b64(text):
    import base64
    return base64.b64encode(text.encode("utf-16-le")).decode()


class ScanStatisticsRecordTest(RendererTest):
    record_type = 13
    columns = ["Targets", "Scanned", "Infected", "Cleaned", "Status", "Start Time", "End Time", "Severity",
               "Scanner Sensitivity", "Scanner ID", "On-demand Scan ID", "User Name", "User Data", "Not scanned"]

    def statistics_row(self, document, *options):
        flat = [value for option in options for value in option] + [0, 0]
        table = (ctypes.c_uint64 * len(flat))(*flat)
        data = struct.pack("<IIIIIQII", 0, 36 + len(document), 36, 0, 0,
                           116444736000000000 + 1_700_000_000 * 10_000_000, 0, 0) + document
        offsets = (ctypes.c_uint32 * 2)(0, 0xFFFFFFFF)
        address = self.guarded.place(data)
        capacity = ctypes.c_uint64(0)
        answer = self.send(18010, self.record_type, address, len(data), ctypes.addressof(offsets), 0,
                           ctypes.addressof(capacity), ctypes.addressof(table))
        if answer != 18002:
            return answer
        out = ctypes.create_string_buffer(capacity.value)
        self.assertEqual(self.send(18010, self.record_type, address, len(data), ctypes.addressof(offsets),
                                   ctypes.addressof(out), ctypes.addressof(capacity), ctypes.addressof(table)), 0)
        table_id, columns, rows = parse_export(out.raw[:capacity.value])
        self.assertEqual((table_id, columns, len(rows)), (self.record_type, self.columns, 1))
        return dict(zip(columns, rows[0]))

    def test_statistics_cells(self):
        default = {"Targets": "", "Scanned": "0", "Infected": "0", "Cleaned": "0", "Status": NONE,
                   "Start Time": "1700000000", "End Time": "1700000000", "Severity": str(0x10010000),
                   "Scanner Sensitivity": "0", "Scanner ID": str(0x1600004C), "On-demand Scan ID": "",
                   "User Name": "", "User Data": "", "Not scanned": "0"}
        cases = [
            ("every statistic", [stat("PATHS", b64("C:\\a|D:\\b")), stat("TOTAL", "1F"), stat("INFECTED", "3"),
                                 stat("CLEANED", "3"), stat("STATUS", "b"), stat("STARTTIME", "10"),
                                 stat("ENDTIME", "FFFFFFFFFFFFFFFF"), stat("SCANNERID", "01030200"),
                                 stat("USERNAME", b64("amy")), stat("USERDATA", "d\u00e9"), stat("NOTSCANNED", "2")],
             {"Targets": "C:\\a;D:\\b", "Scanned": "31", "Infected": "3", "Cleaned": "3",
              "Status": str(0x33000011), "Start Time": "16", "End Time": "-1", "Severity": str(0x40010002),
              "Scanner ID": str(0x1600004E), "User Name": "amy", "User Data": "d\u00e9", "Not scanned": "2"}),
            ("lower-case digits, infected above cleaned", [stat("TOTAL", "1f"), stat("INFECTED", "3"),
                                                           stat("CLEANED", "2")],
             {"Scanned": "31", "Infected": "3", "Cleaned": "2", "Severity": str(0xA0010001)}),
            ("cleaned without infections", [stat("CLEANED", "5")], {"Cleaned": "5"}),
            ("values that are not hexadecimal digits", [stat("TOTAL", "0x1F"), stat("INFECTED", ""),
                                                        stat("CLEANED", "123456789"), stat("STARTTIME", "0")], {}),
            ("largest 32-bit value", [stat("TOTAL", "FFFFFFFF"), stat("NOTSCANNED", "100000000")],
             {"Scanned": "4294967295"}),
            ("the first of two nodes", [stat("TOTAL", "2"), stat("TOTAL", "3")], {"Scanned": "2"}),
            ("lower-case attribute names", [(("name", "TOTAL"), ("VALUE", "2")), (("NAME", "TOTAL"), ("value", "3"))],
             {}),
            ("undecodable base64", [stat("USERNAME", "@@@@")], {}),
        ]
        for name, nodes, changed in cases:
            self.assertEqual(self.statistics_row(statistics_xml(*nodes)), dict(default, **changed), name)
        self.assertEqual(self.statistics_row(statistics_xml(stat("TOTAL", "2"), root="ScanStatistics")), default)
        self.assertEqual(self.statistics_row(statistics_xml(), (10, ctypes.addressof(self.log_path))),
                         dict(default, **{"On-demand Scan ID": "scan-7.log"}))
        self.assertEqual(self.statistics_row(b"<SCANSTATISTICS><STAT"), 18004, "not well-formed")
        self.assertEqual(self.statistics_row(b" "), 18004, "no document")
        self.assertEqual(self.render(statistics_xml())[0], 7000)
        self.assertEqual(self.type_text()[0], 7000)

    def setUp(self):
        super().setUp()
        self.log_path = ctypes.create_string_buffer("C:\\logs/2024\\scan-7.log\0".encode("utf-16-le"))


def patch_fixed(identifier=b"CVE-1", old=b"1.0", new=b"1.1", start=0, end=0, status=2, application=b"App",
                vendor=b"Maker", exported=0):
    """Record type 30: header 48, export flag, three narrow texts, two times, status, two narrow texts."""
    writer = MailWriter(48).put(0, "I", 48).put(4, "I", exported).put(20, "Q", start).put(28, "Q", end)
    writer.put(36, "I", status)
    writer.boundaries = [4, 8, 12, 16, 20, 28, 36, 40, 44, 48]
    for at, value in [(8, identifier), (12, old), (16, new), (40, application), (44, vendor)]:
        if value is not None:
            writer.narrow(at, value)
    return writer


def unended_vendor():
    writer = patch_fixed(vendor=None)
    return writer.put(44, "I", writer.append(b"xyz"))


class PatchRecordTest(RendererTest):
    record_type = 30
    columns = ["Identifier", "Unpatched Version", "Patched Version", "Start Time", "End Time", "Status",
               "Application", "Vendor"]

    def test_export(self):
        cases = [
            ("times of the record", patch_fixed(), ["CVE-1", "1.0", "1.1", "9", "9", "890306564", "App", "Maker"]),
            ("own times", patch_fixed(start=5, end=2 ** 40, status=11),
             ["CVE-1", "1.0", "1.1", "5", str(2 ** 40), str(0x3511000A), "App", "Maker"]),
            ("status without a text", patch_fixed(status=12), ["CVE-1", "1.0", "1.1", "9", "9", NONE, "App", "Maker"]),
            ("no texts, raw bytes", patch_fixed(identifier=None, old=None, new=b"caf\xc3\xa9", application=None,
                                                vendor=None, status=0),
             ["", "", "caf\u00e9", "9", "9", str(0x33000009), "", ""]),
        ]
        for name, writer, row in cases:
            self.assertEqual(self.export([writer.bytes()], seconds=9)[1], (30, self.columns, [row]), name)
        _, (_, _, rows) = self.export([patch_fixed(exported=1).bytes(), patch_fixed(identifier=b"kept").bytes()])
        self.assertEqual([row[0] for row in rows], ["kept"])

    def test_layout_check(self):
        for name, record in [("47 bytes", patch_fixed().bytes()[:47]),
                             ("header 44", patch_fixed().put(0, "I", 44).bytes()),
                             ("text without its NUL", unended_vendor().bytes())]:
            self.assertEqual(self.export([record])[1], (30, self.columns, []), name)
        writer = patch_fixed()
        record = writer.bytes()
        for cut in sorted(set(writer.boundaries[:-1])):
            self.assertEqual(self.export([record[:cut]])[1], (30, self.columns, []), cut)
        self.assertEqual(self.render(record)[0], 7000)
        self.assertEqual(self.type_text()[0], 7000)


def account_record(account="amy", device="Laptop", third=None, kind=0):
    writer = RecordWriter([20, kind, 0, 0, 0])
    writer.set(2, writer.text(account))
    writer.set(3, writer.text(device))
    writer.set(4, writer.text(third))
    return writer


class AccountDeviceRecordTest(RendererTest):
    record_type = 32

    def test_details_and_export(self):
        self.assertEqual(self.details(account_record(third="USB").bytes()),
                         (0, [(0x10000000, ["amy", "Laptop", "USB"])]))
        self.assertEqual(self.details(account_record().bytes()), (0, [(0x10000000, ["amy", "Laptop", ""])]))
        records = [account_record(third="USB").bytes(), account_record(kind=1, account="bob").bytes(),
                   account_record(kind=2, account="left out").bytes()]
        # Every row carries exactly the three named cells, so records with a third text export too.
        self.assertEqual(self.export(records, seconds=4)[1],
                         (32, ["Time", "Account", "ApplicationDevice"], [["4", "amy", "Laptop"], ["4", "bob", "Laptop"]]))
        self.assertEqual(self.type_text(), (0, "Account,Application or device,Details,"))

    def test_layout_check(self):
        for name, record in [("no account", account_record(account=None).bytes()),
                             ("no device", account_record(device=None).bytes()),
                             ("header 24", bytes([24]) + account_record().bytes()[1:])]:
            self.assertEqual(self.render(record)[0], 7011, name)
            self.assertEqual(self.export([record])[1][2], [], name)
        self.assert_every_cut_refused(account_record(third="t"))


def web_access(header=48, action=1, match=1, category=0x0910005D, user=b"amy", url=b"http://a.test", entry=b"*.test",
               user_sid=b"S-1", group=b"staff", group_sid=b"S-2", severity=0x40000000):
    """Record type 8, first layout: header 48 (or 52 with a severity), narrow texts, action, match type, category."""
    writer = MailWriter(header).put(0, "I", header).put(28, "I", action).put(32, "I", match).put(40, "I", category)
    writer.boundaries = list(range(4, header + 1, 4))
    if header == 52:
        writer.put(48, "I", severity)
    for at, value in [(8, user_sid), (12, user), (16, group_sid), (20, group), (24, url), (44, entry)]:
        if value is not None:
            writer.narrow(at, value)
    return writer


def category_block(entries=((0, 0x0910005D), (1, 0x09100001), (0, 0x09100007)), user="amy", url=b"http://b.test",
                   offset=None, count=None):
    writer = MailWriter(36).put(0, "I", 8).put(4, "I", 1).put(8, "I", 36).put(24, "I", 12)
    writer.boundaries = list(range(4, 37, 4))
    if user is not None:
        writer.text(16, user)
    if url is not None:
        writer.narrow(20, url)
    block = b"".join(struct.pack("<HHII", 0, passed, text_id, 0) for passed, text_id in entries)
    writer.put(28, "I", len(entries) if count is None else count)
    writer.put(32, "I", (writer.append(block) if block else 0) if offset is None else offset)
    return writer


def list_block(passed=0, user="amy", url=b"http://c.test", entry=b"c.test"):
    writer = MailWriter(32).put(0, "I", 8).put(4, "I", 2).put(8, "I", 32).put(28, "H", passed)
    writer.boundaries = list(range(4, 33, 4))
    if user is not None:
        writer.text(16, user)
    for at, value in [(20, url), (24, entry)]:
        if value is not None:
            writer.narrow(at, value)
    return writer


class UrlFilterRecordTest(RendererTest):
    record_type = 8
    columns = ["Time", "Severity", "UserName", "UserSID", "GroupName", "GroupSID", "Url", "MatchType", "CategoryId",
               "MatchedUrl", "ActionId"]

    def test_details(self):
        cases = [
            ("blocked by category", web_access(), 0x10060000, ["amy", "http://a.test", "Blocked", "Category", "Nudity"]),
            ("own severity", web_access(header=52), 0x40000000, ["amy", "http://a.test", "Blocked", "Category",
                                                                 "Nudity"]),
            ("let pass by the list", web_access(action=2, match=3, user=b"\xc3\xa9"), 0x00060000,
             ["\u00e9", "http://a.test", "Let pass", "Address list", "*.test"]),
            ("categories", category_block(), 0x10060000,
             ["amy", "http://b.test", "Blocked", "Category", "Nudity, Banking"]),
            ("the last category found decides", category_block(entries=((0, 0x0910005D), (1, 0x09100001))), 0x00060000,
             ["amy", "http://b.test", "Let pass", "Category", "Nudity"]),
            ("categories without texts", category_block(entries=((0, 0x0910FFFF),)), 0x00060000,
             ["amy", "http://b.test", "Let pass", "Category", ""]),
            ("no entries", category_block(entries=()), 0x00060000, ["amy", "http://b.test", "Let pass", "Category", ""]),
            ("no user", category_block(user=None, url=b"caf\xe9"), 0x10060000,
             ["", "caf\u00e9", "Blocked", "Category", "Nudity, Banking"]),
            ("list block", list_block(), 0x10060000, ["amy", "http://c.test", "Blocked", "Address list", "c.test"]),
            ("list pass", list_block(passed=1), 0x00060000, ["amy", "http://c.test", "Let pass", "Address list",
                                                            "c.test"]),
        ]
        for name, writer, severity, cells in cases:
            self.assertEqual(self.details(writer.bytes()), (0, [(severity, cells)]), name)
        for name, writer in [("web access without a user", web_access(user=None)),
                             ("category text missing", web_access(category=0x0910FFFF)),
                             ("list entry missing", web_access(match=3, entry=None)),
                             ("category block without its address", category_block(url=None)),
                             ("list block without its entry", list_block(entry=None))]:
            self.assertEqual(self.render(writer.bytes())[0], 18004, name)
        self.send(18000, 1031)
        self.assertEqual(self.details(web_access().bytes())[1][0][1][2:], ["Gesperrt", "Category", "Nacktheit"])

    def test_short_buffers_are_zeroed(self):
        record = web_access().bytes()
        answer, raw = self.render(record, capacity=3)
        self.assertEqual((answer, raw), (18002, bytes(3)))

    def test_export(self):
        records = [web_access().bytes(), web_access(action=2).bytes(),
                   web_access(header=52, match=3, user=b"\xef\xbb\xbf\xc3\xa9", group=b"caf\xe9").bytes(),
                   category_block().bytes(), list_block().bytes()]
        self.assertEqual(self.export(records, seconds=3)[1], (8, self.columns, [
            ["3", str(0x10060000), "amy", "S-1", "staff", "S-2", "http://a.test", str(0x09020005), str(0x0910005D), "",
             str(0x09020003)],
            ["3", str(0x40000000), "\u00e9", "S-1", "caf\u00e9", "S-2", "http://a.test", str(0x09020004), "0", "*.test",
             str(0x09020003)],
        ]))
        self.assertEqual(self.export([web_access(group_sid=None).bytes()]), (18004, None), "a missing group SID")
        self.assertEqual(self.export([web_access(match=3, entry=None).bytes()]), (18004, None))
        self.assertEqual(len(self.export([web_access(entry=None).bytes()])[1][2]), 1, "no entry for a category")

    def test_layout_check(self):
        cases = [
            ("second word 3", category_block().put(4, "I", 3).bytes()),
            ("entries without an offset", category_block(offset=0, count=2).bytes()),
            ("entries past the record", category_block(count=4).bytes()),
            ("header 36 expected", category_block().put(8, "I", 40).bytes()),
            ("entry size 12 expected", category_block().put(24, "I", 16).bytes()),
            ("3 bytes", web_access().bytes()[:3]),
            ("web access shorter than its header", web_access(header=52).bytes()[:50]),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
            self.assertEqual(self.export([record])[1][2], [], name)
        for writer in [web_access(), web_access(header=52), category_block(), list_block()]:
            self.assert_every_cut_refused(writer)
        self.assertEqual(self.type_text(), (0, "User,Address,Action,Matched by,Category or entry,"))


def submitted_file(header=61, flag=1, severity=0x10000003, hash_bytes=b"\x0a\xff", size=2 ** 33, category=2,
                   user="amy", uri=b"file:///C:/dir/x%20y.bin", reason=1, destination=3, task=b"task-1", sent=0,
                   sid="S-1", upn="amy@corp"):
    """Record type 19: a fixed part of 61 bytes with its two identity offsets unaligned at 53 and 57."""
    writer = MailWriter(64, size=61).put(0, "I", header).put(4, "I", flag).put(8, "I", severity)
    writer.put(20, "Q", size).put(28, "I", category).put(40, "I", reason).put(44, "I", destination).put(52, "B", sent)
    writer.boundaries = [4, 8, 12, 16, 20, 28, 32, 36, 40, 44, 48, 52, 53, 57, 61]
    writer.put(12, "I", writer.append(hash_bytes)).put(16, "I", len(hash_bytes))
    if user is not None:
        writer.text(32, user)
    for at, value in [(36, uri), (48, task)]:
        if value is not None:
            writer.narrow(at, value)
    for at, value in [(53, sid), (57, upn)]:
        if value is not None:
            writer.text(at, value)
    return writer


def unended_sid():
    writer = submitted_file(sid=None, upn=None)
    return writer.put(53, "I", writer.append("S".encode("utf-16-le")))


class SubmittedFileRecordTest(RendererTest):
    record_type = 19
    columns = ["Time", "Severity", "Hash", "Object URI", "Size", "Category", "Reason", "Destination", "User Name",
               "Task ID", "File sent", "UserSID", "UserPrincipalName"]

    def test_details_and_export(self):
        cases = [
            ("every field", submitted_file(),
             ["0AFF", "C:\\dir\\x y.bin", str(2 ** 33), "Executable", "Suspicious behaviour", "Partner laboratory",
              "amy", "S-1", "amy@corp"],
             [str(0x10000003), "0AFF", "file:///C:/dir/x%20y.bin", str(2 ** 33), str(0x2A020002), str(0x2A020007),
              str(0x2A02000D), "amy", "task-1", "0", "S-1", "amy@corp"]),
            # Below their gates the identity offsets are not read, whatever the bytes hold.
            ("header 60", submitted_file(header=60),
             ["0AFF", "C:\\dir\\x y.bin", str(2 ** 33), "Executable", "Suspicious behaviour", "Partner laboratory",
              "amy", "S-1", ""],
             [str(0x10000003), "0AFF", "file:///C:/dir/x%20y.bin", str(2 ** 33), str(0x2A020002), str(0x2A020007),
              str(0x2A02000D), "amy", "task-1", "0", "S-1", ""]),
            ("header 56", submitted_file(header=56, flag=0, category=1, reason=9, destination=0, hash_bytes=b"",
                                         uri=None, task=None, user=None),
             ["", "", str(2 ** 33), "", "", "", "", "", ""],
             [str(0x10000003), "", "", str(2 ** 33), NONE, NONE, NONE, "", "", "1", "", ""]),
        ]
        for name, writer, cells, row in cases:
            record = writer.bytes()
            self.assertEqual(self.details(record), (0, [(0x10000003, cells)]), name)
            self.assertEqual(self.export([record], seconds=8)[1], (19, self.columns, [["8"] + row]), name)
        _, (_, _, rows) = self.export([submitted_file(severity=0x0FFFFFFF).bytes()])
        self.assertEqual(rows, [], "ordinary records are not exported")
        self.assertEqual(self.type_text(), (0, "Hash,Location,Size,Category,Reason,Destination,User,User SID,"
                                               "User UPN,"))

    def test_layout_check(self):
        empty_hash_at_end = submitted_file(hash_bytes=b"", user=None, uri=None, task=None, sid=None, upn=None)
        empty_hash_at_end.put(12, "I", 61)
        self.assertEqual(self.render(empty_hash_at_end.bytes())[0], 0)
        cases = [
            ("60 bytes", submitted_file().bytes()[:60]),
            ("no hash offset", submitted_file(hash_bytes=b"").put(12, "I", 0).bytes()),
            ("hash past the end", submitted_file().put(16, "I", 4096).bytes()),
            ("SID without its NUL", unended_sid().bytes()),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
        self.assertEqual(self.render(unended_sid().put(0, "I", 56).bytes())[0], 0,
                         "identities below the header are not checked")
        self.assert_every_cut_refused(submitted_file())


class SubmittedFileOnUnixTest(RendererTest):
    record_type = 19
    host_properties = properties(os_type=4)

    def test_paths_keep_their_slashes(self):
        self.assertEqual(self.details(submitted_file(uri=b"file:///home/a%2Eb").bytes())[1][0][1][1], "/home/a.b")


def restore_record(detection=b"\x01\x02\x03", restored_on=1_700_000_000, original="C:\\a.exe",
                   restored="D:\\a.exe", hash_bytes=b"\xab\xcd", restore_type=None, retain=None, reason=None,
                   extra=b""):
    items = b""
    if detection is not None:
        items += prop(1, detection)
    if restored_on is not None:
        items += prop(2, struct.pack("<Q", restored_on) if isinstance(restored_on, int) else restored_on)
    if original is not None:
        items += prop(3, wide(original) if isinstance(original, str) else original)
    if restored is not None:
        items += prop(4, wide(restored) if isinstance(restored, str) else restored)
    if hash_bytes is not None:
        items += prop(5, hash_bytes)
    if restore_type is not None:
        items += prop(6, struct.pack("<I", restore_type))
    if retain is not None:
        items += prop(7, struct.pack("<Q", retain) if isinstance(retain, int) else retain)
    if reason is not None:
        items += prop(8, wide(reason))
    return items + extra


class RestoreRecordTest(RendererTest):
    record_type = 29
    columns = ["Time", "DetectionId", "RestoredOn", "OriginalFile", "RestoredFile", "FileHash", "Restored",
               "RestoreType", "RetainUntil", "FailReason"]

    def test_details_and_export(self):
        cases = [
            ("every item", restore_record(restore_type=2, retain=1_800_000_000, reason="none"),
             ["D1700000000 T1700000000", "C:\\a.exe", "D:\\a.exe", "ABCD", "Restored", "Restored to another place",
              "D1800000000 T1800000000", "none"],
             ["AQID", "1700000000", "C:\\a.exe", "D:\\a.exe", "ABCD", "Restored", "2", "1800000000", "none"]),
            ("detection and original only", restore_record(restored_on=None, restored=None, hash_bytes=None),
             ["", "C:\\a.exe", "", "", "Not restored", "Restored to its place", "", ""],
             ["AQID", "0", "C:\\a.exe", "", "", "Not restored", "1", "0", ""]),
            ("unusable optional items", restore_record(restored=b"x", restore_type=7, retain=b"\0\0\0\0"),
             ["D1700000000 T1700000000", "C:\\a.exe", "", "ABCD", "Not restored", "", "", ""],
             ["AQID", "1700000000", "C:\\a.exe", "", "ABCD", "Not restored", "7", "0", ""]),
        ]
        for name, record, cells, row in cases:
            self.assertEqual(self.details(record), (0, [(0x10000000, cells)]), name)
            self.assertEqual(self.export([record], seconds=6)[1], (29, self.columns, [["6"] + row]), name)
        self.host.failing = {2014}
        self.assertEqual(self.details(restore_record())[1][0][1][0], "D1700000000", "the date alone")
        self.host.failing = {2013}
        self.assertEqual(self.details(restore_record())[1][0][1][0], "")
        self.assertEqual(self.type_text(), (0, "Restored file"))

    def test_layout_check(self):
        cases = [
            ("3 bytes", restore_record()[:3]),
            ("no detection", restore_record(detection=None)),
            ("empty detection", restore_record(detection=b"")),
            ("restored on in 4 bytes", restore_record(restored_on=b"\0\0\0\0")),
            ("empty restored path", restore_record(restored="")),
            ("original starting with a NUL", restore_record(original="\0x")),
            ("original without its NUL", restore_record(original=b"a\0b\0")),
            ("first item too long", struct.pack("<II", 1, 1000) + restore_record()),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
            self.assertEqual(self.export([record]), (18004, None), name)
        record = restore_record(restore_type=1, retain=5, reason="r")
        at, cuts = 0, []
        while at < len(record):
            at += 8 + struct.unpack_from("<I", record, at + 4)[0]
            cuts.append(at)
        # Cut inside any of the first three items, the walk never reaches the original path.
        for cut in [0, 1, 4, 8] + [end - 1 for end in cuts[:3]]:
            self.assertEqual(self.render(record[:cut])[0], 7011, cut)
        self.assertEqual(self.render(record[:cuts[3] - 1])[0], 0, "a cut restored path is left out")


def scan_entry(severity=1, kind=21, action=2, version=2, name="Eicar", obj="C:\\a.exe", scanner=0x01030200,
               object_type=1, engine="9.1", restart=1, process="p.exe", first_seen=2 ** 40, hash_text="AB",
               event_id=b"\1\2", raw="raw", user="amy", sid="S-1", upn="amy@corp", sender="s@x", recipients="r@y",
               subject="Hi", attachment="a.doc"):
    """A scan log entry: 24, 36 or 96 bytes of fixed part by version, then its texts."""
    words = [severity, kind, action, version, 0, 0]
    if version >= 1:
        words += [scanner, object_type, 0]
    if version >= 2:
        words += [restart, 0, first_seen & 0xFFFFFFFF, first_seen >> 32] + [0] * 11
    writer = RecordWriter(words)
    writer.set(4, writer.text(name))
    writer.set(5, writer.text(obj))
    if version >= 1:
        writer.set(8, writer.text(engine))
    if version >= 2:
        writer.set(10, writer.text(process))
        writer.set(13, writer.text(hash_text))
        if event_id is not None:
            writer.set(14, writer.append(event_id))
            writer.set(15, len(event_id))
        for index, value in zip(range(16, 24), [raw, user, sid, upn, sender, recipients, subject, attachment]):
            writer.set(index, writer.text(value))
    return writer


SCAN_LOG_COLUMNS = [
    "Time", "TimeNanosFraction", "Threat Type", "Threat Name", "Threat Flags", "Severity", "Scanner Sensitivity",
    "Scanner ID", "On-demand Scan ID", "Engine Version", "Object Type", "Object URI", "Action Taken", "Action Error",
    "Threat Handled", "Need Restart", "User Name", "Process Name", "Circumstances", "First Seen Time", "Hash",
    "Detection Event ID", "Raw Threat Name", "UserSID", "UserPrincipalName", "MailFrom", "MailTo", "MailSubject",
    "MailAttachment"]


class ScanLogRecordTest(RendererTest):
    record_type = 12

    def export_rows(self, records, ticks=0):
        answer, result = self.export(records, seconds=1_655_526_400, ticks=ticks)
        if result is None:
            return answer, None
        table_id, columns, rows = result
        self.assertEqual((table_id, columns), (1, SCAN_LOG_COLUMNS))
        return answer, [dict(zip(columns, row)) for row in rows]

    def test_export_rows_by_version(self):
        version0 = {"Threat Type": NONE, "Threat Name": "Eicar", "Threat Flags": NONE, "Severity": str(0x40000000),
                    "Scanner Sensitivity": "0", "Scanner ID": str(0x1600004C), "On-demand Scan ID": "",
                    "Engine Version": "", "Object Type": str(0x1600002E), "Object URI": "C:\\a.exe",
                    "Action Taken": str(0x33000002), "Action Error": str(0x0D020026), "Threat Handled": "1",
                    "Need Restart": "0", "User Name": "", "Process Name": "", "Circumstances": str(0x0D020026),
                    "First Seen Time": "0", "Hash": "", "Detection Event ID": "AA==", "Raw Threat Name": "",
                    "UserSID": "", "UserPrincipalName": "", "MailFrom": "", "MailTo": "", "MailSubject": "",
                    "MailAttachment": ""}
        version1 = dict(version0, **{"Scanner ID": str(0x1600004E), "Engine Version": "9.1",
                                     "Object Type": str(0x16000026)})
        version2 = dict(version1, **{"Need Restart": "1", "User Name": "amy", "Process Name": "p.exe",
                                     "First Seen Time": str(2 ** 40), "Hash": "AB", "Detection Event ID": "AQI=",
                                     "Raw Threat Name": "raw", "UserSID": "S-1", "UserPrincipalName": "amy@corp",
                                     "MailFrom": "s@x", "MailTo": "r@y", "MailSubject": "Hi",
                                     "MailAttachment": "a.doc"})
        cases = [("version 0", scan_entry(version=0), version0), ("version 1", scan_entry(version=1), version1),
                 ("version 2", scan_entry(), version2), ("version 7", scan_entry(version=7), version2),
                 ("no event id", scan_entry(event_id=None), dict(version2, **{"Detection Event ID": "AA=="})),
                 ("actions 0 and 1", scan_entry(action=1, severity=3),
                  dict(version2, **{"Action Taken": NONE, "Threat Handled": "1"})),
                 ("action 6 and beyond", scan_entry(action=6, severity=9),
                  dict(version2, **{"Action Taken": str(0x33000007), "Threat Handled": "0",
                                    "Severity": str(0xC0000000)})),
                 ("action 20", scan_entry(action=20), dict(version2, **{"Action Taken": str(0x0D020049)})),
                 ("kind 28", scan_entry(kind=28), dict(version2, **{"Action Error": NONE,
                                                                    "Circumstances": str(0x0D02002D)})),
                 ("kind 99", scan_entry(kind=99), dict(version2, **{"Action Error": NONE,
                                                                    "Circumstances": str(0x0D020052)}))]
        for name, writer, cells in cases:
            _, rows = self.export_rows([writer.bytes()], ticks=1234567)
            self.assertEqual(rows, [dict(cells, **{"Time": "1655526400", "TimeNanosFraction": "123456700"})], name)

    def test_parameter_entries_and_the_export_filter(self):
        full = "${causeName}=R|${threatName}=T|${displName}=D"
        cases = [(full, ("T", "D")), ("${causeName}=R", ("", "")), ("", ("", ""))]
        for name, (threat, uri) in cases:
            _, rows = self.export_rows([scan_entry(kind=51, name=name).bytes()])
            self.assertEqual((rows[0]["Threat Name"], rows[0]["Object URI"]), (threat, uri), name)
        self.assertEqual(self.export_rows([scan_entry(kind=51, name=None).bytes()]), (18004, None))
        kinds = [0, 5, 10, 11, 20, 26, 27, 50, 51, 52, 57, 58]
        _, rows = self.export_rows([scan_entry(kind=kind, name=str(kind)).bytes() for kind in kinds])
        self.assertEqual([row["Threat Name"] for row in rows], ["11", "27", "51", "57", "58"][:2] + [""] + ["57", "58"])
        statistics = b'<?xml version="1.0"?><SCANSTATISTICS/>'
        self.assertEqual(self.export_rows([statistics])[1], [], "statistics are never exported")

    def lines(self, record, form=3):
        flags, rows = self.details(record, form=form)
        self.assertEqual(len(rows), 1)
        return rows[0][0], rows[0][1][0]

    def test_entry_lines(self):
        cases = [
            ("separated kind", scan_entry(kind=0, name="N", obj="O"), (0x40000000, "O - N - Cleaned")),
            ("without an action", scan_entry(kind=0, name="N", obj="O", action=0), (0x40000000, "O - N")),
            ("plain kind", scan_entry(kind=3, name="N", obj="O", action=2), (0x40000000, "O in the archive N")),
            ("nothing but the circumstance", scan_entry(kind=12, name=None, obj=None, action=0),
             (0x40000000, "Could not be opened")),
            ("object already separated", scan_entry(kind=21, name="N", obj="O - ", severity=3),
             (0x80000000, "O - Threat found - N - Cleaned")),
            ("action text missing", scan_entry(kind=21, name="N", obj="O", action=10), (0x40000000, "O - Threat found - N")),
            ("text id by name", scan_entry(kind=52, name="D020007", obj="O"), (0x40000000, "O - Stopped by the user - Cleaned")),
            ("messages by ids", scan_entry(kind=51, name="${Item}=x.exe", obj="d020040|0xD020041", action=0),
             (0x40000000, "Removed x.exe - Kept x.exe")),
            ("messages not rendered", scan_entry(kind=50, name="${Item}=x", obj="D029999", action=0),
             (0x40000000, "D029999")),
            ("scan start", scan_entry(kind=4, name="1655526400", obj=None), (0x40000000, "Scan started on D1655526400 at T1655526400")),
            ("scan end", scan_entry(kind=10, name="1655526400|3725", obj="C:"),
             (0x40000000, "C:Scan finished at T1655526400 after 3725 seconds (1:02:05)")),
            ("long object", scan_entry(kind=0, name="N", obj="x" * 600), (0x40000000, "x" * 511)),
        ]
        for name, writer, expected in cases:
            self.assertEqual(self.lines(writer.bytes()), expected, name)
            self.assertEqual(self.lines(writer.bytes(), form=10), expected, name)
        for name in ["D02000711", "100000000"]:
            self.assertEqual(self.render(scan_entry(kind=52, name=name).bytes(), form=3)[0], 18004, name)
        self.assertEqual(self.render(scan_entry(kind=51, name="x", obj="1|100000000|2").bytes(), form=3)[0], 18004)
        self.assertEqual(self.render(b'<?xml version="1.0"?><SCANSTATISTICS/>', form=3)[0], 18004)
        self.send(18000, 1031)
        self.assertEqual(self.lines(scan_entry(kind=21, name="N", obj="O").bytes())[1],
                         "O - Bedrohung gefunden - N - ges\u00e4ubert")

    def test_statistics_rows(self):
        document = statistics_xml(stat("TARGETS", b64("C:\\")), stat("TOTAL", "1A"), stat("INFECTED", "0"),
                                  stat("CLEANED", "0"), stat("RULES", "2"), stat("STATUS", "1"),
                                  stat("PHISHING", "3"))
        document = b'<?xml version="1.0"?>' + document.split(b"?>", 1)[1]
        cases = [(12, ["C:\\", "26", "0", "0", "2", "Completed"]), (23, ["C:\\", "26", "0", "0", "2", "3", "Completed"]),
                 (20, ["C:\\", "26", "0", "0", "Completed"])]
        for record_type, cells in cases:
            self.assertEqual(self.details(document, record_type=record_type), (0, [(0x40000000, cells)]), record_type)
            self.assertEqual(self.details(document, record_type=record_type, form=9)[1][0][1], cells, record_type)
        stopped = b'<?xml version="1.0"?><SCANSTATISTICS><S NAME="STATUS" VALUE="3"/></SCANSTATISTICS>'
        self.assertEqual(self.details(stopped), (0, [(0x80000000, ["", "0", "0", "0", "0", "Stopped by the user"])]))
        beyond = stopped.replace(b'"3"', b'"9"')
        self.assertEqual(self.details(beyond), (0, [(0x10000000, ["", "0", "0", "0", "0", "Failed"])]))
        bare = b'<?xml version="1.0"?><OTHER/>'
        self.assertEqual(self.details(bare, record_type=20), (0, [(0x10000000, ["", "0", "0", "0", "Not started"])]))
        self.assertEqual(self.details(scan_entry().bytes()), (0, []), "an entry is no document")
        self.assertEqual(self.render(document, form=5)[0], 18001)

    def test_layout_check_and_type_texts(self):
        cases = [
            ("version 1 ignores later fields", scan_entry(version=1).bytes() + struct.pack("<I", 0xFFFF), 0),
            ("name outside", RecordWriter([0, 0, 0, 0, 0x7FFF, 0]).bytes(), 7011),
            ("event id without an offset", RecordWriter([0, 21, 2, 2] + [0] * 10 + [0, 4] + [0] * 8).bytes(), 7011),
            ("event id at the end", RecordWriter([0, 21, 2, 2] + [0] * 10 + [96, 0] + [0] * 8).bytes(), 0),
            ("version 2 shorter than its fixed part", scan_entry(version=1).bytes()[:36], 7011),
            ("upper-case document marker, read as an entry", b"<?XML " + b"\0" * 30, 0),
        ]
        for name, record, answer in cases:
            self.assertEqual(self.render(record, form=3)[0], answer, name)
        self.assert_every_cut_refused(scan_entry())
        self.assert_every_cut_refused(scan_entry(version=1))
        self.assertEqual(self.render(b'<?xml', form=1)[0], 0, "a document passes whatever follows")
        texts = [(12, 1, "Scan,Scanned,Infected,Cleaned,Rules,Status,"), (23, 5, "Scan,Scanned,Infected,Cleaned,"
                                                                             "Rules,Phishing,Status,"),
                 (20, 9, "Scan,Scanned,Infected,Cleaned,Status,"), (20, 6, "Scan log"), (23, 10, "Scan log")]
        for record_type, form, text in texts:
            self.record_type = record_type
            self.assertEqual(self.type_text(form), (0, text), (record_type, form))
        self.assertEqual(self.type_text(13)[0], 18001)


class ScanLogWithoutCommonTextsTest(RendererTest):
    record_type = 12
    missing_blocks = (0x3300,)

    def test_texts_that_cannot_be_had_are_left_empty(self):
        document = b'<?xml version="1.0"?><SCANSTATISTICS><S NAME="STATUS" VALUE="1"/><S NAME="CLEANED" ' \
                   b'VALUE="5"/></SCANSTATISTICS>'
        self.assertEqual(self.details(document)[1][0][1], ["", "0", "0", "5", "0", ""])
        _, rows = self.details(scan_entry(kind=21, name="N", obj="O", action=2).bytes(), form=3)
        self.assertEqual(rows[0][1], ["O - Threat found - N"], "no action text, and nothing in its place")


class ScanSummaryRecordTest(ScanStatisticsRecordTest):
    record_type = 16
    columns = ["Targets", "Scanned", "Infected", "Cleaned", "Status", "Start Time", "End Time", "Severity",
               "Scanner Sensitivity", "Scanner ID", "On-demand Scan ID", "User Name", "User Data"]

    def test_statistics_cells(self):
        default = {"Targets": "", "Scanned": "0", "Infected": "0", "Cleaned": "0", "Status": str(0x3300000B),
                   "Start Time": "1700000000", "End Time": "1700000000", "Severity": str(0x10010000),
                   "Scanner Sensitivity": "0", "Scanner ID": str(0x1600004C), "On-demand Scan ID": "",
                   "User Name": "", "User Data": ""}
        cases = [
            ("stopped", [stat("STATUS", "3"), stat("INFECTED", "2"), stat("TARGETS", b64("a|b")),
                         stat("PATHS", b64("c")), stat("NOTSCANNED", "5")],
             {"Status": str(0x0D020007), "Infected": "2", "Severity": str(0x80010004), "Targets": "a;b"}),
            ("all cleaned", [stat("STATUS", "2"), stat("INFECTED", "4"), stat("CLEANED", "4")],
             {"Status": str(0x3300000C), "Infected": "4", "Cleaned": "4", "Severity": str(0x40010002)}),
            ("some left", [stat("STATUS", "6"), stat("INFECTED", "4"), stat("CLEANED", "1"),
                           stat("ENDTIME", "6500000"), stat("USERNAME", b64("amy")), stat("USERDATA", "x"),
                           stat("SCANNERID", "02020108"), stat("TOTAL", "9")],
             {"Status": str(0x0D020050), "Infected": "4", "Cleaned": "1", "Severity": str(0xA0010001),
              "End Time": "105906176", "User Name": "amy", "User Data": "x", "Scanner ID": str(0x1600006E),
              "Scanned": "9"}),
        ]
        for name, nodes, changed in cases:
            self.assertEqual(self.statistics_row(statistics_xml(*nodes)), dict(default, **changed), name)
        self.assertEqual(self.statistics_row(statistics_xml(), (10, ctypes.addressof(self.log_path))),
                         dict(default, **{"On-demand Scan ID": "scan-7.log"}))
        for name, record in [("not well-formed", b"<?xml version=\"1.0\"?><SCANSTATISTICS>"), ("not XML", b"\1\2")]:
            self.assertEqual(self.statistics_row(record), 18004, name)
        self.assertEqual(self.render(statistics_xml())[0], 7000)


def address_event(category=1, reason=1, value=443, kind=2, address=0x0A000001, first="web", text=None, third="t3",
                  fourth="t4"):
    writer = RecordWriter([0, category, reason, value | kind << 16, address, 0, 0, 0, 0, 0, 0])
    writer.set(9, writer.text(first))
    writer.set(10, writer.text(text))
    writer.set(7, writer.text(third))
    writer.set(8, writer.text(fourth))
    return writer


class AddressEventRecordTest(RendererTest):
    record_type = 21

    def test_cells(self):
        cases = [
            ("connection", address_event(), ["web", "10.0.0.1", "t3", "t4", "Connection", "Both ways",
                                             "Allowed by a rule", "Seen 443 times"]),
            ("address text", address_event(text="host.test", reason=3, kind=9),
             ["web", "host.test", "t3", "t4", "Connection", "", "", "Seen 443 times"]),
            ("scan with a known code", address_event(category=2, reason=16, kind=3),
             ["web", "10.0.0.1", "t3", "t4", "Address scan", "Outgoing", "Blocked", ""]),
            ("scan with a numbered code", address_event(category=2, reason=3, kind=1),
             ["web", "10.0.0.1", "t3", "t4", "Address scan", "Incoming", "Reason 3", ""]),
            ("lookup", address_event(category=3, reason=7, kind=4, first=None, third=None, fourth=None),
             ["", "10.0.0.1", "", "", "Name lookup", "Local", "Lookup reason 7", ""]),
            ("unknown category", address_event(category=4, value=7), ["web", "10.0.0.1", "t3", "t4", "", "Both ways",
                                                                      "", "Seen 7 times"]),
        ]
        for name, writer, cells in cases:
            self.assertEqual(self.details(writer.bytes()), (0, [(0x10000000, cells)]), name)
        self.assertEqual(self.type_text(7), (0, "Name,Address,Details,More,Category,Kind,Reason,Port,"))
        self.assertEqual(self.export([address_event().bytes()]), (18004, None), "not exported")

    def test_layout_check(self):
        self.assertEqual(self.render(bytes(43))[0], 7011)
        self.assertEqual(self.details(bytes(44))[1][0][1][:4], ["", "0.0.0.0", "", ""])
        self.assert_every_cut_refused(address_event(text="x"))


def update_event(event_type, block=b"", severity=0x10000001, exported=0):
    """Record type 31: the 20-byte header, then the data block whose offsets count from its own start."""
    return struct.pack("<IIIII", 20, exported, severity, event_type, 20 if block else 0) + block


def update_block(word=0, text=None, second=None, time=None):
    """A data block: 4 bytes not read, a word (or a 64-bit time) at 4, a text offset at 8, then texts."""
    head = struct.pack("<IQ", 0, time) if time is not None else struct.pack("<III", 0, word, 0)
    tail = b""
    fields = bytearray(head)
    if text is not None:
        struct.pack_into("<I", fields, 4, len(fields) + len(tail))
        tail += wide(text)
    if second is not None:
        struct.pack_into("<I", fields, 8, len(fields) + len(tail))
        tail += wide(second)
    return bytes(fields) + tail


class UpdateEventRecordTest(RendererTest):
    record_type = 31
    host_class = CodePageHost

    def sentence(self, record):
        flags, rows = self.details(record)
        self.assertEqual(len(rows), 1)
        return rows[0][1][0]

    def test_sentences(self):
        cases = [
            ("text without markup", update_event(1, update_block(text="a<b>c</b>d")), "acd"),
            ("a lone closing bracket", update_event(1, update_block(text="x>y")), "xy"),
            ("an unclosed bracket", update_event(1, update_block(text="x<y")), "x"),
            ("error code by table", update_event(2, update_block(0x6002)), "The update failed (error 6002)"),
            ("error code not listed", update_event(2, update_block(0x12345)), "The update stopped with error 12345"),
            ("server error", update_event(3, update_block(0x1A)), "The update could not reach its server (error 001a)"),
            ("module", update_event(4, update_block(5, second="2.1")), "File guard was updated to 2.1"),
            ("time", update_event(5, update_block(time=1_700_000_000)), "Last update on D1700000000 T1700000000"),
            ("custom server", update_event(8, update_block(1, second="a|b")), "Forced update from a|b"),
            ("update type not listed", update_event(8, update_block(7, second="s")), " update from s"),
            ("message code 25", update_event(9, update_block(25)), "The update database was rebuilt"),
            ("message code 26", update_event(9, update_block(26)), "The update will continue after a restart"),
            ("message code 27", update_event(9, update_block(27)), ""),
            ("cancelled", update_event(6), "The update was cancelled"),
            ("unknown type", update_event(10), ""),
        ]
        for name, record, text in cases:
            self.assertEqual(self.sentence(record), text, name)
        self.assertEqual(self.details(update_event(6, severity=0x40000000))[1][0][0], 0x40000000)
        self.host.failing = {2013}
        self.assertEqual(self.sentence(update_event(5, update_block(time=5))), "Last update on ")
        self.host.failing = set()
        self.send(18000, 1031)
        self.assertEqual(self.sentence(update_event(4, update_block(5, second="2.1"))),
                         "File guard wurde auf 2.1 aktualisiert")
        _, (_, _, rows) = self.export([update_event(4, update_block(5, second="2.1"))], seconds=2)
        self.assertEqual(rows, [["2", "File guard was updated to 2.1"]], "exported in English")

    def test_export_filter_and_layout(self):
        records = [update_event(6), update_event(6, severity=0x0FFFFFFF), update_event(6, exported=2),
                   update_event(10, exported=1)]
        self.assertEqual(self.export(records, seconds=3)[1], (31, ["Time", "Event"], [["3", "The update was cancelled"],
                                                                                      ["3", ""]]))
        self.assertEqual(self.details(update_event(6, severity=0x0FFFFFFF))[1][0][1], ["The update was cancelled"])
        cases = [
            ("19 bytes", update_event(6)[:19]),
            ("header 24", struct.pack("<IIIII", 24, 0, 0, 6, 0)),
            ("block outside the record", struct.pack("<IIIII", 20, 0, 0, 2, 400)),
            ("block cut", update_event(2, update_block(1))[:26]),
            ("text outside the record", update_event(1, update_block(text="x"))[:-2]),
            ("version text outside the record", update_event(4, update_block(5, second="2"))[:-1]),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
        self.assertEqual(self.type_text(4), (0, "Update events"))


def ai_record(exported=1, severity=0x10000002, tool="Chat", detection_type=0x1B020010, detection="card number",
              obj="doc.txt", application="browser", application_id=77, prompt=b"hello", response=b"", user="amy",
              sid="S-1", upn="amy@corp"):
    """Record type 34: a fixed part of 16 words, then texts and the prompt and response bytes."""
    writer = RecordWriter([0, exported, severity, 0, detection_type, 0, 0, 0, application_id, 0, 0, 0, 0, 0, 0, 0])
    for index, value in [(3, tool), (5, detection), (6, obj), (7, application), (13, user), (14, sid), (15, upn)]:
        writer.set(index, writer.text(value))
    for index, value in [(9, prompt), (11, response)]:
        if value:
            writer.set(index, writer.append(value))
            writer.set(index + 1, len(value))
    return writer


class AiToolDetectionRecordTest(RendererTest):
    record_type = 34
    columns = ["Time", "TimeNanosFraction", "Severity", "AiTool", "DetectionTypeIds", "DetectionTypeString",
               "Detection", "Object", "Prompt", "Response", "Application", "ApplicationId", "User", "UserSid",
               "UserPrincipalName"]

    def test_details_and_export(self):
        record = ai_record().bytes()
        self.assertEqual(self.details(record), (0, [(0x10000002, ["Chat", "Sensitive data in a prompt", "card number",
                                                                  "doc.txt", "browser", "amy", "S-1", "amy@corp"])]))
        _, (table_id, columns, rows) = self.export([record, ai_record(exported=0).bytes(),
                                                    ai_record(obj=None, prompt=b"", response=b"\xff",
                                                              detection_type=0x1B020012).bytes()],
                                                   seconds=1, ticks=2345678)
        self.assertEqual((table_id, columns), (34, self.columns))
        self.assertEqual(rows, [
            ["1", "234567800", str(0x10000002), "Chat", str(0x1B020010), "Sensitive data in a prompt", "card number",
             "doc.txt", "aGVsbG8=", "", "browser", "77", "amy", "S-1", "amy@corp"],
            ["1", "234567800", str(0x10000002), "Chat", str(0x1B020012), "", "card number", "", "", "/w==",
             "browser", "77", "amy", "S-1", "amy@corp"],
        ])
        german_only = ai_record(detection_type=0x1B020012).bytes()
        self.assertEqual(self.render(german_only)[0], 18004)
        self.send(18000, 1031)
        self.assertEqual(self.details(german_only)[1][0][1][1], "Nur auf Deutsch")
        self.assertEqual(self.type_text(), (0, "AI tool,Detection type,Detection,Object,Application,User,User SID,"
                                               "User UPN,"))

    def test_layout_check(self):
        at_the_end = ai_record(prompt=b"", response=b"")
        at_the_end.set(9, len(at_the_end.bytes()) - 2)
        at_the_end.set(10, 2)
        self.assertEqual(self.render(at_the_end.bytes())[0], 0, "a prompt ending at the record's end")
        cases = [
            ("63 bytes", ai_record().bytes()[:63]),
            ("no severity", ai_record(severity=0).bytes()),
            ("no detection type", ai_record(detection_type=0).bytes()),
            ("no tool", ai_record(tool=None).bytes()),
            ("no application", ai_record(application=None).bytes()),
            ("prompt length without bytes", ai_record(prompt=b"").bytes()[:40] + struct.pack("<I", 5)
             + ai_record(prompt=b"").bytes()[44:]),
            ("texts past the fixed part", struct.pack("<16I", 0, 1, 1, 64, 1, 64, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0)),
        ]
        for name, record in cases:
            self.assertEqual(self.render(record)[0], 7011, name)
            self.assertEqual(self.export([record])[1][2], [], name)
        self.assert_every_cut_refused(ai_record(response=b"r"))


if __name__ == "__main__":
    resmod_harness.MODULE_SO, resmod_harness.CONTAINER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
