#include "cloud/incidents/IncidentContextAssembly.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessTree.h"
#include "db/access/RulesContentRecords.h"

namespace kelvo_incidents
{

namespace
{

void fillProcessUuid(utils::JsonObject& root, const char* uuidMember, const char* idMember,
                     da::IProcessesData& processes)
{
    const utils::JsonValuePtr uuid = root.find(uuidMember);
    if (!uuid || !uuid->asString().empty())
        return;
    const utils::JsonValuePtr id = root.find(idMember);
    if (!id)
        return;
    if (const auto process = processes.getProcessKelvoUuidById(id->asInt()))
        root.set(uuidMember, utils::JsonValue::fromUuid(process->processUuid()));
}

}  // namespace

std::vector<ProcessTreeNode> toProcessTree(const da::ProcessTreeNodes& tree)
{
    std::vector<ProcessTreeNode> nodes;
    nodes.reserve(tree.nodes.size());
    for (const auto& [id, info] : tree.nodes)
    {
        ProcessTreeNode& node = nodes.emplace_back();
        node.processUuid = info.uuid;
        node.name = info.node.name;
        node.pid = info.node.pid;
        node.timeStarted = info.startTime;
        const auto parent = tree.nodes.find(info.parentId);
        if (parent != tree.nodes.end() && parent->first != id)
            node.parentProcessUuid = parent->second.uuid;
    }
    return nodes;
}

void fixTriggerEventProcessUuids(std::string& json, da::IProcessesData& processes, IReporting& reporting)
{
    try
    {
        const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(json);
        utils::JsonObject& root = document->asObject();
        fillProcessUuid(root, "sourceProcessUuid", "sourceProcessId", processes);
        fillProcessUuid(root, "targetProcessUuid", "targetProcessId", processes);
        json = utils::JsonValue::writeShared(document);
    }
    catch (const utils::JsonParserError& error)
    {
        reporting.debug("KelvoIncidents: error veryfing UUIDs in the trigger event json: {}",
                        error.describe("parseVersion", json));
    }
}

ProcessTreeLimits readProcessTreeLimits(const utils::ConfigurationManager& configuration)
{
    ProcessTreeLimits limits;
    limits.maxAncestorsDistance =
        std::max(0, configuration.getIntAtPath("KelvoIncidentManagement.ProcessTreeMaxAncestorsDistance", 100));
    limits.maxDescendantsDistance =
        std::max(0, configuration.getIntAtPath("KelvoIncidentManagement.ProcessTreeMaxDescendantsDistance", 100));
    limits.maxDescendantsCount =
        std::max(0, configuration.getIntAtPath("KelvoIncidentManagement.ProcessTreeMaxDescendantsCount", 1000));
    return limits;
}

IncidentContext fetchIncidentContext(const IncidentContextSources& sources, IReporting& reporting,
                                     const ProcessTreeLimits& limits, const IncidentObjects& objects)
{
    IncidentContext context;
    context.incidentModules = objects.modules;
    context.incidentProcesses = objects.processes;
    std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash> processesToFetch = objects.processes;

    std::vector<boost::uuids::uuid> detections;
    detections.reserve(objects.indicators.size());
    for (const auto& [computer, detection] : objects.indicators)
        detections.push_back(detection);
    if (!detections.empty())
        context.indicators = sources.context.getIndicatorsForIncidentContext(detections);

    for (IndicatorContext& indicator : context.indicators)
    {
        if (static_cast<std::int32_t>(indicator.details.ruleId) > 0)
        {
            std::vector<da::MitreField> techniques;
            if (sources.alarms.getMitreNames(static_cast<std::int32_t>(indicator.details.ruleId), &techniques))
                for (da::MitreField& technique : techniques)
                    indicator.mitreTechniques.emplace_back(std::move(technique.id), std::move(technique.name));
            else
                reporting.error("Kelvo incidents - failed to fetch Mitre for incident context");
        }
        if (indicator.processIdentifier)
        {
            indicator.processTree.clear();
            const std::int64_t processId = sources.processes.getProcessIdByKelvoUuid(*indicator.processIdentifier);
            if (processId == -1)
                reporting.error("Kelvo incidents - failed to fetch process DB ID by Kelvo ID");
            else
            {
                da::ProcessTreeNodes tree;
                if (sources.processes.getProcessTreeForKelvo(&tree, processId, limits.maxAncestorsDistance,
                                                             limits.maxDescendantsDistance, limits.maxDescendantsCount))
                    indicator.processTree = toProcessTree(tree);
                else
                    reporting.error("Kelvo incidents - failed to fetch process tree for incident context");
            }
            processesToFetch.insert(*indicator.processIdentifier);
        }
        if (!indicator.triggerEventJson.empty())
            fixTriggerEventProcessUuids(indicator.triggerEventJson, sources.processes, reporting);
    }

    if (!processesToFetch.empty())
    {
        const std::vector<std::int64_t> ids = sources.processes.getProcessIdsByKelvoUuids(processesToFetch);
        for (ProcessContext& process : sources.context.getProcessesForIncidentContext(ids))
        {
            const da::KelvoProcessIdentifier identifier = process.identifier;
            context.processes[identifier] = std::move(process);
        }
    }
    return context;
}

}  // namespace kelvo_incidents
