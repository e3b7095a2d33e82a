// The public detection routes over 127.0.0.1 through the login gate, on detections stored in a real MariaDB:
// 601 to 604 are global detections on pc-sales, each of its own module; 602 has three occurrences (602, 611,
// 612), one of them resolved; 605 is silent; 606 is not global; 607 is on pc-lab.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/routing/RuleBodyReader.h"
#include "app/routing/StoredEventsSource.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "tests/app/routing/PublicApiRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

// Exercises the public detections API end to end: the fixture seeds rules, processes and alarms
// once per test, each test sends real HTTP requests, and the JSON answer or the changed alarm row
// is compared with values worked out from that seed. List tests cover the default conditions,
// filters, paging, counting and grouping; the others cover single reads, PATCH changes, refusal
// codes, auditing and usage counting. The expected ids, counts and derived UUIDs all follow from
// the seeded rows, so changing a row there shifts expectations in several tests at once. The rule
// body below becomes the xml of rule 40.
constexpr const char* kRuleBody = "<rule><name>Shell</name><description><explanation>Office started a shell"
                                  "</explanation></description></rule>";

// Each test gets its own instance, so a test that resolves, prioritises or inserts detections
// starts again from the constructor's rows. The fixture's default caller is alice, and bob serves
// as the caller who sees Lab alone.
class PublicApiDetectionRoutes : public publicapitest::PublicApiRoutesFixture
{
protected:
    PublicApiDetectionRoutes()
    {
        // The services start from the shared base set and gain the two sources this class owns.
        // Their addresses are valid here because members are constructed before the constructor's
        // body runs.
        web::FrontendConsoleServices services = baseServices();
        services.ruleBodies = &ruleBodies;
        services.storedEvents = &storedEvents;
        // Binding must follow the two assignments above, because the services are handed over at
        // this call. The rows can be inserted afterwards, as the routes read the database when a
        // request arrives.
        bindPublic(services);
        // Both tables are emptied first, so that exact id lists and counts depend on the rows
        // below alone. The text goes through fmt, where the single pair of braces, in the xml of
        // rule 40, takes the rule body; any other brace added to this SQL would have to be
        // doubled.
        world.database.query(fmt::format(
            "DELETE FROM alarms; DELETE FROM action_history;"
            "INSERT INTO rules (id, family_id, guid, name, category, severity_score, xml, flags) VALUES"
            " (40, 400, UNHEX('40404040404040404040404040404040'), 'Shell', 'Execution', 80, '{}', 0);"
            // Detection 601's process keeps its cloud UUID.
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
            " fileId, dirId, mountPoint, parentId, processUuid) VALUES"
            " (40, 0, 100, NOW(), 0, 0, CURDATE(), 9101, 0, 0, 0, NULL, UNHEX('8D000000000000000000000000009101'));"
            "INSERT INTO alarms (id, uuid, created, client_id, rule_id, alarm_type, module_id, process_id, resolved,"
            " priority, is_global, is_silent) VALUES"
            " (601, UNHEX('B0000000000000000000000000000601'), UTC_TIMESTAMP(), 100, 40, 1, 51, 9101, 0, 0, 1, 0),"
            " (602, NULL, UTC_TIMESTAMP(), 100, 40, 1, 52, 0, 0, 0, 1, 0),"
            " (611, NULL, UTC_TIMESTAMP(), 100, 40, 1, 52, 0, 1, 0, 1, 0),"
            " (612, NULL, UTC_TIMESTAMP(), 100, 40, 1, 52, 0, 0, 0, 1, 0),"
            " (603, NULL, UTC_TIMESTAMP(), 100, 40, 1, 53, 0, 0, 0, 1, 0),"
            " (604, NULL, UTC_TIMESTAMP(), 100, 40, 1, 54, 0, 0, 0, 1, 0),"
            " (605, NULL, UTC_TIMESTAMP(), 100, 40, 1, 55, 0, 0, 0, 1, 1),"
            " (606, NULL, UTC_TIMESTAMP(), 100, 40, 1, 56, 0, 0, 0, 0, 0),"
            " (607, NULL, UTC_TIMESTAMP(), 200, 40, 1, 57, 0, 0, 0, 1, 0)",
            kRuleBody));
        // Resolving and prioritising are also rights on the detections' groups: alice holds them everywhere.
        for (const std::uint64_t right : {0x10, 0x11})
            world.rights.users[world.alice]
                .groupsOfRight[{web::consoleRightId(0x7022, right), taliso::AccessType::Write}] = {
                utils::parseUuid("00000000-0000-0000-7001-000000000001"), utils::parseUuid(gridcaptest::kSalesUuid),
                utils::parseUuid(gridcaptest::kLabUuid), utils::parseUuid(gridcaptest::kAcmeUuid)};
    }

