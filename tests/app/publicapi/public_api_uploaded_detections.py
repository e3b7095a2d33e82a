"""The detection routes over detections an agent uploaded, as the alarms writer stores them: they are listed
without a filter, read and resolved by their UUID, and an unknown UUID is refused.

Arguments after PORT and CERTIFICATE: the number of detections the agent's upload raised.
"""
from public_api_harness import ARGUMENTS, authenticate, call, check, check_error, finish

expected = int(ARGUMENTS[0])
token = authenticate("alice", "alice-password")

reply = call("GET", "/API/V1/DETECTIONS", token=token, query=[("$count", 1)])
check(reply.status == 200, "the uploaded detections are listed (got %r)" % reply)
listed = reply.json()
check(len(listed["value"]) == expected and listed["count"] == expected,
      "the list holds every uploaded detection (got %r)" % listed)
check(all(d["computerName"] == "upload-pc" and d["resolved"] is False for d in listed["value"]),
      "each names the uploading computer and is unresolved (got %r)" % listed)

# Each process ran its own image, so each detection stands for itself alone: its occurrences are its own id.
reply = call("GET", "/API/V1/DETECTIONS", token=token, query=[("$select", "*")])
check(reply.status == 200 and all(
    d["occurrences"] == str(d["id"]) and d["description"] == "uploaded marked" and d["actionsTaken"] & 1
    for d in reply.json()["value"]) and len(reply.json()["value"]) == expected,
    "every detection lists its occurrences, names its rule and shows the detection action (got %r)" % reply)

target = listed["value"][0]
by_uuid = [("$idType", "uuid")]
reply = call("GET", "/API/V1/DETECTIONS/" + target["uuid"], token=token, query=by_uuid)
check(reply.status == 200 and reply.json()["DETECTION"]["id"] == target["id"],
      "one uploaded detection is read by its UUID (got %r)" % reply)

reply = call("PATCH", "/API/V1/DETECTIONS/" + target["uuid"], {"resolved": 1}, token=token, query=by_uuid)
check(reply.status == 200 and reply.json().get("affectedRows") == 1,
      "an uploaded detection is resolved by its UUID (got %r)" % reply)
reply = call("GET", "/API/V1/DETECTIONS/" + target["uuid"], token=token, query=by_uuid)
check(reply.status == 200 and reply.json()["DETECTION"]["resolved"] is True,
      "the detection reads back resolved (got %r)" % reply)
reply = call("GET", "/API/V1/DETECTIONS", token=token, query=[("$filter", "resolved EQ 0")])
check(reply.status == 200 and target["id"] not in [d["id"] for d in reply.json()["value"]]
      and len(reply.json()["value"]) == expected - 1, "the unresolved list leaves it out (got %r)" % reply)

check_error(call("PATCH", "/API/V1/DETECTIONS/8d1c0c1e-0000-4000-8000-000000000001", {"resolved": 1}, token=token,
                 query=by_uuid), 404, 13, "a resolve of an unknown UUID")
finish()
