#!/usr/bin/python3
"""Writes the seed bundles of the bundle fuzz target into fuzz/corpus/bundle.

The bundles are built with Python's protobuf classes generated from the schema, so they follow the
wire format and not our reader. Run it again after a schema change:  fuzz/make-bundle-seeds.py
"""
import os
import pathlib
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parent.parent
out = root / "fuzz" / "corpus" / "bundle"

with tempfile.TemporaryDirectory() as generated:
    subprocess.run(["protoc", f"-I{root / 'proto'}", f"--python_out={generated}", "pbEvents/pbEvents.proto"],
                   check=True)
    sys.path.insert(0, generated)
    from pbEvents import pbEvents_pb2 as pb  # noqa: E402


def bundle_with_tables():
    log = pb.EventLog()
    log.strings.extend(["\\Windows", "\\System32", "\\cmd.exe", "cmd /c dir", "host.example"])
    for parent, string in [(5, 1), (64, 2), (65, 3)]:
        entry = log.pathEntries.add()
        entry.parentId = parent
        entry.stringId = string
    log.buildNumber = 4711
    log.databaseId = "db-1"
    log.bundleUuid = bytes(range(16))
    log.eventsEvaluatedWith.rulesVersion = 7
    return log


def container():
    return bundle_with_tables()


def records():
    log = bundle_with_tables()
    log.events.add().timestamp.timestamp.seconds = 1_704_067_200
    log.events.add().processId.pid = 1000
    process = log.events.add().process
    process.pid = 1000
    process.pathId = 66
    process.cmdLineId = 4
    process.currentDirPathId = 65
    process.startedAt.timestamp.seconds = 1_704_000_000
    process.parentId = 4
    process.umid.sha1 = bytes(20)
    process.umid.sha256 = bytes(32)
    tcp = log.events.add().tcpV4
    tcp.opcode = 12
    tcp.address = bytes([10, 0, 0, 1])
    tcp.port = 443
    tcp.hostnameId = 5
    io = log.events.add().fileIoReadWrite
    io.opcode = 67
    io.pathId = 66
    io.count = 3
    dll = log.events.add().dllLoad
    dll.modulePathId = 66
    dll.umid.sha1 = bytes(range(20))
    log.events.add().alarmUuid.alarmUuid = bytes(range(16, 32))
    alarm = log.events.add().ruleActivatedAlarmRecord
    alarm.ruleId = 3
    alarm.nameId = 4
    alarm.cloudRule.ruleUuid = bytes(16)
    alarm.cloudRule.ruleDefinitionUuid = bytes(16)
    incident = log.events.add().reportIncidentRecord
    incident.alarmTriggeredEventRecord.ruleId = 3
    incident.actionParameter.groupByTimeRecord.duration = 60
    return log


def unique_identifiers():
    log = records()
    log.useProcessUniqueIdentifier = True
    key = log.events.add().processId
    key.pid = 1000
    key.processUniqueIdentifier = -1
    return log


def deprecated_times():
    log = pb.EventLog()
    for value, normal in [(116_444_736_000_000_000, None), (116_444_735_999_999_999, None), (1, True), (-1, True)]:
        record = log.events.add().timestamp
        record.value = value
        if normal is not None:
            record.isnormal = normal
    log.events.add().timestamp.SetInParent()
    return log


def rejected_path_entries():
    log = pb.EventLog()
    log.minPathId = 10
    log.strings.extend(["\\a", "", "\\b"])
    for parent, string in [(1, None), (None, 1), (10, 1), (2, 0), (2, 9), (2, 1), (10, 0xFFFFFFFF), (11, 2), (12, 3)]:
        entry = log.pathEntries.add()
        if parent is not None:
            entry.parentId = parent
        if string is not None:
            entry.stringId = string
    return log


def long_chain():
    # Past the text limit of a path: every entry below the crossing keeps its id and never resolves.
    log = pb.EventLog()
    log.strings.extend(["\\dir", ""])
    parent = 3
    for i in range(300):
        entry = log.pathEntries.add()
        entry.parentId = parent
        entry.stringId = 1 if i % 3 else 2
        parent = 64 + i
    return log


def empty_records():
    # Two bytes each on the wire, a message each in memory: past the fuzz target's memory bound.
    log = pb.EventLog()
    for _ in range(1500):
        log.events.add()
    return log


seeds = {
    "container": container(),
    "records": records(),
    "unique-identifiers": unique_identifiers(),
    "deprecated-times": deprecated_times(),
    "rejected-path-entries": rejected_path_entries(),
    "long-chain": long_chain(),
    "empty": pb.EventLog(),
    "empty-records": empty_records(),
}

out.mkdir(parents=True, exist_ok=True)
for name, log in seeds.items():
    (out / f"{name}.pb").write_bytes(log.SerializeToString())
# A record with a missing required field: the whole bundle is undecodable.
partial = pb.EventLog()
partial.events.add().scriptExecutedRecord.cloudRule.ruleUuid = bytes(16)
(out / "missing-required-field.pb").write_bytes(partial.SerializePartialToString())
print(f"wrote {len(seeds) + 1} seeds to {os.path.relpath(out, root)}")