    // The ids of a list's "value", in order.
    static std::vector<std::int64_t> ids(const utils::JsonValuePtr& list)
    {
        // Collects the ids in the order of the answer, so comparing with a literal vector checks
        // both the membership and the sorting.
        std::vector<std::int64_t> found;
        // A missing or non-array "value" yields {-1}, which no expectation uses. An error body
        // therefore cannot pass for an empty list, which one filter case really expects.
        const utils::JsonValuePtr values = list->asObject().find("value");
        if (!values || !values->isArray())
            return {-1};
        for (const utils::JsonValuePtr& row : values->asArray().elements())
            found.push_back(row->asObject().find("id")->asInt());
        return found;
    }

    // Reads one numeric column of an alarm straight from the table, so that the PATCH tests check
    // what was stored and not what the route answered. The column name is pasted into the SQL,
    // hence literals only.
    std::int64_t alarmColumn(const char* column, int id)
    {
        // The query result is text ending in a line break, and stoll stops at the first character
        // that is no digit. A missing row or a NULL makes stoll throw, which fails the test
        // instead of reading as 0.
        return std::stoll(world.database.query(fmt::format("SELECT {} FROM alarms WHERE id = {}", column, id)));
    }

    application::RuleBodyReader ruleBodies;
    // Built from the database of the base fixture, which exists before any member of this class,
    // so these initialisers may use it.
    application::StoredEventsSource storedEvents{world.database.log, world.database.connections(),
                                                 world.database.statementsHandler(), &world.configuration, nullptr};
};

// Without a filter the list holds the global, non-silent detections the caller sees, one per group of
// occurrences, in the public form: "value", the rule's family as "ruleId", derived module UUIDs.
TEST_F(PublicApiDetectionRoutes, ListShowsGlobalNonSilentDetectionsInThePublicForm)
{
    // No user is named here, so the call runs as the fixture's default caller, who sees both
    // computers.
    const auto reply = send("GET", "/API/V1/DETECTIONS");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json");
    const utils::JsonValuePtr list = json(reply);
    // Without $orderBy the newest ids come first. The group of 602, 611 and 612 shares module 52
    // and appears once under its highest id, 612, which puts it ahead of 607.
    EXPECT_EQ(ids(list), (std::vector<std::int64_t>{612, 607, 604, 603, 601}));
    // The total is left out unless the query asks for it with $count=1.
    EXPECT_FALSE(list->asObject().find("count"));
    EXPECT_FALSE(list->asObject().find("entities"));
    // The last element is 601, the lowest id and the one detection with a process. The reference
    // points into the list above, which has to stay alive while it is used.
    const utils::JsonObject& first = list->asObject().find("value")->asArray().elements().back()->asObject();
    EXPECT_EQ(first.find("ruleId")->asInt(), 400);
    EXPECT_FALSE(first.find("ruleFamilyId"));
    // The module id sits in the first UUID group with its lowest byte first: 51 is 0x33, giving
    // 33000000.
    EXPECT_EQ(first.find("moduleUuid")->asString(), "33000000-0000-4000-8000-000000000000");
    // The process UUID is derived the same way from processId 9101, which is 0x238D and so reads
    // 8d230000. Its last group starts with 04 where a module's has 00, so a process and a module
    // with equal ids still differ. The cloud UUID stored in the row is not what appears here.
    EXPECT_EQ(first.find("processUuid")->asString(), "8d230000-0000-4000-8000-040000000000");

    // bob sees Lab alone.
    EXPECT_EQ(ids(json(send("GET", "/API/V1/DETECTIONS", "", webtest::bobUuid))), (std::vector<std::int64_t>{607}));
}

