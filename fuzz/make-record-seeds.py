#!/usr/bin/python3
"""Writes the seeds of the record renderer fuzz target into fuzz/corpus/resmod_records.

Each seed is a selector byte (the renderer, as the target numbers them), a capacity byte, then a record built by
the record writers of the renderer tests. Run it again after a layout changes:  fuzz/make-record-seeds.py
"""
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "tests" / "resmod"))
sys.argv = sys.argv[:1]
import record_renderers as r  # noqa: E402
import url_mail_scan_renderers as u  # noqa: E402

out = root / "fuzz" / "corpus" / "resmod_records"
out.mkdir(parents=True, exist_ok=True)
# Selectors: 0 type 4, 1 type 4 with short endpoints, 2 type 9, 3 type 17, 4 type 18, 5 type 22, 6 type 25,
# 7 type 27, 8 type 33, 9 type 6, 10 type 24, 11 type 28, 12 type 7, 13 type 11, 14 type 26, 15 type 2,
# 16 type 10, 17 type 15, 18 type 5, 19 type 1, 20 type 3, 21 type 14,
# 22 type 13, 23 type 30, 24 type 32, 25 type 8,
# 26 type 19, 27 type 29, 28 type 12, 29 type 23, 30 type 20,
# 31 type 16, 32 type 21, 33 type 31, 34 type 34.


def mail_with_info():
    writer = u.MailWriter(112).put(5, "B", 1)
    block = u.item(1, u.item(2, u.wide("z.zip")) + u.item(5, u.item(6, u.wide("m")) + u.item(8, b"\x1e\0\0\0")))
    return writer.put(74, "I", writer.append(block)).put(78, "I", len(block)).bytes()


