/*
 * Tells which required field a record lacks, driven by a table of message and field names instead
 * of code per record type. On first use the names are resolved once into protobuf descriptors, and
 * the result is kept for the life of the process. Each check then finds the record's type by its
 * descriptor pointer and asks protobuf reflection whether the fields are present. A misspelt name
 * in the table therefore shows up as an exception from the first check or from verifyTable,
 * whichever runs earlier.
 */
#include "events/schema/NeededFields.h"

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

namespace
{

// One requirement: any of the alternatives (separated by "|") satisfies it. Records that are skipped
// silently when a field is missing (an incident report or a blocked-modules record without its rule
// reference) are not listed: their absence is no fault to report.
struct Need
{
    // A view of a string literal in the table. firstMissing hands this text out to callers, so it
    // must stay backed by static storage.
    std::string_view fields;
    // When true, the need is skipped unless the caller runs in unique-identifier mode. Rows that
    // leave it out apply in both modes.
    bool uniqueIdentifierModeOnly = false;
};

// The needs of one message type, named by its full protobuf name: package first, and a nested type
// after its outer one, as in pbEvents.DnsRecord.DnsReply.
struct RecordNeeds
{
    std::string_view message;
    // Order matters: when several fields are missing, the earliest one listed is the one reported.
    std::vector<Need> needs;
};

// To add a record type, add a row here. Names must match the schema exactly and must not be
// repeated fields, otherwise resolve throws. A type without a row is treated as having no needed
// fields.
const std::vector<RecordNeeds>& table()
{
    static const std::vector<RecordNeeds> needs = {
        // Processes
        {"pbEvents.ProcessRecord", {{"pid"}, {"pathId"}, {"umid|sha1"}}},
        {"pbEvents.StartProcessRecord", {{"opcode"}}},
        {"pbEvents.TerminateProcessRecord", {{"opcode"}}},
        {"pbEvents.OpenProcessRecord",
         {{"processAccessRights"}, {"targetProcessPid"}, {"targetProcessUniqueIdentifier", true}}},
        {"pbEvents.ProcessInjectionRecord", {{"targetProcessPid"}, {"type"}, {"targetProcessUniqueIdentifier", true}}},
        {"pbEvents.RemoteThreadRecord_Deprecated", {{"opcode"}, {"threadId"}, {"targetProcessId"}}},
        {"pbEvents.DriverRecord", {{"driverPathId"}, {"umid|moduleSha1"}}},
        // Module metadata
        {"pbEvents.MetadataRecord", {{"pathId"}, {"sha1|sha256"}}},
        // Network and DNS
        {"pbEvents.TcpV4Record", {{"opcode"}, {"address"}, {"port"}}},
        {"pbEvents.TcpV6Record", {{"opcode"}, {"address"}, {"port"}}},
        {"pbEvents.TcpIpProtocolIdentifiedV4Record", {{"opcode"}, {"protocolId"}, {"address"}, {"port"}}},
        {"pbEvents.TcpIpProtocolIdentifiedV6Record", {{"opcode"}, {"protocolId"}, {"address"}, {"port"}}},
        {"pbEvents.HttpV4Record", {{"opcode"}, {"address"}, {"port"}, {"urlId"}, {"protocol"}, {"status"}}},
        {"pbEvents.HttpV6Record", {{"opcode"}, {"address"}, {"port"}, {"urlId"}, {"protocol"}, {"status"}}},
        {"pbEvents.DnsRecord", {{"requestId"}, {"replyCode"}}},
        {"pbEvents.DnsRecord.DnsReply", {{"replyType"}}},
        {"pbEvents.OutboundTrafficRecord", {{"timeInterval"}, {"dataSize"}}},
        // Files and registry
        {"pbEvents.RegistryRecord", {{"opcode"}, {"pathId"}}},
        {"pbEvents.FileIoCreateRecord", {{"opcode"}, {"pathId"}}},
        {"pbEvents.FileIoInfoRecord", {{"opcode"}, {"pathId"}}},
        {"pbEvents.FileIoReadWriteRecord", {{"opcode"}, {"pathId"}}},
        {"pbEvents.FileRenameRecord", {{"fileIoInfoRecord"}, {"newPathId"}}},
        // Machine data: the parts that are checked when present
        {"pbEvents.MachineDataRecord.InterfaceData", {{"macAddress"}}},
        {"pbEvents.MacAddress", {{"value"}, {"eui64"}}},
        {"pbEvents.MachineDataRecord.IPv4Address", {{"address"}, {"mask"}}},
        {"pbEvents.MachineDataRecord.IN_ADDR", {{"addr"}}},
        {"pbEvents.MachineDataRecord.IPv6Address", {{"address"}}},
        {"pbEvents.MachineDataRecord.IN6_ADDR", {{"low"}, {"high"}}},
        {"pbEvents.MachineDataRecord.EndpointVersion", {{"major"}, {"minor"}, {"build"}}},
        // Detections, reputation and module loads
        {"pbEvents.MalwareAlarmRecord",
         {{"alarmType"},
          {"severity"},
          {"trigger"},
          {"action"},
          {"actionDeferred"},
          {"malwareType"},
          {"malwareNameId"},
          {"scannerId"}}},
        {"pbEvents.ExploitDetectedAlarmRecord",
         {{"severity"}, {"targetProcessPid"}, {"targetProcessUniqueIdentifier", true}}},
        {"pbEvents.CryptoBlockerDetectionAlarmRecord",
         {{"victimProcessPid"}, {"threatNameId"}, {"victimProcessUniqueIdentifier", true}}},
        {"pbEvents.FirewallDetectionAlarmRecord", {{"severity"}, {"eventId"}, {"protocol"}, {"flags"}}},
        {"pbEvents.BlockedAddressAlarmRecord", {{"severity"}, {"status"}, {"urlId|ciUrlId"}}},
        {"pbEvents.AmsiTriggerRecord", {{"encodedContentId|scriptContentId"}}},
        {"pbEvents.RepunetRecord", {{"sha1|umid"}}},
        {"pbEvents.DllLoadRecord", {{"sha1|umid"}, {"type"}, {"modulePathId"}}},
        {"pbEvents.OriginUrlRecord", {{"sha1|umid"}, {"urlId"}}},
        // User activity
        {"pbEvents.UserInfoRecord", {{"userSidId"}, {"sidNameUse"}}},
        {"pbEvents.UserLogonRecord", {{"timestamp"}, {"type"}, {"targetUser"}, {"logonType"}}},
        {"pbEvents.UserManagementRecord", {{"timestamp"}, {"type"}, {"targetUser"}, {"doneByUser"}}},
        {"pbEvents.UserInGroupManagementRecord",
         {{"timestamp"},
          {"type"},
          {"targetUser"},
          {"doneByUser"},
          {"groupSidId"},
          {"groupNameId"},
          {"groupSidNameUse"}}},
        // System activity
        {"pbEvents.WmiPersistenceRecord", {{"eventFilterNameId"}, {"queryId"}, {"eventConsumerNameId"}, {"handlerId"}}},
        {"pbEvents.WmiExecutionRecord", {{"classNameId"}, {"methodNameId"}, {"commandLineId"}, {"isLocal"}}},
        {"pbEvents.WmiQueryRecord", {{"queryId"}, {"isLocal"}}},
        {"pbEvents.BitsJobAddFileRecord",
         {{"jobOwner"}, {"jobTitleId"}, {"fileCount"}, {"localPathId"}, {"remotePathId"}}},
        {"pbEvents.WinServicesActivityRecord",
         {{"activityType"}, {"serviceId"}, {"serviceType"}, {"serviceLoadType"}, {"modulePathId"}, {"umid"}}},
        {"pbEvents.WinScheduledTaskRecord",
         {{"taskNameId"}, {"taskLocationId"}, {"isEnabled"}, {"execAction|comActionHandler"}}},
        {"pbEvents.WinExecActionRecord", {{"argumentId"}, {"modulePathId"}, {"umid"}, {"workingDirId"}}},
        {"pbEvents.WinVirtualDiskMountedRecord", {{"pathId"}}},
        {"pbEvents.VolumeShadowCopyDeleteRecord",
         {{"shadowId"},
          {"snapshotDeviceObjectId"},
          {"originalVolumeNameId"},
          {"originatingMachineId"},
          {"serviceMachineId"},
          {"providerNameId"}}},
        {"pbEvents.USBMountRecord", {{"eventType"}, {"deviceNameId"}, {"classNameId"}}},
        {"pbEvents.USBMountRecord.USBInterfaceInfo", {{"nameId"}, {"pathId"}}},
        {"pbEvents.UserRemoteLogonRecord", {{"userLogonRecord"}}},
        {"pbEvents.SystemApiCallRecord", {{"type"}}},
        {"pbEvents.BehavioralEventRecord", {{"type"}}},
        {"pbEvents.ModuleDropRecord", {{"opcode"}, {"pathId"}, {"sha1|umid"}}},
        {"pbEvents.FileAttributeRecord", {{"pathId"}, {"mode"}}},
        // Rule actions, matches and outcomes
        {"pbEvents.MarkAsCompromisedRecord", {{"byRule"}}},
        {"pbEvents.BlockModuleRecord", {{"alarmTriggeredEventRecord"}, {"sha1|umid"}}},
        {"pbEvents.RuleMarkedSuspiciousModuleRecord", {{"alarmTriggeredEventRecord"}, {"sha1|umid"}}},
        {"pbEvents.RiskScoreIncreasedRecord",
         {{"alarmTriggeredEventRecord"}, {"isParentProcess"}, {"increase"}, {"riskScore"}}},
        {"pbEvents.MarkAsResolvedRecord", {{"alarmTriggeredEventRecord"}, {"alarmToResolveUuid"}}},
        {"pbEvents.RuleActivatedAlarmRecord",
         {{"severity"}, {"ruleId"}, {"nameId"}, {"allowMultipleAlarmsPerProcess"}}},
        {"pbEvents.RuleMatchedThresholdRecord", {{"ruleId"}, {"alarmUuid"}, {"aggregateHash"}, {"triggerTime"}}},
    };
    return needs;
}

// A Need whose names have been looked up, so that checking a record involves no string work. The
// original text is kept alongside for the report.
struct ResolvedNeed
{
    std::string_view text;
    // Not owned: the descriptors belong to the protobuf pool.
    std::vector<const google::protobuf::FieldDescriptor*> alternatives;
    bool uniqueIdentifierModeOnly;
};

using ResolvedTable = std::unordered_map<const google::protobuf::Descriptor*, std::vector<ResolvedNeed>>;

// Looks up each message and field name of the table and throws std::logic_error at the first that
// does not fit, so a partly resolved table is never returned.
ResolvedTable resolve()
{
    // Going through EventLog reaches the pool of the generated messages. The descriptors found
    // there are the same objects that generated records return from GetDescriptor, which the
    // lookup by pointer in firstMissing relies on.
    const google::protobuf::DescriptorPool* pool = pbEvents::EventLog::descriptor()->file()->pool();
    ResolvedTable resolved;
    for (const RecordNeeds& record : table())
    {
        const google::protobuf::Descriptor* message = pool->FindMessageTypeByName(std::string(record.message));
        if (message == nullptr)
            throw std::logic_error("Unknown record message in the needed-field table: " + std::string(record.message));
        // Creates an empty list on first sight of a message; a second row for the same message
        // would add to its needs, not replace them.
        std::vector<ResolvedNeed>& needs = resolved[message];
        for (const Need& need : record.needs)
        {
            ResolvedNeed out{need.fields, {}, need.uniqueIdentifierModeOnly};
            std::string_view rest = need.fields;
            // Splits at each bar. For "sha1|umid" the first pass finds the bar at 4, takes "sha1"
            // and leaves "umid"; the second finds no bar, takes the whole rest and empties it,
            // which ends the loop.
            while (!rest.empty())
            {
                const std::size_t bar = rest.find('|');
                const std::string name(rest.substr(0, bar));
                const google::protobuf::FieldDescriptor* field = message->FindFieldByName(name);
                // Repeated fields are turned away here because the presence test used later,
                // Reflection::HasField, works only on singular fields.
                if (field == nullptr || field->is_repeated())
                    throw std::logic_error("Unknown needed field " + name + " of " + std::string(record.message));
                out.alternatives.push_back(field);
                rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
            }
            needs.push_back(std::move(out));
        }
    }
    return resolved;
}

// Built by whichever caller comes first; initialisation of a local static is thread-safe. If
// resolve throws, the static stays uninitialised and the next call tries again.
const ResolvedTable& resolvedTable()
{
    static const ResolvedTable resolved = resolve();
    return resolved;
}

}  // namespace