// Naming isSilent lifts the non-silent condition; written in capitals it is not the same text, so the
// condition stays and nothing matches.
TEST_F(PublicApiDetectionRoutes, FiltersAddToTheGlobalNonSilentCondition)
{
    struct Case
    {
        const char* query;
        std::vector<std::int64_t> ids;
    };
    // Worked example for paging: without module 52 the groups in descending order are 607, 604,
    // 603 and 601; skipping one and taking two leaves 604 and 603. The expected vectors are in
    // answer order, so the cases with $orderBy also check the direction.
    const std::vector<Case> cases{
        {"?$filter=isSilent EQ 1", {605}},
        {"?$filter=ISSILENT EQ 1", {}},
        {"?$filter=computerId EQ 200", {607}},
        {"?$FILTER=computerId EQ 200", {607}},
        {"?$filter=moduleId GT 52 AND moduleId LT 55&$orderBy=id asc", {603, 604}},
        {"?$filter=moduleId NE 52&$orderBy=id desc&$top=2&$skip=1", {604, 603}},
        // An empty filter, blanks alone included, adds nothing to the list's own conditions.
        {"?$filter=", {612, 607, 604, 603, 601}},
        {"?$filter=  &$orderBy=id asc", {601, 603, 604, 607, 612}},
        // An access group scopes the list to its computers.
        {"?$accessGroup=a1000000-0000-0000-0000-000000000020", {607}},
    };
    for (const Case& c : cases)
    {
        // The queries above contain literal blanks, which a request line cannot carry, so they
        // pass through wire() before they are sent.
        const auto reply = send("GET", wire(std::string("/API/V1/DETECTIONS") + c.query));
        ASSERT_EQ(reply.status(), 200) << c.query << " " << reply.body();
        EXPECT_EQ(ids(json(reply)), c.ids) << c.query;
    }
}

// The count covers occurrence groups, not alarm rows: seven rows are global and not silent, but
// 602, 611 and 612 fold into one, leaving five. With $top=2 the count reports 2 rather than the 5
// that match, so a client cannot use it as the total of a paged list.
TEST_F(PublicApiDetectionRoutes, CountIsAskedForAndCappedByTop)
{
    const utils::JsonValuePtr all = json(send("GET", "/API/V1/DETECTIONS?$count=1"));
    EXPECT_EQ(all->asObject().find("count")->asInt(), 5);
    const utils::JsonValuePtr page = json(send("GET", "/API/V1/DETECTIONS?$count=1&$top=2"));
    EXPECT_EQ(page->asObject().find("count")->asInt(), 2);
    EXPECT_EQ(ids(page).size(), 2u);
}

// A group whose occurrences are partly resolved is neither resolved nor unresolved.
TEST_F(PublicApiDetectionRoutes, PartlyResolvedGroupsHaveNoResolvedState)
{
    // Modules up to 52 leave two groups, 601 and the one shown as 612, and ascending ids fix which
    // row is which for the index checks below.
    const utils::JsonValuePtr list =
        json(send("GET", wire("/API/V1/DETECTIONS?$filter=moduleId LE 52&$orderBy=id asc")));
    const utils::JsonValuePtr values = list->asObject().find("value");
    ASSERT_TRUE(values && values->isArray());
    const auto& rows = values->asArray().elements();
    // Asserted, not merely expected, because the checks below index into the rows and would read
    // past the end of a shorter list.
    ASSERT_EQ(rows.size(), 2u) << utils::JsonValue::writeShared(list);
    EXPECT_EQ(rows[0]->asObject().find("occurrenceCount")->asInt(), 1);
    EXPECT_FALSE(rows[0]->asObject().find("resolved")->isNull());
    EXPECT_EQ(rows[1]->asObject().find("occurrenceCount")->asInt(), 3);
    EXPECT_EQ(rows[1]->asObject().find("resolvedOccurrences")->asInt(), 1);
    // One of three occurrences is resolved, so the member is present but null. The
    // single-occurrence row above has a real value, which shows that null marks the mixed case and
    // not an unset one.
    EXPECT_TRUE(rows[1]->asObject().find("resolved")->isNull());
}

