#include "web/handlers/EndpointsLinkHandler.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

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

constexpr std::array<std::string_view, 4> kComputerTabs = {"executables", "scripts", "events", "terminal"};

}  // namespace

HttpReply EndpointsLinkHandler::endpointLink(const HttpRequest& request) const
{
    const api_helper::QueryParameters parameters = readDeepLinkQuery(request);
    if (parameters.getIdType() != api_helper::QueryParameters::IdType::Uuid)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::shared_ptr<da::IAlarmRecordsData> data = m_machines();
    std::string capture;
    request.getParameter(capture, "MACHINE");
    boost::uuids::uuid uuid{};
    try
    {
        uuid = boost::uuids::string_generator()(capture);
    }
    catch (const std::exception&)
    {
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
    }
    const std::optional<std::int32_t> machineId = data->getMachineByUuid(uuid);
    if (!machineId)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    const std::string_view tab = parameters.subpage && std::find(kComputerTabs.begin(), kComputerTabs.end(),
                                                                 *parameters.subpage) != kComputerTabs.end()
                                     ? std::string_view(*parameters.subpage)
                                     : std::string_view("details");
    const std::array<NamedQueryParameter, 2> detail{NamedQueryParameter{"ott", parameters.ott},
                                                    NamedQueryParameter{"locale", parameters.locale}};
    return deepLinkRedirect(
        buildConsolePageLink(m_baseUrl.baseUrl(request), {"machines", std::to_string(*machineId), tab}, detail));
}

}  // namespace web
