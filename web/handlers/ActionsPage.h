#pragma once

#include <cstdint>
#include <optional>

#include "common/json/JsonValue.h"
#include "db/access/ActivitySummary.h"

namespace da
{
class EventFilterSet;
class IProcessesData;
}  // namespace da

namespace utils
{
class ISerializer;
}  // namespace utils

namespace web
{

class IStoredEventsSource;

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
std::optional<ActionsPage> readActionsPage(IStoredEventsSource& storedEvents, const da::EventFilterSet& filters,
                                           bool withTotalCount, da::IProcessesData& data);

// "totalCount" and "actions" as members of the object the serializer is in.
void writeActionsPage(utils::ISerializer& serializer, const ActionsPage& page);

}  // namespace web
