// The reply shaping every public route shares: derived object UUIDs, member selection and renaming, adopted
// console replies, length checks and the links of created objects.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/http/HttpRequest.h"
#include "web/publicapi/ConsoleReplyAdoption.h"
#include "web/publicapi/CreatedObjectReply.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/ParameterLengths.h"
#include "web/publicapi/PublicBody.h"
#include "web/publicapi/PublicGridRequest.h"

namespace
{

utils::JsonValuePtr parse(const std::string& text)
{
    return utils::JsonValue::parseTextDefault(text);
}

// Written text has no blanks and lists members by name, not in the order they were parsed, so
// expected strings must be spelled in that order.
std::string write(const utils::JsonValuePtr& value)
{
    return utils::JsonValue::writeShared(value);
}

// Turns a refusal into a comparable pair of status and message index, with {0, 0} when the call
// returns normally. Exceptions other than ApiError pass through and fail the test.
template <typename Call>
std::pair<int, std::uint64_t> refusalOf(Call call)
{
    try
    {
        call();
    }
    catch (const api_helper::ApiError& e)
    {
        return {e.status(), e.messageIndex()};
    }
    return {0, 0};
}

// The byte layout is the wire format: scripts keep these UUIDs, so the documented examples must hold.
TEST(PublicApiSharedOperationsTest, DerivedUuidsFollowTheDocumentedLayoutAndDecodeBack)
{
    struct Case
    {
        std::int64_t id;
        std::uint8_t kind;
        const char* text;
    };
    // The id goes in lowest byte first, with fixed bytes 40 and 80 set between its parts:
    // 0x0102030405060708 gives 08070605-0403, then 40 and 02, then 80 and 01. The kind is the next
    // byte, so 13 shows as 0d, and the last five bytes are zero.
    const std::array<Case, 3> cases{{{5, 4, "05000000-0000-4000-8000-040000000000"},
                                     {0x0102030405060708, 0, "08070605-0403-4002-8001-000000000000"},
                                     {-1, 13, "ffffffff-ffff-40ff-80ff-0d0000000000"}}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(api_helper::derivedObjectUuidText(c.id, c.kind), c.text);
        EXPECT_EQ(api_helper::derivedObjectId(utils::parseUuid(c.text), c.kind), c.id) << c.text;
    }
    // Another kind's UUID, or one that is no derived UUID at all, names no object of this kind.
    EXPECT_FALSE(api_helper::derivedObjectId(utils::parseUuid("05000000-0000-4000-8000-040000000000"), 0));
    // Differs from the first example only in its last byte, which has to be zero for the text to
    // decode.
    EXPECT_FALSE(api_helper::derivedObjectId(utils::parseUuid("05000000-0000-4000-8000-040000000001"), 4));
}

TEST(PublicApiSharedOperationsTest, DerivedUuidMembersFollowTheirIds)
{
    utils::JsonValuePtr reply =
        parse(R"({"entities": [{"processId": 5}, {"processId": null}, {"other": 1}], "totalCount": 3})");
    // Works on the reply in place. An id of null gets a null UUID, an element without the id gets
    // no UUID member, and the total is untouched.
    api_helper::writeDerivedUuids(*reply, api_helper::derived_kind::Process, "processId", "processUuid");
    EXPECT_EQ(write(reply), R"({"entities":[{"processId":5,"processUuid":"05000000-0000-4000-8000-040000000000"},)"
                            R"({"processId":null,"processUuid":null},{"other":1}],"totalCount":3})");
}

TEST(PublicApiSharedOperationsTest, KeepRenameAndSelectShapeTheConsolesObjects)
{
    utils::JsonValuePtr list = parse(R"({"entities": [{"ruleFamilyId": 4, "id": 1}], "totalCount": 9, "maxId": 1})");
    const std::array<std::string_view, 2> kept{"entities", "totalCount"};
    // Has to come before the renaming, because the kept names are the console's: once entities had
    // become value, it would no longer match and would be dropped. Here only maxId goes.
    api_helper::keepMembers(list, kept);
    const std::array<api_helper::NamePair, 2> top{{{"entities", "value"}, {"totalCount", "count"}}};
    const std::array<api_helper::NamePair, 1> element{{{"ruleFamilyId", "ruleId"}}};
    // The first table applies to the outer object and the second to the elements of its list; each
    // pair reads from the console's name to the public one.
    api_helper::renameMembers(list, top, element);
    EXPECT_EQ(write(list), R"({"count":9,"value":[{"id":1,"ruleId":4}]})");

    const std::vector<std::string> defaults{"id", "name"};
    const std::vector<std::string> extras{"note"};
    struct Case
    {
        std::optional<std::string> select;
        const char* expected;
    };
    // Without a selection only the defaults remain, and "*" keeps everything, even a member in
    // neither list. An extra appears when named, and an unknown name is passed over. Names are not
    // trimmed, so " id" matches nothing and leaves an empty object.
    const std::array<Case, 4> cases{{{std::nullopt, R"({"id":1,"name":"a"})"},
                                     {"*", R"({"id":1,"name":"a","note":"n","other":2})"},
                                     {"note,unknown", R"({"note":"n"})"},
                                     {" id", "{}"}}};
    for (const Case& c : cases)
    {
        // Parsed anew for each case because selectMembers strips the object it is given.
        utils::JsonValuePtr object = parse(R"({"id": 1, "name": "a", "note": "n", "other": 2})");
        api_helper::QueryParameters parameters;
        parameters.select = c.select;
        api_helper::selectMembers(object, parameters, defaults, extras);
        EXPECT_EQ(write(object), c.expected) << c.select.value_or("(none)");
    }
}

TEST(PublicApiSharedOperationsTest, SelectNamesMapPublicNamesToTheConsoles)
{
    // The pair has the same direction as for renameMembers, console name first, but a selection is
    // translated the other way, from note to alarmNote. Names without a pair, such as id, and the
    // "*" pass unchanged.
    const std::array<api_helper::NamePair, 1> pairs{{{"alarmNote", "note"}}};
    api_helper::QueryParameters parameters;
    parameters.select = "id,note";
    api_helper::mapSelectNames(parameters, pairs);
    EXPECT_EQ(parameters.select, "id,alarmNote");
    parameters.select = "*";
    api_helper::mapSelectNames(parameters, pairs);
    EXPECT_EQ(parameters.select, "*");
}

TEST(PublicApiSharedOperationsTest, GridRepliesMergeAndCount)
{
    utils::JsonValuePtr object = parse(R"({"id": 7, "event": "old"})");
    // The entity's members win over those already there, so "old" becomes "new"; members it lacks,
    // like id, survive.
    api_helper::mergeFirstEntity(R"({"entities": [{"event": "new", "computerIp": "10.0.0.1"}]})", object);
    EXPECT_EQ(write(object), R"({"computerIp":"10.0.0.1","event":"new","id":7})");
    // The count comes from totalCount and not from the length of the list, which is empty here. A
    // reply without that member, or one that is not JSON, counts as 0 instead of raising an error.
    EXPECT_EQ(api_helper::readTotalCount(R"({"totalCount": 25, "entities": []})"), 25);
    EXPECT_EQ(api_helper::readTotalCount(R"({"entities": []})"), 0);
    EXPECT_EQ(api_helper::readTotalCount("<html>"), 0);
}

TEST(PublicApiSharedOperationsTest, BodiesAreJsonOrRefused)
{
    // An empty body is no error and yields a null pointer, so callers must check the result before
    // using it.
    EXPECT_FALSE(api_helper::parseBodyJson(""));
    EXPECT_TRUE(api_helper::parseBodyJson(R"({"a": 1})"));
    EXPECT_EQ(refusalOf([] { api_helper::parseBodyJson("not json"); }), std::make_pair(400, std::uint64_t{14}));
}

TEST(PublicApiSharedOperationsTest, AdoptedRepliesKeepRefusalsAndContent)
{
    // The second argument is the status wanted on success, and a refusal such as 403 ignores it. A
    // 200 becomes 204 only when it has no content, since a 204 cannot carry a body; with content
    // it stays 200. A wanted 201 is applied even though there is content.
    EXPECT_EQ(api_helper::adoptConsoleReply(web::HttpReply::stockReply(403), 204).status, 403);
    const web::HttpReply empty = api_helper::adoptConsoleReply(web::HttpReply(200, ""), 204);
    EXPECT_EQ(empty.status, 204);
    EXPECT_EQ(empty.joinedContent(), "");
    const web::HttpReply counted = api_helper::adoptConsoleReply(web::HttpReply(200, R"({"affectedRows": 1})"), 204);
    EXPECT_EQ(counted.status, 200);
    EXPECT_EQ(counted.joinedContent(), R"({"affectedRows": 1})");
    EXPECT_EQ(api_helper::adoptConsoleReply(web::HttpReply(200, "{}"), 201).status, 201);
}

// Lengths count UTF-16 code units: a character outside the basic plane counts twice.
TEST(PublicApiSharedOperationsTest, ParameterLengthsCountUtf16Units)
{
    // 255 letters and one pair make 257 units, exactly the limit used below, though the text is
    // 259 bytes long. The other text has 256 letters and one two-byte character of a single unit:
    // 257 units against a limit of 256.
    const std::optional<std::string> fits = std::string(255, 'a') + "\xF0\x9F\x98\x80";
    const std::optional<std::string> tooLong = std::string(256, 'a') + "\xC3\xA9";
    const std::optional<std::string> absent;
    // Each entry points at the optional itself, so the texts must outlive the check. An absent
    // parameter passes even with a limit of 0.
    const std::array<api_helper::ParameterLength, 2> ok{{{&fits, "name", 257}, {&absent, "note", 0}}};
    EXPECT_NO_THROW(api_helper::checkParameterLengths(ok));
    const std::array<api_helper::ParameterLength, 1> refused{{{&tooLong, "name", 256}}};
    try
    {
        api_helper::checkParameterLengths(refused);
        ADD_FAILURE() << "a name of 257 units was accepted";
    }
    catch (const api_helper::ApiError& e)
    {
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.messageIndex(), 19u);
        EXPECT_STREQ(e.what(), "Parameter is too long. Max size of 'name' is 256");
    }
}

