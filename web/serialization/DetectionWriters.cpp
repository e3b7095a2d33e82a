/*
 * Turns alarms, remediation details and event summaries into JSON objects for the console, written
 * straight into the caller's serializer, which is then returned. Small helpers pair a member's
 * name with its value, one helper per kind of value, so that the long lists below stay one line
 * per member. Larger records are built from smaller ones: an alarm nests a user and an event
 * summary, and remediation details nest two processes and an event summary. Nested writers put out
 * their own braces, so the caller writes only the name before them. No state is kept between
 * calls.
 */
#include "web/serialization/DetectionWriters.h"

#include <array>
#include <cstddef>
#include <optional>

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/system/OsFamily.h"
#include "events/description/EventArgumentWriter.h"
#include "web/serialization/ComputerWriters.h"
#include "web/serialization/RuleCloudId.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{
namespace detection_writers_detail
{

// A SHA-1 (20 bytes) or SHA-256 (32 bytes) digest, or a raw null when it is unknown.
template <std::size_t N>
void writeOptionalDigest(utils::ISerializer& serializer, const char* name,
                         const std::optional<std::array<std::uint8_t, N>>& digest)
{
    // The last branch below takes whatever is not 20 bytes as a SHA-256, so a digest of another
    // size has to be stopped at compile time.
    static_assert(N == 20 || N == 32, "a SHA-1 or a SHA-256 digest");
    serializer.writeName(name);
    // The test for a missing digest happens at run time, the choice by size at compile time. With
    // if constexpr the branch for the other size is dropped, so a 32-byte array is never handed to
    // writeSha1.
    if (!digest)
        serializer.writeRaw("null");
    else if constexpr (N == 20)
        serializer.writeSha1(*digest);
    else
        serializer.writeSha256(*digest);
}

// Keeps three states apart: no value gives null, a held true gives true and a held false gives
// false. Passing the optional to writeFlag would not compile without unwrapping it, and unwrapping
// would lose the unknown case.
void writeOptionalBool(utils::ISerializer& serializer, const char* name, const std::optional<bool>& value)
{
    serializer.writeName(name);
    // The optional is tested before it is dereferenced; the order of the conditions matters, as
    // reading an empty optional is undefined. Raw output keeps the words unquoted.
    serializer.writeRaw(!value ? "null" : *value ? "true" : "false");
}

// A template so that the value reaches writeNumber with its own type, without first being
// converted to one common number type.
template <typename T>
void writeMember(utils::ISerializer& serializer, const char* name, const T& value)
{
    serializer.writeName(name);
    serializer.writeNumber(value);
}

// For texts that are present in each record; an empty string is written as "" and not as null.
// Texts that can be absent go through utils::writeOptionalText.
void writeText(utils::ISerializer& serializer, const char* name, const std::string& value)
{
    serializer.writeName(name);
    serializer.writeString(value);
}

// For plain booleans; a value that may be unknown belongs in writeOptionalBool.
void writeFlag(utils::ISerializer& serializer, const char* name, bool value)
{
    serializer.writeName(name);
    writeBool(serializer, value);
}

// Takes a time that is there in each record. Times that may be missing are written with
// writeOptionalDateTime, which does not take a name.
void writeTime(utils::ISerializer& serializer, const char* name, const std::tm& time)
{
    serializer.writeName(name);
    serializer.writeDateTime(time);
}

// Writes the uuid in any case, so a nil uuid is still put out as a value; there is no null form
// here.
void writeUuidMember(utils::ISerializer& serializer, const char* name, const boost::uuids::uuid& uuid)
{
    serializer.writeName(name);
    writeUuid(serializer, uuid);
}

}  // namespace detection_writers_detail

