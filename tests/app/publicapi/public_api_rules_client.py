"""Drives the public REST API's rule, exclusion and response-action routes of a running server as a script
writer would: only the standard library, a login, then the session token in "Authorization".

Usage: public_api_rules_client.py PORT CERTIFICATE PROCESS_ID COMPUTER_NODE_ID
Logs in as alice (an administrator), creates and edits a rule, creates an exclusion, kills the process, and
checks that bob (read-only) is refused each of those writes. The calls, the login and the checks are those
of public_api_harness.py.
"""
import sys

from public_api_harness import authenticate, call, check, check_error, finish

PROCESS_ID = sys.argv[3]
COMPUTER_NODE_ID = int(sys.argv[4])

RULE = (
    '<?xml version="1.0" encoding="utf-8"?><rule><description><name>{name}</name><category>Test</category>'
    "<severity>60</severity></description><definition><process>"
    '<condition component="FileItem" property="FileName" condition="is" value="{image}"/>'
    '</process></definition><actions><action name="TriggerDetection"/></actions></rule>'
)
EXCLUSION = (
    '<rule><definition><process><condition component="FileItem" property="FileName" condition="is" '
    'value="backup.exe"/></process></definition></rule>'
)

alice = authenticate("alice", "alice-password")

reply = call("POST", "/API/V2/RULES", {"body": RULE.format(name="Script rule", image="script.exe")}, token=alice)
check(reply.status == 201, "a rule is created (got %r)" % reply)
rule = reply.json()["RULE"]
check(rule["name"] == "Script rule" and len(rule["targetIds"]) == 1, "the created rule has its default target")
check((reply.header("Location") or "").endswith("/api/v1/rules/%d" % rule["id"]), "Location names the new rule")

reply = call("PUT", "/API/V1/RULES/%d" % rule["id"], RULE.format(name="Script rule 2", image="s2.exe"), token=alice)
check(reply.status == 200 and reply.json()["RULE"]["name"] == "Script rule 2", "the rule is edited (got %r)" % reply)
reply = call("GET", "/API/V1/RULES/%s" % rule["uuid"], token=alice, query=[("$idType", "uuid")])
check(reply.status == 200 and reply.json()["RULE"]["id"] == rule["id"], "the rule is found by its UUID")
# The list's "$select" takes the names the list answers with.
reply = call("GET", "/API/V1/RULES", token=alice,
             query=[("$select", "uuid,id,isBuiltIn,name"), ("$filter", "ruleFamilyId EQ %d" % rule["id"])])
check(reply.status == 200, "the rule list selects by public names (got %r)" % reply)
listed = reply.json()["value"]
check(len(listed) == 1 and listed[0].get("uuid") == rule["uuid"] and listed[0].get("id") == rule["id"]
      and listed[0].get("name") == "Script rule 2" and listed[0].get("isBuiltIn") is False
      and not {"guid", "ruleFamilyId", "isInternal"} & set(listed[0]),
      "the selected rule carries its public members (got %r)" % listed)

reply = call("POST", "/API/V2/EXCLUSIONS", {
    "body": EXCLUSION, "autoResolve": False, "name": "Script exclusion", "ruleIds": [rule["id"]]}, token=alice)
check(reply.status == 201, "an exclusion is created (got %r)" % reply)
exclusion = reply.json()["EXCLUSION"]
check(exclusion["ruleIds"] == [rule["id"]], "the exclusion applies to the rule")
check((reply.header("Location") or "").endswith("/api/v1/exclusions/%d" % exclusion["id"]),
      "Location names the new exclusion")

# An edit that names its targets keeps them; one that names none falls back to the caller's home group.
reply = call("PUT", "/API/V1/EXCLUSIONS/%d" % exclusion["id"], {
    "body": EXCLUSION, "autoResolve": False, "name": "Script exclusion", "ruleIds": [rule["id"]],
    "targetIds": [COMPUTER_NODE_ID]}, token=alice)
check(reply.status == 200 and reply.json()["EXCLUSION"].get("targetIds") == [COMPUTER_NODE_ID],
      "an edit naming its targets keeps them (got %r)" % reply)
reply = call("PUT", "/API/V1/EXCLUSIONS/%d" % exclusion["id"], {
    "body": EXCLUSION, "autoResolve": False, "name": "Script exclusion", "ruleIds": [rule["id"]]}, token=alice)
check(reply.status == 200 and reply.json()["EXCLUSION"].get("targetIds") == exclusion["targetIds"],
      "an edit without targets gives the home group again (got %r)" % reply)

reply = call("POST", "/API/V1/MACHINES/%s/KILL" % PROCESS_ID, token=alice)
check(reply.status in (200, 204), "the kill is accepted (got %r)" % reply)
check_error(call("POST", "/API/V1/MACHINES/not-a-number/KILL", token=alice), 400, 5, "a kill of no process number")
# This server keeps its incidents itself: processes have no identities of the cloud incident service.
for path, body in [("/API/V1/KELVOPROCESS/KILL", {"process_id": "11111111-2222-4333-8444-555555555555",
                                                  "device_id": "11111111-2222-4333-8444-666666666666"}),
                   ("/API/V1/KELVOPROCESSES", {"uuids": []})]:
    reply = call("POST", path, body, token=alice)
    check(reply.status == 501, "%s is not offered (got %r)" % (path, reply))

bob = authenticate("bob", "bob-password")
for method, path, body in [
        ("POST", "/API/V2/RULES", {"body": RULE.format(name="Bob rule", image="bob.exe")}),
        ("POST", "/API/V1/RULES", RULE.format(name="Bob rule", image="bob.exe")),
        ("PUT", "/API/V1/RULES/%d" % rule["id"], RULE.format(name="Bob edit", image="bob.exe")),
        ("PATCH", "/API/V1/RULES/%d" % rule["id"], {"enabled": False}),
        ("DELETE", "/API/V1/RULES/%d" % rule["id"], None),
        ("POST", "/API/V2/EXCLUSIONS", {"body": EXCLUSION, "autoResolve": False, "name": "Bob", "ruleIds": [1]}),
        ("PUT", "/API/V2/EXCLUSIONS/%d" % exclusion["id"], {"body": EXCLUSION, "autoResolve": False, "name": "B",
                                                           "ruleIds": [1]}),
        ("DELETE", "/API/V1/EXCLUSIONS/%d" % exclusion["id"], None),
        ("POST", "/API/V1/MACHINES/%s/KILL" % PROCESS_ID, None)]:
    reply = call(method, path, body, token=bob)
    check(reply.status == 403, "bob is refused %s %s (got %r)" % (method, path, reply))

reply = call("GET", "/API/V1/RULES/%d" % rule["id"], token=alice)
check(reply.status == 200 and reply.json()["RULE"]["name"] == "Script rule 2", "bob's refused writes changed nothing")
finish()
