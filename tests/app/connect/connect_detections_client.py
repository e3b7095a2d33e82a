"""Reads the detections of a running server through the cloud connect API over TLS with gRPC, as the cloud
platform would, with stubs generated from the project's schema files.

Usage: connect_detections_client.py REST_PORT CERTIFICATE PROTOC PROTO_ROOT WORK_DIR GRPC_PORT PHASE STATE [ARGS]
PHASE "first": three detections are stored and the batch limit is 5; pages them, checks the tokens and the
batch limit, and writes the delta token it ends with into STATE.
PHASE "second" (ARGS: the SHA-1 and the module id of the newest detection's executable, the pid of the
process it names and the pid of that process's child): reads the delta since STATE, the process tree, blocks
and unblocks by hash, and calls through the envelope.
alice (an administrator) logs in through the REST API; her session token goes in the "authorization"
metadata. Prints "ALL OK" when every step passed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "publicapi"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "proto", "schemas"))
from public_api_harness import authenticate, call, check, finish  # noqa: E402
import schema_modules  # noqa: E402

CERTIFICATE, PROTOC, PROTO_ROOT, WORK, GRPC_PORT, PHASE, STATE = sys.argv[2:9]
EXTRA = sys.argv[9:]
schema_modules.generate(PROTOC, PROTO_ROOT, WORK)

import grpc  # noqa: E402
from google.protobuf import any_pb2  # noqa: E402
from quillet.application_management.v1 import applications_pb2, applications_pb2_grpc  # noqa: E402
from quillet.application_management.v1 import executables_pb2, executables_pb2_grpc  # noqa: E402
from quillet.incident_management.v1 import detections_pb2 as v1_pb2  # noqa: E402
from quillet.incident_management.v2 import detection_groups_pb2, detection_groups_pb2_grpc  # noqa: E402
from quillet.incident_management.v2 import detections_pb2, detections_pb2_grpc  # noqa: E402
from quillet.os_integration.v1 import processes_pb2, processes_pb2_grpc  # noqa: E402
from services.connect import korvan_connect_quillet_envelope_pb2 as envelope_pb2  # noqa: E402
from services.connect import korvan_connect_quillet_envelope_pb2_grpc as envelope_grpc  # noqa: E402

alice = authenticate("alice", "alice-password")
with open(CERTIFICATE, "rb") as authority:
    credentials = grpc.ssl_channel_credentials(root_certificates=authority.read())
channel = grpc.secure_channel("127.0.0.1:" + GRPC_PORT, credentials,
                              options=[("grpc.ssl_target_name_override", "localhost")])
detections = detections_pb2_grpc.DetectionsStub(channel)
processes = processes_pb2_grpc.ProcessesStub(channel)
executables = executables_pb2_grpc.ExecutablesStub(channel)
applications = applications_pb2_grpc.ApplicationsStub(channel)
transmission = envelope_grpc.TransmissionStub(channel)
groups = detection_groups_pb2_grpc.DetectionGroupsStub(channel)
METADATA = [("authorization", "Bearer " + alice), ("x-token-update", "skip")]


def refused(method, request, code, what, message=None):
    try:
        method(request, metadata=METADATA, timeout=60)
    except grpc.RpcError as error:
        check(error.code() == code and (message is None or error.details() == message),
              "%s is refused with %s %r (got %s %r)" % (what, code.name, message, error.code().name, error.details()))
        return
    check(False, "%s is refused" % what)


def delta(page_size=0, page_token="", delta_token=""):
    return detections.ListDetectionsDelta(detections_pb2.ListDetectionsDeltaRequest(
        page_size=page_size, page_token=page_token, delta_token=delta_token), metadata=METADATA, timeout=60)


def first_phase():
    first = delta(page_size=2)
    check(len(first.created_detections) == 2 and first.next_page_token and not first.next_delta_token,
          "a first page of two of three detections carries a page token only (got %r)" % first)
    rest = delta(page_size=2, page_token=first.next_page_token)
    check(len(rest.created_detections) == 1 and not rest.next_page_token and rest.next_delta_token,
          "the last page carries the rest and a delta token (got %r)" % rest)
    listed = list(first.created_detections) + list(rest.created_detections)
    uuids = [d.uuid for d in listed]
    check(len(set(uuids)) == 3, "each detection is listed once (got %r)" % uuids)
    for detection in listed:
        check(detection.display_name and detection.process.uuid and detection.device.display_name
              and detection.occur_time.seconds > 0 and detection.severity_score == 60,
              "a listed detection names its rule, process, device and time (got %r)" % detection)
    refused(detections.ListDetectionsDelta, detections_pb2.ListDetectionsDeltaRequest(
        page_size=3, page_token=first.next_page_token), grpc.StatusCode.INVALID_ARGUMENT,
        "a page token under another page size", "Inconsistent page token")
    refused(detections.ListDetectionsDelta, detections_pb2.ListDetectionsDeltaRequest(
        page_size=2, page_token=first.next_page_token + "="), grpc.StatusCode.INVALID_ARGUMENT,
        "a padded page token", "Inconsistent page token")
    refused(detections.ListDetectionsDelta, detections_pb2.ListDetectionsDeltaRequest(delta_token="YWJj"),
            grpc.StatusCode.INVALID_ARGUMENT, "a delta token that holds no number",
            "The delta token could not be converted into a valid offset")

    # Larger pages than the batch limit are cut to it: the whole list comes in one page here.
    whole = delta(page_size=1000)
    check(len(whole.created_detections) == 3 and whole.next_delta_token == rest.next_delta_token,
          "a page beyond the limit still ends the list with the same delta token (got %r)" % whole)
    latest = delta(delta_token="latest")
    check(not latest.created_detections and latest.next_delta_token == rest.next_delta_token,
          "the latest position is the end of the list (got %r)" % latest)

    batch = detections.BatchGetDetections(detections_pb2.BatchGetDetectionsRequest(detection_uuids=uuids),
                                          metadata=METADATA, timeout=60)
    check(sorted(d.uuid for d in batch.detections) == sorted(uuids), "a batch reads the three back")
    refused(detections.BatchGetDetections, detections_pb2.BatchGetDetectionsRequest(detection_uuids=uuids * 2),
            grpc.StatusCode.INVALID_ARGUMENT, "a batch over the limit of 5",
            "Number of requested entities exceeds configured limit")
    refused(detections.BatchGetDetections, detections_pb2.BatchGetDetectionsRequest(
        detection_uuids=uuids[:2] + ["8d1c0c1e-0000-4000-8000-000000000001"]), grpc.StatusCode.NOT_FOUND,
        "a batch with an unknown UUID")
    refused(detections.BatchGetDetections, detections_pb2.BatchGetDetectionsRequest(detection_uuids=["abc"]),
            grpc.StatusCode.INVALID_ARGUMENT, "a batch with a text that is no UUID", "Unable to parse provided uuid: abc")
    one = detections.GetDetection(detections_pb2.GetDetectionRequest(detection_uuid=uuids[0]), metadata=METADATA,
                                  timeout=60)
    check(one.detection.uuid == uuids[0], "one detection is read by its UUID")
    with open(STATE, "w") as state:
        state.write(rest.next_delta_token)


def envelope(call_type, message, request_id="r-1"):
    data = any_pb2.Any()
    if message is not None:
        data.Pack(message)
    return transmission.SendServiceRequest.with_call(envelope_pb2.ServiceRequest(
        request_id=request_id, call_type=call_type, data=data), metadata=METADATA, timeout=60)


def envelope_refused(call_type, message, code, text):
    try:
        envelope(call_type, message)
    except grpc.RpcError as error:
        check(error.code() == code and error.details() == text,
              "call type %d is answered %s %r (got %s %r)" % (call_type, code.name, text, error.code().name,
                                                             error.details()))
        return
    check(False, "call type %d is refused" % call_type)


def second_phase(sha1, module_id, pid, child_pid):
    with open(STATE) as state:
        since = state.read().strip()
    news = delta(delta_token=since)
    check(len(news.created_detections) == 1 and news.next_delta_token and news.next_delta_token != since,
          "the delta after a new upload holds the new detection alone (got %r)" % news)
    newest = news.created_detections[0]
    again = delta(delta_token=news.next_delta_token)
    check(not again.created_detections and again.next_delta_token == news.next_delta_token,
          "nothing is new after that")

    # The process tree below the newest detection's process; its child names it as its child in turn, and
    # the walk still ends.
    tree = processes.GetProcessTree(processes_pb2.GetProcessTreeRequest(
        root_process_uuid=newest.process.uuid, recursion_depth=0), metadata=METADATA, timeout=60).process
    check(tree.process.uuid == newest.process.uuid and tree.process.pid == int(pid),
          "the tree starts at the detection's process (got %r)" % tree.process)
    check(len(tree.children) == 1 and tree.children[0].process.pid == int(child_pid)
          and tree.children[0].process.parent_process_uuid == newest.process.uuid
          and not tree.children[0].children, "the child is listed once, without its parent again (got %r)" % tree)
    alone = processes.GetProcessTree(processes_pb2.GetProcessTreeRequest(
        root_process_uuid=newest.process.uuid, recursion_depth=1), metadata=METADATA, timeout=60).process
    check(alone.process.pid == int(pid) and not alone.children, "depth 1 is the root alone")
    refused(processes.GetProcessTree, processes_pb2.GetProcessTreeRequest(root_process_uuid="no uuid"),
            grpc.StatusCode.INVALID_ARGUMENT, "a tree of a text that is no UUID", "Invalid process UUID")
    refused(processes.ListProcesses, processes_pb2.ListProcessesRequest(), grpc.StatusCode.UNIMPLEMENTED,
            "listing processes")

    # Block and unblock by hash, seen through the public API and the executable read.
    executable_uuid = "%08x-%04x-4000-8000-000000000000" % (
        int.from_bytes(int(module_id).to_bytes(8, "little")[:4], "big"),
        int.from_bytes(int(module_id).to_bytes(8, "little")[4:6], "big"))

    def blocked():
        reply = call("GET", "/API/V1/MODULES/" + module_id, token=alice, query=[("$select", "*")])
        check(reply.status == 200, "the public API reads the module (got %r)" % reply)
        read = executables.GetExecutable(executables_pb2.GetExecutableRequest(executable_uuid=executable_uuid),
                                         metadata=METADATA, timeout=60).executable
        check(read.uuid == executable_uuid and read.hash_sha1.upper() == sha1.upper(),
              "the executable is read by its UUID (got %r)" % read)
        public = reply.json()
        check(bool(public.get("blocked")) == read.is_blocked, "both agree on the block (%r, %r)" % (public, read))
        return read.is_blocked

    check(not blocked(), "the executable starts unblocked")
    executables.BlockExecutableByHash(executables_pb2.BlockExecutableByHashRequest(hash_sha1=sha1),
                                      metadata=METADATA, timeout=60)
    check(blocked(), "a block by hash is seen through the public API")
    executables.UnblockExecutableByHash(executables_pb2.UnblockExecutableByHashRequest(hash_sha1=sha1),
                                        metadata=METADATA, timeout=60)
    check(not blocked(), "an unblock by hash is seen through the public API")
    executables.BlockExecutable(executables_pb2.BlockExecutableRequest(executable_uuid=executable_uuid),
                                metadata=METADATA, timeout=60)
    check(blocked(), "a block by UUID is seen through the public API")
    executables.UnblockExecutable(executables_pb2.UnblockExecutableRequest(executable_uuid=executable_uuid),
                                  metadata=METADATA, timeout=60)
    check(not blocked(), "an unblock by UUID is seen through the public API")
    refused(executables.BlockExecutable, executables_pb2.BlockExecutableRequest(
        executable_uuid="ffffff7f-0000-4000-8000-000000000000"), grpc.StatusCode.NOT_FOUND,
        "a block of an unknown executable", "Module not found")
    refused(executables.BlockExecutableByHash, executables_pb2.BlockExecutableByHashRequest(
        hash_sha1=sha1, hash_sha2_256="ab" * 32), grpc.StatusCode.UNIMPLEMENTED, "a block by SHA-256",
        "blocking by sha-256 is not supported yet.")
    refused(executables.BlockExecutableByHash, executables_pb2.BlockExecutableByHashRequest(hash_sha1="abc"),
            grpc.StatusCode.INVALID_ARGUMENT, "a block by a short hash", "hash value must be valid sha-1")
    listed = executables.ListExecutables(executables_pb2.ListExecutablesRequest(page_size=1), metadata=METADATA,
                                         timeout=60)
    check(len(listed.executables) == 1 and listed.next_page_token, "a page of one executable has a token")

    # Resolving goes through the public API's detection operation: its reply status comes back in the message,
    # under the code that status maps to.
    try:
        _, outcome = detections.ResolveDetection.with_call(detections_pb2.ResolveDetectionRequest(
            detection_uuid=newest.uuid), metadata=METADATA, timeout=60)
        code, details = outcome.code(), outcome.details()
    except grpc.RpcError as error:
        code, details = error.code(), error.details()
    # The handler's 200 maps to OK; the text beside an OK status does not always reach the client.
    check(code == grpc.StatusCode.OK and details in ("", None, "Sub service failure with code: 200"),
          "a resolve of an uploaded detection succeeds (got %s %r)" % (code, details))
    resolved = detections.GetDetection(detections_pb2.GetDetectionRequest(detection_uuid=newest.uuid),
                                       metadata=METADATA, timeout=60).detection
    check(resolved.resolved, "the detection reads back resolved")

    # Detection groups page by page: each page with a token is full, each group reads back by its UUID and names
    # stored detections as its occurrences.
    known = {d.uuid for d in delta(page_size=5).created_detections}
    public = call("GET", "/API/V1/DETECTIONS", token=alice, query=[("$select", "*")])
    check(public.status == 200 and len(public.json()["value"]) == 4,
          "the public API lists the four uploaded detections (got %r)" % public)
    listed, token, pages = [], "", 0
    while pages < 10:
        page = groups.ListDetectionGroups(detection_groups_pb2.ListDetectionGroupsRequest(
            page_size=1, page_token=token), metadata=METADATA, timeout=60)
        pages += 1
        check(len(page.detection_groups) <= 1 and (not page.next_page_token or len(page.detection_groups) == 1),
              "a group page holds at most its size, and a token only when full (got %r)" % page)
        listed += list(page.detection_groups)
        token = page.next_page_token
        if not token:
            break
    check(len({g.uuid for g in listed}) == len(listed) == len(public.json()["value"]),
          "the groups are those the public API lists, once each (got %r, %r)" % (listed, public))
    for group in listed:
        check(set(group.detection_occurence_uuids) <= known and group.display_name and group.occur_time.seconds > 0,
              "a group names stored detections (got %r)" % group)
        read = groups.GetDetectionGroup(detection_groups_pb2.GetDetectionGroupRequest(
            detection_group_uuid=group.uuid), metadata=METADATA, timeout=60).detection_group
        check(read.uuid == group.uuid, "a group reads back by its UUID")
    if len(listed) > 0:
        first_page = groups.ListDetectionGroups(detection_groups_pb2.ListDetectionGroupsRequest(page_size=1),
                                                metadata=METADATA, timeout=60)
        if first_page.next_page_token:
            refused(groups.ListDetectionGroups, detection_groups_pb2.ListDetectionGroupsRequest(
                page_size=2, page_token=first_page.next_page_token), grpc.StatusCode.INVALID_ARGUMENT,
                "a group page token under another page size", "Inconsistent token")
    # A search without a filter finds every group the public API lists; a filter narrows it, and one that does not
    # parse is the caller's error.
    found = groups.SearchDetectionGroups(detection_groups_pb2.SearchDetectionGroupsRequest(filter=""),
                                         metadata=METADATA, timeout=60).detection_groups
    check(sorted(g.uuid for g in found) == sorted(g.uuid for g in listed),
          "a search without a filter finds every listed group (got %r, %r)" % (found, listed))
    narrowed = groups.SearchDetectionGroups(detection_groups_pb2.SearchDetectionGroupsRequest(
        filter="resolved eq 1"), metadata=METADATA, timeout=60).detection_groups
    check(len(narrowed) == 1 and [g.uuid for g in narrowed] == [g.uuid for g in listed if g.resolved],
          "a search for resolved groups finds the one resolved above alone (got %r)" % narrowed)
    refused(groups.SearchDetectionGroups, detection_groups_pb2.SearchDetectionGroupsRequest(filter="resolved eq"),
            grpc.StatusCode.INVALID_ARGUMENT, "a search whose filter does not parse", "Filter is invalid")
    refused(groups.GetDetectionGroup, detection_groups_pb2.GetDetectionGroupRequest(detection_group_uuid="abc"),
            grpc.StatusCode.INVALID_ARGUMENT, "a group read of a text that is no UUID", "Invalid argument provided: uuid")
    refused(groups.GetDetectionGroup, detection_groups_pb2.GetDetectionGroupRequest(
        detection_group_uuid="ffffff7f-0000-4000-8000-010000000000"), grpc.StatusCode.NOT_FOUND,
        "a read of an unknown group", "Specified detection group does not exist")
    refused(groups.ListDetectionGroups, detection_groups_pb2.ListDetectionGroupsRequest(
        device_uuid="8d1c0c1e-0000-4000-8000-000000000001"), grpc.StatusCode.NOT_FOUND,
        "a group list of an unknown device", "Device with provided uuid not found")

    # The applications service answers every method alike, without looking at the caller.
    for method, request in ((applications.GetApplication, applications_pb2.GetApplicationRequest()),
                            (applications.GetApplicationInfoByPath, applications_pb2.GetApplicationInfoByPathRequest()),
                            (applications.ListApplications, applications_pb2.ListApplicationsRequest()),
                            (applications.ListApplicationSignersByPath,
                             applications_pb2.ListApplicationSignersByPathRequest())):
        for metadata in (METADATA, []):
            try:
                method(request, metadata=metadata, timeout=60)
                check(False, "an application call is answered UNIMPLEMENTED")
            except grpc.RpcError as error:
                check(error.code() == grpc.StatusCode.UNIMPLEMENTED and error.details() == "not implemented yet",
                      "an application call is not implemented yet (got %s %r)" % (error.code(), error.details()))

    # The envelope: each call type reaches its method, which answers with its own response type.
    reply, _ = envelope(envelope_pb2.CALLTYPE_GET_DETECTION_V2,
                        detections_pb2.GetDetectionRequest(detection_uuid=newest.uuid), request_id="get-v2")
    got = detections_pb2.GetDetectionResponse()
    check(reply.request_id == "get-v2" and reply.call_type == envelope_pb2.CALLTYPE_GET_DETECTION_V2
          and reply.data.Unpack(got) and got.detection.uuid == newest.uuid,
          "the envelope reads a detection (got %r)" % reply)
    reply, _ = envelope(envelope_pb2.CALLTYPE_LIST_DETECTIONS_DELTA_V2,
                        detections_pb2.ListDetectionsDeltaRequest(delta_token="latest"))
    latest = detections_pb2.ListDetectionsDeltaResponse()
    check(reply.data.Unpack(latest) and latest.next_delta_token == news.next_delta_token,
          "the envelope reads the latest position")
    reply, _ = envelope(envelope_pb2.CALLTYPE_GET_PROCESS_TREE,
                        processes_pb2.GetProcessTreeRequest(root_process_uuid=newest.process.uuid, recursion_depth=1))
    packed_tree = processes_pb2.GetProcessTreeResponse()
    check(reply.data.Unpack(packed_tree) and packed_tree.process.process.pid == int(pid),
          "the envelope reads the process tree")
    reply, _ = envelope(envelope_pb2.CALLTYPE_LIST_DETECTIONS, v1_pb2.ListDetectionsRequest(page_size=2))
    first_generation = v1_pb2.ListDetectionsResponse()
    check(reply.data.Unpack(first_generation) and len(first_generation.detections) == 2
          and first_generation.total_size == 4 and first_generation.next_page_token,
          "the envelope lists first-generation detections (got %r)" % first_generation)
    reply, _ = envelope(envelope_pb2.CALLTYPE_GET_DETECTION,
                        v1_pb2.GetDetectionRequest(detection_uuid=newest.uuid))
    one = v1_pb2.GetDetectionResponse()
    check(reply.data.Unpack(one) and one.detection.uuid == newest.uuid and one.detection.object_type_name == "File",
          "the envelope reads a first-generation detection (got %r)" % one)
    reply, _ = envelope(envelope_pb2.CALLTYPE_GET_EXECUTABLE,
                        executables_pb2.GetExecutableRequest(executable_uuid=executable_uuid))
    packed_executable = executables_pb2.GetExecutableResponse()
    check(reply.data.Unpack(packed_executable) and packed_executable.executable.uuid == executable_uuid,
          "the envelope reads an executable")

    # Every supported call type, with an empty request: the answer is the method's own, packed in its type.
    for name, number in envelope_pb2.CallType.items():
        if number == 0:
            continue
        try:
            reply, _ = envelope(number, None)
            answered = True
        except grpc.RpcError as error:
            answered = error.details() != "This function is not supported by this service"
            reply = None
        expected = number in SUPPORTED
        check(answered == expected, "%s (%d) is %s" % (name, number, "dispatched" if expected else "unsupported"))
    # The dispatched method checks the envelope call's own caller.
    try:
        data = any_pb2.Any()
        data.Pack(detections_pb2.ListDetectionsDeltaRequest())
        transmission.SendServiceRequest(envelope_pb2.ServiceRequest(
            call_type=envelope_pb2.CALLTYPE_LIST_DETECTIONS_DELTA_V2, data=data), timeout=60)
        check(False, "an envelope call without a token is refused")
    except grpc.RpcError as error:
        check(error.code() == grpc.StatusCode.UNAUTHENTICATED,
              "an envelope call without a token is refused by its method (got %s)" % error.code())
    envelope_refused(envelope_pb2.CALLTYPE_GET_PROCESS_ANCESTRY, None, grpc.StatusCode.UNIMPLEMENTED,
                     "This function is not supported by this service")
    envelope_refused(99999, None, grpc.StatusCode.UNIMPLEMENTED, "This function is not supported by this service")
    envelope_refused(envelope_pb2.CALLTYPE_GET_DETECTION, executables_pb2.GetExecutableRequest(),
                     grpc.StatusCode.INVALID_ARGUMENT,
                     "Failed to unpack data to: korvan.quillet.incident_management.v1.GetDetectionRequest")


SUPPORTED = {500, 501, 900, 901, 1000, 1001, 1002, 1003, 1004, 1005, 1300, 1301, 1302, 1303, 1304, 1305, 1306,
             1400, 1401, 1402, 1403, 1404, 1405, 1406, 1500, 1501, 1502, 1503, 1600, 1601, 1602, 1603}

if PHASE == "first":
    first_phase()
else:
    second_phase(*EXTRA)
finish()