TEST(PublicApiSharedOperationsTest, CreatedObjectsLinkWithTheConfiguredScheme)
{
    api_helper::ServerPublicAddress address{true, 8443, "edr.example"};
    EXPECT_EQ(api_helper::createdObjectLocation(address, "rules", 12), "https://edr.example:8443/api/v1/rules/12");
    address.https = false;
    web::HttpReply reply(200, "{}");
    // Raises the reply's 200 to 201 and adds the Location header. Switching https off changes only
    // the scheme; the port stays 8443.
    api_helper::markCreated(reply, address, "exclusions", 3);
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.getHeaderValues("Location"),
              std::vector<std::string>{"http://edr.example:8443/api/v1/exclusions/3"});
}

TEST(PublicApiSharedOperationsTest, IncidentListsAskForOpenIncidentsMatchingTheFilter)
{
    web::HttpRequest request;
    // The argument holds the raw query with its leading question mark. The caller's condition is
    // joined by AND after the fixed one on STATUS, with the word high translated to 2, and $top
    // arrives as an integer.
    request.arguments.emplace_back("QUERY", "?$filter=severity EQ high&$top=5");
    const utils::JsonValuePtr grid = parse(api_helper::buildIncidentsGridRequest(request));
    const std::string tree = write(grid->asObject().find("localFilters")->asObject().find("filterTree"));
    EXPECT_EQ(tree, R"({"AND":[{"STATUS":{"NE":5}},{"INCIDENTSEVERITY":{"EQ":2}}]})");
    EXPECT_EQ(grid->asObject().find("top")->asInt(), 5);
    // A condition without its value is refused with 400 rather than dropped, which would silently
    // widen the list.
    EXPECT_EQ(refusalOf([] {
                  web::HttpRequest bad;
                  bad.arguments.emplace_back("QUERY", "?$filter=status EQ");
                  api_helper::buildIncidentsGridRequest(bad);
              }),
              std::make_pair(400, std::uint64_t{18}));
    // An empty filter, blanks included, asks for the open incidents alone.
    for (const char* query : {"?$filter=", "?$filter=  "})
    {
        web::HttpRequest empty;
        empty.arguments.emplace_back("QUERY", query);
        const utils::JsonValuePtr all = parse(api_helper::buildIncidentsGridRequest(empty));
        // With a single condition there is no AND around it.
        EXPECT_EQ(write(all->asObject().find("localFilters")->asObject().find("filterTree")), R"({"STATUS":{"NE":5}})")
            << query;
    }
}

}  // namespace