// Grouped by computer: one row per computer with the number of occurrence groups, the highest severity of
// any detection in it, and the rule family of its newest detection, which need not be the most severe one.
TEST_F(PublicApiDetectionRoutes, GroupedListSummarisesEachGroup)
{
    // On pc-lab, 608 of a milder rule comes after 607; its family's newer version renamed it.
    world.database.query(
        "INSERT INTO rules (id, family_id, guid, name, category, severity_score, xml, flags, status) VALUES"
        " (41, 410, UNHEX('41414141414141414141414141414141'), 'Registry', 'Persistence', 30, '<rule/>', 0, 1),"
        " (42, 410, UNHEX('42424242424242424242424242424242'), 'Registry run key', 'Persistence', 30, '<rule/>', 0, 0);"
        "UPDATE alarms SET severity = 1 WHERE id = 607;"
        "INSERT INTO alarms (id, created, client_id, rule_id, alarm_type, module_id, severity, is_global, is_silent)"
        " VALUES (608, UTC_TIMESTAMP(), 200, 41, 1, 58, 2, 1, 0)");

    // The ordering by name puts pc-lab before pc-sales, so the two rows can be compared by
    // position.
    const auto reply = send("GET", wire("/API/V1/DETECTIONS?$apply=groupby((computerName))&$orderBy=computerName asc"));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr values = json(reply)->asObject().find("value");
    ASSERT_TRUE(values && values->isArray()) << reply.body();
    const auto& rows = values->asArray().elements();
    ASSERT_EQ(rows.size(), 2u) << reply.body();
    // The two maxima come from different detections: maxSeverity 2 is the severity column of 608,
    // while maxSeverityScore 80 is the score of rule 40 behind 607. The family is that of 608, the
    // newest, and its name is taken from rule 42, the renamed version, although 608 itself points
    // to rule 41.
    EXPECT_EQ(utils::JsonValue::writeShared(rows[0]),
              R"({"computerName":"pc-lab","count":2,"lastRuleFamilyName":"Registry run key",)"
              R"("lastRuleFamilyRuleId":410,"maxSeverity":2,"maxSeverityScore":80})");
    // pc-sales: 601, the three occurrences of 602, 603 and 604; the silent 605 and the local 606 stay out.
    EXPECT_EQ(utils::JsonValue::writeShared(rows[1]),
              R"({"computerName":"pc-sales","count":4,"lastRuleFamilyName":"Shell",)"
              R"("lastRuleFamilyRuleId":400,"maxSeverity":0,"maxSeverityScore":80})");

    // The summaries order the groups as well.
    for (const auto& [order, first] :
         std::vector<std::pair<std::string, std::string>>{{"maxSeverity desc", "pc-lab"},
                                                          {"maxSeverity asc", "pc-sales"},
                                                          {"count desc", "pc-sales"},
                                                          {"lastRuleFamilyName asc", "pc-lab"},
                                                          {"lastRuleFamilyRuleId desc", "pc-lab"},
                                                          {"lastRuleFamilyRuleId asc", "pc-sales"}})
    {
        // Each order is decided by the two rows above: the severities are 2 and 0, the counts 2
        // and 4, the family ids 410 and 400, and "Registry run key" sorts before "Shell". Both
        // directions are tried for severity and family id, so an ignored $orderBy would fail one
        // of each pair.
        const auto ordered = send("GET", wire("/API/V1/DETECTIONS?$apply=groupby((computerName))&$orderBy=" + order));
        ASSERT_EQ(ordered.status(), 200) << order << " " << ordered.body();
        const utils::JsonValuePtr firstRow = json(ordered)->asObject().find("value")->asArray().elements().at(0);
        EXPECT_EQ(firstRow->asObject().find("computerName")->asString(), first) << order;
    }

    // A filter over a summary keeps the groups it holds for.
    for (const auto& [filter, kept] : std::vector<std::pair<std::string, std::string>>{
             {"count GT 2", "pc-sales"}, {"lastRuleFamilyRuleId EQ 410", "pc-lab"}, {"threatsCnt GT 1", "pc-sales"}})
    {
        // These conditions apply after grouping, since their values do not exist on a single
        // detection. For threatsCnt, pc-sales has four groups scored 80 and pc-lab one, so GT 1
        // keeps pc-sales.
        const auto filtered = send("GET", wire("/API/V1/DETECTIONS?$apply=groupby((computerName))&$filter=" + filter));
        ASSERT_EQ(filtered.status(), 200) << filter << " " << filtered.body();
        // The parsed answer is kept in a variable because the rows below are a reference into it.
        const utils::JsonValuePtr list = json(filtered);
        const auto& rows = list->asObject().find("value")->asArray().elements();
        ASSERT_EQ(rows.size(), 1u) << filter << " " << filtered.body();
        EXPECT_EQ(rows[0]->asObject().find("computerName")->asString(), kept) << filter;
    }

    // Every further member can be asked for: the severity classes count occurrence groups.
    const auto all = send("GET", wire("/API/V1/DETECTIONS?$apply=groupby((computerName))&$select=*"
                                      "&$filter=computerId EQ 200&$count=1"));
    ASSERT_EQ(all.status(), 200) << all.body();
    const utils::JsonValuePtr allList = json(all);
    EXPECT_EQ(allList->asObject().find("count")->asInt(), 1) << all.body();
    const utils::JsonObject& lab = allList->asObject().find("value")->asArray().elements().at(0)->asObject();
    // 608, whose rule scores 30, counts as an info, and 607, whose rule scores 80, as a threat.
    // Nothing on pc-lab falls in between, so the warnings are 0 and not absent.
    EXPECT_EQ(lab.find("infosCnt")->asInt(), 1) << all.body();
    EXPECT_EQ(lab.find("warningsCnt")->asInt(), 0);
    EXPECT_EQ(lab.find("threatsCnt")->asInt(), 1);
    EXPECT_TRUE(lab.find("processUser") && lab.find("isSilent") && lab.find("description")) << all.body();
}