// One flat object with nearly the whole alarm, covering the rule, module, process, computer, child
// process and network details. Which helper a member uses decides whether it can be null:
// writeMember, writeText, writeFlag and writeTime cannot produce it, the writeOptional ones can.
// Changing a field to an optional therefore means changing its helper too, and the reader must
// then accept null.
utils::ISerializer& serializeAlarm(utils::ISerializer& serializer, const da::Alarm& alarm)
{
    using namespace detection_writers_detail;
    serializer.beginObject();
    writeUuidMember(serializer, "uuid", alarm.uuid);
    writeMember(serializer, "id", alarm.id);
    writeMember(serializer, "type", alarm.type);
    writeMember(serializer, "userType", alarm.userType);
    writeMember(serializer, "count", alarm.count);
    writeMember(serializer, "priority", alarm.priority);
    writeMember(serializer, "severity", alarm.severity);
    writeMember(serializer, "severityScore", alarm.severityScore);
    writeTime(serializer, "creationTime", alarm.creationTime);
    writeTime(serializer, "triggerTime", alarm.triggerTime);
    writeMember(serializer, "taskId", alarm.taskId);
    writeText(serializer, "taskName", alarm.taskName);
    writeFlag(serializer, "resolved", alarm.resolved);
    writeMember(serializer, "resolutionType", alarm.resolutionType);
    // Reputation and popularity may be unknown and become null, which keeps an unknown value apart
    // from a real 0.
    utils::writeOptionalNumber(serializer, "moduleRpReputation", alarm.moduleRpReputation);
    utils::writeOptionalNumber(serializer, "moduleRpPopularity", alarm.moduleRpPopularity);
    writeMember(serializer, "moduleRpAge", alarm.moduleRpAge);
    utils::writeOptionalNumber(serializer, "foreskScore", alarm.foreskScore);
    writeMember(serializer, "ruleId", alarm.ruleId);
    writeUuidMember(serializer, "ruleUuid", alarm.ruleUuid);
    writeText(serializer, "ruleName", alarm.ruleName);
    writeMember(serializer, "ruleStatus", alarm.ruleStatus);
    serializer.writeName("ruleCloudId");
    // The record's two uuids are repacked into the RuleCloudId that the shared writer takes,
    // definition uuid first. Both have the same type, so swapping them would go unnoticed by the
    // compiler.
    writeRuleCloudId(serializer, RuleCloudId{alarm.ruleCloudId.definitionUuid, alarm.ruleCloudId.ruleUuid});
    writeMember(serializer, "moduleId", alarm.moduleId);
    writeText(serializer, "moduleName", alarm.moduleName);
    writeMember(serializer, "moduleSeenOn", alarm.moduleSeenOn);
    // The name is written separately because writeOptionalDateTime puts out the value alone;
    // leaving this line out would leave a value without a name.
    serializer.writeName("moduleFirstSeenLocally");
    writeOptionalDateTime(serializer, alarm.moduleFirstSeenLocally);
    serializer.writeName("moduleLastExecutedLocally");
    writeOptionalDateTime(serializer, alarm.moduleLastExecutedLocally);
    writeMember(serializer, "moduleStatus", alarm.moduleStatus);
    writeFlag(serializer, "isInspected", alarm.isInspected);
    writeMember(serializer, "processId", alarm.processId);
    writeMember(serializer, "processModuleId", alarm.processModuleId);
    writeUuidMember(serializer, "processUuid", alarm.processUuid);
    writeMember(serializer, "systemProcessId", alarm.systemProcessId);
    writeText(serializer, "processName", alarm.processName);
    writeText(serializer, "processCommandLine", alarm.processCommandLine);
    utils::writeOptionalNumber(serializer, "processIntegrityLevel", alarm.processIntegrityLevel);
    writeText(serializer, "processPath", alarm.processPath);
    serializer.writeName("userInfo");
    // A complete nested object, not members merged into the alarm, so the user's "description"
    // does not collide with the alarm's own further down.
    serializeUserInfo(serializer, alarm.userInfo);
    writeText(serializer, "processUser", alarm.processUser);
    writeMember(serializer, "computerId", alarm.computerId);
    writeUuidMember(serializer, "computerUuid", alarm.computerUuid);
    writeText(serializer, "computerName", alarm.computerName);
    writeText(serializer, "computerParentGroupName", alarm.computerParentGroupName);
    writeTime(serializer, "computerLastConnected", alarm.computerLastConnected);
    writeTime(serializer, "computerLastEvent", alarm.computerLastEvent);
    writeFlag(serializer, "supportsNetworkIsolation", alarm.supportsNetworkIsolation);
    writeText(serializer, "computerAgentVersion", alarm.computerAgentVersion);
    writeMember(serializer, "computerOsFamily", alarm.computerOsFamily);
    writeText(serializer, "computerOs", alarm.computerOs);
    writeMember(serializer, "computerStatus", alarm.computerStatus);
    writeFlag(serializer, "isComputerIsolated", alarm.isComputerIsolated);
    writeMember(serializer, "computerStatusScore", alarm.computerStatusScore);
    writeMember(serializer, "threatType", alarm.threatType);
    writeText(serializer, "threatTypeStr", alarm.threatTypeStr);
    writeText(serializer, "threatName", alarm.threatName);
    // The digest's size is deduced from the field's array type, so the same helper serves this
    // line and the SHA-256 below.
    writeOptionalDigest(serializer, "moduleSha1", alarm.moduleSha1);
    writeOptionalDigest(serializer, "moduleSha256", alarm.moduleSha256);
    writeText(serializer, "threatUri", alarm.threatUri);
    writeMember(serializer, "parentProcessId", alarm.parentProcessId);
    writeText(serializer, "parentProcessPath", alarm.parentProcessPath);
    writeMember(serializer, "childId", alarm.childId);
    writeMember(serializer, "childSystemProcessId", alarm.childSystemProcessId);
    writeText(serializer, "childName", alarm.childName);
    writeText(serializer, "childPath", alarm.childPath);
    writeText(serializer, "childUser", alarm.childUser);
    writeText(serializer, "childCommandLine", alarm.childCommandLine);
    writeMember(serializer, "childModuleId", alarm.childModuleId);
    writeText(serializer, "childModuleName", alarm.childModuleName);
    writeOptionalDigest(serializer, "childModuleSha1", alarm.childModuleSha1);
    writeOptionalDigest(serializer, "childModuleSha256", alarm.childModuleSha256);
    // The notes are kept elsewhere now; the console still expects the members.
    writeText(serializer, "processNote", {});
    // The braces become an empty std::string, so the member is present with "" as its value.
    writeText(serializer, "moduleNote", {});
    writeText(serializer, "alarmNote", {});
    utils::writeOptionalText(serializer, "childModuleProcessSignerName", alarm.childModuleProcessSignerName);
    utils::writeOptionalNumber(serializer, "childModuleProcessSignType", alarm.childModuleProcessSignType);
    utils::writeOptionalText(serializer, "childModuleFileDescription", alarm.childModuleFileDescription);
    utils::writeOptionalNumber(serializer, "childModuleCloudVqReputation", alarm.childModuleCloudVqReputation);
    utils::writeOptionalNumber(serializer, "childModuleCloudVqPopularity", alarm.childModuleCloudVqPopularity);
    writeFlag(serializer, "blocked", alarm.blocked);
    writeMember(serializer, "trigger", alarm.trigger);
    // Goes out as a number although its neighbours blocked and actionDeferred are booleans, so
    // readers must not expect true or false.
    writeMember(serializer, "handled", alarm.handled);
    writeFlag(serializer, "actionDeferred", alarm.actionDeferred);
    writeText(serializer, "description", alarm.description);
    writeText(serializer, "maliciousCauses", alarm.maliciousCauses);
    writeText(serializer, "benignCauses", alarm.benignCauses);
    writeText(serializer, "recommendedActions", alarm.recommendedActions);
    utils::writeOptionalText(serializer, "category", alarm.category);
    serializer.writeName("event");
    // The same event object that remediation details carry, arguments included, so its size grows
    // with the number of arguments.
    serializeEventSummary(serializer, alarm.event);
    utils::writeOptionalText(serializer, "moduleSigner", alarm.moduleSigner);
    utils::writeOptionalNumber(serializer, "moduleSignatureType", alarm.moduleSignatureType);
    // Three separate flags for the file format, each copied from the record; nothing here makes
    // them exclude one another.
    writeFlag(serializer, "isModulePe", alarm.isModulePe);
    writeFlag(serializer, "isModuleMacho", alarm.isModuleMacho);
    writeFlag(serializer, "isModuleElf", alarm.isModuleElf);
    utils::writeOptionalText(serializer, "fileDescription", alarm.fileDescription);
    utils::writeOptionalNumber(serializer, "historicalCloudVqReputation", alarm.historicalCloudVqReputation);
    utils::writeOptionalNumber(serializer, "historicalCloudVqPopularity", alarm.historicalCloudVqPopularity);
    writeMember(serializer, "ipProtocolNumber", alarm.ipProtocolNumber);
    writeMember(serializer, "firewallFlags", alarm.firewallFlags);
    writeText(serializer, "srcIp", alarm.srcIp);
    writeMember(serializer, "srcPort", alarm.srcPort);
    writeText(serializer, "dstIp", alarm.dstIp);
    writeMember(serializer, "dstPort", alarm.dstPort);
    writeText(serializer, "blockedUrl", alarm.blockedUrl);
    writeText(serializer, "referer", alarm.referer);
    utils::writeOptionalText(serializer, "srcMac", alarm.srcMac);
    utils::writeOptionalText(serializer, "dstMac", alarm.dstMac);
    utils::writeOptionalText(serializer, "arpMac", alarm.arpMac);
    utils::writeOptionalText(serializer, "alarmHistory", alarm.alarmHistory);
    writeText(serializer, "alarmDescription", alarm.alarmDescription);
    utils::writeOptionalNumber(serializer, "scannerId", alarm.scannerId);
    writeFlag(serializer, "isGlobal", alarm.isGlobal);
    writeFlag(serializer, "isSilent", alarm.isSilent);
    serializer.writeName("mitreFields");
    // Writes the value for the name above; incident alarms use the same writer, so both show these
    // fields in the same form.
    serializeMitreFields(serializer, alarm.mitreFields);
    // May be null, unlike the plain "blocked" flag earlier: unknown and false are different
    // answers here.
    writeOptionalBool(serializer, "blockedHash", alarm.blockedHash);
    writeMember(serializer, "executedRuleActions", alarm.executedRuleActions);
    utils::writeOptionalNumber(serializer, "signatureTypeOnAlarm", alarm.signatureTypeOnAlarm);
    utils::writeOptionalText(serializer, "signerNameOnAlarm", alarm.signerNameOnAlarm);
    // Writes its own names into the open alarm object, as it does for a computer, so no name is
    // written before it.
    writeTagsMembers(serializer, alarm.tags);
    writeMember(serializer, "resolveTaskId", alarm.resolveTaskId);
    writeText(serializer, "changedBy", alarm.changedBy);
    writeFlag(serializer, "isPrimary", alarm.isPrimary);
    // Written whether or not isPrimary is set, so a reader should look at both members together.
    writeMember(serializer, "primaryId", alarm.primaryId);
    writeMember(serializer, "occurrenceCount", alarm.occurrenceCount);
    writeMember(serializer, "resolvedOccurrences", alarm.resolvedOccurrences);
    writeFlag(serializer, "isModuleInPerformanceExcludedDirectory", alarm.isModuleInPerformanceExcludedDirectory);
    utils::writeOptionalNumber(serializer, "riskScoreIncreaseForProcess", alarm.riskScoreIncreaseForProcess);
    utils::writeOptionalNumber(serializer, "riskScoreIncreaseForParentProcess",
                               alarm.riskScoreIncreaseForParentProcess);
    // Closes the alarm's own object; the nested objects above have each closed theirs already.
    serializer.endObject();
    return serializer;
}

