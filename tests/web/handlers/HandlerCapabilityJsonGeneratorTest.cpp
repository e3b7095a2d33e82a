/*
 * Runs the grid capability against a real test database to check that what a user gets is limited
 * to the groups his rights cover. The tests first look at the query inputs derived from a request,
 * a token and a right, then at what comes back when such inputs are run as a page, a single object
 * or a CSV export. The later ones act on a selection, where the list query decides which rows are
 * visited, and move items between groups. alice, who has the right everywhere, and bob, who has it
 * in Lab only, put the same questions to the same rows. A test gets a world of its own, so rows,
 * log and cached values don't carry over.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/errors/DomainError.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "support/Eventually.h"
#include "tests/web/handlers/GridCapabilityFixture.h"
#include "web/grid/DbResultCsvSerializer.h"
#include "web/grid/DbResultJsonSerializer.h"
#include "web/grid/DbResultTotalCountSerializer.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"

namespace gridcaptest
{

utils::JsonValuePtr gridRequestOf(const std::string& text)
{
    return utils::JsonValue::parseTextDefault(text);
}

// Sorted, so the comparisons don't depend on the order in which the tree was walked.
std::vector<int> idsOf(const std::vector<groups::INodePtr>& nodes)
{
    std::vector<int> ids;
    for (const auto& node : nodes)
        ids.push_back(node->getId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

class HandlerCapabilityJsonGeneratorTest : public ::testing::Test
{
protected:
    // Expects a successful page: the lookups are used without a null check, so the status has to
    // be asserted first. Names are sorted because the order of rows is not under test.
    std::vector<std::string> namesOfPage(const web::HttpReply& reply)
    {
        std::vector<std::string> names;
        const utils::JsonValuePtr body = reply.contentAsJson();
        for (const auto& entity : body->asObject().find("entities")->asArray().elements())
            names.push_back(entity->asObject().find("name")->asString());
        std::sort(names.begin(), names.end());
        return names;
    }

    GridCapWorld world;
    const jwt::Token aliceToken = GridCapWorld::tokenOf(webtest::aliceUuid);
    const jwt::Token bobToken = GridCapWorld::tokenOf(webtest::bobUuid);
};

// Two inputs work together here. GroupFilter names the group that was asked for, and
// AccessibleGroups lists the nodes under it that the user's right covers.
TEST_F(HandlerCapabilityJsonGeneratorTest, GroupScopedInputsNameTheGroupAndWhatTheUserMaySeeUnderIt)
{
    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    const web::HandlerCapabilityJsonGenerator& capability = *world.capability;

    // No group named: the root, and for bob only what his right covers under it.
    json_generator::JGInputFilters inputs = capability.makeGroupScopedQueryParameters(
        nullptr, bobToken, visibility, web::AccessChecker::Collect::SubtreeGroupsAndComputers);
    // first() gives a null pointer for an input that is absent, so it is asserted once before the
    // results are dereferenced.
    ASSERT_NE(inputs.first<json_generator::input::LanguageId>(), nullptr);
    EXPECT_EQ(inputs.first<json_generator::input::LanguageId>()->id, 4);
    EXPECT_EQ(inputs.first<json_generator::input::GroupFilter>()->node->getId(), 1);
    // The filter still names the root, but the list has only Lab (20) and its computer (200). The
    // root is missing from it, since bob can see it but holds no right there.
    EXPECT_EQ(idsOf(inputs.first<json_generator::input::AccessibleGroups>()->nodes), (std::vector<int>{20, 200}));
    EXPECT_FALSE(inputs.first<json_generator::input::AccessibleGroups>()->groupsOnly);

    inputs =
        capability.makeGroupScopedQueryParameters(gridRequestOf(R"({"groupName": "Sales"})"), aliceToken, visibility,
                                                  web::AccessChecker::Collect::SubtreeGroupsAndComputers);
    EXPECT_EQ(inputs.first<json_generator::input::GroupFilter>()->node->getId(), 10);
    // For alice the named group cuts the list down: Sales (10) and pc-sales (100), without Lab,
    // although her right covers that too.
    EXPECT_EQ(idsOf(inputs.first<json_generator::input::AccessibleGroups>()->nodes), (std::vector<int>{10, 100}));

    // A group the user may not see, or one that does not exist, is refused before anything is read.
    for (const char* request : {R"({"groupId": 10})", R"({"groupUuid": "a1000000-0000-0000-0000-0000000000ff"})"})
    {
        SCOPED_TRACE(request);
        // Caught by hand and not with EXPECT_THROW, because the code inside the exception has to
        // be turned into an HTTP status. Both a hidden group and an unknown one end in 403.
        try
        {
            capability.makeGroupScopedQueryParameters(gridRequestOf(request), bobToken, visibility,
                                                      web::AccessChecker::Collect::SubtreeGroupsAndComputers);
            // Without this a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no refusal";
        }
        catch (const utils::DomainError& e)
        {
            EXPECT_EQ(web::httpStatusFor(e.code()), 403);
        }
    }
    // An unknown name together with strictGroup ends in another exception type, HttpError, even
    // for alice who has the right everywhere.
    EXPECT_THROW(capability.makeGroupScopedQueryParameters(
                     gridRequestOf(R"({"groupName": "Nowhere", "strictGroup": true})"), aliceToken, visibility,
                     web::AccessChecker::Collect::SubtreeGroupsAndComputers),
                 web::HttpError);

    inputs = capability.makeAccessibleGroupsQueryParameters(bobToken, visibility);
    // The same right as above gave 20 and 200; this form collects groups only, so pc-lab (200)
    // drops out.
    EXPECT_EQ(idsOf(inputs.first<json_generator::input::AccessibleGroups>()->nodes), (std::vector<int>{20}));
    EXPECT_TRUE(inputs.first<json_generator::input::AccessibleGroups>()->groupsOnly);
}

TEST_F(HandlerCapabilityJsonGeneratorTest, SelectionInputsMarkTheRootAndNeverDoubleTheLanguage)
{
    const web::HandlerCapabilityJsonGenerator& capability = *world.capability;
    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    // Reads the first named parameter whatever its name, so it depends on the top-level mark being
    // added ahead of other named parameters.
    const auto topLevel = [](const json_generator::JGInputFilters& inputs) {
        return inputs.first<json_generator::input::NamedParameter>()->value;
    };
    // Counts the language inputs one by one, as first() would return the same answer if there were
    // two of them.
    const auto languages = [](const json_generator::JGInputFilters& inputs) {
        return std::count_if(inputs.items().begin(), inputs.items().end(), [](const json_generator::JGInput& item) {
            return std::holds_alternative<json_generator::input::LanguageId>(item);
        });
    };

    const json_generator::JGInputFilters atRoot =
        capability.makeSelectionInputs(nullptr, aliceToken, "machines", world.tree.getRoot(), visibility, nullptr);
    // The mark is the text "1" for the root and "0" for another group, such as Sales below.
    EXPECT_EQ(topLevel(atRoot), "1");
    EXPECT_EQ(languages(atRoot), 1);
    EXPECT_FALSE(atRoot.first<json_generator::input::AccessibleGroups>()->groupsOnly);
    EXPECT_TRUE(atRoot.first<json_generator::input::ExcludeRemoved>()->exclude);

    json_generator::JGInputFilters extra;
    // The user's language is 4, so a 5 in the result can come only from these extra inputs. One
    // language input remains and it is the extra one: it replaces the user's and is not added to
    // it.
    extra.add(json_generator::input::LanguageId{5});
    const json_generator::JGInputFilters inSales =
        capability.makeSelectionInputs(nullptr, aliceToken, "rules", world.sales, visibility, &extra);
    EXPECT_EQ(topLevel(inSales), "0");
    EXPECT_EQ(languages(inSales), 1);
    EXPECT_EQ(inSales.first<json_generator::input::LanguageId>()->id, 5);
    // Rules belong to groups: the computers under the group are left out.
    EXPECT_TRUE(inSales.first<json_generator::input::AccessibleGroups>()->groupsOnly);
    // Only Sales itself; pc-sales (100) would be listed as well for a selection of machines.
    EXPECT_EQ(idsOf(inSales.first<json_generator::input::AccessibleGroups>()->nodes), (std::vector<int>{10}));
}

TEST_F(HandlerCapabilityJsonGeneratorTest, GroupResolutionAndAccessQuestions)
{
    const web::HandlerCapabilityJsonGenerator& capability = *world.capability;
    // Company locations and kept computers stay; a group on which alice holds visibility widens to the root;
    // bob, without the right on the root, narrows to his home group's company or the root.
    EXPECT_EQ(capability.resolveGroupForUser(world.acme, world.bob, false), world.acme);
    EXPECT_EQ(capability.resolveGroupForUser(world.labPc, world.bob, true), world.labPc);
    EXPECT_EQ(capability.resolveGroupForUser(world.sales, world.alice, true)->getId(), 1);
    EXPECT_EQ(capability.resolveGroupForUser(world.tree.getRoot(), world.bob, true)->getId(), 1);

    // The list has Lab's id but not 200, as it is made of groups and not computers.
    EXPECT_EQ(capability.getUserAccessibleGroupIds(bobToken, world.tree.getRoot()), (std::vector<std::int32_t>{20}));

    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    // The span is laid over the single right without a copy, so visibility has to outlive the
    // call.
    EXPECT_TRUE(capability.isAccessToObjectsAllowed(20, world.bob, std::span(&visibility, 1)));
    EXPECT_FALSE(capability.isAccessToObjectsAllowed(10, world.bob, std::span(&visibility, 1)));
    // With an empty list of rights the question is only whether the user may see the group. bob
    // may see the root though he holds nothing there. An id that is not in the tree, like 999
    // below, is refused even to alice.
    EXPECT_TRUE(capability.isAccessToObjectsAllowed(1, world.bob, {}));
    EXPECT_FALSE(capability.isAccessToObjectsAllowed(999, world.alice, {}));

    const std::optional<web::ActionAuthenticationInfo> info = capability.makeAuthenticationInfo(aliceToken);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->account, "alice");
    EXPECT_EQ(info->user, world.alice);
    // The claims of this token name a client and a session but no user, and the result is empty
    // instead of an error.
    EXPECT_FALSE(capability.makeAuthenticationInfo(jwt::Token(webtest::makeToken(
        R"({"client_id":"api-client","scope":["vqc_api"],"sid":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})"))));
}

// The csv flag is decided first: when true it wins over totalCount, and when false it counts as
// absent. With neither, as with no request at all, the rows are written as JSON.
TEST_F(HandlerCapabilityJsonGeneratorTest, SerializerFollowsTheRequest)
{
    struct Case
    {
        const char* request;
        const char* kind;
    };
    const Case cases[] = {
        {nullptr, "json"},
        {R"({})", "json"},
        {R"({"sessionContextVariant": "totalCount"})", "count"},
        {R"({"csv": false, "sessionContextVariant": "totalCount"})", "count"},
        {R"({"csv": true, "sessionContextVariant": "totalCount"})", "csv"},
        {R"({"csv": true, "postProcessors": {"unknown": {}, "effectiveActions": {}}, "frontendFields": ["name"]})",
         "csv"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request ? c.request : "no request");
        const auto serializer = world.capability->makeSerializer(c.request ? gridRequestOf(c.request) : nullptr);
        // Names the serializer by its dynamic type; "?" would mean it is none of the three, which
        // no case expects.
        const std::string kind = dynamic_cast<json_generator::DbResultCsvSerializer*>(serializer.get()) ? "csv"
                                 : dynamic_cast<json_generator::DbResultTotalCountSerializer*>(serializer.get())
                                     ? "count"
                                 : dynamic_cast<json_generator::DbResultJsonSerializer*>(serializer.get()) ? "json"
                                                                                                           : "?";
        EXPECT_EQ(kind, c.kind);
    }
    // The fields keep the order of the request, here name before id, and are not sorted.
    EXPECT_EQ(world.capability->makeSerializer(gridRequestOf(R"({"frontendFields": ["name", "id"]})"))->frontendFields,
              (std::vector<std::string>{"name", "id"}));

    // Known post-processors are made in name order; unknown members are ignored.
    EXPECT_EQ(web::HandlerCapabilityJsonGenerator::makePostProcessors(
                  gridRequestOf(R"({"stringifyEnum": {}, "bogus": 1, "effectiveActions": {}})"))
                  .size(),
              2u);
    // A missing request has no post-processors and is not an error.
    EXPECT_TRUE(web::HandlerCapabilityJsonGenerator::makePostProcessors(nullptr).empty());
}

// Runs the same statement with the same request for both users, so the different pages can come
// only from the inputs built for each token.
TEST_F(HandlerCapabilityJsonGeneratorTest, TwoUsersSeeTheRowsOfTheirOwnGroups)
{
    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    const auto page = [&](const jwt::Token& token) {
        const utils::JsonValuePtr request = gridRequestOf(R"({"pageSize": 50})");
        json_generator::JGInputFilters inputs = world.capability->makeGroupScopedQueryParameters(
            request, token, visibility, web::AccessChecker::Collect::SubtreeGroupsAndComputers);
        web::HttpRequest http;
        // The inputs are moved into the call, so they are made afresh for each page.
        return world.capability->produceCancellableResult(http, dbc::sqlStatement<"machines">(), request,
                                                          token.getUserUuid(), token, std::move(inputs));
    };
    const web::HttpReply alicePage = page(aliceToken);
    // Stops here on a failure and prints the body, which namesOfPage would otherwise try to read
    // as a list.
    ASSERT_EQ(alicePage.status, 200) << alicePage.joinedContent();
    EXPECT_EQ(namesOfPage(alicePage), (std::vector<std::string>{"pc-lab", "pc-sales"}));
    const web::HttpReply bobPage = page(bobToken);
    ASSERT_EQ(bobPage.status, 200) << bobPage.joinedContent();
    // pc-sales is in the database all the same; the accessible nodes 20 and 200 in bob's inputs
    // keep it out.
    EXPECT_EQ(namesOfPage(bobPage), (std::vector<std::string>{"pc-lab"}));
    // No request identifier: the registry was never touched.
    EXPECT_EQ(world.registry.size(), 0u);
}

// No object id is given to produceSingleObject. Under bob's inputs the list of machines has one
// row, and that row is the object returned.
TEST_F(HandlerCapabilityJsonGeneratorTest, SingleObjectAndCsvExportKeepTheUsersRestriction)
{
    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    json_generator::JGInputFilters inputs = world.capability->makeGroupScopedQueryParameters(
        nullptr, bobToken, visibility, web::AccessChecker::Collect::SubtreeGroupsAndComputers);
    const web::HttpReply single =
        world.capability->produceSingleObject(dbc::sqlStatement<"machines">(), world.bob, inputs);
    ASSERT_EQ(single.status, 200) << single.joinedContent();
    EXPECT_EQ(single.contentAsJson()->asObject().find("name")->asString(), "pc-lab");

    const utils::JsonValuePtr request = gridRequestOf(R"({"csv": true, "frontendFields": ["name"]})");
    // The inputs are built again from the new request, as they are about to be moved into the
    // call.
    inputs = world.capability->makeGroupScopedQueryParameters(request, bobToken, visibility,
                                                              web::AccessChecker::Collect::SubtreeGroupsAndComputers);
    const web::HttpReply exported = world.capability->produceCancellableResult(
        web::HttpRequest(), dbc::sqlStatement<"machines">(), request, world.bob, bobToken, std::move(inputs));
    ASSERT_EQ(exported.status, 200);
    // An export answers at once with the UUID of its task; the rows are written to a file later.
    const boost::uuids::uuid task = utils::parseUuid(exported.contentAsJson()->asObject().find("uuid")->asString());
    // The export finishes on its own time, so the test polls until the state is Finished. Reading
    // the file earlier could find it absent or half written.
    ASSERT_TRUE(vqtest::eventually([&] {
        const auto state = world.exporter.state(task);
        return state && *state == json_generator::CsvExporter::State::Finished;
    }));
    // The file lies in the downloads directory and is named after the task's UUID.
    const std::string csv = vqtest::readFile(world.downloads.path() / utils::toUuidString(task));
    EXPECT_NE(csv.find("pc-lab"), std::string::npos) << csv;
    // Both computers are looked for: the first check shows that the export isn't just empty, this
    // one that bob's restriction reached it.
    EXPECT_EQ(csv.find("pc-sales"), std::string::npos) << csv;
}

// A selection is turned into a list query, and visit is called with the id of each row found. The
// status tells how it ended: 400 without a usable selection, 403 for a refused group, 404 when no
// row matches, and 200 otherwise.
TEST_F(HandlerCapabilityJsonGeneratorTest, ExecuteOnSelectionStatuses)
{
    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    // An object of the world's own database, for its connection.
    const da::DataAreas data = world.database.create();
    std::vector<std::int64_t> visited;
    const auto visit = [&visited](std::int64_t id) { visited.push_back(id); };
    // The cache entry belongs to alice. It is put in before some of the calls, so its absence
    // afterwards shows that the call dropped it.
    const web::SessionKey cached{utils::parseUuid(webtest::aliceUuid), world.alice};
    // The list is read on the given object's connection or on the calling thread's own: the same answers.
    for (const bool givenObject : {true, false})
    {
        SCOPED_TRACE(givenObject ? "the given object's connection" : "the thread's connection");
        const auto select = [&](const jwt::Token& token, const char* request,
                                web::AuditHandler::AuditHelper* audit = nullptr) {
            // Cleared for each call, so the ids checked belong to the last call only.
            visited.clear();
            const utils::JsonValuePtr gridRequest = request ? gridRequestOf(request) : nullptr;
            // Chooses the overload: with a connection given, or without one. The checks that
            // follow are the same for both.
            if (givenObject)
                return world.capability->executeOnSelection(data.core().getConnection(), gridRequest, token,
                                                            dbc::sqlStatement<"machines">(), visibility, visit, audit);
            return world.capability->executeOnSelection(gridRequest, token, dbc::sqlStatement<"machines">(), visibility,
                                                        visit, audit);
        };

        // Without a selection array: 400, nothing run.
        for (const char* request :
             {static_cast<const char*>(nullptr), R"({})", R"({"selection": {"selectAll": true}})"})
        {
            // The three cases are no request, a request without the member, and a selection that
            // is an object where an array is needed.
            SCOPED_TRACE(request ? request : "no request");
            const auto result = select(aliceToken, request);
            EXPECT_EQ(result.status, 400);
            EXPECT_EQ(result.affectedRows, 0);
        }
        EXPECT_TRUE(world.database.log.contains("Cannot get selection from the request."));
        EXPECT_TRUE(visited.empty());

        // The two computers alice picked, in list order.
        world.sessions.put(cached, "current_incident", std::string("an earlier value"));
        auto result =
            select(aliceToken, R"({"selection": [{"column": "id", "uniqueIds": [100, 200], "selectAll": false}]})");
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.affectedRows, 2);
        // Sorted here, so the comparison holds whatever order the rows were visited in.
        std::sort(visited.begin(), visited.end());
        EXPECT_EQ(visited, (std::vector<std::int64_t>{100, 200}));
        EXPECT_FALSE(world.sessions.get(cached, "current_incident", false).has_value());

        // Everything bob may pick in all groups is his own computer only.
        result = select(bobToken, R"({"selection": [{"column": "id", "uniqueIds": [], "selectAll": true}]})");
        EXPECT_EQ(result.status, 200);
        // selectAll with no ids takes the whole list, but the list is already limited to bob's
        // right, so pc-sales (100) is not visited.
        EXPECT_EQ(visited, (std::vector<std::int64_t>{200}));

        // Nothing matches: 404, no row run, and the cached lists are still marked stale.
        world.sessions.put(cached, "current_incident", std::string("a later value"));
        result = select(aliceToken, R"({"selection": [{"column": "id", "uniqueIds": [999], "selectAll": false}]})");
        // The selection is well formed and alice may see everything, so 404 means only that no row
        // has the id 999.
        EXPECT_EQ(result.status, 404);
        EXPECT_EQ(result.affectedRows, 0);
        EXPECT_TRUE(visited.empty());
        EXPECT_FALSE(world.sessions.get(cached, "current_incident", false).has_value());

        // A group-dependent list in a group bob may not see: 403, audited, nothing run.
        webtest::RecordingAuditStore store;
        web::AuditHandler::AuditHelper audit(ah::DatabaseObjectType::Computer, ah::ActionHistoryOperation::Modified,
                                             &store);
        // The refused user is set on the audit helper by the test.
        audit.setUserUuid(world.bob.uuid());
        // groupId 10 is Sales. The request is refused for the group it names, although the list
        // query run for bob would have left out computer 100 anyway.
        result = select(bobToken,
                        R"({"groupId": 10, "selection": [{"column": "id", "uniqueIds": [100], "selectAll": false}]})",
                        &audit);
        EXPECT_EQ(result.status, 403);
        EXPECT_TRUE(visited.empty());
        // The store is made anew in each pass of the loop, so exactly one record is expected both
        // times.
        ASSERT_EQ(store.records().size(), 1u);
        EXPECT_EQ(store.records().front().status, static_cast<std::int32_t>(ah::ActionHistoryStatus::Forbidden));
    }

    // A statement that executeOnSelection does not accept raises an exception instead of giving a
    // status, in both forms of the call.
    EXPECT_THROW(world.capability->executeOnSelection(
                     data.core().getConnection(), gridRequestOf(R"({"selection": []})"), aliceToken,
                     dbc::sqlStatement<"GET_COMPUTER_ACCESS_GROUP">(), visibility, visit),
                 std::invalid_argument);
    EXPECT_THROW(world.capability->executeOnSelection(gridRequestOf(R"({"selection": []})"), aliceToken,
                                                      dbc::sqlStatement<"GET_COMPUTER_ACCESS_GROUP">(), visibility,
                                                      visit),
                 std::invalid_argument);
}

TEST_F(HandlerCapabilityJsonGeneratorTest, MovingItemsNeedsTheRightsWhereTheyAreAndAtTheTarget)
{
    const taliso::AccessRight visibility = web::group_rights::computerVisibility();
    // The body is passed as a pointer and a length, so the string has to live until the call
    // returns; the reference parameter sees to that, for a literal too.
    const auto move = [&](const jwt::Token& token, const std::string& body) {
        return world.capability->updateItemsAccessGroup(
            web::HttpRequestBodyView{body.c_str(), body.size()}, token, dbc::sqlStatement<"machines">(),
            ah::DatabaseObjectType::Computer, std::span(&visibility, 1), nullptr);
    };
    // Asks to move pc-lab (200), which is in Lab (20), into Sales (10).
    const std::string labPcToSales =
        R"({"accessGroupId": 10, "selection": [{"column": "id", "uniqueIds": [200], "selectAll": false}]})";
    // bob may see the computer in Lab, but Sales is not his: refused after reading, nothing moved.
    EXPECT_EQ(move(bobToken, labPcToSales).status, 403);
    // The row still has parent 20, read back from the database. query() returns text with a line
    // break after the row, hence the "20\n".
    EXPECT_EQ(world.database.query("SELECT parent_id FROM clients_groups WHERE id = 200"), "20\n");
    // An empty body is answered with 400, while a JSON body that lacks accessGroupId raises a
    // parser error.
    EXPECT_EQ(move(aliceToken, "").status, 400);
    EXPECT_THROW(move(aliceToken, R"({"selection": []})"), utils::JsonParserError);
}

// The flag decides together with the status of the result: a 200 with the flag false becomes 500,
// while a 404 keeps its status with the flag true. The number of affected rows is read from the
// body of the successful reply.
TEST(HandlerCapabilityJsonGeneratorReplyTest, ReplyOfASelection)
{
    using Result = web::HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult;
    const web::HttpReply done = web::HandlerCapabilityJsonGenerator::replyOfSelection(Result{200, 3}, true);
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.contentAsJson()->asObject().find("affectedRows")->asInt(), 3);
    EXPECT_EQ(web::HandlerCapabilityJsonGenerator::replyOfSelection(Result{200, 3}, false).status, 500);
    EXPECT_EQ(web::HandlerCapabilityJsonGenerator::replyOfSelection(Result{404, 0}, true).status, 404);
}

}  // namespace gridcaptest
