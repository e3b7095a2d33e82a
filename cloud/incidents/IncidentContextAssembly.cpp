#include "cloud/incidents/IncidentContextAssembly.h"

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessTree.h"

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

}  // namespace kelvo_incidents
