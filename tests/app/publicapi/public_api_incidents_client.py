"""Uses the public REST API of a running server as a script writer would, over HTTPS with the standard library:
logs in, fetches a process tree, adds, reads and deletes a comment on an incident, and checks that a user
without the incident rights is refused each write.

Usage: public_api_incidents_client.py PORT CERTIFICATE PROCESS_ID ROOT_PROCESS_ID INCIDENT_ID
Prints "ALL OK" at the end; any failed check exits non-zero.
"""
import http.client
import json
import ssl
import sys

PORT = int(sys.argv[1])
CONTEXT = ssl.create_default_context(cafile=sys.argv[2])
CONTEXT.check_hostname = False
PROCESS = int(sys.argv[3])
ROOT_PROCESS = int(sys.argv[4])
INCIDENT = int(sys.argv[5])


def call(method, path, body=None, token=None):
    connection = http.client.HTTPSConnection("127.0.0.1", PORT, context=CONTEXT, timeout=30)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    data = json.dumps(body) if body is not None else None
    connection.request(method, path, body=data, headers=headers)
    reply = connection.getresponse()
    content = reply.read()
    result = (reply.status, {k.lower(): v for k, v in reply.getheaders()}, content)
    connection.close()
    return result


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)
    print("ok: " + what)


def authenticate(user, password):
    status, headers, content = call("POST", "/API/V1/AUTHENTICATE", {"username": user, "password": password})
    check(status == 200 and content == b"{}", "%s authenticates (got %d %r)" % (user, status, content[:200]))
    token = headers.get("x-security-token", "")
    check(token != "", "the session token comes in X-Security-Token")
    return token


alice = authenticate("alice", "alice-password")
dave = authenticate("dave", "dave-password")

# The process tree around a process: from its parent down to its children.
status, _, content = call("POST", "/API/V1/PROCESSTREE/%d" % PROCESS,
                          {"ancestorDepth": 1, "childrenDepth": 1}, token=alice)
check(status == 200, "the process tree is fetched (got %d %r)" % (status, content[:300]))
tree = json.loads(content)
check(tree["id"] == ROOT_PROCESS and tree["parentId"] is None, "the tree starts at the process's parent")
children = tree["subprocesses"]
check(len(children) == 1 and children[0]["id"] == PROCESS, "the process is the parent's child")
check(children[0]["detectionsCount"] == 1 and len(children[0]["detections"]) == 1, "with its detection")
check(len(children[0]["subprocesses"]) == 1, "and its own child")
status, _, _ = call("POST", "/API/V1/PROCESSTREE/%d" % PROCESS, {"ancestorDepth": 1}, token=alice)
check(status == 400, "a tree body without childrenDepth is refused")

comments = "/API/V1/INCIDENTS/%d/COMMENTS" % INCIDENT
status, _, content = call("PUT", comments, {"comment": "seen by the script"}, token=alice)
check(status == 200, "alice comments on the incident (got %d %r)" % (status, content[:200]))
status, _, content = call("GET", comments, token=alice)
listed = json.loads(content)["comments"] if status == 200 else []
check(len(listed) == 1 and listed[0]["commentText"] == "seen by the script", "the comment is listed")
check(listed[0]["authorName"] == "alice" and listed[0]["updatedAt"] is None, "as alice's, never edited")
comment = comments + "/" + listed[0]["commentUuid"]

# dave may read, but holds none of the incident rights: every write is refused and changes nothing.
for method, path, body in [("PUT", comments, {"comment": "dave's"}),
                           ("PATCH", comment, {"comment": "dave's"}),
                           ("DELETE", comment, None),
                           ("PATCH", "/API/V1/INCIDENTS/%d" % INCIDENT, {"name": "dave's"}),
                           ("PUT", "/API/V1/INCIDENTS/%d/PROCESSES" % INCIDENT, {"IDs": [PROCESS]})]:
    status, _, _ = call(method, path, body, token=dave)
    check(status == 403, "dave's %s %s is forbidden (got %d)" % (method, path, status))
status, _, content = call("GET", comments, token=alice)
check(len(json.loads(content)["comments"]) == 1, "the comment is still there")

status, _, _ = call("DELETE", comment, token=alice)
check(status == 200, "alice deletes her comment")
status, _, content = call("GET", comments, token=alice)
check(status == 200 and json.loads(content)["comments"] == [], "the incident has no comment left")
status, _, _ = call("DELETE", comment, token=alice)
check(status == 401, "a deleted comment cannot be deleted again")
print("ALL OK")
