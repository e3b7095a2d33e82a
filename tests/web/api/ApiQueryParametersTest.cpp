/*
 * Checks how the query text of an API request becomes typed parameters, and how ids and uuids are
 * then read from them. parseQueryParameters does the splitting and converting; the uuid and id
 * helpers work on its result or on the request, and where a uuid must name something stored they
 * ask a lookup passed in by the caller. Bad input is reported by throwing an ApiError, whose
 * message index and HTTP status the tests compare through refusal(). Several faults can meet in
 * one query, so the order of the checks is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/http/HttpRequest.h"

namespace api_query_parameters_test
{

using api_helper::ApiError;
using api_helper::QueryParameters;

// The index of the ApiError the call throws, or -1 when it throws none.
template <typename Call>
int refusal(Call&& call, int* status = nullptr)
{
    // Only ApiError is caught; any other exception escapes and fails the test. The status is
    // written on a refusal only, so a caller that presets 0 can tell that nothing was thrown.
    try
    {
        call();
    }
    catch (const ApiError& e)
    {
        if (status != nullptr)
            *status = e.status();
        return static_cast<int>(e.messageIndex());
    }
    return -1;
}

TEST(ApiQueryParametersTest, EmptyQueryLeavesEverythingAbsent)
{
    const QueryParameters parameters = api_helper::parseQueryParameters("");
    // These conditions ask whether a value is present, not what it is: a count of false would fail
    // here too.
    EXPECT_FALSE(parameters.count || parameters.filter || parameters.idType || parameters.orderBy ||
                 parameters.orderDirection || parameters.select || parameters.skip || parameters.top ||
                 parameters.code || parameters.ott || parameters.locale || parameters.apply || parameters.subpage ||
                 parameters.pageSize || parameters.pageToken || parameters.accessGroup || parameters.device ||
                 parameters.requestTemplate || parameters.objectId);
    EXPECT_EQ(parameters.getIdType(), QueryParameters::IdType::None);
}

TEST(ApiQueryParametersTest, ValuesAreReadByNameWithoutRegardToCase)
{
    // Blanks around names and values are trimmed, so " $count = 001 " is count with the text 001,
    // which converts to true. The value of $orderBy is split at its blank into a field and a
    // direction.
    const QueryParameters p = api_helper::parseQueryParameters(
        "?$TOP=5&$Skip=10& $count = 001 &$filter=&$select=id,name&code=c1&OTT=t&locale=en-US&$apply=groupby((os))"
        "&$subpage=2&$pageSize=50&$pageToken=abc&$accessGroup=g&$device=d&$orderBy=id desc&$idType=SHA256");
    EXPECT_EQ(p.top, 5u);
    EXPECT_EQ(p.skip, 10u);
    EXPECT_EQ(p.count, true);
    // Present but empty, which differs from absent: an optional without a value does not equal "".
    EXPECT_EQ(p.filter, "");
    EXPECT_EQ(p.select, "id,name");
    EXPECT_EQ(p.code, "c1");
    EXPECT_EQ(p.ott, "t");
    EXPECT_EQ(p.locale, "en-US");
    EXPECT_EQ(p.apply, "groupby((os))");
    EXPECT_EQ(p.subpage, "2");
    // The page size stays text at this stage; it is checked when the grid request is built.
    EXPECT_EQ(p.pageSize, "50");
    EXPECT_EQ(p.pageToken, "abc");
    EXPECT_EQ(p.accessGroup, "g");
    EXPECT_EQ(p.device, "d");
    EXPECT_EQ(p.orderBy, "id");
    EXPECT_EQ(p.orderDirection, "desc");
    EXPECT_EQ(p.getIdType(), QueryParameters::IdType::Sha256);
}

TEST(ApiQueryParametersTest, ConvertedValues)
{
    struct Case
    {
        std::string query;
        std::optional<bool> count;
        std::optional<std::uint32_t> top;
    };
    // Numbers may carry a sign and leading zeros. A minus sign on $top wraps within 32 bits: -1
    // becomes 4294967296 - 1 = 4294967295. Each row also requires the other parameter to stay
    // absent.
    const std::vector<Case> cases{
        {"?$count=1", true, std::nullopt},
        {"?$count=0", false, std::nullopt},
        {"?$count=+1", true, std::nullopt},
        {"?$count=-0", false, std::nullopt},
        {"?$count=0001", true, std::nullopt},
        {"?$top=0", std::nullopt, 0u},
        {"?$top=+7", std::nullopt, 7u},
        {"?$top=-1", std::nullopt, 4294967295u},
        {"?$top=4294967295", std::nullopt, 4294967295u},
        {"?$top=00000000000012", std::nullopt, 12u},
    };
    for (const auto& c : cases)
    {
        const QueryParameters p = api_helper::parseQueryParameters(c.query);
        EXPECT_EQ(p.count, c.count) << c.query;
        EXPECT_EQ(p.top, c.top) << c.query;
    }
}

TEST(ApiQueryParametersTest, RefusedQueries)
{
    struct Case
    {
        std::string query;
        int message;
    };
    // Message 8 is a value that does not convert, 6 a malformed $orderBy, and 2 a piece that no
    // parameter took. They are checked in that order, so the last row, which has all three,
    // reports 8.
    const std::vector<Case> cases{
        {"?", 2},                                 // one empty piece is left
        {"?$top=5&$top=6", 2},                    // the second piece of a name is never taken
        {"?$filter=name eq 'a=b'", 2},            // three parts: never a match
        {"?$filter", 2},                          // no '=' at all
        {"?$unknown=1", 2},                       //
        {"?$top=5&&$skip=1", 2},                  // the empty piece between the ampersands
        {"?$top=", 8},                            //
        {"?$top=ten", 8},                         //
        {"?$top=4294967296", 8},                  // more than 32 bits
        {"?$top=+-1", 8},                         //
        {"?$top=1.5", 8},                         //
        {"?$skip=-", 8},                          //
        {"?$count=true", 8},                      //
        {"?$count=", 8},                          //
        {"?$count=-1", 8},                        // a minus sign only before false
        {"?$count=2", 8},                         //
        {"?$count=10", 8},                        //
        {"?$orderBy=id", 6},                      // a field name only
        {"?$orderBy=id ASC", 6},                  // case-sensitive direction
        {"?$orderBy=id  asc", 6},                 // two blanks: the second part is empty
        {"?$orderBy= asc", 6},                    // trimmed to "asc": one part
        {"?$orderBy=id sideways", 6},             //
        {"?$orderBy=id&$bogus=1", 6},             // the form of "$orderBy" before left-over pieces
        {"?$count=yes&$orderBy=id&$bogus=1", 8},  // conversions come first
    };
    for (const auto& c : cases)
    {
        // Preset anew for each row, so that a query that is wrongly accepted cannot pass with the
        // 400 of the row before.
        int status = 0;
        EXPECT_EQ(refusal([&] { api_helper::parseQueryParameters(c.query); }, &status), c.message) << c.query;
        EXPECT_EQ(status, 400) << c.query;
    }
}

TEST(ApiQueryParametersTest, OrderByKeepsTheFirstTwoParts)
{
    // The surplus words are ignored, but the second part must still be exactly asc or desc, as the
    // refused queries show.
    const QueryParameters p = api_helper::parseQueryParameters("?$orderBy=name asc extra words");
    EXPECT_EQ(p.orderBy, "name");
    EXPECT_EQ(p.orderDirection, "asc");
}

TEST(ApiQueryParametersTest, IdTypes)
{
    // An unknown type is not refused while parsing; it reads as None, the same as an absent one.
    const std::vector<std::pair<std::string, QueryParameters::IdType>> cases{
        {"uuid", QueryParameters::IdType::Uuid}, {"UUID", QueryParameters::IdType::Uuid},
        {"Sha1", QueryParameters::IdType::Sha1}, {"SHA256", QueryParameters::IdType::Sha256},
        {"md5", QueryParameters::IdType::None},  {"", QueryParameters::IdType::None},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(api_helper::parseQueryParameters("?$idType=" + text).getIdType(), type) << text;
}

TEST(ApiQueryParametersTest, DeviceUuid)
{
    const auto device = [](const std::string& query) {
        return api_helper::parseDeviceUuid(api_helper::parseQueryParameters(query));
    };
    // An absent device is no error but means that there is no device filter. An empty one is
    // refused with 12 and an unreadable one with 10.
    EXPECT_EQ(device("?$top=1"), std::nullopt);
    EXPECT_EQ(device("?$device={0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"),
              utils::parseUuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    EXPECT_EQ(device("?$device=0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
              utils::parseUuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    EXPECT_EQ(refusal([&] { device("?$device="); }), 12);
    EXPECT_EQ(refusal([&] { device("?$device=laptop-7"); }), 10);
    EXPECT_EQ(refusal([&] { device("?$device=0a1b2c3d-4e5f60718293a4b5c6d7e8f9"); }), 10);  // some dashes only
}

TEST(ApiQueryParametersTest, DetectionUuidIsStrictAndMustExist)
{
    const auto known = utils::parseUuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // Knows a single uuid, so getting 77 back proves that the text was read into that very uuid
    // before the lookup was asked.
    const api_helper::UuidToIdLookup lookup = [&](const boost::uuids::uuid& uuid) -> std::optional<std::int64_t> {
        if (uuid == known)
            return 77;
        return std::nullopt;
    };
    EXPECT_EQ(api_helper::parseUuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", lookup), 77);
    int status = 0;
    // Braces and missing dashes are refused here, although parseDeviceUuid takes both.
    EXPECT_EQ(refusal([&] { api_helper::parseUuid("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", lookup); }, &status), 10);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(refusal([&] { api_helper::parseUuid("0a1b2c3d4e5f60718293a4b5c6d7e8f9", lookup); }), 10);
    EXPECT_EQ(refusal([&] { api_helper::parseUuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg", lookup); }), 10);
    // Well formed but unknown to the lookup: 404 instead of the 400 for unreadable text.
    EXPECT_EQ(refusal([&] { api_helper::parseUuid("ffffffff-4e5f-6071-8293-a4b5c6d7e8f9", lookup); }, &status), 13);
    EXPECT_EQ(status, 404);
}

TEST(ApiQueryParametersTest, ExclusionReferenceByIdOrUuid)
{
    const auto known = utils::parseUuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    const api_helper::UuidToIdLookup lookup = [&](const boost::uuids::uuid& uuid) -> std::optional<std::int64_t> {
        if (uuid == known)
            return 31;
        return std::nullopt;
    };
    const auto request = [](const std::string& query, const std::string& exclusion) {
        web::HttpRequest r;
        // The id and the query text travel as named arguments of the request. parseQueryWithId is
        // given the name of the id argument, while the query is found under QUERY.
        r.arguments = {{"EXCLUSION", exclusion}, {"QUERY", query}};
        return r;
    };

    struct Case
    {
        std::string query;
        std::string exclusion;
        std::int64_t id;  // when no error
        int message;      // -1: none
        int status;
    };
    // $idType decides how the id is read: None, which "bogus" also gives, means a signed 32-bit
    // decimal number, and uuid means a lookup. Both digest types are refused with 5 even for a
    // readable number. A malformed uuid gives 10 with status 404 here, whereas parseUuid alone
    // gives 400.
    const std::vector<Case> cases{
        {"", "12", 12, -1, 0},
        {"?$idType=bogus", "-12", -12, -1, 0},
        {"", "+12", 12, -1, 0},
        {"?$idType=uuid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", 31, -1, 0},
        {"", "12x", 0, 4, 400},
        {"", "", 0, 4, 400},
        {"", "2147483648", 0, 4, 400},
        {"", "+-1", 0, 4, 400},
        {"?$idType=uuid", "0a1b2c3d-4e5f-6071-8293", 0, 10, 404},
        {"?$idType=UUID", "ffffffff-4e5f-6071-8293-a4b5c6d7e8f9", 0, 13, 404},
        {"?$idType=sha1", "12", 0, 5, 400},
        {"?$idType=sha256", "12", 0, 5, 400},
        {"?$bogus=1", "12", 0, 2, 400},
    };
    for (const auto& c : cases)
    {
        const web::HttpRequest r = request(c.query, c.exclusion);
        std::int64_t id = 0;
        int status = 0;
        const int message = refusal([&] { id = api_helper::parseQueryWithId(r, "EXCLUSION", lookup); }, &status);
        EXPECT_EQ(message, c.message) << c.query << " " << c.exclusion;
        // A row without an error has no status to compare, and a refused row has no id, so only
        // one of the two is checked.
        if (c.message == -1)
        {
            EXPECT_EQ(id, c.id) << c.exclusion;
        }
        else
        {
            EXPECT_EQ(status, c.status) << c.query << " " << c.exclusion;
        }
    }
}

}  // namespace api_query_parameters_test
