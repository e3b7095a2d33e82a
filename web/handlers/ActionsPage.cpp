/*
 * Answers an action list request in one pass: it builds the filters, reads the matching actions
 * from the stored events, and writes them as one JSON object. actionsPageReply drives the other
 * functions, which can also be used separately by handlers that need a different reply. The page
 * is read completely before any JSON is written, so a failed read never leaves a half-written
 * reply.
 */
#include "web/handlers/ActionsPage.h"

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/serialization/ISerializer.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/PathEventFilter.h"
#include "events/stored/ProcessActionsCollector.h"
#include "events/stored/RangeEventFilter.h"
#include "web/handlers/EventFilterRequest.h"
#include "web/http/ErrorReplies.h"
#include "web/serialization/ModuleWriters.h"

namespace web
{

bool readActionsTotalCountFlag(const utils::JsonValuePtr& request)
{
    // An absent member means no count is wanted.
    if (const utils::JsonValuePtr member = request->asObject().find("getTotalCount"))
        return member->asBool();
    return false;
}

std::optional<ActionsPage> readActionsPage(events::IStoredEventsSource& storedEvents, const da::EventFilterSet& filters,
                                           bool withTotalCount, da::IProcessesData& data)
{
    ActionsPage page;
    const bool read = storedEvents.read([&](da::StoredEventsAccess& events) {
        // Without the flag a null pointer goes in place of the count, so page.totalCount keeps its
        // initial 0.
        return da::getActions(events, page.actions, withTotalCount ? &page.totalCount : nullptr, filters, {},
                              [&data](da::Process* process, std::int64_t id) {
                                  std::optional<da::Process> stored = data.getProcessBasics(id);
                                  // Returning false tells getActions that no process is stored
                                  // under this id; *process is then left untouched.
                                  if (!stored)
                                      return false;
                                  *process = std::move(*stored);
                                  return true;
                              });
    });
    // A page is returned only after a successful read, so whatever a failed one had put into it is
    // dropped.
    if (!read)
        return std::nullopt;
    return page;
}

void writeActionsPage(utils::ISerializer& serializer, const ActionsPage& page)
{
    // Only members are written here, so the caller must have opened an object and must close it
    // afterwards.
    serializer.writeName("totalCount");
    serializer.writeNumber(page.totalCount);
    serializer.writeName("actions");
    serializeActivitySummary(serializer, page.actions);
}

HttpReply actionsPageReply(events::IStoredEventsSource& storedEvents, const Paging& paging,
                           const utils::JsonValuePtr& request,
                           std::initializer_list<std::shared_ptr<const da::EventFilter>> scope,
                           da::IProcessesData& data, const std::function<void(utils::ISerializer&)>& extra)
{
    // The filters are added in a fixed order: the page range, then the scope in the order given,
    // then the path.
    da::EventFilterSet filters;
    filters.add(std::make_shared<da::RangeEventFilter>(static_cast<std::uint64_t>(paging.offset),
                                                       static_cast<std::uint64_t>(paging.count), 0));
    for (const std::shared_ptr<const da::EventFilter>& filter : scope)
        filters.add(filter);
    // The path filter is added only when the request yields one; otherwise the scope alone limits
    // the actions.
    if (const std::optional<LikeFilter> path = readPathFilter(request))
        filters.add(std::make_shared<da::PathEventFilter>(path->pattern, path->like));

    const std::optional<ActionsPage> page =
        readActionsPage(storedEvents, filters, readActionsTotalCountFlag(request), data);
    if (!page)
        return replyForErrorCode(utils::ErrorCode::Internal);
    utils::JsonSerializer reply(false, "");
    reply.beginObject();
    writeActionsPage(reply, *page);
    // extra may be empty, and calling an empty std::function would throw. It runs while the object
    // is still open, so it must write complete members and use names other than "totalCount" and
    // "actions".
    if (extra)
        extra(reply);
    reply.endObject();
    // The text is taken only after endObject has closed the object.
    return HttpReply::jsonReply(200, reply.takeText());
}

}  // namespace web
