#pragma once

#include "db/access/DataAccessRecords.h"
#include "db/access/EventTypeCounters.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/access/SearchTaskInfo.h"

class ISerializer;

namespace web
{

// Writers of the users' background tasks, purge runs and the per-kind event counters. Every task writes
// "id", "type", "name", "state", "creatorName", "created" and "progress" first, then its own members.

ISerializer& serializeRuleMatchingTask(ISerializer& serializer, const da::RuleMatchingTaskInfo& task);
ISerializer& serializeSearchTask(ISerializer& serializer, const da::SearchTaskInfo& task);
ISerializer& serializeResolveExclusionsTask(ISerializer& serializer, const da::ResolveExclusionsTaskInfo& task);
// {"start", "stop", "message", "status"}
ISerializer& serializePurgeStats(ISerializer& serializer, const da::PurgeStats& stats);
// The fifteen counters, zero ones included.
ISerializer& serializeEventTypeCounters(ISerializer& serializer, const da::EventTypeCounters& counters);

}  // namespace web
