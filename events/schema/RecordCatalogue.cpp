/*
 * Holds the static table that ties each case number of the Event union to its field, message, role
 * and event classes, and searches it by number. Rows with the role Record name at least a first
 * event; State, Unhandled and EndMarker rows leave both event names empty. Where a second event is
 * named, the first is ReferencedModuleEvent. Only case 3 sets definesProcess. Event names repeat
 * across rows, as with cases 8 and 54 or 23 and 24, so an event name does not identify a case. The
 * data is constant, so lookups share no mutable state and need no set-up call.
 */
#include "events/schema/RecordCatalogue.h"

#include <algorithm>

namespace bundle
{

namespace
{

// Kept in the order of the case numbers; find() relies on it.
constexpr RecordCase kCases[] = {
    {1, "timestamp", "SetTimestampRecord", RecordRole::State, "", "", false},
    {2, "processId", "SetProcessIdRecord", RecordRole::State, "", "", false},
    {3, "process", "ProcessRecord", RecordRole::Record, "ReferencedModuleEvent", "", true},
    {4, "metadata", "MetadataRecord", RecordRole::Record, "MetadataEvent", "", false},
    {6, "terminateProcess", "TerminateProcessRecord", RecordRole::Record, "ProcessEvent", "", false},
    {8, "remoteThread_Deprecated", "RemoteThreadRecord_Deprecated", RecordRole::Record, "CodeInjectionEvent", "",
     false},
    {9, "tcpV4", "TcpV4Record", RecordRole::Record, "ReferencedModuleEvent", "TcpIpEvent", false},
    {10, "tcpV6", "TcpV6Record", RecordRole::Record, "ReferencedModuleEvent", "TcpIpEvent", false},
    {11, "outboundTraffic", "OutboundTrafficRecord", RecordRole::Record, "OutboundTrafficEvent", "", false},
    {12, "registry", "RegistryRecord", RecordRole::Record, "RegistryEvent", "", false},
    {13, "fileIoCreate", "FileIoCreateRecord", RecordRole::Record, "FileIoCreateEvent", "", false},
    {14, "fileIoInfo", "FileIoInfoRecord", RecordRole::Record, "FileIoInfoEvent", "", false},
    {15, "fileIoReadWrite", "FileIoReadWriteRecord", RecordRole::Record, "ReferencedModuleEvent",
     "FileIoReadWriteEvent", false},
    {16, "monitor", "MonitorRecord", RecordRole::Unhandled, "", "", false},
    {18, "repunet", "RepunetRecord", RecordRole::Record, "RepunetEvent", "", false},
    {19, "machineData", "MachineDataRecord", RecordRole::Record, "MachineDataEvent", "", false},
    {23, "httpV4", "HttpV4Record", RecordRole::Record, "HttpEvent", "", false},
    {24, "httpV6", "HttpV6Record", RecordRole::Record, "HttpEvent", "", false},
    {25, "dllLoad", "DllLoadRecord", RecordRole::Record, "ReferencedModuleEvent", "DllLoadEvent", false},
    {26, "originUrl", "OriginUrlRecord", RecordRole::Record, "OriginUrlEvent", "", false},
    {27, "moduleDrop", "ModuleDropRecord", RecordRole::Record, "ReferencedModuleEvent", "ModuleDropEvent", false},
    {28, "firewallDetectionAlarm", "FirewallDetectionAlarmRecord", RecordRole::Record, "FirewallDetectionAlarmEvent",
     "", false},
    {29, "alarmUuid", "SetAlarmUuidRecord", RecordRole::State, "", "", false},
    {31, "blockedAddressAlarm", "BlockedAddressAlarmRecord", RecordRole::Record, "BlockedAddressAlarmEvent", "", false},
    {32, "fileRename", "FileRenameRecord", RecordRole::Record, "FileRenameEvent", "", false},
    {33, "exploitDetectedAlarm", "ExploitDetectedAlarmRecord", RecordRole::Record, "ExploitDetectedAlarmEvent", "",
     false},
    {34, "cryptoBlockerDetectionAlarm", "CryptoBlockerDetectionAlarmRecord", RecordRole::Record,
     "CryptoBlockerDetectionAlarmEvent", "", false},
    {37, "startProcessRecord", "StartProcessRecord", RecordRole::Record, "ProcessEvent", "", false},
    {38, "dnsRecord", "DnsRecord", RecordRole::Record, "DnsResolveEvent", "", false},
    {40, "userLogonRecord", "UserLogonRecord", RecordRole::Record, "UserLogonActivityEvent", "", false},
    {41, "userManagementRecord", "UserManagementRecord", RecordRole::Record, "UserManagementActivityEvent", "", false},
    {42, "userInGroupManagementRecord", "UserInGroupManagementRecord", RecordRole::Record,
     "UserInGroupManagementActivityEvent", "", false},
    {43, "malwareAlarmRecord", "MalwareAlarmRecord", RecordRole::Record, "MalwareAlarmEvent", "", false},
    {44, "amsiTriggerRecord", "AmsiTriggerRecord", RecordRole::Record, "AmsiTriggerEvent", "", false},
    {47, "openProcessRecord", "OpenProcessRecord", RecordRole::Record, "OpenProcessEvent", "", false},
    {48, "wmiExecutionRecord", "WmiExecutionRecord", RecordRole::Record, "WmiExecutionEvent", "", false},
    {49, "wmiPersistenceRecord", "WmiPersistenceRecord", RecordRole::Record, "WmiPersistenceEvent", "", false},
    {50, "scriptExecutedRecord", "ScriptExecutedRecord", RecordRole::Record, "ScriptExecutedEvent", "", false},
    {51, "isolationByRuleRecord", "IsolationByRuleRecord", RecordRole::Record, "IsolationByRuleEvent", "", false},
    {52, "wmiQueryRecord", "WmiQueryRecord", RecordRole::Record, "WmiQueryEvent", "", false},
    {53, "markAsCompromisedRecord", "MarkAsCompromisedRecord", RecordRole::Record, "MarkAsCompromisedEvent", "", false},
    {54, "processInjectionRecord", "ProcessInjectionRecord", RecordRole::Record, "CodeInjectionEvent", "", false},
    {55, "tcpIpProtocolIdentifiedV4", "TcpIpProtocolIdentifiedV4Record", RecordRole::Record,
     "TcpIpProtocolIdentifiedEvent", "", false},
    {56, "tcpIpProtocolIdentifiedV6", "TcpIpProtocolIdentifiedV6Record", RecordRole::Record,
     "TcpIpProtocolIdentifiedEvent", "", false},
    {57, "blockProcessExecutableRecord", "BlockProcessExecutableRecord", RecordRole::Record,
     "BlockProcessExecutableEvent", "", false},
    {58, "dropEventRecord", "DropEventRecord", RecordRole::Record, "DropEvent", "", false},
    {59, "ruleHitCountRecord", "RuleHitCountRecord", RecordRole::Record, "RuleHitCount", "", false},
    {60, "killProcessRecord", "KillProcessRecord", RecordRole::Record, "KillProcessEvent", "", false},
    {61, "storeEventRecord", "StoreEventRecord", RecordRole::Record, "StoreEvent", "", false},
    {62, "driverRecord", "DriverRecord", RecordRole::Record, "DriverEvent", "", false},
    {63, "ruleActivatedAlarmRecord", "RuleActivatedAlarmRecord", RecordRole::Record, "RuleActivatedAlarmEvent", "",
     false},
    {64, "shutdownRecord", "ShutdownRecord", RecordRole::Record, "ShutdownEvent", "", false},
    {65, "rebootRecord", "RebootRecord", RecordRole::Record, "RebootEvent", "", false},
    {66, "hideCommandLineRecord", "HideCommandLineRecord", RecordRole::Record, "HideCommandLineEvent", "", false},
    {67, "fileAttributeRecord", "FileAttributeRecord", RecordRole::Record, "FileAttributeEvent", "", false},
    {68, "submitToSandvaultRecord", "SubmitToSandvaultRecord", RecordRole::Record, "SubmitToSandvaultEvent", "", false},
    {69, "systemApiCallRecord", "SystemApiCallRecord", RecordRole::Record, "SystemApiCallEvent", "", false},
    {70, "logOutRecord", "LogOutRecord", RecordRole::Record, "LogOutEvent", "", false},
    {71, "reportIncidentRecord", "ReportIncidentRecord", RecordRole::Record, "ReportIncidentEvent", "", false},
    {72, "blockModuleRecord", "BlockModuleRecord", RecordRole::Record, "BlockModuleEvent", "", false},
    {73, "behavioralEventRecord", "BehavioralEventRecord", RecordRole::Record, "BehavioralEvent", "", false},
    {74, "ruleMarkedSuspiciousModuleRecord", "RuleMarkedSuspiciousModuleRecord", RecordRole::Record,
     "RuleMarkedSuspiciousModuleEvent", "", false},
    {75, "blockProcessSuspiciousModulesEventRecord", "BlockProcessSuspiciousModulesEventRecord", RecordRole::Record,
     "BlockProcessSuspiciousModulesEvent", "", false},
    {76, "exclusionFalseNegativeRecord", "ExclusionFalseNegativeRecord", RecordRole::Record,
     "ExclusionFalseNegativeEvent", "", false},
    {77, "diagnosticRecord", "DiagnosticRecord", RecordRole::Record, "DiagnosticEvent", "", false},
    {78, "markAsResolvedRecord", "MarkAsResolvedRecord", RecordRole::Record, "MarkAsResolvedEvent", "", false},
    {79, "ruleMatchedSequenceStepRecord", "RuleMatchedSequenceStepRecord", RecordRole::Record,
     "RuleMatchedSequenceStepEvent", "", false},
    {80, "actionTakenRecord", "ActionTakenRecord", RecordRole::Record, "ActionTakenEvent", "", false},
    {81, "ruleMatchedThresholdRecord", "RuleMatchedThresholdRecord", RecordRole::Record, "RuleMatchedThresholdHitEvent",
     "", false},
    {82, "winServicesActivityRecord", "WinServicesActivityRecord", RecordRole::Record, "WinServicesActivityEvent", "",
     false},
    {83, "winScheduledTaskRecord", "WinScheduledTaskRecord", RecordRole::Record, "WinScheduledTaskEvent", "", false},
    {84, "winVirtualDiskMountedRecord", "WinVirtualDiskMountedRecord", RecordRole::Record, "WinVirtualDiskMountedEvent",
     "", false},
    {85, "bitsJobAddFileRecord", "BitsJobAddFileRecord", RecordRole::Record, "BitsJobAddFileEvent", "", false},
    {86, "riskScoreIncreasedRecord", "RiskScoreIncreasedRecord", RecordRole::Record, "RiskScoreIncreasedEvent", "",
     false},
    {87, "volumeShadowCopyDeleteRecord", "VolumeShadowCopyDeleteRecord", RecordRole::Record,
     "VolumeShadowCopyDeleteEvent", "", false},
    {88, "userRemoteLogonRecord", "UserRemoteLogonRecord", RecordRole::Record, "UserRemoteLogonActivityEvent", "",
     false},
    {89, "usbMountRecord", "USBMountRecord", RecordRole::Record, "USBMountEvent", "", false},
    {90, "eventTypeMax", "int32", RecordRole::EndMarker, "", "", false},
};

// The gaps in the case table: these twelve numbers and the rows above share no number and together
// cover 1 to 90 without a hole. The lookup does not consult this list; a reserved number is
// unknown simply because it has no row. A row added under one of these numbers would therefore be
// found like any other, and nothing here would report the clash, so both lists have to be checked
// by hand when a case is added.
constexpr int kReserved[] = {5, 7, 17, 20, 21, 22, 30, 35, 36, 39, 45, 46};

}  // namespace

// The view includes the rows that yield no events, such as the unhandled case 16 and the end
// marker 90, so a caller that wants only readable records has to filter by role.
std::span<const RecordCase> RecordCatalogue::cases()
{
    // The span takes its length from the array, so a new row needs no count to be updated. It
    // refers to static storage and stays valid for the whole run.
    return kCases;
}

// A non-null result means that the number has a row, not that the record is read: 16 and 90 are
// found too, and the caller must look at the role. The pointer leads into the static table, so it
// is not to be freed and may be kept.
const RecordCase* RecordCatalogue::find(int caseNumber)
{
    // Binary search for the first row whose number is not below the wanted one. Numbers cannot
    // serve as indexes because of the gaps: case 6 sits at index 4. A row out of order could make
    // the search miss rows that exist, and of two rows with the same number only the first would
    // be found. The comparator takes the row first and the plain number second, the argument order
    // lower_bound uses, so no dummy row is needed for the search.
    const auto* it = std::lower_bound(std::begin(kCases), std::end(kCases), caseNumber,
                                      [](const RecordCase& entry, int number) { return entry.number < number; });
    // The search yields a position even when the number has no row, so the number is compared
    // again. For 5 it stops at the row of case 6, which does not match, and the result is nullptr;
    // 0 or a negative number stops at case 1 in the same way. For 91 it reaches the end, which
    // must be tested first because there is no row to read there.
    return it != std::end(kCases) && it->number == caseNumber ? it : nullptr;
}

// Listed in ascending order and, like the cases, backed by static storage, so the span can be
// kept.
std::span<const int> RecordCatalogue::reservedNumbers()
{
    return kReserved;
}

}  // namespace bundle
