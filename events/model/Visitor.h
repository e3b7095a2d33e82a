#pragma once

#include "events/model/EventClasses.h"

// Class-specific handling of events: an event's accept calls the operation of its class. Every
// operation falls back to visitDefault, which answers false ("not handled"); a visitor overrides
// only what it handles. The operations keep the one fixed class order that every visitor shares.
class Visitor
{
public:
    virtual ~Visitor();

    virtual bool visitDefault(BaseEvent* event);
    virtual bool visitProcessEvent(ProcessEvent* event);                                              // slot 2
    virtual bool visitOpenProcessEvent(OpenProcessEvent* event);                                      // slot 3
    virtual bool visitRegistryEvent(RegistryEvent* event);                                            // slot 4
    virtual bool visitFileIoCreateEvent(FileIoCreateEvent* event);                                    // slot 5
    virtual bool visitFileIoInfoEvent(FileIoInfoEvent* event);                                        // slot 6
    virtual bool visitFileRenameEvent(FileRenameEvent* event);                                        // slot 7
    virtual bool visitFileIoReadWriteEvent(FileIoReadWriteEvent* event);                              // slot 8
    virtual bool visitTcpIpEvent(TcpIpEvent* event);                                                  // slot 9
    virtual bool visitTcpIpProtocolIdentifiedEvent(TcpIpProtocolIdentifiedEvent* event);              // slot 10
    virtual bool visitHttpEvent(HttpEvent* event);                                                    // slot 11
    virtual bool visitOutboundTrafficEvent(OutboundTrafficEvent* event);                              // slot 12
    virtual bool visitMetadataEvent(MetadataEvent* event);                                            // slot 13
    virtual bool visitRepunetEvent(RepunetEvent* event);                                              // slot 14
    virtual bool visitRuleActivatedAlarmEvent(RuleActivatedAlarmEvent* event);                        // slot 15
    virtual bool visitMalwareAlarmEvent(MalwareAlarmEvent* event);                                    // slot 16
    virtual bool visitExploitDetectedAlarmEvent(ExploitDetectedAlarmEvent* event);                    // slot 17
    virtual bool visitFirewallDetectionAlarmEvent(FirewallDetectionAlarmEvent* event);                // slot 18
    virtual bool visitBlockedAddressAlarmEvent(BlockedAddressAlarmEvent* event);                      // slot 19
    virtual bool visitCryptoBlockerDetectionAlarmEvent(CryptoBlockerDetectionAlarmEvent* event);      // slot 20
    virtual bool visitMachineDataEvent(MachineDataEvent* event);                                      // slot 21
    virtual bool visitDllLoadEvent(DllLoadEvent* event);                                              // slot 22
    virtual bool visitOriginUrlEvent(OriginUrlEvent* event);                                          // slot 23
    virtual bool visitModuleDropEvent(ModuleDropEvent* event);                                        // slot 24
    virtual bool visitScriptExecutedEvent(ScriptExecutedEvent* event);                                // slot 25
    virtual bool visitHideCommandLineEvent(HideCommandLineEvent* event);                              // slot 26
    virtual bool visitDropEvent(DropEvent* event);                                                    // slot 27
    virtual bool visitStoreEvent(StoreEvent* event);                                                  // slot 28
    virtual bool visitRuleHitCount(RuleHitCount* event);                                              // slot 29
    virtual bool visitDnsResolveEvent(DnsResolveEvent* event);                                        // slot 30
    virtual bool visitUserManagementActivityEvent(UserManagementActivityEvent* event);                // slot 31
    virtual bool visitUserLogonActivityEvent(UserLogonActivityEvent* event);                          // slot 32
    virtual bool visitUserRemoteLogonActivityEvent(UserRemoteLogonActivityEvent* event);              // slot 33
    virtual bool visitUserInGroupManagementActivityEvent(UserInGroupManagementActivityEvent* event);  // slot 34
    virtual bool visitAmsiTriggerEvent(AmsiTriggerEvent* event);                                      // slot 35
    virtual bool visitBlockProcessExecutableEvent(BlockProcessExecutableEvent* event);                // slot 36
    virtual bool visitBlockModuleEvent(BlockModuleEvent* event);                                      // slot 37
    virtual bool visitWmiPersistenceEvent(WmiPersistenceEvent* event);                                // slot 38
    virtual bool visitWmiExecutionEvent(WmiExecutionEvent* event);                                    // slot 39
    virtual bool visitIsolationByRuleEvent(IsolationByRuleEvent* event);                              // slot 40
    virtual bool visitWmiQueryEvent(WmiQueryEvent* event);                                            // slot 41
    virtual bool visitMarkAsCompromisedEvent(MarkAsCompromisedEvent* event);                          // slot 42
    virtual bool visitMarkAsResolvedEvent(MarkAsResolvedEvent* event);                                // slot 43
    virtual bool visitCodeInjectionEvent(CodeInjectionEvent* event);                                  // slot 44
    virtual bool visitReferencedModuleEvent(ReferencedModuleEvent* event);                            // slot 45
    virtual bool visitKillProcessEvent(KillProcessEvent* event);                                      // slot 46
    virtual bool visitShutdownEvent(ShutdownEvent* event);                                            // slot 47
    virtual bool visitLogOutEvent(LogOutEvent* event);                                                // slot 48
    virtual bool visitRebootEvent(RebootEvent* event);                                                // slot 49
    virtual bool visitDriverEvent(DriverEvent* event);                                                // slot 50
    virtual bool visitFileAttributeEvent(FileAttributeEvent* event);                                  // slot 51
    virtual bool visitSystemApiCallEvent(SystemApiCallEvent* event);                                  // slot 52
    // Slot 53 ("ProcessingStateEvent") belongs to no event class and is not declared.
    virtual bool visitSubmitToSandvaultEvent(SubmitToSandvaultEvent* event);                          // slot 54
    virtual bool visitReportIncidentEvent(ReportIncidentEvent* event);                                // slot 55
    virtual bool visitAttachAlarmsToIncidentEvent(AttachAlarmsToIncidentEvent* event);                // slot 56
    virtual bool visitBehavioralEvent(BehavioralEvent* event);                                        // slot 57
    virtual bool visitRuleMarkedSuspiciousModuleEvent(RuleMarkedSuspiciousModuleEvent* event);        // slot 58
    virtual bool visitBlockProcessSuspiciousModulesEvent(BlockProcessSuspiciousModulesEvent* event);  // slot 59
    virtual bool visitExclusionFalseNegativeEvent(ExclusionFalseNegativeEvent* event);                // slot 60
    virtual bool visitDiagnosticEvent(DiagnosticEvent* event);                                        // slot 61
    virtual bool visitRuleMatchedSequenceStepEvent(RuleMatchedSequenceStepEvent* event);              // slot 62
    virtual bool visitRuleMatchedThresholdHitEvent(RuleMatchedThresholdHitEvent* event);              // slot 63
    virtual bool visitActionTakenEvent(ActionTakenEvent* event);                                      // slot 64
    // Slot 65 belongs to no event class and is not declared.
    virtual bool visitWinServicesActivityEvent(WinServicesActivityEvent* event);        // slot 66
    virtual bool visitWinScheduledTaskEvent(WinScheduledTaskEvent* event);              // slot 67
    virtual bool visitWinVirtualDiskMountedEvent(WinVirtualDiskMountedEvent* event);    // slot 68
    virtual bool visitBitsJobAddFileEvent(BitsJobAddFileEvent* event);                  // slot 69
    virtual bool visitRiskScoreIncreasedEvent(RiskScoreIncreasedEvent* event);          // slot 70
    virtual bool visitVolumeShadowCopyDeleteEvent(VolumeShadowCopyDeleteEvent* event);  // slot 71
    virtual bool visitUSBMountEvent(USBMountEvent* event);                              // slot 72
    virtual bool visitDropProcessEvent(DropProcessEvent* event);                        // slot 73
};
