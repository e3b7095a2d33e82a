#include "web/handlers/FrontendHandler.h"

#include <memory>
#include <optional>
#include <string>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/SQLException.h"
#include "db/access/IDataAccess.h"
#include "db/manager/IConnectionManager.h"
#include "web/access/AccessChecker.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/http/HttpError.h"

namespace web
{

FrontendHandler::FrontendHandler(IReporting& reporting, const HandlerCapabilityDataAccess& data,
                                 RunningRequestsRegistry& running, dbc::IConnectionManager& connections)
    : m_reporting(reporting), m_data(data), m_running(running), m_connections(connections)
{
}

FrontendHandler::FrontendHandler(IReporting& reporting, const HandlerCapabilityDataAccess& data,
                                 RunningRequestsRegistry& running, dbc::IConnectionManager& connections,
                                 const FrontendConsoleServices& services)
    : m_reporting(reporting),
      m_data(data),
      m_running(running),
      m_connections(connections),
      m_services(std::make_unique<const FrontendConsoleServices>(services))
{
}

FrontendHandler::~FrontendHandler() = default;

std::optional<TimingSample> FrontendHandler::startTiming(std::string_view member) const
{
    if (!m_services || !m_services->telemetry)
        return std::nullopt;
    return m_services->telemetry->startTimingSample("FrontendHandler::" + std::string(member));
}

const HandlerCapabilityJsonGenerator& FrontendHandler::grid() const
{
    if (!m_services || !m_services->grid)
        throw HttpError(503);
    return *m_services->grid;
}

const HandlerAccessContext& FrontendHandler::access() const
{
    if (!m_services)
        throw HttpError(503);
    return m_services->access;
}

bool FrontendHandler::canSeeNode(const groups::INodePtr& node, const jwt::Token& token) const
{
    return access().checkerFor(token.getUserUuid()).canAccessObject(node);
}

HttpReply FrontendHandler::stopDatabaseOperationsForRequest(const HttpRequest& request, HttpRequestBodyView,
                                                            const jwt::Token& token)
{
    boost::uuids::uuid requestId{};
    if (!request.getUuidArgument(requestId, "UUID"))
        return HttpReply::stockReply(200);

    const jwt::Token::UserUuid caller = token.getUserUuid();
    // The registry's lock is held only for the look-up; the connection manager takes its own afterwards.
    auto resolveProcess = [this, &requestId, &caller]() -> boost::optional<unsigned long> {
        const std::optional<RunningRequestsRegistry::Entry> entry = m_running.find(requestId);
        if (!entry)
            return boost::none;
        if (entry->owner != caller)
        {
            m_reporting.debug("Request {} belongs to another user; {} cannot cancel it", utils::toUuidString(requestId),
                              utils::toUuidString(caller.uuid()));
            return boost::none;
        }
        const auto [valid, processId] = m_connections.getThreadConnectionId(entry->threadId);
        if (!valid)
            return boost::none;
        return static_cast<unsigned long>(processId);
    };

    try
    {
        const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
        data->killConnection(requestId, resolveProcess);
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.debug("Could not cancel database query. {}", e.what());
    }
    return HttpReply::stockReply(200);
}

}  // namespace web
