#pragma once

// The steps of gathering an incident's context from the database that stand on their own.

#include <string>
#include <vector>

#include "cloud/incidents/IncidentContext.h"
#include "cloud/incidents/IncidentObjects.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace da
{
class IAlarmDetailsData;
class IIncidentContextData;
class IProcessesData;
struct ProcessTreeNodes;
}  // namespace da

namespace kelvo_incidents
{

// How far an indicator's process tree reaches around its process.
struct ProcessTreeLimits
{
    int maxAncestorsDistance = 100;
    int maxDescendantsDistance = 100;
    int maxDescendantsCount = 1000;
};

// KelvoIncidentManagement.ProcessTreeMaxAncestorsDistance, ProcessTreeMaxDescendantsDistance and
// ProcessTreeMaxDescendantsCount; negative values count as 0.
ProcessTreeLimits readProcessTreeLimits(const utils::ConfigurationManager& configuration);

// The data-access areas the context is read from.
struct IncidentContextSources
{
    da::IIncidentContextData& context;
    da::IAlarmDetailsData& alarms;
    da::IProcessesData& processes;
};

// The context of an incident's objects: its detections with their Mitre techniques and process trees, the
// records of its processes and of the detections' processes (each with its executable and loaded libraries),
// and the records of its modules and of the detections' modules. Best effort: what cannot be read is logged
// and left out; errors of data access pass.
IncidentContext fetchIncidentContext(const IncidentContextSources& sources, IReporting& reporting,
                                     const ProcessTreeLimits& limits, const IncidentObjects& objects);

// One node per process of the tree, in the tree's order; a node names its parent only when the parent is in the
// same tree.
std::vector<ProcessTreeNode> toProcessTree(const da::ProcessTreeNodes& tree);

// Fills an empty "sourceProcessUuid" or "targetProcessUuid" at the top of a detection's trigger-event JSON from
// the process that "sourceProcessId" or "targetProcessId" names, when the database knows it. A text that is not
// such a document stays as it was, with one Debug line.
void fixTriggerEventProcessUuids(std::string& json, da::IProcessesData& processes, IReporting& reporting);

}  // namespace kelvo_incidents