// A small extract of the alarm for incident views. The shared members keep the names and value
// kinds of serializeAlarm, but not its order, so readers should go by name.
utils::ISerializer& serializeIncidentAlarm(utils::ISerializer& serializer, const da::IncidentAlarm& alarm)
{
    using namespace detection_writers_detail;
    serializer.beginObject();
    writeMember(serializer, "severity", alarm.severity);
    writeMember(serializer, "severityScore", alarm.severityScore);
    writeMember(serializer, "id", alarm.id);
    writeMember(serializer, "userType", alarm.userType);
    writeText(serializer, "alarmDescription", alarm.alarmDescription);
    serializer.writeName("mitreFields");
    serializeMitreFields(serializer, alarm.mitreFields);
    serializer.endObject();
    return serializer;
}

// Gathers the alarm, its computer, the two processes and the event in one object. Both process
// members are written even if their fields are empty, since neither is optional in the record.
utils::ISerializer& serializeRemediationInfo(utils::ISerializer& serializer, const da::RemediationInfo& info)
{
    using namespace detection_writers_detail;
    serializer.beginObject();
    writeMember(serializer, "alarmId", info.alarmId);
    writeMember(serializer, "computerId", info.computerId);
    writeText(serializer, "computerName", info.computerName);
    writeMember(serializer, "computerStatus", info.computerStatus);
    writeMember(serializer, "computerOsFamily", info.computerOsFamily);
    writeFlag(serializer, "supportsNetworkIsolation", info.supportsNetworkIsolation);
    serializer.writeName("maliciousProcess");
    // The field is a wide string, so it cannot go through writeText, which takes a std::string.
    serializer.writeWideString(info.maliciousProcess);
    serializer.writeName("current");
    // "current" and "parent" share one writer and so have the same shape; a member added for one
    // appears in both.
    serializeRemediationProcess(serializer, info.current);
    serializer.writeName("parent");
    serializeRemediationProcess(serializer, info.parent);
    serializer.writeName("event");
    serializeEventSummary(serializer, info.event);
    serializer.endObject();
    return serializer;
}

