#include "web/handlers/DetectionsLinkHandler.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/filters/Filter.h"
#include "common/filters/FilterParsers.h"
#include "common/filters/FilterSyntaxError.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "web/api/ApiError.h"
#include "web/handlers/ConsoleLinks.h"
#include "web/handlers/DeepLinkSupport.h"
#include "web/handlers/IPublicBaseUrl.h"
#include "web/http/ErrorReplies.h"

namespace web
{
namespace
{

constexpr const char* kIncorrectUuid = "Incorrect UUID. Correct format: 8-4-4-4-12 (36 characters including dashes)";

std::optional<std::int64_t> alarmIdOf(da::IAlarmLookupsData& data, const boost::uuids::uuid& uuid)
{
    return data.getAlarmByUuid(uuid);
}

}  // namespace

HttpReply DetectionsLinkHandler::detectionsLink(const HttpRequest& request) const
{
    const api_helper::QueryParameters parameters = readDeepLinkQuery(request);
    return listPageRedirect(m_baseUrl.baseUrl(request), "detections", parameters, [this](std::string_view filter) {
        const std::shared_ptr<da::IAlarmRecordsData> data = m_machines();
        return filter_parsers::parseDetectionsFilter(filter, [&](const boost::uuids::uuid& uuid) -> std::int64_t {
            return data->getMachineByUuid(uuid).value_or(0);
        });
    });
}

HttpReply DetectionsLinkHandler::detectionLink(const HttpRequest& request) const
{
    return detectionPageLink(request, false);
}

HttpReply DetectionsLinkHandler::detectionExclusionLink(const HttpRequest& request) const
{
    return detectionPageLink(request, true);
}

HttpReply DetectionsLinkHandler::detectionPageLink(const HttpRequest& request, bool exclusion) const
{
    const api_helper::QueryParameters parameters = readDeepLinkQuery(request);
    if (parameters.getIdType() != api_helper::QueryParameters::IdType::Uuid)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::string base = m_baseUrl.baseUrl(request);
    const std::shared_ptr<da::IAlarmLookupsData> data = m_alarms();
    std::string capture;
    request.getParameter(capture, "ALARM");
    const auto idOf = [&](const boost::uuids::uuid& uuid) { return alarmIdOf(*data, uuid); };
    const std::array<NamedQueryParameter, 2> detail{NamedQueryParameter{"ott", parameters.ott},
                                                    NamedQueryParameter{"locale", parameters.locale}};
    if (exclusion)
    {
        const std::int64_t alarmId = api_helper::parseUuid(capture, idOf);
        return deepLinkRedirect(
            buildConsolePageLink(base, {"detection", "exclusion", std::to_string(alarmId)}, detail));
    }
    std::int64_t alarmId = 0;
    try
    {
        alarmId = api_helper::parseUuid(capture, idOf);
    }
    catch (const api_helper::ApiError& e)
    {
        if (e.messageIndex() != api_helper::api_message::ElementNotFound)
            throw std::runtime_error(kIncorrectUuid);
        const std::array<NamedQueryParameter, 3> notFound{NamedQueryParameter{"detectionNotFound", "1"},
                                                          NamedQueryParameter{"ott", parameters.ott},
                                                          NamedQueryParameter{"locale", parameters.locale}};
        return deepLinkRedirect(buildConsolePageLink(base, {"dashboard", "detections"}, notFound));
    }
    return deepLinkRedirect(buildConsolePageLink(base, {"detection", std::to_string(alarmId)}, detail));
}

}  // namespace web
