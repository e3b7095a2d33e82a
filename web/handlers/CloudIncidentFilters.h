#pragma once

// The console's incident list filter turned into the cloud incident service's filters. Included by the
// sources that build incident service requests only: it pulls in the generated schema headers.

#include "cloud/incidents/IncidentFilterList.h"
#include "common/json/JsonValue.h"
#include "common/utils/Ticks.h"

namespace web
{
class VirtualUsersManager;
}  // namespace web

namespace groups
{
class IGroupsManager;
}

namespace web
{

// The filters of the body's "localFilters"."filterTree", after the default filter, in the order of the tree's
// leaves ("AND" arrays nest to any depth). Columns, comparisons and values the service has no counterpart
// for are dropped. A relative time ("7d") counts back from now. virtualUsers may be null. Throws
// std::invalid_argument "Invalid timestamp format" for a time that is neither relative nor a date and time.
kelvo_incidents::IncidentFilterList buildIncidentFilters(const utils::JsonValuePtr& body,
                                                         groups::IGroupsManager& groups,
                                                         const VirtualUsersManager* virtualUsers, utils::TimePoint now);

}  // namespace web