// Names such as moduleSha1 and moduleStatus match those of the alarm, but here they sit inside a
// nested object, so the two processes do not overwrite each other's members.
utils::ISerializer& serializeRemediationProcess(utils::ISerializer& serializer, const da::RemediationProcess& process)
{
    using namespace detection_writers_detail;
    serializer.beginObject();
    writeMember(serializer, "processId", process.processId);
    writeMember(serializer, "systemProcessId", process.systemProcessId);
    writeText(serializer, "processName", process.processName);
    writeMember(serializer, "moduleId", process.moduleId);
    writeText(serializer, "moduleName", process.moduleName);
    writeMember(serializer, "moduleStatus", process.moduleStatus);
    // Either digest may be unknown on its own; each then becomes null without affecting the other.
    writeOptionalDigest(serializer, "moduleSha1", process.moduleSha1);
    writeOptionalDigest(serializer, "moduleSha256", process.moduleSha256);
    utils::writeOptionalNumber(serializer, "moduleRpReputation", process.moduleRpReputation);
    utils::writeOptionalNumber(serializer, "moduleSignatureType", process.moduleSignatureType);
    serializer.endObject();
    return serializer;
}

// Shared by serializeAlarm and serializeRemediationInfo, so any change to these members reaches
// both replies.
utils::ISerializer& serializeEventSummary(utils::ISerializer& serializer, const da::EventSummary& event)
{
    using namespace detection_writers_detail;
    serializer.beginObject();
    writeMember(serializer, "id", event.id);
    writeTime(serializer, "timestamp", event.timestamp);
    writeMember(serializer, "processId", event.processId);
    writeMember(serializer, "systemProcessId", event.systemProcessId);
    writeText(serializer, "processName", event.processName);
    writeText(serializer, "process", event.process);
    writeMember(serializer, "operation", event.operation);
    serializer.writeName("arguments");
    serializer.beginArray();
    // Arguments keep the order of the record, and an event without arguments gives an empty array.
    for (const auto& argument : event.arguments)
    {
        serializer.nextElement();
        // How an argument looks is decided by the events code; this loop only marks the start of
        // each element.
        events::writeEventArgument(serializer, argument);
    }
    serializer.endArray();
    serializer.endObject();
    return serializer;
}

}  // namespace web
