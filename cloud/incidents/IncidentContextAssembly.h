#pragma once

// The steps of gathering an incident's context from the database that stand on their own.

#include <string>
#include <vector>

#include "cloud/incidents/IncidentContext.h"

class IReporting;

namespace da
{
class IProcessesData;
struct ProcessTreeNodes;
}  // namespace da

namespace kelvo_incidents
{

// One node per process of the tree, in the tree's order; a node names its parent only when the parent is in the
// same tree.
std::vector<ProcessTreeNode> toProcessTree(const da::ProcessTreeNodes& tree);

// Fills an empty "sourceProcessUuid" or "targetProcessUuid" at the top of a detection's trigger-event JSON from
// the process that "sourceProcessId" or "targetProcessId" names, when the database knows it. A text that is not
// such a document stays as it was, with one Debug line.
void fixTriggerEventProcessUuids(std::string& json, da::IProcessesData& processes, IReporting& reporting);

}  // namespace kelvo_incidents