// Each case pairs a malformed request with both its HTTP status and the code in the JSON body,
// because clients tell the refusals apart by the code: 400 alone covers seven different ones here.
TEST_F(PublicApiDetectionRoutes, MalformedQueriesAreRefusedWithTheirCodes)
{
    struct Case
    {
        const char* path;
        int status;
        std::int64_t code;
    };
    // The accepted spelling is narrow: $count takes 1 and not true, and $orderBy needs a direction
    // in small letters, so a bare column and "ASC" both give 6. An id that does not fit its
    // $idType gives 10 for a UUID and 5 for a number, whereas a well-formed but unknown UUID is a
    // 404 with 13.
    const std::vector<Case> cases{
        {"/API/V1/DETECTIONS?$count=true", 400, 8},
        {"/API/V1/DETECTIONS?$orderBy=id", 400, 6},
        {"/API/V1/DETECTIONS?$orderBy=id ASC", 400, 6},
        {"/API/V1/DETECTIONS?$unknown=1", 400, 2},
        {"/API/V1/DETECTIONS?$filter=note EQ \"a=b\"", 400, 2},
        {"/API/V1/DETECTIONS?$filter=id EQ", 400, 18},
        // A column the list does not have is an invalid filter here, as the grid's refusals are.
        {"/API/V1/DETECTIONS?$filter=password EQ 1", 400, 18},
        {"/API/V1/DETECTIONS?$accessGroup=", 400, 11},
        {"/API/V1/DETECTIONS/601?$idType=uuid", 400, 10},
        {"/API/V1/DETECTIONS/b0000000-0000-0000-0000-000000000999?$idType=uuid", 404, 13},
        {"/API/V1/DETECTIONS/abc", 400, 5},
    };
    for (const Case& c : cases)
    {
        const auto reply = send("GET", wire(c.path));
        EXPECT_EQ(reply.status(), c.status) << c.path << " " << reply.body();
        EXPECT_EQ(codeOf(reply), c.code) << c.path;
        EXPECT_EQ(reply.header("Content-Type").value_or(""), "application/json") << c.path;
        if (c.code == 18)
            EXPECT_EQ(reply.body(), R"({"code": 18, "error": "Filter is invalid"})") << c.path;
    }
    // With no user at all the login gate answers 401 before the query matters.
    EXPECT_EQ(send("GET", "/API/V1/DETECTIONS", "", nullptr).status(), 401);
}

