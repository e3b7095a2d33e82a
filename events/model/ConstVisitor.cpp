#include "events/model/ConstVisitor.h"

#include "events/model/ActionTakenEvent.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/DropProcessEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RebootEvent.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"

ConstVisitor::~ConstVisitor() = default;

bool ConstVisitor::visitDefault(const BaseEvent*)
{
    return false;
}

bool ConstVisitor::visitProcessEvent(const ProcessEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitOpenProcessEvent(const OpenProcessEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRegistryEvent(const RegistryEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitFileIoCreateEvent(const FileIoCreateEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitFileIoInfoEvent(const FileIoInfoEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitFileRenameEvent(const FileRenameEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitTcpIpEvent(const TcpIpEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitHttpEvent(const HttpEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitOutboundTrafficEvent(const OutboundTrafficEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitMetadataEvent(const MetadataEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRepunetEvent(const RepunetEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitMalwareAlarmEvent(const MalwareAlarmEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitMachineDataEvent(const MachineDataEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitDllLoadEvent(const DllLoadEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitOriginUrlEvent(const OriginUrlEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitModuleDropEvent(const ModuleDropEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitScriptExecutedEvent(const ScriptExecutedEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitHideCommandLineEvent(const HideCommandLineEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitDropEvent(const DropEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitStoreEvent(const StoreEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRuleHitCount(const RuleHitCount* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitDnsResolveEvent(const DnsResolveEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitUserManagementActivityEvent(const UserManagementActivityEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitUserLogonActivityEvent(const UserLogonActivityEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitAmsiTriggerEvent(const AmsiTriggerEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitBlockModuleEvent(const BlockModuleEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitWmiPersistenceEvent(const WmiPersistenceEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitIsolationByRuleEvent(const IsolationByRuleEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitWmiQueryEvent(const WmiQueryEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitMarkAsCompromisedEvent(const MarkAsCompromisedEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitMarkAsResolvedEvent(const MarkAsResolvedEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitCodeInjectionEvent(const CodeInjectionEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitReferencedModuleEvent(const ReferencedModuleEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitKillProcessEvent(const KillProcessEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitShutdownEvent(const ShutdownEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitLogOutEvent(const LogOutEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRebootEvent(const RebootEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitDriverEvent(const DriverEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitFileAttributeEvent(const FileAttributeEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitSystemApiCallEvent(const SystemApiCallEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitReportIncidentEvent(const ReportIncidentEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitAttachAlarmsToIncidentEvent(const AttachAlarmsToIncidentEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitBehavioralEvent(const BehavioralEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRuleMarkedSuspiciousModuleEvent(const RuleMarkedSuspiciousModuleEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitExclusionFalseNegativeEvent(const ExclusionFalseNegativeEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitDiagnosticEvent(const DiagnosticEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitActionTakenEvent(const ActionTakenEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitBitsJobAddFileEvent(const BitsJobAddFileEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitRiskScoreIncreasedEvent(const RiskScoreIncreasedEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitUSBMountEvent(const USBMountEvent* event)
{
    return visitDefault(event);
}

bool ConstVisitor::visitDropProcessEvent(const DropProcessEvent* event)
{
    return visitDefault(event);
}
