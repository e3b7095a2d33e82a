#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "common/json/JsonValue.h"
#include "db/access/ActivitySummary.h"
#include "web/handlers/Paging.h"
#include "web/http/HttpReply.h"

namespace da
{
class EventFilter;
class EventFilterSet;
class IProcessesData;
}  // namespace da

namespace utils
{
class ISerializer;
}  // namespace utils

namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace web
{

// One page of what processes did, as the console's action lists show it: the actions and, when the
// request asked for it ("getTotalCount" true), how many match in all (otherwise 0).
struct ActionsPage
{
    da::ActivitySummary actions;
    std::uint64_t totalCount = 0;
};

// Whether the request asks for the count of every matching action ("getTotalCount").
bool readActionsTotalCountFlag(const utils::JsonValuePtr& request);

// The actions the filters select, each with its process read through data; none when the stored events
// cannot be read.
std::optional<ActionsPage> readActionsPage(events::IStoredEventsSource& storedEvents, const da::EventFilterSet& filters,
                                           bool withTotalCount, da::IProcessesData& data);

// "totalCount" and "actions" as members of the object the serializer is in.
void writeActionsPage(utils::ISerializer& serializer, const ActionsPage& page);

// The reply of a console action list: the page of the actions the scope selects (the request's paging first,
// its "path" filter last) as {"totalCount", "actions"} with what extra writes into the same object, the
// count when the request's "getTotalCount" asks for it; 500 when the stored events cannot be read.
HttpReply actionsPageReply(events::IStoredEventsSource& storedEvents, const Paging& paging,
                           const utils::JsonValuePtr& request,
                           std::initializer_list<std::shared_ptr<const da::EventFilter>> scope,
                           da::IProcessesData& data, const std::function<void(utils::ISerializer&)>& extra = {});

}  // namespace web
