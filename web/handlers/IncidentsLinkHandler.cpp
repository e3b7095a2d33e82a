/*
 * Turns shareable links into redirects to console pages, for the incident list and for one
 * incident's graph. Both routes first read the deep-link query, then build the target on the
 * public base address of the request. The single-incident route checks the identifier before it
 * enters the path: as a composite UUID while the cloud service keeps the incidents, as a 32-bit
 * decimal number otherwise.
 */
#include "web/handlers/IncidentsLinkHandler.h"

#include <array>
#include <optional>
#include <string_view>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/errors/DomainError.h"
#include "common/filters/Filter.h"
#include "common/filters/FilterParsers.h"
#include "common/filters/FilterSyntaxError.h"
#include "web/api/ApiError.h"
#include "web/handlers/ConsoleLinks.h"
#include "web/handlers/DeepLinkSupport.h"
#include "web/handlers/IPublicBaseUrl.h"
#include "web/http/ErrorReplies.h"

namespace web
{
namespace
{

// A cloud incident's id: its UUID, or the tenant's UUID and its own joined by "--". A text of neither
// form throws; the nil UUID is refused with 400.
void checkCompositeIncidentId(std::string_view text)
{
    // A UUID in its usual form has single hyphens, so a double one can stand only between two of
    // them.
    const auto separator = text.find("--");
    boost::uuids::string_generator parse;
    // The part after the separator is the incident: the 2 skips both hyphens. Without a separator
    // the whole text is parsed.
    const boost::uuids::uuid incident =
        separator == std::string_view::npos ? parse(std::string(text)) : parse(std::string(text.substr(separator + 2)));
    // Parsed for its check alone: a malformed tenant throws, and the value is dropped.
    if (separator != std::string_view::npos)
        parse(std::string(text.substr(0, separator)));
    if (incident.is_nil())
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The nil incident UUID");
}

}  // namespace

HttpReply IncidentsLinkHandler::incidentsLink(const HttpRequest& request) const
{
    const api_helper::QueryParameters parameters = readDeepLinkQuery(request);
    return listPageRedirect(m_baseUrl.baseUrl(request), "incidents", parameters,
                            [](std::string_view filter) { return filter_parsers::parseIncidentsFilter(filter); });
}

HttpReply IncidentsLinkHandler::incidentLink(const HttpRequest& request) const
{
    const api_helper::QueryParameters parameters = readDeepLinkQuery(request);
    std::string capture;
    request.getParameter(capture, "INCIDENT");
    std::string incident;
    // An empty function counts as "not in the cloud", which leads to the numeric form below.
    if (m_cloudIncidents && m_cloudIncidents())
    {
        // The caller's text goes into the link unchanged, so it has to pass this check first.
        checkCompositeIncidentId(capture);
        incident = capture;
    }
    else
    {
        switch (parameters.getIdType())
        {
        // A hash can name no incident and is answered without looking at the text further.
        case api_helper::QueryParameters::IdType::Sha1:
        case api_helper::QueryParameters::IdType::Sha256:
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        case api_helper::QueryParameters::IdType::Uuid:
            // Local incidents are known by number only: a well-formed UUID names none of them.
            if (!api_helper::isStrictUuidText(capture))
                throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
            throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
        default: {
            const auto id = parseDecimalId32(capture);
            if (!id)
                throw api_helper::ApiError(400, api_helper::api_message::IdOutOfRange);
            // Written from the parsed number, not from the caller's text.
            incident = std::to_string(*id);
        }
        }
    }
    const std::array<NamedQueryParameter, 2> detail{NamedQueryParameter{"ott", parameters.ott},
                                                    NamedQueryParameter{"locale", parameters.locale}};
    return deepLinkRedirect(buildConsolePageLink(m_baseUrl.baseUrl(request), {"incident", incident, "graph"}, detail));
}

}  // namespace web
