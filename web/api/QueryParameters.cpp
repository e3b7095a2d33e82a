/*
 * Turns a route's query string into QueryParameters and resolves the ids and UUIDs that routes
 * name. parseQueryParameters cuts the text into pieces, lets each entry of kNamedMembers claim at
 * most one piece and convert its value, and refuses the query if a piece is left unclaimed.
 * parseQueryWithId builds on it: the parsed "$idType" decides whether the route argument is read
 * as a decimal number or as a UUID handed to the caller's lookup. Bad input leaves these functions
 * as an ApiError carrying the HTTP status, so a returned value has passed its checks.
 */
#include "web/api/QueryParameters.h"

#include <array>
#include <charconv>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "web/api/ApiError.h"
#include "web/http/HttpRequest.h"
#include "web/util/TrimmedText.h"

namespace api_helper
{
namespace query_parameters_detail
{

[[noreturn]] void refuseValue()
{
    throw ApiError(400, api_message::IncorrectQueryType);
}

// "1", "+1", "001", "0", "-0", "+000": a sign (minus only for false), zeros, then the digit.
bool toBool(std::string_view text)
{
    if (text.empty())
        refuseValue();
    const char digit = text.back();
    if (digit != '0' && digit != '1')
        refuseValue();
    std::string_view rest = text.substr(0, text.size() - 1);
    // Only one sign is removed: "-1" keeps its minus because the digit is not 0, and the zero
    // check below then refuses it.
    if (!rest.empty() && (rest.front() == '+' || (rest.front() == '-' && digit == '0')))
        rest.remove_prefix(1);
    if (rest.find_first_not_of('0') != std::string_view::npos)
        refuseValue();
    return digit == '1';
}

// An optional sign and decimal digits whose value fits 32 bits; a minus sign negates modulo 2^32,
// so -1 reads as 4294967295 as clients of the API have come to rely on.
std::uint32_t toUInt32(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-')
        refuseValue();
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The number must fill the whole text and fit: "12a" and "4294967296" are both refused.
    if (error != std::errc{} || end != text.data() + text.size())
        refuseValue();
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

// How one named member takes its value from the query.
struct NamedMember
{
    std::string_view name;
    // Converts the value and stores it in its member; throws ApiError when the form is wrong.
    void (*store)(QueryParameters&, std::string_view);
};

// The member pointer is a template argument, so each member gets its own function with the plain
// signature that NamedMember::store needs.
template <std::optional<std::string> QueryParameters::*Member>
void storeText(QueryParameters& parameters, std::string_view value)
{
    parameters.*Member = std::string(value);
}

template <std::optional<std::uint32_t> QueryParameters::*Member>
void storeUInt32(QueryParameters& parameters, std::string_view value)
{
    parameters.*Member = toUInt32(value);
}

void storeCount(QueryParameters& parameters, std::string_view value)
{
    parameters.count = toBool(value);
}

// In member order: a bad value of an earlier member is the one reported.
constexpr std::array<NamedMember, 16> kNamedMembers{{
    {"$count", &storeCount},
    {"$filter", &storeText<&QueryParameters::filter>},
    {"$idType", &storeText<&QueryParameters::idType>},
    {"$orderBy", &storeText<&QueryParameters::orderBy>},
    {"$select", &storeText<&QueryParameters::select>},
    {"$skip", &storeUInt32<&QueryParameters::skip>},
    {"$top", &storeUInt32<&QueryParameters::top>},
    {"code", &storeText<&QueryParameters::code>},
    {"ott", &storeText<&QueryParameters::ott>},
    {"locale", &storeText<&QueryParameters::locale>},
    {"$apply", &storeText<&QueryParameters::apply>},
    {"$subpage", &storeText<&QueryParameters::subpage>},
    {"$pageSize", &storeText<&QueryParameters::pageSize>},
    {"$pageToken", &storeText<&QueryParameters::pageToken>},
    {"$accessGroup", &storeText<&QueryParameters::accessGroup>},
    {"$device", &storeText<&QueryParameters::device>},
}};

// The parts are views into text, which must outlive them. There is always at least one: "a&&b"
// gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true)
    {
        const auto next = text.find(separator, start);
        if (next == std::string_view::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, next - start));
        start = next + 1;
    }
}

void splitOrderBy(QueryParameters& parameters)
{
    const auto parts = splitKeepingEmpty(*parameters.orderBy, ' ');
    // Exactly one space must part field and direction: "name  desc" with two spaces has an empty
    // second part and is refused. Parts after the second are ignored.
    if (parts.size() < 2 || parts[0].empty() || (parts[1] != "asc" && parts[1] != "desc"))
        throw ApiError(400, api_message::OrderByForm);
    // Both parts are views into orderBy's own text, so the direction is copied out before orderBy
    // is overwritten; the other order would read replaced text.
    parameters.orderDirection = std::string(parts[1]);
    parameters.orderBy = std::string(parts[0]);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isStrictUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The four dash positions close the groups of 8, 4, 4 and 4 digits; the last 12 run to the
        // end.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(text[i]))
            return false;
    }
    return true;
}

