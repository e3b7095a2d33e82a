/*
 * Pins the JSON of the module, process, filtering rule, activity and process tree writers. Each
 * test builds a record, often from positional braces, and compares the writer's whole output with
 * literal text. Absent optional values must appear as null and empty lists as [], so no member
 * disappears when it has no value. The activity test shares one sample process and its expected
 * text, which have to change together.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/ModuleWriters.h"

namespace domain_writers_test
{

// The integrity level and the two uuids stay unset, which is why the matching text below has null
// for them.
da::ActivityProcess activityProcess()
{
    da::ActivityProcess process;
    process.processId = 8;
    process.moduleId = 9;
    process.moduleName = "a.exe";
    process.modulePath = "C:\\a.exe";
    process.systemProcessId = 100;
    process.status = 1;
    return process;
}

// Kept apart from the tests because the activity lists repeat the same process three times inside
// larger expected texts.
const std::string kActivityProcessText =
    R"({"processId": 8,"moduleId": 9,"moduleName": "a.exe","modulePath": "C:\\a.exe","systemProcessId": 100,)"
    R"("integrityLevel": null,"status": 1,"processUuid": null,"computerUuid": null})";

TEST(DomainModuleWritersTest, IncidentModulesAndProcesses)
{
    da::IncidentModule module;
    // Too large for 32 bits, so a writer that narrowed the id would fail here.
    module.id = 6000000000;
    // digestOf counts up from its seed and wraps after FF: 0xF0 gives F0 to FF, then 00 to 0F.
    // Digests are written in upper case, unlike uuids, which come out in lower case.
    module.moduleHash.sha256 = digestOf<32>(0xF0);
    module.status = 2;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeIncidentModule(s, module); }),
              R"({"id": 6000000000,"moduleHash": {"sha1": null,"sha256": )"
              R"("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF000102030405060708090A0B0C0D0E0F"},"name": null,)"
              R"("processSignType": null,"cloudVqReputation": null,"blocked": null,"status": 2})");
    // The same module is filled further to show the optional members with values. A blocked flag
    // of false must be written as false, distinct from the null of an unset one.
    module.name = "b.dll";
    module.processSignType = 1;
    module.cloudReputation = -5;
    module.blocked = false;
    module.moduleHash.sha256 = std::array<std::uint8_t, 32>{};  // all zero is no digest
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeIncidentModule(s, module); }),
              R"({"id": 6000000000,"moduleHash": {"sha1": null,"sha256": null},"name": "b.dll",)"
              R"("processSignType": 1,"cloudVqReputation": -5,"blocked": false,"status": 2})");

    EXPECT_EQ(compactJson([](utils::ISerializer& s) {
                  web::serializeIncidentProcess(s, {5, "a.exe", 44, 4096u, 1u, "pc"});
              }),
              R"({"processId": 5,"moduleName": "a.exe","systemProcessId": 44,"integrityLevel": 4096,"status": 1,)"
              R"("computerName": "pc"})");
}

TEST(DomainModuleWritersTest, AModuleFilteringRuleWithItsTargets)
{
    da::ModuleFilteringRule rule;
    rule.moduleId = 3;
    rule.groupId = 1;
    rule.signType = 2;
    rule.fileName = "a.exe";
    rule.signer = "Maker";
    rule.sha1Hash = "abc";
    rule.sha256Hash = "def";
    // The target has no uuid, which is written as null rather than left out.
    rule.targets = {{1, 0, std::nullopt, "All", "All", true, 0}};
    // The largest unsigned 64-bit value; a signed conversion on the way to the text would turn it
    // into -1. Counters that are not set here are written as 0.
    rule.filesystemEvents = 18446744073709551615ull;
    rule.dnsEvents = 5;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeModuleFilteringRule(s, rule); }),
              R"({"moduleId": 3,"groupId": 1,"signType": 2,"fileName": "a.exe","signer": "Maker","sha1Hash": "abc",)"
              R"("sha256Hash": "def","targets": [{"id": 1,"parentId": 0,"uuid": null,"name": "All","fqdn": "All",)"
              R"("isTreeGroup": true,"status": 0}],"filesystemEvents": 18446744073709551615,"tcpEvents": 0,)"
              R"("registryEvents": 0,"httpEvents": 0,"dnsEvents": 5})");
}

TEST(DomainModuleWritersTest, ActivityListsAndTheirProcessQuantityPairs)
{
    // A summary without any activity still writes all seven lists, each as an empty array.
    const std::string emptyLists =
        R"({"fileModifications": [],"fileReads": [],"regKeysModifications": [],"networkConnections": [],)"
        R"("urlConnections": [],"droppedExecutables": [],"dnsResolutions": []})";
    EXPECT_EQ(compactJson([](utils::ISerializer& s) { web::serializeActivitySummary(s, {}); }), emptyLists);

    da::ActivitySummary summary;
    // DNS resolutions are filled before file reads on purpose of the check below: the output order
    // comes from the writer, not from the order of filling.
    summary.dnsResolutions.push_back({"example.test", {{activityProcess(), 3, {}}}, 90});
    // Two quantities for one value give two pairs in "processesAndQuantities". The first carries
    // counter 1 with parameters r and w, the second counter 2 with an empty parameter list.
    summary.fileReads.push_back({"C:\\x.txt", {{activityProcess(), 1, {"r", "w"}}, {activityProcess(), 2, {}}}, 91});
    const auto text = compactJson([&](utils::ISerializer& s) { web::serializeActivitySummary(s, summary); });
    // Every quantity is a pair: the process, then its counter and parameters.
    EXPECT_EQ(text, R"({"fileModifications": [],"fileReads": [{"value": "C:\\x.txt","processesAndQuantities": [[)" +
                        kActivityProcessText + R"(,{"counter": 1,"parameters": ["r","w"]}],[)" + kActivityProcessText +
                        R"(,{"counter": 2,"parameters": []}]],"firstEventId": 91}],"regKeysModifications": [],)"
                        R"("networkConnections": [],"urlConnections": [],"droppedExecutables": [],"dnsResolutions": )"
                        R"([{"value": "example.test","processesAndQuantities": [[)" +
                        kActivityProcessText + R"(,{"counter": 3,"parameters": []}]],"firstEventId": 90}]})");
}

TEST(DomainModuleWritersTest, ATreeNodeWritesItsChildrenOneLevelDeepAndItsHashesAsMembers)
{
    da::ProcessTreeNodeInfo node;
    // The empty braces are the module hashes; they become "sha1": null and "sha256": null directly
    // in the node, with no nested hash object.
    node.node = {10, 400, 1, false, "a.exe", {}, 2, std::nullopt};
    node.parentId = 9;
    node.depth = 1;
    // A child is written with the plain node members alone. It gets no "parentId", "depth",
    // "children" or "alarms", and this is what limits the output to one level.
    da::ProcessTreeNode child{11, 401, 0, true, "b.exe", {}, 0, 8192u};
    // Seed 1 over 20 bytes gives 01 up to 14 in hexadecimal, as the expected "sha1" shows.
    child.moduleHashes.sha1 = digestOf<20>(0x01);
    node.children = {child};
    node.alarms = {{5, uuidOf("0000000A-0000-0000-0000-00000000000B"), 1, 2, 3, 80, "Fam", "Thr", "", "d"}};
    node.alarmsCount = 1;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeProcessTreeNode(s, node); }),
              R"({"id": 10,"pid": 400,"status": 1,"terminated": false,"name": "a.exe","sha1": null,"sha256": null,)"
              R"("subprocessesCount": 2,"integrityLevel": null,"parentId": 9,"depth": 1,"children": [{"id": 11,)"
              R"("pid": 401,"status": 0,"terminated": true,"name": "b.exe","sha1": )"
              R"("0102030405060708090A0B0C0D0E0F1011121314","sha256": null,"subprocessesCount": 0,)"
              R"("integrityLevel": 8192}],"alarms": [{"id": 5,"uuid": "0000000a-0000-0000-0000-00000000000b",)"
              R"("userType": 1,"threatType": 2,"severity": 3,"severityScore": 80,"ruleFamilyName": "Fam",)"
              R"("threatName": "Thr","blockedUrl": "","description": "d"}],"alarmsCount": 1})");

    // The parent view opens the object itself and adds its own member after the node's.
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) {
                  // serializeProcessTreeNodeMembers writes no braces, so the caller must open and
                  // close the object around it and may add members before closing.
                  s.beginObject();
                  web::serializeProcessTreeNodeMembers(s, node.node);
                  s.writeName("parentId");
                  // The parent id is supplied by the caller: node.node does not carry one, and the
                  // 9 stored in the outer record plays no part here.
                  s.writeNumber(std::int64_t{1});
                  s.endObject();
              }),
              R"({"id": 10,"pid": 400,"status": 1,"terminated": false,"name": "a.exe","sha1": null,"sha256": null,)"
              R"("subprocessesCount": 2,"integrityLevel": null,"parentId": 1})");
}

}  // namespace domain_writers_test
