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
from record_renderers import RecordWriter, RendererTest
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


if __name__ == "__main__":
    resmod_harness.MODULE_SO, resmod_harness.CONTAINER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
