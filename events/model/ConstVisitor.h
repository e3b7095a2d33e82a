#pragma once

#include "events/model/EventClasses.h"

// Class-specific handling of const events: an event's accept calls the operation of its class. Every
// operation falls back to visitDefault, which answers false ("not handled"); a visitor overrides
// only what it handles. The operations keep the one fixed class order that every visitor shares.
class ConstVisitor
{
public:
    virtual ~ConstVisitor();

    virtual bool visitDefault(const BaseEvent* event);
    virtual bool visitProcessEvent(const ProcessEvent* event);                                              // slot 2
    virtual bool visitOpenProcessEvent(const OpenProcessEvent* event);                                      // slot 3
    virtual bool visitRegistryEvent(const RegistryEvent* event);                                            // slot 4
    virtual bool visitFileIoCreateEvent(const FileIoCreateEvent* event);                                    // slot 5
    virtual bool visitFileIoInfoEvent(const FileIoInfoEvent* event);                                        // slot 6
    virtual bool visitFileRenameEvent(const FileRenameEvent* event);                                        // slot 7
    virtual bool visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event);                              // slot 8
    virtual bool visitTcpIpEvent(const TcpIpEvent* event);                                                  // slot 9
    virtual bool visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event);              // slot 10
    virtual bool visitHttpEvent(const HttpEvent* event);                                                    // slot 11
    virtual bool visitOutboundTrafficEvent(const OutboundTrafficEvent* event);                              // slot 12
    virtual bool visitMetadataEvent(const MetadataEvent* event);                                            // slot 13
    virtual bool visitRepunetEvent(const RepunetEvent* event);                                              // slot 14
    virtual bool visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event);                        // slot 15
    virtual bool visitMalwareAlarmEvent(const MalwareAlarmEvent* event);                                    // slot 16
    virtual bool visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent* event);                    // slot 17
    virtual bool visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent* event);                // slot 18
    virtual bool visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent* event);                      // slot 19
    virtual bool visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent* event);      // slot 20
    virtual bool visitMachineDataEvent(const MachineDataEvent* event);                                      // slot 21
    virtual bool visitDllLoadEvent(const DllLoadEvent* event);                                              // slot 22
    virtual bool visitOriginUrlEvent(const OriginUrlEvent* event);                                          // slot 23
    virtual bool visitModuleDropEvent(const ModuleDropEvent* event);                                        // slot 24
    virtual bool visitScriptExecutedEvent(const ScriptExecutedEvent* event);                                // slot 25
    virtual bool visitHideCommandLineEvent(const HideCommandLineEvent* event);                              // slot 26
    virtual bool visitDropEvent(const DropEvent* event);                                                    // slot 27
    virtual bool visitStoreEvent(const StoreEvent* event);                                                  // slot 28
    virtual bool visitRuleHitCount(const RuleHitCount* event);                                              // slot 29
    virtual bool visitDnsResolveEvent(const DnsResolveEvent* event);                                        // slot 30
    virtual bool visitUserManagementActivityEvent(const UserManagementActivityEvent* event);                // slot 31
    virtual bool visitUserLogonActivityEvent(const UserLogonActivityEvent* event);                          // slot 32
    virtual bool visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event);              // slot 33
    virtual bool visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event);  // slot 34
    virtual bool visitAmsiTriggerEvent(const AmsiTriggerEvent* event);                                      // slot 35
    virtual bool visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event);                // slot 36
    virtual bool visitBlockModuleEvent(const BlockModuleEvent* event);                                      // slot 37
    virtual bool visitWmiPersistenceEvent(const WmiPersistenceEvent* event);                                // slot 38
    virtual bool visitWmiExecutionEvent(const WmiExecutionEvent* event);                                    // slot 39
    virtual bool visitIsolationByRuleEvent(const IsolationByRuleEvent* event);                              // slot 40
    virtual bool visitWmiQueryEvent(const WmiQueryEvent* event);                                            // slot 41
    virtual bool visitMarkAsCompromisedEvent(const MarkAsCompromisedEvent* event);                          // slot 42
    virtual bool visitMarkAsResolvedEvent(const MarkAsResolvedEvent* event);                                // slot 43
    virtual bool visitCodeInjectionEvent(const CodeInjectionEvent* event);                                  // slot 44
    virtual bool visitReferencedModuleEvent(const ReferencedModuleEvent* event);                            // slot 45
    virtual bool visitKillProcessEvent(const KillProcessEvent* event);                                      // slot 46
    virtual bool visitShutdownEvent(const ShutdownEvent* event);                                            // slot 47
    virtual bool visitLogOutEvent(const LogOutEvent* event);                                                // slot 48
    virtual bool visitRebootEvent(const RebootEvent* event);                                                // slot 49
    virtual bool visitDriverEvent(const DriverEvent* event);                                                // slot 50
    virtual bool visitFileAttributeEvent(const FileAttributeEvent* event);                                  // slot 51
    virtual bool visitSystemApiCallEvent(const SystemApiCallEvent* event);                                  // slot 52
    // Slot 53 ("ProcessingStateEvent") belongs to no event class and is not declared.
    virtual bool visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent* event);                          // slot 54
    virtual bool visitReportIncidentEvent(const ReportIncidentEvent* event);                                // slot 55
    virtual bool visitAttachAlarmsToIncidentEvent(const AttachAlarmsToIncidentEvent* event);                // slot 56
    virtual bool visitBehavioralEvent(const BehavioralEvent* event);                                        // slot 57
    virtual bool visitRuleMarkedSuspiciousModuleEvent(const RuleMarkedSuspiciousModuleEvent* event);        // slot 58
    virtual bool visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event);  // slot 59
    virtual bool visitExclusionFalseNegativeEvent(const ExclusionFalseNegativeEvent* event);                // slot 60
    virtual bool visitDiagnosticEvent(const DiagnosticEvent* event);                                        // slot 61
    virtual bool visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent* event);              // slot 62
    virtual bool visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent* event);              // slot 63
    virtual bool visitActionTakenEvent(const ActionTakenEvent* event);                                      // slot 64
    // Slot 65 belongs to no event class and is not declared.
    virtual bool visitWinServicesActivityEvent(const WinServicesActivityEvent* event);        // slot 66
    virtual bool visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event);              // slot 67
    virtual bool visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent* event);    // slot 68
    virtual bool visitBitsJobAddFileEvent(const BitsJobAddFileEvent* event);                  // slot 69
    virtual bool visitRiskScoreIncreasedEvent(const RiskScoreIncreasedEvent* event);          // slot 70
    virtual bool visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent* event);  // slot 71
    virtual bool visitUSBMountEvent(const USBMountEvent* event);                              // slot 72
    virtual bool visitDropProcessEvent(const DropProcessEvent* event);                        // slot 73
};
