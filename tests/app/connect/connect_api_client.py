"""Drives the cloud connect API of a running server over TLS with gRPC, as the cloud platform would, with stubs
generated from the project's schema files, and checks each change through the public REST API.

Usage: connect_api_client.py REST_PORT CERTIFICATE PROTOC PROTO_ROOT WORK_DIR GRPC_PORT SHA1 SHA256
alice (an administrator) and bob (read-only) log in through the REST API; their session tokens go in the
"authorization" metadata. SHA1 and SHA256 are the hashes (hexadecimal) of a stored, unblocked module, which the
client leaves blocked by its SHA-1. Prints "ALL OK" when every step passed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "publicapi"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "proto", "schemas"))
from public_api_harness import authenticate, call, check, finish  # noqa: E402
import schema_modules  # noqa: E402

CERTIFICATE, PROTOC, PROTO_ROOT, WORK, GRPC_PORT, SHA1, SHA256 = sys.argv[2:9]
schema_modules.generate(PROTOC, PROTO_ROOT, WORK)

import grpc  # noqa: E402
from quillet.application_management.v1 import executables_pb2, executables_pb2_grpc  # noqa: E402
from quillet.incident_management.v2 import edr_rule_exclusions_pb2 as exclusions_pb2  # noqa: E402
from quillet.incident_management.v2 import edr_rule_exclusions_pb2_grpc as exclusions_grpc  # noqa: E402
from quillet.incident_management.v2 import edr_rules_pb2 as rules_pb2  # noqa: E402
from quillet.incident_management.v2 import edr_rules_pb2_grpc as rules_grpc  # noqa: E402
from quillet.incident_management.v2 import types_pb2  # noqa: E402

RULE = (
    '<?xml version="1.0" encoding="utf-8"?><rule><description><name>{name}</name><category>Test</category>'
    "<severity>{severity}</severity></description><definition><process>"
    '<condition component="FileItem" property="FileName" condition="is" value="{image}"/>'
    '</process></definition><actions><action name="TriggerDetection"/></actions></rule>'
)
EXCLUSION = (
    "<rule><description><name>{name}</name><comment>kept &lt;as&gt; text</comment></description><definition>"
    '<process><condition component="FileItem" property="FileName" condition="is" value="{image}"/></process>'
    "</definition></rule>"
)

alice = authenticate("alice", "alice-password")
bob = authenticate("bob", "bob-password")

with open(CERTIFICATE, "rb") as authority:
    credentials = grpc.ssl_channel_credentials(root_certificates=authority.read())
channel = grpc.secure_channel("127.0.0.1:" + GRPC_PORT, credentials,
                              options=[("grpc.ssl_target_name_override", "localhost")])
rules = rules_grpc.EdrRulesStub(channel)
exclusions = exclusions_grpc.EdrRuleExclusionsStub(channel)
executables = executables_pb2_grpc.ExecutablesStub(channel)


def as_user(token):
    return [("authorization", "Bearer " + token), ("x-token-update", "skip")]


def refused(method, request, metadata, code, what, message=None):
    try:
        method(request, metadata=metadata, timeout=60)
    except grpc.RpcError as error:
        check(error.code() == code and (message is None or error.details() == message),
              "%s is refused with %s %r (got %s %r)" % (what, code.name, message, error.code().name, error.details()))
        return
    check(False, "%s is refused" % what)


def rest_rule(uuid):
    return call("GET", "/API/V1/RULES/" + uuid, token=alice, query=[("$idType", "uuid")])


def rest_exclusion(uuid):
    return call("GET", "/API/V1/EXCLUSIONS/" + uuid, token=alice, query=[("$idType", "uuid")])


def all_rules(page_size, severity=0):
    """Every rule the listing gives page by page, with the total the first page reports."""
    seen, token, total, pages = [], "", None, 0
    while True:
        reply = rules.ListEdrRules(rules_pb2.ListEdrRulesRequest(
            page_size=page_size, page_token=token, include_total_size=True, severity_level=severity),
            metadata=as_user(alice), timeout=60)
        if total is None:
            total = reply.total_size
        pages += 1
        check(len(reply.rules) <= page_size, "a page holds at most its size")
        if reply.next_page_token:
            check(len(reply.rules) == page_size, "a page with a token is full")
        seen += list(reply.rules)
        token = reply.next_page_token
        if not token or pages > 200:
            return seen, total


# No token, or a token that is no session's: refused before any handler runs.
refused(rules.ListEdrRules, rules_pb2.ListEdrRulesRequest(), [], grpc.StatusCode.UNAUTHENTICATED,
        "a rule listing without a token", "Authorization token is missing")
refused(exclusions.GetEdrRuleExclusion, exclusions_pb2.GetEdrRuleExclusionRequest(), [],
        grpc.StatusCode.UNAUTHENTICATED, "an exclusion read without a token", "Authorization token is missing")
refused(rules.ListEdrRules, rules_pb2.ListEdrRulesRequest(), as_user("e30.e30.e30"),
        grpc.StatusCode.UNAUTHENTICATED, "a rule listing with a forged token", "Invalid credentials")

# Rules: created, read, listed by page and severity, redefined, switched off and on.
created = []
for name, severity, image in (("Connect rule A", 90, "conn-a.exe"), ("Connect rule B", 20, "conn-b.exe"),
                              ("Connect rule C", 60, "conn-c.exe")):
    reply = rules.CreateEdrRule(rules_pb2.CreateEdrRuleRequest(rule=types_pb2.EdrRule(
        xml_definition=RULE.format(name=name, severity=severity, image=image), enabled=True)),
        metadata=as_user(alice), timeout=60)
    check(reply.rule.display_name == name and reply.rule.uuid and reply.rule.enabled,
          "%s is created and read back (got %r)" % (name, reply.rule))
    public = rest_rule(reply.rule.uuid)
    check(public.status == 200 and public.json()["RULE"]["name"] == name, "the REST API shows %s" % name)
    check(reply.rule.severity_score == public.json()["RULE"]["severityScore"], "both show the same score")
    created.append(reply.rule)

got = rules.GetEdrRule(rules_pb2.GetEdrRuleRequest(rule_uuid=created[0].uuid.upper()), metadata=as_user(alice),
                       timeout=60)
check(got.rule.uuid == created[0].uuid, "a rule is read by its UUID in any case")
refused(rules.GetEdrRule, rules_pb2.GetEdrRuleRequest(rule_uuid='x" or guid ne "y'), as_user(alice),
        grpc.StatusCode.NOT_FOUND, "a read of a text that is no UUID", "Item not found")

listed, total = all_rules(2)
uuids = [rule.uuid for rule in listed]
check(len(uuids) == len(set(uuids)), "paging repeats no rule")
check(all(rule.uuid in uuids for rule in created), "paging finds every created rule")
check(total == len(uuids), "the first page's total counts every rule (%d, listed %d)" % (total, len(uuids)))
public = call("GET", "/API/V1/RULES", token=alice, query=[("$select", "*"), ("$top", "1000"), ("$count", "1")])
check(public.status == 200 and public.json()["count"] == total, "the REST API counts the same rules")
level = created[0].severity_level
filtered, _ = all_rules(100, level)
check(created[0].uuid in [rule.uuid for rule in filtered], "the severity filter keeps the rule of its level")
check(all(rule.severity_level == level for rule in filtered), "the severity filter keeps only its level")
check(len(filtered) == len([rule for rule in listed if rule.severity_level == level]),
      "the severity filter lists every rule of its level")
refused(rules.ListEdrRules, rules_pb2.ListEdrRulesRequest(page_size=3, page_token=rules.ListEdrRules(
    rules_pb2.ListEdrRulesRequest(page_size=1), metadata=as_user(alice), timeout=60).next_page_token),
    as_user(alice), grpc.StatusCode.INVALID_ARGUMENT, "a token of another page size", "Inconsistent token")

target = created[0]
updated = rules.UpdateEdrRuleDefinition(rules_pb2.UpdateEdrRuleDefinitionRequest(
    rule_uuid=target.uuid, xml_definition=RULE.format(name="Connect rule A2", severity=90, image="conn-a2.exe")),
    metadata=as_user(alice), timeout=60)
check(updated.rule.display_name == "Connect rule A2", "the rule is redefined (got %r)" % updated.rule)
check(rest_rule(target.uuid).json()["RULE"]["name"] == "Connect rule A2", "the REST API shows the new definition")
rules.DisableEdrRule(rules_pb2.DisableEdrRuleRequest(rule_uuid=target.uuid), metadata=as_user(alice), timeout=60)
check(rest_rule(target.uuid).json()["RULE"]["enabled"] is False, "the rule is switched off")
rules.EnableEdrRule(rules_pb2.EnableEdrRuleRequest(rule_uuid=target.uuid), metadata=as_user(alice), timeout=60)
check(rest_rule(target.uuid).json()["RULE"]["enabled"] is True, "the rule is switched on")

# bob may read, never change: each change asks for the right of its REST route.
check(rules.GetEdrRule(rules_pb2.GetEdrRuleRequest(rule_uuid=target.uuid), metadata=as_user(bob),
                       timeout=60).rule.uuid == target.uuid, "bob reads the rule")
for method, request, what in (
        (rules.CreateEdrRule, rules_pb2.CreateEdrRuleRequest(rule=types_pb2.EdrRule(
            xml_definition=RULE.format(name="Bob rule", severity=60, image="bob.exe"))), "bob's rule creation"),
        (rules.UpdateEdrRuleDefinition, rules_pb2.UpdateEdrRuleDefinitionRequest(
            rule_uuid=target.uuid, xml_definition=RULE.format(name="Bob", severity=60, image="b.exe")),
         "bob's rule edit"),
        (rules.DisableEdrRule, rules_pb2.DisableEdrRuleRequest(rule_uuid=target.uuid), "bob's rule switch"),
        (rules.DeleteEdrRule, rules_pb2.DeleteEdrRuleRequest(rule_uuid=target.uuid), "bob's rule deletion"),
        (exclusions.CreateEdrRuleExclusion, exclusions_pb2.CreateEdrRuleExclusionRequest(
            exclusion=types_pb2.EdrRuleExclusion(xml_definition=EXCLUSION.format(name="Bob", image="b.exe"),
                                                 rule_uuids=[target.uuid])), "bob's exclusion creation")):
    refused(method, request, as_user(bob), grpc.StatusCode.PERMISSION_DENIED, what, "Permission denied")
check(rest_rule(target.uuid).json()["RULE"]["enabled"] is True, "bob's refused changes changed nothing")

# Exclusions: created, read, listed, switched (the name keeps its text), redefined and deleted.
reply = exclusions.CreateEdrRuleExclusion(exclusions_pb2.CreateEdrRuleExclusionRequest(
    exclusion=types_pb2.EdrRuleExclusion(xml_definition=EXCLUSION.format(name="Backup A &amp; B", image="bk.exe"),
                                         rule_uuids=[target.uuid], enabled=True)),
    metadata=as_user(alice), timeout=60)
exclusion = reply.exclusion
check(exclusion.display_name == "Backup A & B" and list(exclusion.rule_uuids) == [target.uuid],
      "the exclusion is created for the rule (got %r)" % exclusion)
check(exclusion.note == "kept <as> text" and exclusion.author_uuid, "its note and author are read back")
public = rest_exclusion(exclusion.uuid)
check(public.status == 200 and public.json()["EXCLUSION"]["name"] == "Backup A & B", "the REST API shows it")
refused(exclusions.CreateEdrRuleExclusion, exclusions_pb2.CreateEdrRuleExclusionRequest(
    exclusion=types_pb2.EdrRuleExclusion(uuid=exclusion.uuid, xml_definition="")), as_user(alice),
    grpc.StatusCode.INVALID_ARGUMENT, "a creation naming its UUID", "exclusion uuid can be set only by server")
refused(exclusions.GetEdrRuleExclusion, exclusions_pb2.GetEdrRuleExclusionRequest(exclusion_uuid="nope"),
        as_user(alice), grpc.StatusCode.NOT_FOUND, "a read of a text that is no UUID",
        "Sub service failure with status: 404 and code: 10")

for enabled in (False, True):
    method = exclusions.EnableEdrRuleExclusion if enabled else exclusions.DisableEdrRuleExclusion
    request = (exclusions_pb2.EnableEdrRuleExclusionRequest if enabled
               else exclusions_pb2.DisableEdrRuleExclusionRequest)(exclusion_uuid=exclusion.uuid)
    method(request, metadata=as_user(alice), timeout=60)
    public = rest_exclusion(exclusion.uuid).json()["EXCLUSION"]
    check(public["enabled"] is enabled, "the exclusion is switched %s" % ("on" if enabled else "off"))
    check(public["name"] == "Backup A & B" and public["note"] == "kept <as> text",
          "switching keeps the name and note as text (got %r, %r)" % (public["name"], public["note"]))
    check(public["ruleUuids"] == [target.uuid], "switching keeps the exclusion's rule")
refused(exclusions.DisableEdrRuleExclusion, exclusions_pb2.DisableEdrRuleExclusionRequest(
    exclusion_uuid=exclusion.uuid), as_user(bob), grpc.StatusCode.PERMISSION_DENIED, "bob's exclusion switch",
    "Permission denied")

seen, token = [], ""
while True:
    page = exclusions.ListEdrRuleExclusions(exclusions_pb2.ListEdrRuleExclusionsRequest(
        page_size=1, page_token=token), metadata=as_user(alice), timeout=60)
    seen += list(page.exclusions)
    token = page.next_page_token
    if not token or len(seen) > 500:
        break
mine = [item for item in seen if item.uuid == exclusion.uuid]
check(len(mine) == 1 and mine[0].display_name == "Backup A & B" and list(mine[0].rule_uuids) == [target.uuid],
      "the exclusion listing pages to the exclusion (got %r)" % mine)

redefined = exclusions.UpdateEdrRuleExclusionDefinition(exclusions_pb2.UpdateEdrRuleExclusionDefinitionRequest(
    exclusion_uuid=exclusion.uuid, xml_definition=EXCLUSION.format(name="Backup C", image="bk2.exe")),
    metadata=as_user(alice), timeout=60)
check(redefined.exclusion.display_name == "Backup C", "the exclusion is redefined (got %r)" % redefined.exclusion)
check(rest_exclusion(exclusion.uuid).json()["EXCLUSION"]["name"] == "Backup C", "the REST API shows the new name")

exclusions.DeleteEdrRuleExclusion(exclusions_pb2.DeleteEdrRuleExclusionRequest(exclusion_uuid=exclusion.uuid),
                                  metadata=as_user(alice), timeout=60)
check(rest_exclusion(exclusion.uuid).status == 404, "the exclusion is deleted")
rules.DeleteEdrRule(rules_pb2.DeleteEdrRuleRequest(rule_uuid=created[2].uuid), metadata=as_user(alice), timeout=60)
check(rest_rule(created[2].uuid).status == 404, "the rule is deleted")
refused(rules.GetEdrRule, rules_pb2.GetEdrRuleRequest(rule_uuid=created[2].uuid), as_user(alice),
        grpc.StatusCode.NOT_FOUND, "a read of the deleted rule")
# Executables by hash: each hash field takes a digest of its own kind only. The module's SHA-256 given as its
# SHA-1 is refused as no SHA-1 and changes nothing; its SHA-1 blocks it (the test reads the stored block).
for method, request, code, message, what in (
        (executables.BlockExecutableByHash, executables_pb2.BlockExecutableByHashRequest(hash_sha1=SHA256),
         grpc.StatusCode.INVALID_ARGUMENT, "hash value must be valid sha-1", "a block by a SHA-256 given as SHA-1"),
        (executables.UnblockExecutableByHash, executables_pb2.UnblockExecutableByHashRequest(hash_sha1=SHA256),
         grpc.StatusCode.INVALID_ARGUMENT, "hash value must be valid sha-1", "an unblock by a SHA-256 given as SHA-1"),
        (executables.BlockExecutableByHash, executables_pb2.BlockExecutableByHashRequest(hash_sha1=SHA1 + "0"),
         grpc.StatusCode.INVALID_ARGUMENT, "hash value must be valid sha-1", "a block by a SHA-1 one digit long"),
        (executables.BlockExecutableByHash, executables_pb2.BlockExecutableByHashRequest(
            hash_sha1=SHA1, hash_sha2_256=SHA1), grpc.StatusCode.INVALID_ARGUMENT, "hash value must be valid sha-256",
         "a block by a SHA-1 given as SHA-256"),
        (executables.BlockExecutableByHash, executables_pb2.BlockExecutableByHashRequest(hash_sha2_256=SHA256),
         grpc.StatusCode.UNIMPLEMENTED, "blocking by sha-256 is not supported yet.", "a block by SHA-256")):
    refused(method, request, as_user(alice), code, what, message)
executables.BlockExecutableByHash(executables_pb2.BlockExecutableByHashRequest(hash_sha1=SHA1),
                                  metadata=as_user(alice), timeout=60)

print("rule " + target.uuid)
print("exclusion " + exclusion.uuid)
finish()