seeds = {
    "network-newest": (0, r.network_record(
        header=156, source=r.ipv4_endpoint([10, 0, 0, 1], 80), target=r.ipv6_endpoint([1, 0, 0, 0, 0, 0, 0, 2], 443),
        name="x@NAME=rule@", process="p", user="u", event_id=bytes(16), hardware=bytes(12),
        digest=(1, bytes(32), 32), signer="s", package="k", application="a", service="v", sid="i", upn="n")[0]),
    "network-short": (1, r.network_record(source=r.ipv4_block([1, 2, 3, 4], 5), target=r.ipv6_block([1] * 8, 6),
                                          header=84, name="n")[0]),
    "device-control": (2, r.device_record(device_texts=["a", "", "c"], sid="s", group="g", event="e",
                                          upn="u").bytes()),
    "device-detail": (3, r.device_detail_record(model="m", manufacturer="a", serial="s").bytes()),
    "object-detection": (4, r.detection_record(uri=b"file:///C:/a%20b", process="p", user="u", hash_bytes=b"\1\2",
                                               header=68, event_id=b"\3", sid="s", upn="n").bytes()),
    "feature-change": (5, r.change_record(2, [0, 0, 0], log_name="System", header=36, sid="s", upn="u").bytes()),
    "file-action": (6, r.file_action_record(flags=1, information=3, extension="e", hash_text="h", user="u",
                                            sid="s", upn="n").bytes()),
    "application-action": (7, r.application_record()),
    "localized-event": (8, r.localized_event_record(description=1, session="s", user="u", argument="a").bytes()),
    "network-address": (9, r.address_record(cell0="a", cell2="b", cell3="c").bytes()),
    "exclusion": (10, bytes([8, 0, 0, 0, 8, 0, 0, 0]) + b"id\0"),
    "vulnerability-scan": (11, r.scan_record()),
    "rule-properties": (12, r.rule_properties(rule="@12", codes=[2, 7], event_id=b"\1", user="u",
                                              hashes=[(0x0003001E, b"\1\2")])),
    "rule-fixed": (12, r.rule_fixed_record(embedded=r.property_item(2, b"\7")).bytes()),
    "network-object": (13, r.object_record(event_id=bytes(16), hash_bytes=b"\1", sid="s", upn="u",
                                           agent=b"a").bytes()),
    "patch-versions": (14, r.patch_record(8, [16, 0, 0, 0], texts=[(1, "T"), (2, "1"), (3, "2")])),
    "patch-counts": (14, r.patch_record(3, [16, 5, 0, 12], variant=1)),
    "plugin-embedded": (15, r.plugin_record(text_id=0x02020010, arguments="${App}=X", severity=0x10030002,
                                            data="${UserData}=a", upn="u").bytes()),
    "plugin-plain": (15, r.plugin_record(message="a <b>b</b>", header=24).bytes()),
    "mail-log": (17, u.spam_mail(b"RN=5:0:1;RNP=a,b", fixed=112).text(44, "a|b").text(64, "n\nm")
                 .put(74, "I", 112).put(78, "I", 0).bytes()),
    "mail-log-info": (17, mail_with_info()),
    "spam-reasons": (18, u.spam_record(reasons=b"RN=5:0:1;RNP=a,b", second="s", address=1).bytes()),
    "spam-report": (18, u.spam_record(kind=3, report=b"a,b,c,d,e,zen-rbl-127.0.0.105,f,g,h,s-dnsbl-1.1.1.102,7:3",
                                      scores=b"3 40,5 -10", additional=b"a\r\nb", list_verdict=-0x7FFF0000).bytes()),
    "detection-file": (19, u.element(u.u32p(0x00451389, 6), u.u32p(0x00450BC3, 0x01010000),
                                     u.textp(0x000E2781, "C:\\a.zip>ZIP>b|>c>"), u.prop(0x004213A0, b"\1"))
                       + u.element(u.u32p(0x00451389, 5), u.u32p(0x0045138A, 99))),
    "detection-mail": (20, u.element(u.u32p(0x00451389, 4), u.u32p(0x00450BC3, 0x00020000),
                                     u.textp(0x000E2781, "a>b>c>"), u.textp(0x004E1B63, "s"))),
    "scan-statistics": (22, u.statistics_xml(u.stat("PATHS", u.b64("a|b")), u.stat("TOTAL", "1F"),
                                              u.stat("STARTTIME", "10"), u.stat("USERDATA", "x"))),
    "patch-record": (23, u.patch_fixed(start=5).bytes()),
    "account-device": (24, u.account_record(third="t").bytes()),
    "url-filter-access": (25, u.web_access(header=52, match=3).bytes()),
    "url-filter-categories": (25, u.category_block().bytes()),
    "url-filter-list": (25, u.list_block().bytes()),
    "submitted-file": (26, u.submitted_file().bytes()),
    "restore": (27, u.restore_record(restore_type=2, retain=5, reason="r")),
    "scan-log-entry": (28, u.scan_entry(kind=51, name="${threatName}=T|${displName}=D", obj="D020040|1").bytes()),
    "scan-log-times": (29, u.scan_entry(kind=10, name="5|3725", version=1).bytes()),
    "scan-log-statistics": (30, b'<?xml version="1.0"?><SCANSTATISTICS><S NAME="TOTAL" VALUE="1A"/></SCANSTATISTICS>'),
    "scan-summary": (31, u.statistics_xml(u.stat("TARGETS", u.b64("a|b")), u.stat("STATUS", "3"))),
    "address-event": (32, u.address_event(category=2, reason=3, text="h").bytes()),
    "update-module": (33, u.update_event(4, u.update_block(5, second="2.1"))),
    "update-text": (33, u.update_event(1, u.update_block(text="a<b>c"))),
    "ai-tool": (34, u.ai_record(response=b"r").bytes()),
    "url-category": (16, u.url_record(account=b"\xef\xbb\xbf\xc3\xa9", category_text=0x09100001).bytes()),
}
for name, (selector, record) in seeds.items():
    (out / name).write_bytes(bytes([selector, 8]) + record)
