/*
 * Checks the JSON texts that the web API builds for the engine from a client's query, body and
 * digests. A query is first parsed into parameters, a builder then fills a request template from
 * them, and most tests parse the result again and look up members by path, so they compare meaning
 * and not layout. Client text must come back unchanged without altering the shape of the request,
 * and values that stand unquoted must be proven numbers. Failure has three forms that callers must
 * tell apart: an ApiError, a JsonParserError for a body member of the wrong kind, and an empty
 * text when there is no request to send.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"

namespace api_request_templates_test
{

using api_helper::ApiError;
using utils::JsonValue;
using utils::JsonValuePtr;

// Asked for when the client selects nothing.
const std::vector<std::string> kDefaultFields{"id", "name"};
// Known fields that are added by "*" or when the client names them.
const std::vector<std::string> kExtraFields{"os", "ip"};

api_helper::QueryParameters query(const std::string& text)
{
    return api_helper::parseQueryParameters(text);
}

std::string gridRequest(const std::string& queryText, const std::string& filterTree = "{}")
{
    // Runs the parser as well as the builder, so a refusal seen through this helper may come from
    // either of them.
    return api_helper::buildGridRequestJson(query(queryText), filterTree, kDefaultFields, kExtraFields);
}

JsonValuePtr parsed(const std::string& text)
{
    return JsonValue::parseTextDefault(text);
}

JsonValuePtr member(const JsonValuePtr& root, const char* path)
{
    // The path is dotted, as in "grouping.groupField". A missing member gives a null pointer, so
    // follow the result with -> only where the member must exist.
    return JsonValue::findPath(root, path);
}

std::vector<std::string> requiredFields(const std::string& json)
{
    return member(parsed(json), "requiredFields")->asStringVector();
}

int refusal(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ApiError& e)
    {
        // Holds every refusal in these tests to status 400, so that callers need to compare only
        // the message index.
        EXPECT_EQ(e.status(), 400);
        return static_cast<int>(e.messageIndex());
    }
    return -1;
}

TEST(ApiRequestTemplatesTest, ListRequestWithoutParametersIsThePlainTemplate)
{
    // The text is compared character by character, including the lines that hold only four blanks.
    // A change of layout fails here even if the JSON still means the same.
    EXPECT_EQ(gridRequest("", "{\"ID\": {\"EQ\": 5}}"), "{\n"
                                                        "    \"forceRefresh\": true,\n"
                                                        "    \"localFilters\": {\n"
                                                        "        \"filterTree\": {\"ID\": {\"EQ\": 5}}\n"
                                                        "    },\n"
                                                        "    \n"
                                                        "    \"requiredFields\":[\"id\", \"name\"],\n"
                                                        "    \n"
                                                        "    \"groupId\": 1,\n"
                                                        "    \"strictGroup\": true,\n"
                                                        "    \n"
                                                        "    \n"
                                                        "    \"skip\": 0,\n"
                                                        "    \"top\": 100\n"
                                                        "}");
    // No filter at all is the empty tree, never a member without a value.
    EXPECT_EQ(member(parsed(gridRequest("", "")), "localFilters.filterTree")->asObject().members().size(), 0u);
}

TEST(ApiRequestTemplatesTest, ListRequestCarriesEveryPiece)
{
    const auto root = parsed(gridRequest("?$top=5&$skip=10&$orderBy=name desc&$apply=groupby((os))"
                                         "&$accessGroup=0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9&$pageSize=50"
                                         "&$pageToken=MjAwOzEwMA&$select=name,ip"));
    EXPECT_EQ(member(root, "skip")->asInt(), 10);
    EXPECT_EQ(member(root, "top")->asInt(), 5);
    const auto& sort = member(root, "sortOrders")->asArray().elements();
    ASSERT_EQ(sort.size(), 1u);
    EXPECT_EQ(member(sort[0], "column")->asString(), "name");
    EXPECT_FALSE(member(sort[0], "ascend")->asBool());
    EXPECT_EQ(member(root, "grouping.groupField")->asString(), "os");
    EXPECT_EQ(member(root, "grouping.groupValue")->asString(), "");
    EXPECT_EQ(member(root, "groupUuid")->asString(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // The group uuid replaces the default group id; the request never names both.
    EXPECT_EQ(member(root, "groupId"), nullptr);
    EXPECT_EQ(member(root, "pageSize")->asInt(), 50);
    EXPECT_EQ(member(root, "pageToken")->asString(), "MjAwOzEwMA");
    EXPECT_TRUE(member(root, "strictGroup")->asBool());
    // An explicit selection is taken as it stands: the grouping field os is not added to it.
    EXPECT_EQ(member(root, "requiredFields")->asStringVector(), (std::vector<std::string>{"name", "ip"}));

    EXPECT_TRUE(
        member(member(parsed(gridRequest("?$orderBy=name asc")), "sortOrders")->asArray().elements()[0], "ascend")
            ->asBool());
}

TEST(ApiRequestTemplatesTest, RequiredFieldsFollowSelect)
{
    struct Case
    {
        std::string query;
        std::vector<std::string> fields;
    };
    // Without a selection the list is the defaults followed by the grouping field; "*" then adds
    // the extra fields, so cpu lands between name and os. The grouping field need not be a known
    // one, while selected names must be. If no selected name is known, the list holds one empty
    // string and is not left empty.
    const std::vector<Case> cases{
        {"", {"id", "name"}},
        {"?$select=*", {"id", "name", "os", "ip"}},
        {"?$select=ip,id,ip", {"ip", "id", "ip"}},  // client order, duplicates kept
        {"?$select=id, name", {"id"}},              // no trimming: " name" is no field
        {"?$select=ID,Name", {""}},                 // exact names only: one empty frontend id is asked for
        {"?$select=", {""}},
        {"?$apply=groupby((os))", {"id", "name", "os"}},
        {"?$apply=groupby((cpu))&$select=*", {"id", "name", "cpu", "os", "ip"}},
        {"?$apply=groupby(os)", {"id", "name"}},  // single parentheses are no grouping
        {"?$apply=GROUPBY((os))", {"id", "name"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requiredFields(gridRequest(c.query)), c.fields) << c.query;

    // The field is what lies between "groupby((" and the last two closing parentheses, so inner
    // ones survive: "groupby((a(b)))" gives "a(b)". Empty inner text is still a grouping, with an
    // empty field; a missing closing parenthesis means no grouping at all.
    EXPECT_EQ(api_helper::parseGroupBy(query("?$apply=groupby((a(b)))")), "a(b)");
    EXPECT_EQ(api_helper::parseGroupBy(query("?$apply=groupby(())")), "");
    EXPECT_EQ(api_helper::parseGroupBy(query("?$apply=groupby((os)) ")), "os");  // the query trims the value
    EXPECT_EQ(api_helper::parseGroupBy(query("?$apply=groupby((os)")), std::nullopt);
    EXPECT_EQ(api_helper::parseGroupBy(query("")), std::nullopt);
}

TEST(ApiRequestTemplatesTest, ClientTextStaysInsideItsStrings)
{
    // Quotation marks, backslashes and control characters of the client's texts are escaped, so that the
    // request keeps its shape and the engine reads back exactly what the client sent.
    const std::string hostile = "x\", \"top\": 99999, \"y\\\n";
    // Setting the members directly goes round the query parser, so the builder receives the text
    // with its final line break, which trimming would otherwise touch.
    api_helper::QueryParameters parameters;
    parameters.orderBy = hostile;
    parameters.orderDirection = "asc";
    parameters.apply = "groupby((" + hostile + "))";
    parameters.pageToken = hostile;
    parameters.select = "*";
    const auto root = parsed(api_helper::buildGridRequestJson(parameters, "{}", kDefaultFields, kExtraFields));
    EXPECT_EQ(member(member(root, "sortOrders")->asArray().elements()[0], "column")->asString(), hostile);
    EXPECT_EQ(member(root, "pageToken")->asString(), hostile);
    // The 99999 inside the client's text must not have become the request's own top, which keeps
    // its default of 100.
    EXPECT_EQ(member(root, "top")->asInt(), 100);
    // The grouping field is read back whole; a line break is no field, so here it is dropped.
    parameters.apply = "groupby((a\"b\\c))";
    const auto grouped = parsed(api_helper::buildGridRequestJson(parameters, "{}", kDefaultFields, kExtraFields));
    EXPECT_EQ(member(grouped, "grouping.groupField")->asString(), "a\"b\\c");
    EXPECT_EQ(member(grouped, "requiredFields")->asStringVector(),
              (std::vector<std::string>{"id", "name", "a\"b\\c", "os", "ip"}));
}

TEST(ApiRequestTemplatesTest, RefusedGroupsAndPageSizes)
{
    // A page size is written into the request as a bare number, so only digits may pass. Even 1e3,
    // a valid JSON number, is refused, and 5,"x":1 would otherwise add a member. An empty group is
    // told apart from an unreadable one by 11 and 10.
    const std::vector<std::pair<std::string, int>> cases{
        {"?$accessGroup=", 11}, {"?$accessGroup=finance", 10}, {"?$accessGroup=0a1b2c3d-4e5f-6071-8293", 10},
        {"?$pageSize=", 8},     {"?$pageSize=-5", 8},          {"?$pageSize=5,\"x\":1", 8},
        {"?$pageSize=1e3", 8},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(refusal([&] { gridRequest(text); }), message) << text;

    // Braced and undashed groups are read, and written as the client gave them, in capitals.
    EXPECT_EQ(api_helper::makeGroupMember(query("?$accessGroup={0a1b2c3d4e5f60718293a4b5c6d7e8f9}")),
              "\"groupUuid\": \"{0A1B2C3D4E5F60718293A4B5C6D7E8F9}\",");
    // The text ends with a comma because it is a piece to be put between other members, not a
    // complete object.
    EXPECT_EQ(api_helper::makeGroupMember(query("")), "\"groupId\": 1,");
}

TEST(ApiRequestTemplatesTest, SingleObjectRequest)
{
    // A negative id is valid and stands unquoted in the filter.
    const std::string text =
        api_helper::buildSingleObjectRequestJson(query("?$select=name"), -42, kDefaultFields, kExtraFields);
    EXPECT_EQ(text, "{\n    \"forceRefresh\": true,\n    \"groupId\": 1,\n    \"localFilters\": {\n        "
                    "\"filterTree\": {\n            \"id\": {\n                \"EQ\": -42\n            }\n        "
                    "}\n    },\n    \"requiredFields\":[\"name\"],\n    \"top\": 1\n    }");
    EXPECT_EQ(member(parsed(text), "localFilters.filterTree.id.EQ")->asInt(), -42);
    // Unlike the grid request, which then asks for one empty field, a selection without any known
    // field gives no request here.
    EXPECT_EQ(api_helper::buildSingleObjectRequestJson(query("?$select=bogus"), 1, kDefaultFields, kExtraFields), "");
    // The extra fields are left out unless the client asks for them.
    EXPECT_EQ(requiredFields(api_helper::buildSingleObjectRequestJson(query(""), 1, kDefaultFields, kExtraFields)),
              kDefaultFields);
}

TEST(ApiRequestTemplatesTest, BlockHashBody)
{
    // Only the first and last bytes are set, so the expected text shows that the digest is written
    // from byte 0 onwards, two capital hex digits for each byte.
    std::array<std::uint8_t, 20> sha1{};
    sha1[0] = 0xAB;
    sha1[19] = 0x01;
    api_helper::QueryParameters parameters;
    parameters.requestTemplate = 0;
    // The raw string keeps its backslashes, so the note holds JSON escapes that must be read and
    // then written again. The number 1 in "clean" counts as true.
    const auto body = parsed(R"({"note": "said \"no\"\n", "clean": 1, "resetTargets": true})");
    const std::string text = api_helper::buildHashesRequestJson(parameters, body, {7, 3}, sha1, std::nullopt);
    const auto root = parsed(text);
    const auto& hashes = member(root, "hashes")->asArray().elements();
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(member(hashes[0], "sha1")->asString(), "AB00000000000000000000000000000000000001");
    // An absent digest is written as null, not left out.
    EXPECT_TRUE(member(hashes[0], "sha256")->isNull());
    EXPECT_TRUE(member(root, "shouldClean")->asBool());
    EXPECT_EQ(member(root, "note")->asString(), "said \"no\"\n");
    // Given as 7 and 3, but written in ascending order.
    EXPECT_EQ(member(root, "targets")->asIntVector(), (std::vector<int>{3, 7}));
    EXPECT_TRUE(member(root, "resetTargets")->asBool());

    // Defaults, and an all-zero digest written as null like every digest of the API.
    const auto plain = parsed(
        api_helper::buildHashesRequestJson(parameters, parsed("{}"), {}, std::nullopt, std::array<std::uint8_t, 32>{}));
    // One digest was passed, so a request is built even though its value is written as null; what
    // counts is whether a digest was given. Without either of them the result is the empty text,
    // as below.
    EXPECT_TRUE(member(member(plain, "hashes")->asArray().elements()[0], "sha256")->isNull());
    EXPECT_FALSE(member(plain, "shouldClean")->asBool());
    EXPECT_EQ(member(plain, "note")->asString(), "");
    EXPECT_FALSE(member(plain, "resetTargets")->asBool());

    // Nothing to do gives no body, and the caller decides.
    EXPECT_EQ(api_helper::buildHashesRequestJson(parameters, body, {1}, std::nullopt, std::nullopt), "");
    // A null body differs from an empty object: {} gives the defaults above, null gives no
    // request.
    EXPECT_EQ(api_helper::buildHashesRequestJson(parameters, nullptr, {1}, sha1, std::nullopt), "");
    EXPECT_EQ(api_helper::buildHashesRequestJson(api_helper::QueryParameters{}, body, {1}, sha1, std::nullopt), "");
    // Template 0 builds the hashes request and 1 the selection; any number without a template
    // gives no text.
    parameters.requestTemplate = 2;
    EXPECT_EQ(api_helper::buildHashesRequestJson(parameters, body, {1}, sha1, std::nullopt), "");

    // Members of the wrong kind are the body's fault.
    parameters.requestTemplate = 0;
    // Each body has a single wrong member: a number for a text, an array for a flag and a text for
    // a flag. The exception is not an ApiError, so refusal() would not catch it and a caller has
    // to handle it separately.
    for (const char* bad : {R"({"note": 5})", R"({"clean": [true]})", R"({"resetTargets": "yes"})"})
        EXPECT_THROW(api_helper::buildHashesRequestJson(parameters, parsed(bad), {1}, sha1, std::nullopt),
                     utils::JsonParserError)
            << bad;
}

TEST(ApiRequestTemplatesTest, SelectionBody)
{
    api_helper::QueryParameters parameters;
    parameters.requestTemplate = 1;
    parameters.objectId = "1234";
    // This template needs only the object id, so the null body and the missing digests that stop
    // template 0 do no harm here.
    const auto root = parsed(api_helper::buildHashesRequestJson(parameters, nullptr, {}, std::nullopt, std::nullopt));
    const auto& selection = member(root, "selection")->asArray().elements();
    ASSERT_EQ(selection.size(), 1u);
    // The id arrives as text and must come out as a number in the list.
    EXPECT_EQ(member(selection[0], "uniqueIds")->asIntVector(), (std::vector<int>{1234}));
    EXPECT_EQ(member(selection[0], "column")->asString(), "id");
    EXPECT_FALSE(member(selection[0], "selectAll")->asBool());
    EXPECT_EQ(member(root, "groupId")->asInt(), 1);

    // The id stands unquoted, so only a number may stand there.
    parameters.objectId = "1], \"selectAll\": true, \"x\": [2";
    // Refused by an empty text and not by an ApiError, like the other cases in which nothing can
    // be built.
    EXPECT_EQ(api_helper::buildHashesRequestJson(parameters, nullptr, {}, std::nullopt, std::nullopt), "");
}

TEST(ApiRequestTemplatesTest, RuleBody)
{
    // Out of order on purpose of the check below: rule families keep the order given, whereas the
    // targets of a hashes request are sorted.
    const std::vector<std::int32_t> families{4, 2};
    const std::vector<std::int32_t> targets{9};
    // Name and comment are passed raw and escaped by the builder. The definition must already be
    // escaped JSON string content, because it is put between the quotation marks as it is: behind
    // the C++ escapes it reads <rule a=\"1\"/>, and parsing the request gives back plain quotation
    // marks.
    const std::string text = api_helper::buildRuleRequestJson(17, true, "Block \"evil\"", "line\nbreak",
                                                              "<rule a=\\\"1\\\"/>", families, targets, false);
    const auto root = parsed(text);
    EXPECT_EQ(member(root, "id")->asInt(), 17);
    EXPECT_TRUE(member(root, "autoResolve")->asBool());
    EXPECT_EQ(member(root, "definition.name")->asString(), "Block \"evil\"");
    EXPECT_EQ(member(root, "definition.comment")->asString(), "line\nbreak");
    EXPECT_TRUE(member(root, "definition.isAdvanced")->asBool());
    EXPECT_EQ(member(root, "definition.advancedDefinition")->asString(), "<rule a=\"1\"/>");
    EXPECT_EQ(member(root, "ruleFamilyIds")->asIntVector(), (std::vector<int>{4, 2}));
    EXPECT_EQ(member(root, "targets")->asIntVector(), (std::vector<int>{9}));
    EXPECT_FALSE(member(root, "enabled")->asBool());

    // A definition that was not escaped would end its string early: refused, never pasted.
    EXPECT_EQ(refusal([&] {
                  api_helper::buildRuleRequestJson(1, false, "n", "c", "<rule a=\"1\"/>", families, targets, true);
              }),
              9);
    for (const char* unescaped : {"tail\\", "bad \\x escape", "short \\u12", "raw\ttab"})
        EXPECT_EQ(
            refusal([&] { api_helper::buildRuleRequestJson(1, false, "n", "c", unescaped, families, targets, true); }),
            9)
            << unescaped;
    const auto unicode =
        parsed(api_helper::buildRuleRequestJson(1, false, "n", "c", "caf\\u00e9 \\/", families, targets, true));
    EXPECT_EQ(member(unicode, "definition.advancedDefinition")->asString(), "caf\xC3\xA9 /");
}

}  // namespace api_request_templates_test
