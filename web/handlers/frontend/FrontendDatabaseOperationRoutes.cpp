#include "web/handlers/frontend/FrontendDatabaseOperationRoutes.h"

#include <memory>
#include <optional>
#include <utility>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/IConnectionManager.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/handlers/frontend/FrontendRouteContext.h"

namespace web
{

FrontendDatabaseOperationRoutes::FrontendDatabaseOperationRoutes(const FrontendRouteContext& context, Data data,
                                                                 RunningRequestsRegistry& running,
                                                                 dbc::IConnectionManager& connections)
    : m_context(context), m_data(std::move(data)), m_running(running), m_connections(connections)
{
}

HttpReply FrontendDatabaseOperationRoutes::stopDatabaseOperationsForRequest(const HttpRequest& request,
                                                                            HttpRequestBodyView,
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
            m_context.reporting().debug("Request {} belongs to another user; {} cannot cancel it",
                                        utils::toUuidString(requestId), utils::toUuidString(caller.uuid()));
            return boost::none;
        }
        const auto [valid, processId] = m_connections.getThreadConnectionId(entry->threadId);
        if (!valid)
            return boost::none;
        return static_cast<unsigned long>(processId);
    };

    try
    {
        const std::shared_ptr<da::IDatabaseServerData> data = m_data.createData<da::IDatabaseServerData>(token);
        data->killConnection(requestId, resolveProcess);
    }
    catch (const dbc::SQLException& e)
    {
        m_context.reporting().debug("Could not cancel database query. {}", exceptionTextForLog(e.what()));
    }
    return HttpReply::stockReply(200);
}

}  // namespace web
