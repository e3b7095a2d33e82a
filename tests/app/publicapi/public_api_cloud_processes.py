"""The process steps of the public API client while the cloud incident service keeps the incidents: name a
process by the identity that service knows it by, read it so, and kill it so; see the refusals of a kill request
without its computer, of a process not stored, and of a caller without the kill right.

Arguments after PORT and CERTIFICATE: PROCESS_ID DEVICE_UUID DEVICE_NAME. The process runs on the computer
DEVICE_UUID, named DEVICE_NAME; see PublicApiIncidentsEndToEndTest.cpp.
"""
import sys

from public_api_harness import authenticate, call, check, finish

PROCESS = int(sys.argv[3])
DEVICE = sys.argv[4]
DEVICE_NAME = sys.argv[5]
UNKNOWN = "7e000000-0000-4000-8000-000000000001"

alice = authenticate("alice", "alice-password")
dave = authenticate("dave", "dave-password")

reply = call("GET", "/API/V1/PROCESSES/%d" % PROCESS, token=alice)
check(reply.status == 200 and isinstance(reply.json().get("kelvoUuid"), str),
      "the process shows its identity in the cloud incident service (got %r)" % reply)
identity = reply.json()["kelvoUuid"]

reply = call("POST", "/API/V1/KELVOPROCESSES", {"uuids": [{"process_id": UNKNOWN, "device_id": DEVICE},
                                                          {"process_id": identity, "device_id": DEVICE}]},
             token=alice)
check(reply.status == 200, "the processes are asked for by their identities (got %r)" % reply)
processes = reply.json()["processes"]
check(len(processes) == 1 and processes[0]["processId"] == PROCESS,
      "only the stored one is answered (got %r)" % processes)
check(processes[0]["processUuid"] == identity and processes[0]["computerUuid"] == DEVICE
      and processes[0]["computerName"] == DEVICE_NAME, "under the identity asked for (got %r)" % processes[0])

for body, what in [({"process_id": identity}, "a kill without the computer"),
                   ({"process_id": UNKNOWN, "device_id": DEVICE}, "a kill of a process not stored")]:
    reply = call("POST", "/API/V1/KELVOPROCESS/KILL", body, token=alice)
    check(reply.status == 400, "%s is refused (got %r)" % (what, reply))
reply = call("POST", "/API/V1/KELVOPROCESS/KILL", {"process_id": identity, "device_id": DEVICE}, token=dave)
check(reply.status == 403, "dave may not kill (got %r)" % reply)

reply = call("POST", "/API/V1/KELVOPROCESS/KILL", {"process_id": identity, "device_id": DEVICE}, token=alice)
check(reply.status == 204 and reply.content == b"", "alice's kill is accepted (got %r)" % reply)
finish()
