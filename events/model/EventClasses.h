#pragma once

namespace events
{

// Forward declarations of the event class family: the abstract bases, then the concrete classes.
class BaseEvent;
class NetworkEvent;
class BaseFileIoEvent;
class BaseUserActivityEvent;
class WmiActivityEvent;
class AlarmEvent;
class RuleActionEvent;

// The concrete event classes in the one fixed order that every visitor shares, each with its visit slot
// (visitDefault is slot 1), as X(slot, Class). The visitors' operations, their defaults and these
// declarations are all expanded from this list, so a class is added here and nowhere else in the
// visitors. Slot 53 ("ProcessingStateEvent") and slot 65 belong to no event class and have no line;
// the slots rise down the list.
#define VQ_CONCRETE_EVENT_CLASSES(X)                                                                                   \
    X(2, ProcessEvent)                                                                                                 \
    X(3, OpenProcessEvent)                                                                                             \
    X(4, RegistryEvent)                                                                                                \
    X(5, FileIoCreateEvent)                                                                                            \
    X(6, FileIoInfoEvent)                                                                                              \
    X(7, FileRenameEvent)                                                                                              \
    X(8, FileIoReadWriteEvent)                                                                                         \
    X(9, TcpIpEvent)                                                                                                   \
    X(10, TcpIpProtocolIdentifiedEvent)                                                                                \
    X(11, HttpEvent)                                                                                                   \
    X(12, OutboundTrafficEvent)                                                                                        \
    X(13, MetadataEvent)                                                                                               \
    X(14, RepunetEvent)                                                                                                \
    X(15, RuleActivatedAlarmEvent)                                                                                     \
    X(16, MalwareAlarmEvent)                                                                                           \
    X(17, ExploitDetectedAlarmEvent)                                                                                   \
    X(18, FirewallDetectionAlarmEvent)                                                                                 \
    X(19, BlockedAddressAlarmEvent)                                                                                    \
    X(20, CryptoBlockerDetectionAlarmEvent)                                                                            \
    X(21, MachineDataEvent)                                                                                            \
    X(22, DllLoadEvent)                                                                                                \
    X(23, OriginUrlEvent)                                                                                              \
    X(24, ModuleDropEvent)                                                                                             \
    X(25, ScriptExecutedEvent)                                                                                         \
    X(26, HideCommandLineEvent)                                                                                        \
    X(27, DropEvent)                                                                                                   \
    X(28, StoreEvent)                                                                                                  \
    X(29, RuleHitCount)                                                                                                \
    X(30, DnsResolveEvent)                                                                                             \
    X(31, UserManagementActivityEvent)                                                                                 \
    X(32, UserLogonActivityEvent)                                                                                      \
    X(33, UserRemoteLogonActivityEvent)                                                                                \
    X(34, UserInGroupManagementActivityEvent)                                                                          \
    X(35, AmsiTriggerEvent)                                                                                            \
    X(36, BlockProcessExecutableEvent)                                                                                 \
    X(37, BlockModuleEvent)                                                                                            \
    X(38, WmiPersistenceEvent)                                                                                         \
    X(39, WmiExecutionEvent)                                                                                           \
    X(40, IsolationByRuleEvent)                                                                                        \
    X(41, WmiQueryEvent)                                                                                               \
    X(42, MarkAsCompromisedEvent)                                                                                      \
    X(43, MarkAsResolvedEvent)                                                                                         \
    X(44, CodeInjectionEvent)                                                                                          \
    X(45, ReferencedModuleEvent)                                                                                       \
    X(46, KillProcessEvent)                                                                                            \
    X(47, ShutdownEvent)                                                                                               \
    X(48, LogOutEvent)                                                                                                 \
    X(49, RebootEvent)                                                                                                 \
    X(50, DriverEvent)                                                                                                 \
    X(51, FileAttributeEvent)                                                                                          \
    X(52, SystemApiCallEvent)                                                                                          \
    X(54, SubmitToSandvaultEvent)                                                                                      \
    X(55, ReportIncidentEvent)                                                                                         \
    X(56, AttachAlarmsToIncidentEvent)                                                                                 \
    X(57, BehavioralEvent)                                                                                             \
    X(58, RuleMarkedSuspiciousModuleEvent)                                                                             \
    X(59, BlockProcessSuspiciousModulesEvent)                                                                          \
    X(60, ExclusionFalseNegativeEvent)                                                                                 \
    X(61, DiagnosticEvent)                                                                                             \
    X(62, RuleMatchedSequenceStepEvent)                                                                                \
    X(63, RuleMatchedThresholdHitEvent)                                                                                \
    X(64, ActionTakenEvent)                                                                                            \
    X(66, WinServicesActivityEvent)                                                                                    \
    X(67, WinScheduledTaskEvent)                                                                                       \
    X(68, WinVirtualDiskMountedEvent)                                                                                  \
    X(69, BitsJobAddFileEvent)                                                                                         \
    X(70, RiskScoreIncreasedEvent)                                                                                     \
    X(71, VolumeShadowCopyDeleteEvent)                                                                                 \
    X(72, USBMountEvent)                                                                                               \
    X(73, DropProcessEvent)

#define VQ_FORWARD_DECLARE_EVENT_CLASS(slot, Class) class Class;
VQ_CONCRETE_EVENT_CLASSES(VQ_FORWARD_DECLARE_EVENT_CLASS)
#undef VQ_FORWARD_DECLARE_EVENT_CLASS

// Families that several visitors treat alike, each a part of the list above, as X(Class).
// The agents' enforcing actions: blocking, killing, isolating and ending a session.
#define VQ_ENFORCING_ACTION_EVENT_CLASSES(X)                                                                           \
    X(BlockProcessExecutableEvent)                                                                                     \
    X(BlockModuleEvent)                                                                                                \
    X(IsolationByRuleEvent)                                                                                            \
    X(KillProcessEvent)                                                                                                \
    X(ShutdownEvent)                                                                                                   \
    X(LogOutEvent)                                                                                                     \
    X(RebootEvent)                                                                                                     \
    X(BlockProcessSuspiciousModulesEvent)

// The remediations: the enforcing actions and the submission to the sandbox.
#define VQ_REMEDIATION_EVENT_CLASSES(X) VQ_ENFORCING_ACTION_EVENT_CLASSES(X) X(SubmitToSandvaultEvent)

// The operations the agents record on a process, each stored with its operation code (GetOperationCodeVisitor).
#define VQ_OPERATION_EVENT_CLASSES(X)                                                                                  \
    X(ProcessEvent)                                                                                                    \
    X(OpenProcessEvent)                                                                                                \
    X(RegistryEvent)                                                                                                   \
    X(FileIoCreateEvent)                                                                                               \
    X(FileIoInfoEvent)                                                                                                 \
    X(FileRenameEvent)                                                                                                 \
    X(FileIoReadWriteEvent)                                                                                            \
    X(TcpIpEvent)                                                                                                      \
    X(TcpIpProtocolIdentifiedEvent)                                                                                    \
    X(HttpEvent)                                                                                                       \
    X(DllLoadEvent)                                                                                                    \
    X(ModuleDropEvent)                                                                                                 \
    X(DnsResolveEvent)                                                                                                 \
    X(UserManagementActivityEvent)                                                                                     \
    X(UserLogonActivityEvent)                                                                                          \
    X(UserRemoteLogonActivityEvent)                                                                                    \
    X(UserInGroupManagementActivityEvent)                                                                              \
    X(AmsiTriggerEvent)                                                                                                \
    X(WmiPersistenceEvent)                                                                                             \
    X(WmiExecutionEvent)                                                                                               \
    X(WmiQueryEvent)                                                                                                   \
    X(CodeInjectionEvent)                                                                                              \
    X(DriverEvent)                                                                                                     \
    X(FileAttributeEvent)                                                                                              \
    X(SystemApiCallEvent)                                                                                              \
    X(BehavioralEvent)                                                                                                 \
    X(WinServicesActivityEvent)                                                                                        \
    X(WinScheduledTaskEvent)                                                                                           \
    X(WinVirtualDiskMountedEvent)                                                                                      \
    X(BitsJobAddFileEvent)                                                                                             \
    X(VolumeShadowCopyDeleteEvent)                                                                                     \
    X(USBMountEvent)

// The results of the agents' own rule engines, each with the id of the rule that produced it.
#define VQ_RULE_RESULT_EVENT_CLASSES(X)                                                                                \
    VQ_REMEDIATION_EVENT_CLASSES(X)                                                                                    \
    X(RuleActivatedAlarmEvent)                                                                                         \
    X(ScriptExecutedEvent)                                                                                             \
    X(HideCommandLineEvent)                                                                                            \
    X(DropEvent)                                                                                                       \
    X(StoreEvent)                                                                                                      \
    X(RuleHitCount)                                                                                                    \
    X(MarkAsCompromisedEvent)                                                                                          \
    X(MarkAsResolvedEvent)                                                                                             \
    X(ReportIncidentEvent)                                                                                             \
    X(RuleMarkedSuspiciousModuleEvent)                                                                                 \
    X(DiagnosticEvent)                                                                                                 \
    X(RuleMatchedSequenceStepEvent)                                                                                    \
    X(RuleMatchedThresholdHitEvent)                                                                                    \
    X(RiskScoreIncreasedEvent)                                                                                         \
    X(DropProcessEvent)

}  // namespace events
