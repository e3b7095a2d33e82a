#include "web/handlers/ActionsPage.h"

#include "common/json/JsonObject.h"
#include "common/serialization/ISerializer.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/ProcessActionsCollector.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

bool readActionsTotalCountFlag(const utils::JsonValuePtr& request)
{
    if (const utils::JsonValuePtr member = request->asObject().find("getTotalCount"))
        return member->asBool();
    return false;
}

std::optional<ActionsPage> readActionsPage(IStoredEventsSource& storedEvents, const da::EventFilterSet& filters,
                                           bool withTotalCount, da::IProcessesData& data)
{
    ActionsPage page;
    const bool read = storedEvents.read([&](da::StoredEventsAccess& events) {
        return da::getActions(
            events, page.actions, withTotalCount ? &page.totalCount : nullptr, filters, {},
            [&data](da::Process* process, std::int64_t id) { return data.getProcessBasics(process, id); });
    });
    if (!read)
        return std::nullopt;
    return page;
}

void writeActionsPage(utils::ISerializer& serializer, const ActionsPage& page)
{
    serializer.writeName("totalCount");
    serializer.writeNumber(page.totalCount);
    serializer.writeName("actions");
    serializeActivitySummary(serializer, page.actions);
}

}  // namespace web