// One detection: the console's detail with the list's occurrence members, the family as "ruleId", derived
// UUIDs, and no console-only members.
TEST_F(PublicApiDetectionRoutes, OneDetectionByIdOrUuid)
{
    for (const char* path : {"/API/V1/DETECTIONS/601", "/API/V1/DETECTIONS/b0000000-0000-0000-0000-000000000601"
                                                       "?$idType=uuid"})
    {
        // Both paths name the same row, 601 by its id and by the uuid stored with it, so every
        // check below has to hold for either form.
        const auto reply = send("GET", path);
        ASSERT_EQ(reply.status(), 200) << path << " " << reply.body();
        const utils::JsonValuePtr detection = json(reply)->asObject().find("DETECTION");
        ASSERT_TRUE(detection && detection->isObject()) << reply.body();
        const utils::JsonObject& object = detection->asObject();
        EXPECT_EQ(object.find("id")->asInt(), 601);
        EXPECT_EQ(object.find("ruleId")->asInt(), 400);
        EXPECT_EQ(object.find("occurrenceCount")->asInt(), 1);
        EXPECT_EQ(object.find("moduleUuid")->asString(), "33000000-0000-4000-8000-000000000000");
        // The process's cloud UUID comes along; it has no parent, so there is none for a parent.
        const utils::JsonValuePtr kelvo = object.find("processKelvoUuid");
        ASSERT_TRUE(kelvo && kelvo->isString()) << reply.body();
        EXPECT_EQ(kelvo->asString().size(), 36u);
        EXPECT_FALSE(object.find("parentProcessKelvoUuid"));
        EXPECT_FALSE(object.find("resolutionType"));
        EXPECT_FALSE(object.find("alarmNote"));
    }
    // $select uses the public names, and the exact text shows that nothing beyond the two chosen
    // members is added.
    const utils::JsonValuePtr selected = json(send("GET", "/API/V1/DETECTIONS/601?$select=id,ruleId"));
    EXPECT_EQ(utils::JsonValue::writeShared(selected->asObject().find("DETECTION")), R"({"id":601,"ruleId":400})");
    // pc-sales is not bob's.
    EXPECT_EQ(send("GET", "/API/V1/DETECTIONS/601", "", webtest::bobUuid).status(), 403);
    // A detection that does not exist is answered with 13, unlike the 403 for one that exists but
    // is out of the caller's sight.
    EXPECT_EQ(codeOf(send("GET", "/API/V1/DETECTIONS/999")), 13);
}

