/*
 * Checks the JSON text that WebhookPayloadBuilder writes for created and changed incidents and
 * detections, and for the server's description of itself. The fixture sets up a small group tree,
 * a fixed clock and a recording log, and its builder() hands them to a new builder for one build()
 * call. Bodies are compared as whole strings, so the order of the keys and the blank after a colon
 * are part of what is pinned down. Besides the body, the tests look at the short detail text and
 * at the log lines for values without a name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "db/access/ObjectUuid.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTimeSource.h"
#include "support/FakeTreeNode.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/webhooks/WebhookPayloadBuilder.h"

namespace
{

using webhooks::WebhookPayloadBuilder;

// 2026-12-17 01:02:03 UTC.
const utils::TimePoint kNow(utils::Ticks(1'797'469'323LL * utils::kTicksPerSecond));

boost::uuids::uuid uuid(const char* text)
{
    return utils::parseUuid(std::string_view(text));
}

// The builders made here work on the fixture's log, groups and time, so they must not outlive the
// test. gtest makes a new fixture for each test, which therefore starts with an empty log.
class WebhookPayload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Group 5 is a computer group inside company 42; group 6 belongs to no company.
        auto company = std::make_shared<vqtest::FakeTreeNode>(
            42, da::NodeInfo(u"Acme", uuid("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee")));
        // Among the nodes set up here only the company has a tenant, so a tenantId in a payload
        // shows that the lookup went from the group to its company.
        company->tenant = da::NodeUuid(uuid("12345678-1234-1234-1234-123456789abc"));
        company->company = company;
        auto group = std::make_shared<vqtest::FakeTreeNode>(5, da::NodeInfo(u"Sales", {}));
        group->company = company;
        // The map holds groups 5 and 6 but not 42: the company is reached through group->company,
        // and ids such as 0 or 404 find no node.
        groups.nodes[5] = group;
        groups.nodes[6] = std::make_shared<vqtest::FakeTreeNode>(6, da::NodeInfo(u"Loose", {}));
    }

    // The server id ends up as vqcUuid and the console id as tovraUuid. nullopt is written as
    // null, so the defaults give "vqcUuid": "server-1" and "tovraUuid": null.
    WebhookPayloadBuilder builder(std::optional<std::string> server = "server-1",
                                  std::optional<std::string> console = std::nullopt)
    {
        return WebhookPayloadBuilder(log, &groups, std::move(server), std::move(console), time);
    }

    // The detail has to fit the operation number, as nothing here ties the two together. Group 0
    // is not in the tree, so without a group argument the company keys come out as null.
    static da::IncidentUpdated change(std::int32_t incident, std::uint32_t operation, da::IncidentChangeDetail detail,
                                      std::int32_t group = 0)
    {
        da::IncidentUpdated event;
        event.actionHistoryId = 900 + incident;
        event.incidentId = incident;
        event.operation = operation;
        event.groupId = group;
        // The expected UUIDs carry the id in the first four bytes, lowest byte first, and the type
        // at the start of the last group. Id 8 with type 13 gives
        // 08000000-0000-4000-8000-0d0000000000, and 3000, hex 0bb8, begins with b80b0000.
        event.incidentUuid = da::objectUuidFromId(incident, 13);
        event.detail = std::move(detail);
        return event;
    }

    vqtest::RecordingReporter log;
    vqtest::FakeGroupsManager groups;
    vqtest::FakeTimeSource time{kNow};
};

// A single event has its keys directly beside eventType, without an events array. Group 5 leads to
// company 42, whose id, UUID and tenant follow; the group's own id is not written.
TEST_F(WebhookPayload, OneCreatedIncidentIsWrittenAtTheTopLevelWithItsCompany)
{
    const da::IncidentId incident{17, 5, da::objectUuidFromId(17, 13), kNow};
    const auto payload = builder().build(std::span<const da::IncidentId>(&incident, 1));
    EXPECT_EQ(
        payload.body,
        R"({"vqcUuid": "server-1","tovraUuid": null,"eventType": "incident_created","incidentId": 17,)"
        R"("incidentUuid": "11000000-0000-4000-8000-0d0000000000","companyId": 42,)"
        R"("companyUuid": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","tenantId": "12345678-1234-1234-1234-123456789abc",)"
        R"("payloadCreated": "2026-12-17T01:02:03Z"})");
    EXPECT_EQ(payload.detail, "created incident id 17");
}

// With several events the keys move into an array, and payloadCreated stands once after it. The
// three incidents cover group id 0, a known group without a company and an id missing from the
// tree. Each time companyId and companyUuid stay as null, while tenantId is left out altogether.
TEST_F(WebhookPayload, SeveralIncidentsGoIntoAnArrayAndUnknownCompaniesAreNull)
{
    const std::vector<da::IncidentId> incidents{{17, 0, da::objectUuidFromId(17, 13), kNow},
                                                {18, 6, da::objectUuidFromId(18, 13), kNow},
                                                {19, 404, da::objectUuidFromId(19, 13), kNow}};
    const auto payload = builder(std::nullopt, "c0ffee00-0000-0000-0000-000000000001").build(std::span(incidents));
    EXPECT_EQ(payload.body,
              R"({"vqcUuid": null,"tovraUuid": "c0ffee00-0000-0000-0000-000000000001","eventType": "incident_created",)"
              R"("events": [{"incidentId": 17,"incidentUuid": "11000000-0000-4000-8000-0d0000000000",)"
              R"("companyId": null,"companyUuid": null},)"
              R"({"incidentId": 18,"incidentUuid": "12000000-0000-4000-8000-0d0000000000",)"
              R"("companyId": null,"companyUuid": null},)"
              R"({"incidentId": 19,"incidentUuid": "13000000-0000-4000-8000-0d0000000000",)"
              R"("companyId": null,"companyUuid": null}],"payloadCreated": "2026-12-17T01:02:03Z"})");
    // The detail text gives the count in brackets and then the ids in input order.
    EXPECT_EQ(payload.detail, "created incidents (3) ids 17,18,19");
}

// Compares the part between the incident's keys and the company's keys, one change per case. A
// number without a name loses just its own key: status 9 with reason 3 still gives "reason":
// "TruePositive", and the log names the key and the value.
TEST_F(WebhookPayload, IncidentChangesSayWhatChangedAndLeaveOutValuesWithoutAName)
{
    struct Case
    {
        const char* name;
        da::IncidentUpdated event;
        const char* keys;  // after "incidentUuid" and before the company keys
        // nullptr means that nothing at all may be logged for the case.
        const char* logged;
    };
    const std::vector<Case> cases{
        {"status with reason", change(8, 101, da::IncidentStatusChange{4, 2}),
         R"("updated": "StatusChanged","status": "Closed","reason": "FalsePositive",)", nullptr},
        {"status without reason", change(8, 101, da::IncidentStatusChange{5, std::nullopt}),
         R"("updated": "StatusChanged","status": "Deleted",)", nullptr},
        {"status without a name", change(8, 101, da::IncidentStatusChange{9, 3}),
         R"("updated": "StatusChanged","reason": "TruePositive",)",
         "Webhooks: json key 'status' does not support value '9'."},
        {"reason without a name", change(8, 101, da::IncidentStatusChange{1, 1}),
         R"("updated": "StatusChanged","status": "InProgress",)",
         "Webhooks: json key 'reason' does not support value '1'."},
        {"object", change(8, 102, da::IncidentObjectChange{3000, 3, da::objectUuidFromId(3000, 3)}),
         R"("updated": "ObjectAdded","object": {"uuid": "b80b0000-0000-4000-8000-030000000000","id": 3000,)"
         R"("type": "Computer"},)",
         nullptr},
        {"object of a type without a name",
         change(8, 103, da::IncidentObjectChange{7, 99, da::objectUuidFromId(7, 99)}),
         R"("updated": "ObjectRemoved","object": {"uuid": "07000000-0000-4000-8000-630000000000","id": 7},)",
         "Webhooks: json key 'type' does not support value '99'."},
        {"severity", change(8, 104, da::IncidentSeverityChange{2}),
         R"("updated": "SeverityChanged","severity": "High",)", nullptr},
        {"severity without a name", change(8, 104, da::IncidentSeverityChange{3}), R"("updated": "SeverityChanged",)",
         "Webhooks: json key 'severity' does not support value '3'."},
        {"nothing more", change(8, 100, std::monostate{}), R"("updated": "AssigneeChanged",)", nullptr},
        {"action without a name", change(8, 90, std::monostate{}), "",
         "Webhooks: json key 'updated' does not support value '90'."},
    };
    for (const auto& c : cases)
    {
        // The cases share the fixture's log, so it is emptied before each one; otherwise the line
        // counts below would add up.
        log.clear();
        const auto payload = builder().build(std::span<const da::IncidentUpdated>(&c.event, 1));
        EXPECT_EQ(payload.body,
                  std::string(R"({"vqcUuid": "server-1","tovraUuid": null,"eventType": "incident_updated",)"
                              R"("incidentId": 8,"incidentUuid": "08000000-0000-4000-8000-0d0000000000",)") +
                      c.keys + R"("companyId": null,"companyUuid": null,"payloadCreated": "2026-12-17T01:02:03Z"})")
            << c.name;
        EXPECT_EQ(payload.detail, "updated incident id 8") << c.name;
        if (c.logged)
        {
            // Ends the test when the count is off, because lines()[0] needs a line to exist.
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            EXPECT_EQ(log.lines()[0], std::make_pair(int(Info), std::string(c.logged))) << c.name;
        }
        else
        {
            EXPECT_TRUE(log.lines().empty()) << c.name;
        }
    }
}

// Changes of the same incident are neither merged nor reduced to the last one: three changes of
// incident 8 give three elements in input order, and the detail text repeats the id as 8,8,8.
TEST_F(WebhookPayload, EveryChangeOfOneIncidentIsItsOwnElement)
{
    const std::vector<da::IncidentUpdated> changes{change(8, 2, std::monostate{}, 5),
                                                   change(8, 104, da::IncidentSeverityChange{0}, 5),
                                                   change(8, 3, std::monostate{}, 5)};
    const auto payload = builder().build(std::span(changes));
    // Ends with the brace that closes an element, while the incident text below opens one, so the
    // expected body adds just the commas between elements.
    const std::string company = R"("companyId": 42,"companyUuid": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",)"
                                R"("tenantId": "12345678-1234-1234-1234-123456789abc"})";
    const std::string incident = R"({"incidentId": 8,"incidentUuid": "08000000-0000-4000-8000-0d0000000000",)";
    EXPECT_EQ(payload.body, R"({"vqcUuid": "server-1","tovraUuid": null,"eventType": "incident_updated","events": [)" +
                                incident + R"("updated": "Modified",)" + company + "," + incident +
                                R"("updated": "SeverityChanged","severity": "Low",)" + company + "," + incident +
                                R"("updated": "Deleted",)" + company +
                                R"(],"payloadCreated": "2026-12-17T01:02:03Z"})");
    EXPECT_EQ(payload.detail, "updated incidents (3) ids 8,8,8");
}

// A created detection names its rule under ruleGuid; a changed one has "updated" in that place and
// no rule. Operations 10, 11 and 12 come out as Unresolved, Resolved and PriorityChanged.
TEST_F(WebhookPayload, DetectionsCarryTheirRuleAndTheirChange)
{
    const std::vector<da::AlarmId> created{
        {40, 5, uuid("01020304-0506-0708-090a-0b0c0d0e0f10"), kNow, uuid("a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf")}};
    auto payload = builder().build(std::span(created));
    EXPECT_EQ(
        payload.body,
        R"({"vqcUuid": "server-1","tovraUuid": null,"eventType": "detection_created","detectionId": 40,)"
        R"("detectionUuid": "01020304-0506-0708-090a-0b0c0d0e0f10","ruleGuid": "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf",)"
        R"("companyId": 42,"companyUuid": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",)"
        R"("tenantId": "12345678-1234-1234-1234-123456789abc","payloadCreated": "2026-12-17T01:02:03Z"})");
    EXPECT_EQ(payload.detail, "created detection id 40");

    // The leading 77 to 79 do not show up in the payload; detectionId is the second value. The
    // rows with an empty UUID are written with a UUID of zeros and not with null.
    const std::vector<da::AlarmModificationInfo> changed{
        {77, 4, 11, 0, uuid("01020304-0506-0708-090a-0b0c0d0e0f10"), kNow},
        {78, 9, 12, 0, {}, kNow},
        {79, 9, 10, 0, {}, kNow}};
    payload = builder().build(std::span(changed));
    EXPECT_EQ(
        payload.body,
        R"({"vqcUuid": "server-1","tovraUuid": null,"eventType": "detection_updated","events": [)"
        R"({"detectionId": 4,"detectionUuid": "01020304-0506-0708-090a-0b0c0d0e0f10","updated": "Resolved",)"
        R"("companyId": null,"companyUuid": null},)"
        R"({"detectionId": 9,"detectionUuid": "00000000-0000-0000-0000-000000000000","updated": "PriorityChanged",)"
        R"("companyId": null,"companyUuid": null},)"
        R"({"detectionId": 9,"detectionUuid": "00000000-0000-0000-0000-000000000000","updated": "Unresolved",)"
        R"("companyId": null,"companyUuid": null}],"payloadCreated": "2026-12-17T01:02:03Z"})");
    EXPECT_EQ(payload.detail, "updated detections (3) ids 4,9,9");
}

// buildInformation is static and works from the settings and the flag alone, so no groups or clock
// are needed. Without settings both ids are null, but region is an empty string. When DatabaseId
// and VqUuid are both set, as in the last case, VqUuid becomes vqcUuid.
TEST(WebhookInformationPayload, DescribesTheServerFromItsSettings)
{
    vqtest::TempDir dir{"vq-webhooks"};
    vqtest::RecordingReporter log;
    struct Case
    {
        const char* ini;
        // Handed over by the caller instead of being read from the ini text; it becomes
        // incidentCreatorEnabled.
        bool creatorEnabled;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"", true,
         R"({"vqcUuid": null,"tovraUuid": null,"region": "","hasZOZ": false,"hasVrx": false,"hasAiChatbot": false,)"
         R"("incidentCreatorEnabled": true,"tenantUuid": null,"vqVersion": "3.2.6164.0",)"
         R"("hasKelvoIncidentIntegration": false})"},
        {"[Server]\nDatabaseId=db-7\nPublicAddress=eu-west\nZOZ=true\nVrx=1\nAI=true\n"
         "[TalisoServer]\nUuid=c0ffee00-0000-0000-0000-000000000001\n[KelvoIncidentManagement]\nEnabled=true\n",
         false,
         R"({"vqcUuid": "db-7","tovraUuid": "c0ffee00-0000-0000-0000-000000000001","region": "eu-west","hasZOZ": true,)"
         R"("hasVrx": true,"hasAiChatbot": true,"incidentCreatorEnabled": false,"tenantUuid": null,)"
         R"("vqVersion": "3.2.6164.0","hasKelvoIncidentIntegration": true})"},
        {"[Server]\nDatabaseId=db-7\n[TalisoServer]\nVqUuid=vq-1\n", true,
         R"({"vqcUuid": "vq-1","tovraUuid": null,"region": "","hasZOZ": false,"hasVrx": false,"hasAiChatbot": false,)"
         R"("incidentCreatorEnabled": true,"tenantUuid": null,"vqVersion": "3.2.6164.0",)"
         R"("hasKelvoIncidentIntegration": false})"},
    };
    for (const auto& c : cases)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the manager reads it. Opening it truncates it, so no setting of an earlier case
        // stays behind.
        std::ofstream(dir / "VqServer.ini") << c.ini;
        utils::ConfigurationManager configuration(log, dir / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        EXPECT_EQ(WebhookPayloadBuilder::buildInformation(configuration, c.creatorEnabled), c.expected) << c.ini;
    }
}

}  // namespace