// Walks the needs in table order and stops at the first unmet one. A ProcessRecord with only a pid
// gives "pathId", although both hash alternatives are missing too. The returned view points into
// the table, so it outlives the record.
std::optional<std::string_view> NeededFields::firstMissing(const google::protobuf::Message& record,
                                                           bool useProcessUniqueIdentifier)
{
    const ResolvedTable& resolved = resolvedTable();
    // Matches the record's own type only. Nested messages are not descended into; one with its own
    // row, such as MacAddress, has to be passed in separately.
    const auto it = resolved.find(record.GetDescriptor());
    if (it == resolved.end())
        return std::nullopt;
    const google::protobuf::Reflection* reflection = record.GetReflection();
    for (const ResolvedNeed& need : it->second)
    {
        if (need.uniqueIdentifierModeOnly && !useProcessUniqueIdentifier)
            continue;
        bool present = false;
        // One alternative is enough. This asks about presence, not value: where the schema tracks
        // presence explicitly, a field set to 0 still counts as there.
        for (const google::protobuf::FieldDescriptor* field : need.alternatives)
            present = present || reflection->HasField(record, field);
        if (!present)
            return need.text;
    }
    return std::nullopt;
}

// Fills the same cached table that firstMissing uses, so a successful call also spares the first
// record the cost of resolving. The exception is its only sign of failure.
void NeededFields::verifyTable()
{
    resolvedTable();
}

}  // namespace bundle
