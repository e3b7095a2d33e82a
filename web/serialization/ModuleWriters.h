#pragma once

#include <vector>

#include "db/access/ActivitySummary.h"
#include "db/access/IncidentSummaries.h"
#include "db/access/ModuleFilteringRule.h"
#include "db/access/ProcessTree.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// Writers of modules, processes, their activity and the process tree. The process of an activity entry
// is written by serializeActivityProcess (ProcessWriter.h).

utils::ISerializer& serializeIncidentModule(utils::ISerializer& serializer, const da::IncidentModule& module);
utils::ISerializer& serializeModuleFilteringRule(utils::ISerializer& serializer, const da::ModuleFilteringRule& rule);
utils::ISerializer& serializeIncidentProcess(utils::ISerializer& serializer, const da::IncidentProcess& process);

// {"fileModifications", "fileReads", "regKeysModifications", "networkConnections", "urlConnections",
// "droppedExecutables", "dnsResolutions"}, each an array of entries.
utils::ISerializer& serializeActivitySummary(utils::ISerializer& serializer, const da::ActivitySummary& summary);
// [{"value", "processesAndQuantities", "firstEventId"}...]
utils::ISerializer& serializeActivityEntries(utils::ISerializer& serializer,
                                             const std::vector<da::ActivityEntry>& entries);
// [[{process}, {"counter", "parameters"}]...]: every quantity is a pair of the process and its counts.
utils::ISerializer& serializeProcessQuantities(utils::ISerializer& serializer,
                                               const std::vector<da::ProcessQuantity>& quantities);

// The members of a tree node, written into an object the caller has opened: "id", "pid", "status",
// "terminated", "name", "sha1", "sha256", "subprocessesCount", "integrityLevel".
utils::ISerializer& serializeProcessTreeNodeMembers(utils::ISerializer& serializer, const da::ProcessTreeNode& node);
// The node, its parent id and depth, its direct children (without their own children) and detections.
utils::ISerializer& serializeProcessTreeNode(utils::ISerializer& serializer, const da::ProcessTreeNodeInfo& node);
utils::ISerializer& serializeProcessTreeAlarm(utils::ISerializer& serializer, const da::ProcessTreeAlarm& alarm);

}  // namespace web
