"""The process tree and incident steps of the public API client: fetch the tree around a process, add, read
and delete a comment on an incident, draw the incident's graph (nodes and an edge carrying the detection), and
see a caller without the incident rights refused each write.

Arguments after PORT and CERTIFICATE: PROCESS_ID ROOT_PROCESS_ID INCIDENT_ID PROCESS_UUID DETECTION_UUID. The
process runs on sales-pc with one detection, under ROOT_PROCESS_ID and over one child; PROCESS_UUID is its
public UUID; see PublicApiIncidentsEndToEndTest.cpp.
"""
import sys

from public_api_harness import authenticate, call, check, check_error, finish

PROCESS = int(sys.argv[3])
ROOT_PROCESS = int(sys.argv[4])
INCIDENT = int(sys.argv[5])
PROCESS_UUID = sys.argv[6]
DETECTION_UUID = sys.argv[7]
PROCESS_NODE = "a0000000-0000-4000-8000-000000000001"
COMMAND_NODE = "a0000000-0000-4000-8000-000000000002"
EDGE = "e0000000-0000-4000-8000-000000000001"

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
# The second version names the process the same way by its id and writes the same nodes.
reply = call("POST", "/API/V2/PROCESSTREE/%d" % PROCESS, {"ancestorDepth": 1, "childrenDepth": 1}, token=alice)
check(reply.status == 200 and reply.json() == tree, "version 2 writes the same tree (got %r)" % reply)
# Each version names a process by its id or by a UUID of its own kind: version 1 by the derived UUID, version 2
# by the process's Kelvo UUID with its computer's UUID. However the process is named, both write the same nodes:
# the process as the root without ancestors asked for, else the topmost ancestor read.
KELVO_UUID = children[0]["kelvoUuid"]
SALES_PC_UUID = "c2000000-0000-0000-0000-000000000500"
names = (("/API/V1/PROCESSTREE/%d" % PROCESS, None), ("/API/V2/PROCESSTREE/%d" % PROCESS, None),
         ("/API/V1/PROCESSTREE/" + PROCESS_UUID, [("$idType", "uuid")]),
         ("/API/V2/PROCESSTREE/" + KELVO_UUID, [("$idType", "uuid"), ("$device", SALES_PC_UUID)]))
for body, root, levels in (({"ancestorDepth": 0, "childrenDepth": 1}, PROCESS, 2),
                           ({"ancestorDepth": 1, "childrenDepth": 0}, ROOT_PROCESS, 2),
                           ({"ancestorDepth": 5, "childrenDepth": 5}, ROOT_PROCESS, 3)):
    trees = [call("POST", path, body, token=alice, query=query) for path, query in names]
    check(all(reply.status == 200 for reply in trees), "each name of the process gives a tree for %r" % body)
    first = trees[0].json()
    check(all(reply.json() == first for reply in trees), "each name of the process gives the same nodes for %r" % body)
    depth, node = 1, first
    while node["subprocesses"]:
        depth, node = depth + 1, node["subprocesses"][0]
    check(first["id"] == root and depth == levels, "the tree for %r starts at %d over %d levels (got %r)"
          % (body, root, levels, first))
check_error(call("POST", "/API/V2/PROCESSTREE/" + PROCESS_UUID, {"ancestorDepth": 0, "childrenDepth": 0}, token=alice,
                 query=[("$idType", "uuid"), ("$device", SALES_PC_UUID)]), 404, 13,
            "version 2 given the version 1 UUID")
# The body is read before the process is looked up.
for version in ("V1", "V2"):
    unknown = "/API/%s/PROCESSTREE/%d" % (version, PROCESS + 1000)
    check_error(call("POST", unknown, "{nope", token=alice), 400, 14, "a body that is no JSON for no process")
    check(call("POST", unknown, {"childrenDepth": 1}, token=alice).status == 400,
          "a body without ancestorDepth for no process is refused as malformed")
    check_error(call("POST", unknown, {"ancestorDepth": 1, "childrenDepth": 1}, token=alice), 404, 13,
                "a tree of no process")

# The incident list filters on its own columns; a column it does not have is a malformed request, and a filter
# that does not parse says only that it is invalid.
reply = call("GET", "/API/V1/INCIDENTS", token=alice, query=[("$filter", "id EQ %d" % INCIDENT), ("$count", 1)])
check(reply.status == 200 and [i["id"] for i in reply.json()["incidents"]] == [INCIDENT] and reply.json()["count"] == 1,
      "the incident list filters on the id (got %r)" % reply)
reply = call("GET", "/API/V1/INCIDENTS", token=alice, query=[("$filter", "id NE %d" % INCIDENT)])
check(reply.status == 200 and reply.json()["incidents"] == [], "and on its negation (got %r)" % reply)
reply = call("GET", "/API/V1/INCIDENTS", token=alice, query=[("$filter", "nosuchcolumn EQ 1")])
check(reply.status == 400 and b'"code"' not in reply.content, "a column the list lacks is a stock 400 (got %r)" % reply)
reply = call("GET", "/API/V1/INCIDENTS", token=alice, query=[("$filter", "id EQ 1 AND")])
check(reply.status == 400 and reply.json() == {"code": 18, "error": "Filter is invalid"},
      "a filter that does not parse is message 18 alone (got %r)" % reply)
