"""The incident steps of the public API client while the cloud incident service keeps the incidents: create an
incident in a group of a tenant, read it back by the UUID the creation answered and by its id, with the tags the
service assigned to it, and see a group outside any tenant refused.

Arguments after PORT and CERTIFICATE: GROUP_UUID OTHER_GROUP_UUID ASSIGNEE_UUID TAGS. GROUP_UUID lies in a tenant,
OTHER_GROUP_UUID in none; TAGS are the tags the service lists as assigned, joined by ","; see
PublicApiIncidentsEndToEndTest.cpp.
"""
import re
import sys

from public_api_harness import authenticate, call, check, finish

GROUP = sys.argv[3]
OTHER_GROUP = sys.argv[4]
ASSIGNEE = sys.argv[5]
TAGS = sys.argv[6].split(",")

alice = authenticate("alice", "alice-password")

new = {"companyUuid": GROUP, "name": "Scripted in the cloud", "description": "kept by the service",
       "recommendedActions": "isolate the host", "type": "Phishing", "severity": 2, "assigneeUuid": ASSIGNEE}
reply = call("POST", "/API/V1/INCIDENTS", new, token=alice)
check(reply.status == 200, "alice creates an incident (got %r)" % reply)
created = reply.json()
check(isinstance(created.get("id"), int) and created["id"] > 0, "the reply names the local incident (got %r)" % created)
check(re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", created.get("uuid", "")) is not None,
      "and a UUID (got %r)" % created)
print("created %d %s" % (created["id"], created["uuid"]))

for path in (created["uuid"], str(created["id"])):
    reply = call("GET", "/API/V1/INCIDENTS/" + path, token=alice)
    check(reply.status == 200, "the incident is read back by %s (got %r)" % (path, reply))
    incident = reply.json()
    check(incident["id"] == created["id"], "as the incident created (got %r)" % incident)
    check(incident["name"] == new["name"] and incident["description"] == new["description"],
          "with the name and the description the service keeps (got %r)" % incident)
    check(incident["recommendedActions"] == new["recommendedActions"] and incident["severity"] == 2,
          "its recommended actions and severity (got %r)" % incident)
    check(incident["assignee"]["uuid"] == ASSIGNEE, "its assignee (got %r)" % incident)
    check(incident["tags"] == "&#1;".join(sorted(TAGS)), "and the tags the service assigned (got %r)" % incident)

reply = call("POST", "/API/V1/INCIDENTS", dict(new, companyUuid=OTHER_GROUP), token=alice)
check(reply.status == 500 and reply.json() == {"message": "Tenant was not found"},
      "an incident of a group in no tenant is refused (got %r)" % reply)
finish()