// The caller picks the status for a malformed text, while a well-formed UUID that the lookup does
// not know gives 404 in either case.
std::int64_t idOfStrictUuid(std::string_view text, const UuidToIdLookup& idOf, std::int32_t malformedStatus)
{
    if (!isStrictUuid(text))
        throw ApiError(malformedStatus, api_message::IncorrectUuid);
    const auto id = idOf(utils::parseUuid(text));
    if (!id)
        throw ApiError(404, api_message::ElementNotFound);
    return *id;
}

}  // namespace query_parameters_detail

QueryParameters::IdType QueryParameters::getIdType() const
{
    if (!idType)
        return IdType::None;
    if (utils::equalsIgnoringAsciiCase(*idType, "uuid"))
        return IdType::Uuid;
    if (utils::equalsIgnoringAsciiCase(*idType, "sha1"))
        return IdType::Sha1;
    if (utils::equalsIgnoringAsciiCase(*idType, "sha256"))
        return IdType::Sha256;
    // An unknown type such as "md5" ends here like an absent one, so parseQueryWithId goes on to
    // read the object as a decimal id.
    return IdType::None;
}

QueryParameters parseQueryParameters(std::string_view query)
{
    using namespace query_parameters_detail;
    QueryParameters parameters;
    if (query.empty())
        return parameters;

    // Claimed pieces are erased one by one, and a list lets that happen without moving the others.
    std::list<std::string_view> pieces;
    for (const auto piece : splitKeepingEmpty(query.substr(1), '&'))
        pieces.push_back(piece);

    for (const auto& member : kNamedMembers)
    {
        for (auto piece = pieces.begin(); piece != pieces.end(); ++piece)
        {
            const auto equals = piece->find('=');
            // A piece needs exactly one '=': "$filter=a=b" matches no member and is refused as
            // left over.
            if (equals == std::string_view::npos || piece->find('=', equals + 1) != std::string_view::npos)
                continue;
            if (!utils::equalsIgnoringAsciiCase(web::trimmedText(piece->substr(0, equals)), member.name))
                continue;
            member.store(parameters, web::trimmedText(piece->substr(equals + 1)));
            // Erasing invalidates the iterator, so the loop has to be left at once.
            pieces.erase(piece);
            break;
        }
    }

    if (parameters.orderBy)
        splitOrderBy(parameters);
    // A repeated name also ends here, because only its first piece was erased. So does the empty
    // piece that a trailing '&' or a lone "?" produces.
    if (!pieces.empty())
        throw ApiError(400, api_message::UnrecognizedParameters);
    return parameters;
}

std::optional<boost::uuids::uuid> parseDeviceUuid(const QueryParameters& parameters)
{
    if (!parameters.device)
        return std::nullopt;
    // An empty value is told apart from a malformed one by its own message.
    if (parameters.device->empty())
        throw ApiError(400, api_message::IncorrectDeviceUuid);
    auto uuid = utils::tryParseUuid(*parameters.device, true);
    if (!uuid)
        throw ApiError(400, api_message::IncorrectUuid);
    return uuid;
}

bool isStrictUuidText(std::string_view text)
{
    return query_parameters_detail::isStrictUuid(text);
}

std::int64_t parseUuid(std::string_view text, const UuidToIdLookup& detectionIdOf)
{
    return query_parameters_detail::idOfStrictUuid(text, detectionIdOf, 400);
}

std::int64_t parseQueryWithId(const web::HttpRequest& request, std::string_view argumentName,
                              const UuidToIdLookup& idOfUuid)
{
    std::string query;
    request.getParameter(query, "QUERY");
    // The query is parsed before the id is looked at, so a faulty query is reported first.
    QueryParameters parameters = parseQueryParameters(query);
    std::string objectId;
    if (request.getParameter(objectId, argumentName))
        parameters.objectId = objectId;

    // An empty objectId counts as malformed: 400 when read as a decimal id, 404 when read as a
    // UUID.
    switch (parameters.getIdType())
    {
    case QueryParameters::IdType::None: {
        std::int32_t id = 0;
        // "+5" loses its plus and reads as 5, while "+-5" keeps it so that from_chars refuses the
        // text.
        std::string_view digits = objectId;
        // from_chars takes a minus sign but not a plus sign.
        if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
            digits.remove_prefix(1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 10);
        // The id must fit a signed 32-bit number, although the return type is wider: 2147483648
        // gives 400, and "-5" is accepted as -5.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
            throw ApiError(400, api_message::IdOutOfRange);
        return id;
    }
    case QueryParameters::IdType::Uuid: {
        // A malformed exclusion UUID names nothing that could be found: clients of this route hear 404.
        return query_parameters_detail::idOfStrictUuid(objectId, idOfUuid, 404);
    }
    case QueryParameters::IdType::Sha1:
    case QueryParameters::IdType::Sha256:
        // Hash types name no record here and fall through to the error below the switch.
        break;
    }
    throw ApiError(400, api_message::InvalidIdType);
}

}  // namespace api_helper