reply = call("POST", "/API/V1/INCIDENTS", {"name": "n", "description": "d", "severity": 1, "assigneeUuid": "nobody"},
             token=alice)
check(reply.status == 400 and reply.json()["message"].startswith("Error while inserting new incident: Invalid UUID"),
      "an assignee that is no UUID is refused with the reason (got %r)" % reply)

# The incident's graph: the process and its command line as nodes, joined by an edge that the detection carries.
nodes = "/API/V1/INCIDENTS/%d/NODES" % INCIDENT
edges = "/API/V1/INCIDENTS/%d/EDGES" % INCIDENT
reply = call("POST", nodes, {"nodes": [{"uuid": PROCESS_NODE, "processUuid": PROCESS_UUID, "isOrigin": True},
                                       {"uuid": COMMAND_NODE, "commandLine": "cmd /c dir"}]}, token=alice)
check(reply.status == 200, "alice adds two nodes to the incident (got %r)" % reply)
reply = call("GET", nodes, token=alice)
listed = {node["uuid"]: node for node in reply.json()["nodes"]} if reply.status == 200 else {}
check(listed.get(PROCESS_NODE, {}).get("processUuid") == PROCESS_UUID and listed[PROCESS_NODE]["isOrigin"],
      "the process node is listed (got %r)" % reply)
check(listed.get(COMMAND_NODE, {}).get("commandLine") == "cmd /c dir", "and the command line node")
edge = {"uuid": EDGE, "fromNodeUuid": PROCESS_NODE, "toNodeUuid": COMMAND_NODE, "detectionUuids": [DETECTION_UUID]}
reply = call("POST", edges, {"edges": [edge]}, token=alice)
check(reply.status == 200, "alice joins them with an edge (got %r)" % reply)
reply = call("GET", edges, token=alice)
check(reply.status == 200 and reply.json()["edges"] == [dict(edge, incidentUuid=reply.json()["edges"][0]["incidentUuid"])],
      "the edge is listed with its detection (got %r)" % reply)
reply = call("GET", "/API/V1/INCIDENTS/%d/DETECTIONS" % INCIDENT, token=alice)
check(reply.status == 200 and reply.json()["ids"] == [1], "the edge's detection joined the incident (got %r)" % reply)
edge_again = dict(edge, uuid="e0000000-0000-4000-8000-000000000002")
check_error(call("POST", edges, {"edges": [edge_again]}, token=alice), 400, 23, "a second edge between the nodes")
stray = {"uuid": "e0000000-0000-4000-8000-000000000003", "fromNodeUuid": PROCESS_NODE,
         "toNodeUuid": "a0000000-0000-4000-8000-0000000000ff", "detectionUuids": []}
check_error(call("POST", edges, {"edges": [stray]}, token=alice), 404, 13, "an edge to a node the incident lacks")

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
                           ("DELETE", "/API/V1/INCIDENTS/%d/PROCESSES/%d" % (INCIDENT, PROCESS), None),
                           ("POST", nodes, {"nodes": [{"uuid": "a0000000-0000-4000-8000-000000000009",
                                                       "url": "http://dave"}]}),
                           ("DELETE", nodes + "/" + COMMAND_NODE, None),
                           ("POST", edges, {"edges": [dict(edge, detectionUuids=[])]}),
                           ("DELETE", edges + "/" + EDGE, None)]:
    reply = call(method, path, body, token=dave)
    check(reply.status == 403, "dave's %s %s is forbidden (got %r)" % (method, path, reply))
reply = call("GET", comments, token=alice)
check(len(reply.json()["comments"]) == 1, "the comment is still there")
reply = call("GET", nodes, token=alice)
check(reply.status == 200 and len(reply.json()["nodes"]) == 3, "the graph is as alice left it (got %r)" % reply)

reply = call("DELETE", edges + "/" + EDGE, token=alice)
check(reply.status == 200, "alice removes the edge (got %r)" % reply)
check(call("DELETE", edges + "/" + EDGE, token=alice).status == 404, "a removed edge is gone")
reply = call("DELETE", nodes + "/" + COMMAND_NODE, token=alice)
check(reply.status == 200, "alice removes the command line node (got %r)" % reply)
reply = call("GET", nodes, token=alice)
check(reply.status == 200 and COMMAND_NODE not in [node["uuid"] for node in reply.json()["nodes"]],
      "the node is no longer listed (got %r)" % reply)

reply = call("DELETE", comment, token=alice)
check(reply.status == 200, "alice deletes her comment (got %r)" % reply)
reply = call("GET", comments, token=alice)
check(reply.status == 200 and reply.json()["comments"] == [], "the incident has no comment left")
reply = call("DELETE", comment, token=alice)
check(reply.status == 401, "a deleted comment cannot be deleted again (got %r)" % reply)
finish()
