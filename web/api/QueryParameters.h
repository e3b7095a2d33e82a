#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace web
{
struct HttpRequest;
}  // namespace web

namespace api_helper
{

// What a REST route's query string ("?$top=10&$filter=...") asks for. A member is absent until the
// query (or, for requestTemplate and objectId, the handler) sets it; an empty value is a present,
// empty text.
struct QueryParameters
{
    enum class IdType : std::int32_t
    {
        None = 0,
        Uuid = 1,
        Sha1 = 2,
        Sha256 = 3,
    };

    // Set by the handler: 0 asks for a block-hash body, 1 for a selection body.
    std::optional<std::uint32_t> requestTemplate;
    std::optional<bool> count;
    std::optional<std::string> filter;
    // Set by the handler: the object named by the route, as text.
    std::optional<std::string> objectId;
    std::optional<std::string> idType;
    // The field name of "$orderBy"; its direction goes to orderDirection.
    std::optional<std::string> orderBy;
    std::optional<std::string> orderDirection;
    std::optional<std::string> select;
    std::optional<std::uint32_t> skip;
    std::optional<std::uint32_t> top;
    std::optional<std::string> code;
    std::optional<std::string> ott;
    std::optional<std::string> locale;
    std::optional<std::string> apply;
    std::optional<std::string> subpage;
    std::optional<std::string> pageSize;
    std::optional<std::string> pageToken;
    std::optional<std::string> accessGroup;
    std::optional<std::string> device;

    // "$idType" compared without regard to ASCII case; None when absent or unknown.
    IdType getIdType() const;
};

// Parses the text of the route argument "QUERY" (normally starting with '?', which is skipped
// unchecked). Names match without regard to ASCII case and the first piece of a name wins; a piece
// that is left over, a value of the wrong form or a malformed "$orderBy" throws ApiError 400.
QueryParameters parseQueryParameters(std::string_view query);

// The UUID of "$device", or nothing when the query has none. An empty value and a text that is no
// UUID throw ApiError 400.
std::optional<boost::uuids::uuid> parseDeviceUuid(const QueryParameters& parameters);

// Resolves a UUID to the numeric id of the record it names; nothing when there is no such record.
using UuidToIdLookup = std::function<std::optional<std::int64_t>(const boost::uuids::uuid&)>;

// True for exactly 36 characters in the 8-4-4-4-12 grouping of hexadecimal digits of either case.
bool isStrictUuidText(std::string_view text);

// The id of the detection that the strict UUID text names: ApiError 400 for a malformed text, 404
// when the lookup knows no such detection.
std::int64_t parseUuid(std::string_view text, const UuidToIdLookup& detectionIdOf);

// Parses the request's query and returns the id of the record that the route argument argumentName
// names: a decimal id without "$idType", a UUID resolved through the lookup with "$idType=uuid".
std::int64_t parseQueryWithId(const web::HttpRequest& request, std::string_view argumentName,
                              const UuidToIdLookup& idOfUuid);

}  // namespace api_helper
