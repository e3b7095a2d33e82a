"""The process tree and incident comment steps of the public API client: fetch the tree around a process, add,
read and delete a comment on an incident, and see a caller without the incident rights refused each write.

Arguments after PORT and CERTIFICATE: PROCESS_ID ROOT_PROCESS_ID INCIDENT_ID. The process runs on sales-pc
with one detection, under ROOT_PROCESS_ID and over one child; see PublicApiIncidentsEndToEndTest.cpp.
"""
import sys

from public_api_harness import authenticate, call, check, check_error, finish

PROCESS = int(sys.argv[3])
ROOT_PROCESS = int(sys.argv[4])
INCIDENT = int(sys.argv[5])

alice = authenticate("alice", "alice-password")
dave = authenticate("dave", "dave-password")

# The process tree around a process: from its parent down to its children.
reply = call("POST", "/API/V1/PROCESSTREE/%d" % PROCESS, {"ancestorDepth": 1, "childrenDepth": 1}, token=alice)
check(reply.status == 200, "the process tree is fetched (got %r)" % reply)
tree = reply.json()
check(tree["id"] == ROOT_PROCESS and tree["parentId"] is None, "the tree starts at the process's parent")
children = tree["subprocesses"]
check(len(children) == 1 and children[0]["id"] == PROCESS, "the process is the parent's child")
check(children[0]["detectionsCount"] == 1 and len(children[0]["detections"]) == 1, "with its detection")
check(len(children[0]["subprocesses"]) == 1, "and its own child")
check_error(call("POST", "/API/V1/PROCESSTREE/%d" % PROCESS, "{nope", token=alice), 400, 14, "a tree body that is no JSON")

comments = "/API/V1/INCIDENTS/%d/COMMENTS" % INCIDENT
reply = call("PUT", comments, {"comment": "seen by the script"}, token=alice)
check(reply.status == 200, "alice comments on the incident (got %r)" % reply)
reply = call("GET", comments, token=alice)
listed = reply.json()["comments"] if reply.status == 200 else []
check(len(listed) == 1 and listed[0]["commentText"] == "seen by the script", "the comment is listed (got %r)" % reply)
check(listed[0]["authorName"] == "alice" and listed[0]["updatedAt"] is None, "as alice's, never edited")
comment = comments + "/" + listed[0]["commentUuid"]

# dave may read, but holds none of the incident rights: every write is refused and changes nothing.
for method, path, body in [("PUT", comments, {"comment": "dave's"}),
                           ("PATCH", comment, {"comment": "dave's"}),
                           ("DELETE", comment, None),
                           ("POST", "/API/V1/INCIDENTS", {"name": "n", "description": "d", "severity": 1,
                                                          "assigneeUuid": "44444444-2222-3333-4444-555555555555"}),
                           ("PATCH", "/API/V1/INCIDENTS/%d" % INCIDENT, {"name": "dave's"}),
                           ("PUT", "/API/V1/INCIDENTS/%d/PROCESSES" % INCIDENT, {"IDs": [PROCESS]}),
                           ("DELETE", "/API/V1/INCIDENTS/%d/PROCESSES/%d" % (INCIDENT, PROCESS), None)]:
    reply = call(method, path, body, token=dave)
    check(reply.status == 403, "dave's %s %s is forbidden (got %r)" % (method, path, reply))
reply = call("GET", comments, token=alice)
check(len(reply.json()["comments"]) == 1, "the comment is still there")

reply = call("DELETE", comment, token=alice)
check(reply.status == 200, "alice deletes her comment (got %r)" % reply)
reply = call("GET", comments, token=alice)
check(reply.status == 200 and reply.json()["comments"] == [], "the incident has no comment left")
reply = call("DELETE", comment, token=alice)
check(reply.status == 401, "a deleted comment cannot be deleted again (got %r)" % reply)
finish()
