#include "web/serialization/ModuleWriters.h"

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "web/serialization/ComputerWriters.h"
#include "web/serialization/ProcessWriter.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

utils::ISerializer& serializeIncidentModule(utils::ISerializer& serializer, const da::IncidentModule& module)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(module.id);
    serializer.writeName("moduleHash");
    utils::writeHashes(serializer, module.moduleHash);
    utils::writeOptionalText(serializer, "name", module.name);
    utils::writeOptionalNumber(serializer, "processSignType", module.processSignType);
    utils::writeOptionalNumber(serializer, "cloudVqReputation", module.cloudReputation);
    serializer.writeName("blocked");
    if (module.blocked)
        writeBool(serializer, *module.blocked);
    else
        serializer.writeRaw("null");
    serializer.writeName("status");
    serializer.writeNumber(module.status);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeModuleFilteringRule(utils::ISerializer& serializer, const da::ModuleFilteringRule& rule)
{
    serializer.beginObject();
    serializer.writeName("moduleId");
    serializer.writeNumber(rule.moduleId);
    serializer.writeName("groupId");
    serializer.writeNumber(rule.groupId);
    serializer.writeName("signType");
    serializer.writeNumber(rule.signType);
    serializer.writeName("fileName");
    serializer.writeString(rule.fileName);
    serializer.writeName("signer");
    serializer.writeString(rule.signer);
    serializer.writeName("sha1Hash");
    serializer.writeString(rule.sha1Hash);
    serializer.writeName("sha256Hash");
    serializer.writeString(rule.sha256Hash);
    serializer.writeName("targets");
    serializeTargets(serializer, rule.targets);
    serializer.writeName("filesystemEvents");
    serializer.writeNumber(rule.filesystemEvents);
    serializer.writeName("tcpEvents");
    serializer.writeNumber(rule.tcpEvents);
    serializer.writeName("registryEvents");
    serializer.writeNumber(rule.registryEvents);
    serializer.writeName("httpEvents");
    serializer.writeNumber(rule.httpEvents);
    serializer.writeName("dnsEvents");
    serializer.writeNumber(rule.dnsEvents);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeIncidentProcess(utils::ISerializer& serializer, const da::IncidentProcess& process)
{
    serializer.beginObject();
    serializer.writeName("processId");
    serializer.writeNumber(process.processId);
    serializer.writeName("moduleName");
    serializer.writeString(process.moduleName);
    serializer.writeName("systemProcessId");
    serializer.writeNumber(process.systemProcessId);
    utils::writeOptionalNumber(serializer, "integrityLevel", process.integrityLevel);
    serializer.writeName("status");
    serializer.writeNumber(process.status);
    serializer.writeName("computerName");
    serializer.writeString(process.computerName);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeActivitySummary(utils::ISerializer& serializer, const da::ActivitySummary& summary)
{
    serializer.beginObject();
    serializer.writeName("fileModifications");
    serializeActivityEntries(serializer, summary.fileModifications);
    serializer.writeName("fileReads");
    serializeActivityEntries(serializer, summary.fileReads);
    serializer.writeName("regKeysModifications");
    serializeActivityEntries(serializer, summary.regKeysModifications);
    serializer.writeName("networkConnections");
    serializeActivityEntries(serializer, summary.networkConnections);
    serializer.writeName("urlConnections");
    serializeActivityEntries(serializer, summary.urlConnections);
    serializer.writeName("droppedExecutables");
    serializeActivityEntries(serializer, summary.droppedExecutables);
    serializer.writeName("dnsResolutions");
    serializeActivityEntries(serializer, summary.dnsResolutions);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeActivityEntries(utils::ISerializer& serializer,
                                             const std::vector<da::ActivityEntry>& entries)
{
    serializer.beginArray();
    for (const auto& entry : entries)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("value");
        serializer.writeString(entry.value);
        serializer.writeName("processesAndQuantities");
        serializeProcessQuantities(serializer, entry.processesAndQuantities);
        serializer.writeName("firstEventId");
        serializer.writeNumber(entry.firstEventId);
        serializer.endObject();
    }
    serializer.endArray();
    return serializer;
}

utils::ISerializer& serializeProcessQuantities(utils::ISerializer& serializer,
                                               const std::vector<da::ProcessQuantity>& quantities)
{
    serializer.beginArray();
    for (const auto& quantity : quantities)
    {
        serializer.nextElement();
        serializer.beginArray();
        serializer.nextElement();
        serializeActivityProcess(serializer, quantity.process);
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("counter");
        serializer.writeNumber(quantity.counter);
        serializer.writeName("parameters");
        writeStringArray(serializer, quantity.parameters);
        serializer.endObject();
        serializer.endArray();
    }
    serializer.endArray();
    return serializer;
}

utils::ISerializer& serializeProcessTreeNodeMembers(utils::ISerializer& serializer, const da::ProcessTreeNode& node)
{
    serializer.writeName("id");
    serializer.writeNumber(node.id);
    serializer.writeName("pid");
    serializer.writeNumber(node.pid);
    serializer.writeName("status");
    serializer.writeNumber(node.status);
    serializer.writeName("terminated");
    writeBool(serializer, node.terminated);
    serializer.writeName("name");
    serializer.writeString(node.name);
    node.moduleHashes.serialize(serializer);
    serializer.writeName("subprocessesCount");
    serializer.writeNumber(node.subprocessesCount);
    utils::writeOptionalNumber(serializer, "integrityLevel", node.integrityLevel);
    return serializer;
}

utils::ISerializer& serializeProcessTreeNode(utils::ISerializer& serializer, const da::ProcessTreeNodeInfo& node)
{
    serializer.beginObject();
    serializeProcessTreeNodeMembers(serializer, node.node);
    serializer.writeName("parentId");
    serializer.writeNumber(node.parentId);
    serializer.writeName("depth");
    serializer.writeNumber(node.depth);
    serializer.writeName("children");
    serializer.beginArray();
    for (const auto& child : node.children)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializeProcessTreeNodeMembers(serializer, child);
        serializer.endObject();
    }
    serializer.endArray();
    serializer.writeName("alarms");
    serializer.beginArray();
    for (const auto& alarm : node.alarms)
    {
        serializer.nextElement();
        serializeProcessTreeAlarm(serializer, alarm);
    }
    serializer.endArray();
    serializer.writeName("alarmsCount");
    serializer.writeNumber(node.alarmsCount);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeProcessTreeAlarm(utils::ISerializer& serializer, const da::ProcessTreeAlarm& alarm)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(alarm.id);
    serializer.writeName("uuid");
    writeUuid(serializer, alarm.uuid);
    serializer.writeName("userType");
    serializer.writeNumber(alarm.userType);
    serializer.writeName("threatType");
    serializer.writeNumber(alarm.threatType);
    serializer.writeName("severity");
    serializer.writeNumber(alarm.severity);
    serializer.writeName("severityScore");
    serializer.writeNumber(alarm.severityScore);
    serializer.writeName("ruleFamilyName");
    serializer.writeString(alarm.ruleFamilyName);
    serializer.writeName("threatName");
    serializer.writeString(alarm.threatName);
    serializer.writeName("blockedUrl");
    serializer.writeString(alarm.blockedUrl);
    serializer.writeName("description");
    serializer.writeString(alarm.description);
    serializer.endObject();
    return serializer;
}

}  // namespace web
