// What a process did, as the process page lists it: files written and read, registry keys changed,
// connections, URLs, dropped executables and DNS resolutions, read from its stored events.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/ActivitySummary.h"
#include "db/access/IDataAccess.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/PathEventFilter.h"
#include "events/stored/ProcessActionsCollector.h"
#include "events/stored/ProcessEventFilter.h"
#include "events/stored/RangeEventFilter.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/Paging.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

HttpReply FrontendHandler::processActions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("processActions");
    if (!m_services || !m_services->storedEvents)
        return HttpReply::stockReply(503);
    const utils::JsonValuePtr json = parseJsonBody(body);
    if (!json)
    {
        m_reporting.info("Cannot get process actions. Empty request was received");
        return HttpReply::stockReply(400);
    }
    const Paging paging = getPaging(request, json);
    const std::shared_ptr<da::IDataAccess> data = m_data.createDataAccess(token);
    std::int64_t processId = 0;
    // An id that is no number is the client's mistake, not the server's.
    if (!request.getUriArgumentInt64(processId, "PROCESS"))
        return HttpReply::stockReply(400);
    const ProcessComputerAccess found = checkProcessComputerAccess(*data, processId, access(), token);
    if (found.state == ProcessComputerAccess::State::Missing)
        return HttpReply::stockReply(500);
    if (found.state == ProcessComputerAccess::State::Hidden)
        return HttpReply::stockReply(403);

    bool withTotalCount = false;
    if (const utils::JsonValuePtr member = json->asObject().find("getTotalCount"))
        withTotalCount = member->asBool();

    da::EventFilterSet filters;
    filters.add(std::make_shared<da::RangeEventFilter>(static_cast<std::uint64_t>(paging.offset),
                                                       static_cast<std::uint64_t>(paging.count), 0));
    filters.add(std::make_shared<da::ProcessEventFilter>(processId, readIncludeSubprocesses(json)));
    filters.add(std::make_shared<da::GroupEventFilter>(access().groups.findById(found.process.computerId)));
    if (const std::optional<LikeFilter> path = readPathFilter(json))
        filters.add(std::make_shared<da::PathEventFilter>(path->pattern, path->like));

    da::ActivitySummary actions;
    std::uint64_t totalCount = 0;
    const bool read = m_services->storedEvents->read([&](da::StoredEventsAccess& events) {
        return da::getActions(
            events, actions, withTotalCount ? &totalCount : nullptr, filters, {},
            [&data](da::Process* process, std::int64_t id) { return data->getProcessBasics(process, id); });
    });
    if (!read)
        return HttpReply::stockReply(500);

    utils::JsonSerializer reply(false, "");
    reply.beginObject();
    reply.writeName("totalCount");
    reply.writeNumber(totalCount);
    reply.writeName("actions");
    serializeActivitySummary(reply, actions);
    reply.writeName("computerId");
    reply.writeNumber(found.process.computerId);
    reply.endObject();
    return HttpReply::jsonReply(200, reply.takeText());
}

}  // namespace web
