#pragma once

#include "db/access/DataAccessRecords.h"
#include "db/access/EventTypeCounters.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// Writers of the users' background tasks, purge runs and the per-kind event counters. Every task writes
// "id", "type", "name", "state", "creatorName", "created" and "progress" first, then its own members.

utils::ISerializer& serializeRuleMatchingTask(utils::ISerializer& serializer, const da::RuleMatchingTaskInfo& task);
utils::ISerializer& serializeSearchTask(utils::ISerializer& serializer, const da::SearchTaskInfo& task);
utils::ISerializer& serializeResolveExclusionsTask(utils::ISerializer& serializer,
                                                   const da::ResolveExclusionsTaskInfo& task);
// {"start", "stop", "message", "status"}
utils::ISerializer& serializePurgeStats(utils::ISerializer& serializer, const da::PurgeStats& stats);
// The fifteen counters, zero ones included.
utils::ISerializer& serializeEventTypeCounters(utils::ISerializer& serializer, const da::EventTypeCounters& counters);

}  // namespace web
