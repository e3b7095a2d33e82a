/*
 * Gives each event type a visit method whose standard behaviour is to hand the event to
 * visitDefault and return its answer. That makes visitDefault the common end point for the event
 * types a visitor does not treat specially. The event classes have to be included in full, because
 * passing an event on converts its pointer to BaseEvent*, and the compiler can do that only when
 * it knows the inheritance. The class keeps no state in these methods, so they can be called in
 * any order.
 */
#include "events/model/Visitor.h"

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

// Defaulted out of line, so the destructor's code is generated in this source file.
Visitor::~Visitor() = default;

// Ignores the event, hence the unnamed parameter, and answers false. The visit methods below
// return this answer unchanged.
bool Visitor::visitDefault(BaseEvent*)
{
    return false;
}

// Shows the path the other methods share: the typed pointer becomes a BaseEvent*, goes to
// visitDefault, and its result comes back. The pointer is not dereferenced here, so a null one is
// passed on as null.
bool Visitor::visitProcessEvent(ProcessEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitOpenProcessEvent(OpenProcessEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitRegistryEvent(RegistryEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitFileIoCreateEvent(FileIoCreateEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitFileIoInfoEvent(FileIoInfoEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitFileRenameEvent(FileRenameEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitFileIoReadWriteEvent(FileIoReadWriteEvent* event)
{
    return visitDefault(event);
}

// Sends, receives, connects and the other TCP operations all share this method; a handler has to
// read the event's type to tell 10 "TcpIpSend" from 12 "TcpIpConnect".
bool Visitor::visitTcpIpEvent(TcpIpEvent* event)
{
    return visitDefault(event);
}

// Does not go through visitTcpIpEvent: the two classes are siblings under NetworkEvent. A handler
// should test whether inbound is set, as an unset value does not mean outbound.
bool Visitor::visitTcpIpProtocolIdentifiedEvent(TcpIpProtocolIdentifiedEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitHttpEvent(HttpEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitOutboundTrafficEvent(OutboundTrafficEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitMetadataEvent(MetadataEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitRepunetEvent(RepunetEvent* event)
{
    return visitDefault(event);
}

// The alarm methods have no common alarm step between them and visitDefault, so a visitor
// interested in all alarms has to handle each alarm class.
bool Visitor::visitRuleActivatedAlarmEvent(RuleActivatedAlarmEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitMalwareAlarmEvent(MalwareAlarmEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitExploitDetectedAlarmEvent(ExploitDetectedAlarmEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitFirewallDetectionAlarmEvent(FirewallDetectionAlarmEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitBlockedAddressAlarmEvent(BlockedAddressAlarmEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitCryptoBlockerDetectionAlarmEvent(CryptoBlockerDetectionAlarmEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitMachineDataEvent(MachineDataEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitDllLoadEvent(DllLoadEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitOriginUrlEvent(OriginUrlEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitModuleDropEvent(ModuleDropEvent* event)
{
    return visitDefault(event);
}

// ScriptExecutedEvent adds no fields, so a handler finds its data in the RuleActionEvent base.
// Rule actions have no shared method here either; each goes straight to visitDefault.
bool Visitor::visitScriptExecutedEvent(ScriptExecutedEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitHideCommandLineEvent(HideCommandLineEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitDropEvent(DropEvent* event)
{
    return visitDefault(event);
}

// The argument is the rule action, not the event to be stored. The event that triggered the rule
// is a separate object, kept in the rule's context.
bool Visitor::visitStoreEvent(StoreEvent* event)
{
    return visitDefault(event);
}

// Hits of rules and of exclusions both come here, told apart by isExclusion. A handler that sums
// hits should add count, which starts at 1, and expect a ruleId of -1.
bool Visitor::visitRuleHitCount(RuleHitCount* event)
{
    return visitDefault(event);
}

bool Visitor::visitDnsResolveEvent(DnsResolveEvent* event)
{
    return visitDefault(event);
}

// Group membership events derive from this event's class but are not forwarded here by their own
// method.
bool Visitor::visitUserManagementActivityEvent(UserManagementActivityEvent* event)
{
    return visitDefault(event);
}

// Covers both logon (1) and logoff (2), so a handler for only one of them must check the type.
bool Visitor::visitUserLogonActivityEvent(UserLogonActivityEvent* event)
{
    return visitDefault(event);
}

// Goes to visitDefault and not to visitUserLogonActivityEvent, although the class derives from
// UserLogonActivityEvent. A visitor that wants remote logons treated like other logons must
// forward them itself.
bool Visitor::visitUserRemoteLogonActivityEvent(UserRemoteLogonActivityEvent* event)
{
    return visitDefault(event);
}

// Skips visitUserManagementActivityEvent in the same way, despite the inheritance; handling
// account changes alone does not cover types 5 and 6.
bool Visitor::visitUserInGroupManagementActivityEvent(UserInGroupManagementActivityEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitAmsiTriggerEvent(AmsiTriggerEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitBlockProcessExecutableEvent(BlockProcessExecutableEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitBlockModuleEvent(BlockModuleEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitWmiPersistenceEvent(WmiPersistenceEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitWmiExecutionEvent(WmiExecutionEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitIsolationByRuleEvent(IsolationByRuleEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitWmiQueryEvent(WmiQueryEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitMarkAsCompromisedEvent(MarkAsCompromisedEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitMarkAsResolvedEvent(MarkAsResolvedEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitCodeInjectionEvent(CodeInjectionEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitReferencedModuleEvent(ReferencedModuleEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitKillProcessEvent(KillProcessEvent* event)
{
    return visitDefault(event);
}

// The standard path has no side effect: visiting a shutdown action only returns an answer, and
// carrying it out is up to a visitor that handles it.
bool Visitor::visitShutdownEvent(ShutdownEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitLogOutEvent(LogOutEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitRebootEvent(RebootEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitDriverEvent(DriverEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitFileAttributeEvent(FileAttributeEvent* event)
{
    return visitDefault(event);
}

// The event's 16-bit type widens without loss to the 64-bit code that SystemApiCallEvent::typeName
// takes.
bool Visitor::visitSystemApiCallEvent(SystemApiCallEvent* event)
{
    return visitDefault(event);
}

// A handler picks the file by target. 0 is also the default, so an event built through an
// inherited constructor means the process's executable and has a default module.
bool Visitor::visitSubmitToSandvaultEvent(SubmitToSandvaultEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitReportIncidentEvent(ReportIncidentEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitAttachAlarmsToIncidentEvent(AttachAlarmsToIncidentEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitBehavioralEvent(BehavioralEvent* event)
{
    return visitDefault(event);
}

// The module may be default-constructed when the event was built through an inherited constructor,
// so a handler should not assume that it identifies a file.
bool Visitor::visitRuleMarkedSuspiciousModuleEvent(RuleMarkedSuspiciousModuleEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitBlockProcessSuspiciousModulesEvent(BlockProcessSuspiciousModulesEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitExclusionFalseNegativeEvent(ExclusionFalseNegativeEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitDiagnosticEvent(DiagnosticEvent* event)
{
    return visitDefault(event);
}

// The event's constructor takes no process, so a handler should work from the rule id, the
// aggregate hash and the step numbers.
bool Visitor::visitRuleMatchedSequenceStepEvent(RuleMatchedSequenceStepEvent* event)
{
    return visitDefault(event);
}

// Like the sequence step, this event is built from a time without a process; its ruleId is -1
// unless the creator set it.
bool Visitor::visitRuleMatchedThresholdHitEvent(RuleMatchedThresholdHitEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitActionTakenEvent(ActionTakenEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitWinServicesActivityEvent(WinServicesActivityEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitWinScheduledTaskEvent(WinScheduledTaskEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitWinVirtualDiskMountedEvent(WinVirtualDiskMountedEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitBitsJobAddFileEvent(BitsJobAddFileEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitRiskScoreIncreasedEvent(RiskScoreIncreasedEvent* event)
{
    return visitDefault(event);
}

bool Visitor::visitVolumeShadowCopyDeleteEvent(VolumeShadowCopyDeleteEvent* event)
{
    return visitDefault(event);
}

// Connecting (0) and disconnecting (1) both arrive here. As 0 is a real code, it cannot be read as
// "no type".
bool Visitor::visitUSBMountEvent(USBMountEvent* event)
{
    return visitDefault(event);
}

// Independent of visitDropEvent and visitModuleDropEvent in spite of the similar names; none of
// the three calls another. A further event type needs the same parts as this one: the include
// above and a method that ends in visitDefault.
bool Visitor::visitDropProcessEvent(DropProcessEvent* event)
{
    return visitDefault(event);
}
