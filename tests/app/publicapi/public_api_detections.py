"""The login and detection steps of the public API client: log in with a password and with a bearer token,
list detections with a filter and a page, read one, change it and read its priority back, see a caller
without rights refused, and see an empty filter list what no filter lists.

Arguments after PORT and CERTIFICATE: none. The server holds four global detections on sales-pc (computer 500)
and one on lab-pc (600); see PublicApiDetectionsEndToEndTest.cpp.
"""
from public_api_harness import authenticate, call, check, check_error, finish

reply = call("POST", "/API/V1/AUTHENTICATE", {"username": "alice", "password": "wrong"})
check(reply.status == 401, "a wrong password is refused (got %r)" % reply)
token = authenticate("alice", "alice-password")

reply = call("POST", "/API/V1/AUTHENTICATE", headers={"Authorization": "Bearer " + token})
check(reply.status == 200 and reply.content == b"{}", "a bearer token logs in too (got %r)" % reply)
check(bool(reply.header("X-Security-Token")), "the bearer login hands a token back")

reply = call("GET", "/API/V1/DETECTIONS")
check(reply.status == 401, "a call without a token is refused (got %r)" % reply)

# Two pages of the sales computer's detections, oldest first, with the count of the first page.
query = [("$filter", "computerId EQ 500"), ("$orderBy", "id asc"), ("$top", 3), ("$count", 1)]
reply = call("GET", "/API/V1/DETECTIONS", token=token, query=query)
check(reply.status == 200, "the first page is listed (got %r)" % reply)
first = reply.json()
check([d["id"] for d in first["value"]] == [701, 702, 703], "the first page holds 701 to 703 (got %r)" % first)
check(first["count"] == 3, "the count is capped by $top (got %r)" % first.get("count"))
check(all("computerName" in d and d["computerName"] == "sales-pc" for d in first["value"]),
      "each detection names its computer")
token = reply.header("X-Security-Token") or token
reply = call("GET", "/API/V1/DETECTIONS", token=token,
             query=[("$filter", "computerId EQ 500"), ("$orderBy", "id asc"), ("$top", 3), ("$skip", 3)])
second = reply.json()
check(reply.status == 200 and [d["id"] for d in second["value"]] == [704] and "count" not in second,
      "the second page holds 704 and no count (got %r)" % second)

reply = call("GET", "/API/V1/DETECTIONS/702", token=token)
check(reply.status == 200 and reply.json()["DETECTION"]["id"] == 702, "one detection is read (got %r)" % reply)
check_error(call("GET", "/API/V1/DETECTIONS", token=token, query=[("$count", "true")]), 400, 8, "a word for $count")
check_error(call("GET", "/API/V1/DETECTIONS/999", token=token), 404, 13, "an unknown detection")

dave = authenticate("dave", "dave-password")
reply = call("GET", "/API/V1/DETECTIONS", token=dave, query=[("$filter", "computerId EQ 500")])
check(reply.status == 200, "dave may list detections (got %r)" % reply)
reply = call("PATCH", "/API/V1/DETECTIONS/702", {"resolved": 1, "priority": 2}, token=dave)
check(reply.status == 403, "dave may not change a detection (got %r)" % reply)

reply = call("PATCH", "/API/V1/DETECTIONS/702", {"resolved": 1, "priority": 2}, token=token)
check(reply.status == 200 and reply.json().get("affectedRows") == 1, "alice resolves 702 (got %r)" % reply)
check_error(call("PATCH", "/API/V1/DETECTIONS/702", {}, token=token), 400, 3, "a change without members")
# A priority past either end of the scale is taken as that end.
for detection, priority in [(703, 7), (704, -5)]:
    reply = call("PATCH", "/API/V1/DETECTIONS/%d" % detection, {"priority": priority}, token=token)
    check(reply.status == 200, "alice sets the priority of %d to %d (got %r)" % (detection, priority, reply))

# The priority written is the one read back, by the detection and by the list; each value differs from the one
# before, so a stale or constant reading shows.
for written, stored in [(3, 3), (0, 0), (1, 1), (2, 2), (7, 3), (1, 1), (-1, 0), ("2", 2)]:
    reply = call("PATCH", "/API/V1/DETECTIONS/701", {"priority": written}, token=token)
    check(reply.status == 200, "alice sets the priority of 701 to %r (got %r)" % (written, reply))
    reply = call("GET", "/API/V1/DETECTIONS/701", token=token)
    check(reply.status == 200 and reply.json()["DETECTION"]["priority"] == stored,
          "701 reads back priority %d after %r (got %r)" % (stored, written, reply))
    reply = call("GET", "/API/V1/DETECTIONS", token=token, query=[("$filter", "id EQ 701")])
    listed = reply.json()["value"] if reply.status == 200 else None
    check(listed is not None and [d["priority"] for d in listed] == [stored],
          "the list shows 701 with priority %d after %r (got %r)" % (stored, written, reply))

# An empty filter adds nothing to the list's own conditions; a filter that is there must still parse.
unfiltered = call("GET", "/API/V1/DETECTIONS", token=token, query=[("$orderBy", "id asc")])
check(unfiltered.status == 200, "the whole list is read (got %r)" % unfiltered)
whole = [d["id"] for d in unfiltered.json()["value"]]
check(whole == [701, 702, 703, 704, 706], "the list holds the non-silent detections (got %r)" % whole)
for empty in ["", "  "]:
    reply = call("GET", "/API/V1/DETECTIONS", token=token, query=[("$filter", empty), ("$orderBy", "id asc")])
    check(reply.status == 200 and [d["id"] for d in reply.json()["value"]] == whole,
          "a $filter of %r lists what no filter lists (got %r)" % (empty, reply))
check_error(call("GET", "/API/V1/DETECTIONS", token=token, query=[("$filter", "computerId EQ 500 and")]), 400, 18,
            "a filter that ends in a joining word")
finish()