// PATCH accepts a priority as a number or as numeric text, and a value above the range is lowered
// instead of refused: 7 is stored as 3. The steps build on one another, as 601 keeps its changes
// from one request to the next.
TEST_F(PublicApiDetectionRoutes, PatchChangesPriorityAndResolvedState)
{
    const auto priority = send("PATCH", "/API/V1/DETECTIONS/601", R"({"priority": 7})");
    ASSERT_EQ(priority.status(), 200) << priority.body();
    EXPECT_EQ(alarmColumn("priority", 601), 3);
    EXPECT_EQ(send("PATCH", "/API/V1/DETECTIONS/601", R"({"priority": "2"})").status(), 200);
    EXPECT_EQ(alarmColumn("priority", 601), 2);
    EXPECT_EQ(send("PATCH", "/API/V1/DETECTIONS/601", R"({"resolved": true})").status(), 200);
    EXPECT_EQ(alarmColumn("resolved", 601), 1);
    // A refused member changes nothing, not even a valid priority beside it.
    const auto refused = send("PATCH", "/API/V1/DETECTIONS/603", R"({"priority": 1, "resolved": 2})");
    EXPECT_EQ(refused.status(), 400);
    EXPECT_EQ(codeOf(refused), 9);
    EXPECT_EQ(alarmColumn("priority", 603), 0);
}

// Covers refusals for the body, the id and the caller's rights. An empty body and an empty object
// both give 3, text that is no JSON gives 14, and a member of the wrong type or form gives 9.
TEST_F(PublicApiDetectionRoutes, PatchRefusalsHaveTheirCodesAndAreAudited)
{
    struct Case
    {
        const char* path;
        const char* body;
        int status;
        std::int64_t code;
    };
    const std::vector<Case> cases{
        {"/API/V1/DETECTIONS/601", "{}", 400, 3},
        {"/API/V1/DETECTIONS/601", "", 400, 3},
        {"/API/V1/DETECTIONS/601", "not json", 400, 14},
        {"/API/V1/DETECTIONS/601", R"({"priority": [1]})", 400, 9},
        {"/API/V1/DETECTIONS/601", R"({"priority": "1x"})", 400, 9},
        {"/API/V1/DETECTIONS/abc", R"({"priority": 1})", 400, 5},
        {"/API/V1/DETECTIONS/999", R"({"priority": 1})", 404, 13},
    };
    for (const Case& c : cases)
    {
        const auto reply = send("PATCH", c.path, c.body);
        EXPECT_EQ(reply.status(), c.status) << c.path << " " << c.body << " " << reply.body();
        EXPECT_EQ(codeOf(reply), c.code) << c.path << " " << c.body;
    }
    // The column still has its seeded 0, so none of the refused requests wrote before it was
    // turned down.
    EXPECT_EQ(alarmColumn("priority", 601), 0);

    EXPECT_EQ(send("PATCH", "/API/V1/DETECTIONS/601", R"({"priority": 1})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(alarmColumn("priority", 601), 0);
    // The whole audit store is searched, since the refusals above may have left records too. A
    // request that changes only the priority is still recorded under the Resolved operation.
    bool forbidden = false;
    for (const auto& record : auditStore.records())
        forbidden = forbidden || (record.status == static_cast<std::int32_t>(ah::ActionHistoryStatus::Forbidden) &&
                                  record.operation == static_cast<std::int32_t>(ah::ActionHistoryOperation::Resolved));
    EXPECT_TRUE(forbidden);
}

TEST_F(PublicApiDetectionRoutes, CallsAreCountedByMethod)
{
    send("GET", "/API/V1/DETECTIONS");
    send("GET", "/API/V1/DETECTIONS/601");
    const std::string payload = usagePayload();
    EXPECT_NE(payload.find("BackEnd/PublicAPIFunctions"), std::string::npos) << payload;
    EXPECT_NE(payload.find("PublicApiHandler::getDetections"), std::string::npos) << payload;
    // The closing quote is part of the search: without it "getDetection" would also match inside
    // "getDetections", and the check would pass even if the single read was never counted.
    EXPECT_NE(payload.find("PublicApiHandler::getDetection\""), std::string::npos) << payload;
}

}  // namespace
