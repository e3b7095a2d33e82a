"""Drives the public REST API's rule, exclusion and response-action routes of a running server as a script
writer would: only the standard library, a login, then the session token in "Authorization".

Usage: public_api_rules_client.py PORT CERTIFICATE PROCESS_ID
Logs in as alice (an administrator), creates and edits a rule, creates an exclusion, kills the process, and
checks that bob (read-only) is refused each of those writes. Any failed check exits non-zero; the last line
is "ALL OK".
"""
import json
import ssl
import sys
import urllib.error
import urllib.request

PORT = int(sys.argv[1])
CONTEXT = ssl.create_default_context(cafile=sys.argv[2])
CONTEXT.check_hostname = False
PROCESS_ID = sys.argv[3]
BASE = "https://127.0.0.1:%d" % PORT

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


def call(method, path, body=None, token=None):
    """(status, headers with lower-case names, body text) of one request."""
    data = None
    headers = {}
    if body is not None:
        data = (json.dumps(body) if isinstance(body, (dict, list)) else body).encode("utf-8")
        headers["Content-Type"] = "application/json"
    if token:
        headers["Authorization"] = "Bearer " + token
    request = urllib.request.Request(BASE + path, data=data, headers=headers, method=method)
    try:
        with urllib.request.urlopen(request, context=CONTEXT, timeout=60) as reply:
            return reply.status, {k.lower(): v for k, v in reply.getheaders()}, reply.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return error.code, {k.lower(): v for k, v in error.headers.items()}, error.read().decode("utf-8")


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)
    print("ok: " + what)


def login(user, password):
    status, headers, content = call("POST", "/API/V1/AUTHENTICATE", {"username": user, "password": password})
    check(status == 200 and content == "{}", "%s logs in (got %d %s)" % (user, status, content))
    token = headers.get("x-security-token", "")
    check(token != "", "%s's session token is in X-Security-Token" % user)
    return token


alice = login("alice", "alice-password")

status, headers, content = call(
    "POST", "/API/V2/RULES", {"body": RULE.format(name="Script rule", image="script.exe")}, alice)
check(status == 201, "a rule is created (got %d %s)" % (status, content))
rule = json.loads(content)["RULE"]
check(rule["name"] == "Script rule" and len(rule["targetIds"]) == 1, "the created rule has its default target")
check(headers.get("location", "").endswith("/api/v1/rules/%d" % rule["id"]), "Location names the new rule")

status, _, content = call("PUT", "/API/V1/RULES/%d" % rule["id"], RULE.format(name="Script rule 2", image="s2.exe"),
                          alice)
check(status == 200 and json.loads(content)["RULE"]["name"] == "Script rule 2",
      "the rule is edited (got %d %s)" % (status, content))
status, _, content = call("GET", "/API/V1/RULES/%s?$idType=uuid" % rule["uuid"], token=alice)
check(status == 200 and json.loads(content)["RULE"]["id"] == rule["id"], "the rule is found by its UUID")

status, headers, content = call("POST", "/API/V2/EXCLUSIONS", {
    "body": EXCLUSION, "autoResolve": False, "name": "Script exclusion", "ruleIds": [rule["id"]]}, alice)
check(status == 201, "an exclusion is created (got %d %s)" % (status, content))
exclusion = json.loads(content)["EXCLUSION"]
check(exclusion["ruleIds"] == [rule["id"]], "the exclusion applies to the rule")
check(headers.get("location", "").endswith("/api/v1/exclusions/%d" % exclusion["id"]),
      "Location names the new exclusion")

status, _, content = call("POST", "/API/V1/MACHINES/%s/KILL" % PROCESS_ID, token=alice)
check(status in (200, 204), "the kill is accepted (got %d %s)" % (status, content))
status, _, content = call("POST", "/API/V1/MACHINES/not-a-number/KILL", token=alice)
check(status == 400 and json.loads(content)["code"] == 5, "a kill of no process number is refused")

bob = login("bob", "bob-password")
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
    status, _, _ = call(method, path, body, bob)
    check(status == 403, "bob is refused %s %s (got %d)" % (method, path, status))

status, _, content = call("GET", "/API/V1/RULES/%d" % rule["id"], token=alice)
check(status == 200 and json.loads(content)["RULE"]["name"] == "Script rule 2", "bob's refused writes changed nothing")
print("ALL OK")
