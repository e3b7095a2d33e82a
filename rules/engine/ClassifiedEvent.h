#pragma once

#include "events/model/ConstVisitor.h"
#include "rules/engine/EventAffectProcessState.h"
#include "rules/model/EOperationType.h"

namespace rules
{

// The classification of one event before it is evaluated: which rule operation it is and which
// processes it changes. classify() runs both visits; the visits may also be run by hand (the event
// accepts this object, then the embedded state) after operationType was set to InvalidOperation.
class ClassifiedEvent : public ConstVisitor
{
public:
    ClassifiedEvent() = default;
    explicit ClassifiedEvent(const BaseEvent* event);

    // Classifies `event` (held, not owned) from scratch.
    void classify(const BaseEvent* event);

    const BaseEvent* event() const noexcept { return m_event; }
    EOperationType operationType() const noexcept { return m_operationType; }
    void setOperationType(EOperationType type) noexcept { m_operationType = type; }
    EventAffectProcessState& processState() noexcept { return m_processState; }
    const EventAffectProcessState& processState() const noexcept { return m_processState; }

    bool visitDefault(const BaseEvent* event) override;
    bool visitProcessEvent(const ProcessEvent* event) override;
    bool visitOpenProcessEvent(const OpenProcessEvent* event) override;
    bool visitRegistryEvent(const RegistryEvent* event) override;
    bool visitFileIoCreateEvent(const FileIoCreateEvent* event) override;
    bool visitFileIoInfoEvent(const FileIoInfoEvent* event) override;
    bool visitFileRenameEvent(const FileRenameEvent* event) override;
    bool visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event) override;
    bool visitTcpIpEvent(const TcpIpEvent* event) override;
    bool visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event) override;
    bool visitHttpEvent(const HttpEvent* event) override;
    bool visitMetadataEvent(const MetadataEvent* event) override;
    bool visitRepunetEvent(const RepunetEvent* event) override;
    bool visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event) override;
    bool visitMalwareAlarmEvent(const MalwareAlarmEvent* event) override;
    bool visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent* event) override;
    bool visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent* event) override;
    bool visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent* event) override;
    bool visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent* event) override;
    bool visitDllLoadEvent(const DllLoadEvent* event) override;
    bool visitOriginUrlEvent(const OriginUrlEvent* event) override;
    bool visitModuleDropEvent(const ModuleDropEvent* event) override;
    bool visitScriptExecutedEvent(const ScriptExecutedEvent* event) override;
    bool visitDnsResolveEvent(const DnsResolveEvent* event) override;
    bool visitUserManagementActivityEvent(const UserManagementActivityEvent* event) override;
    bool visitUserLogonActivityEvent(const UserLogonActivityEvent* event) override;
    bool visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event) override;
    bool visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event) override;
    bool visitAmsiTriggerEvent(const AmsiTriggerEvent* event) override;
    bool visitWmiPersistenceEvent(const WmiPersistenceEvent* event) override;
    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const CodeInjectionEvent* event) override;
    bool visitReferencedModuleEvent(const ReferencedModuleEvent* event) override;
    bool visitDriverEvent(const DriverEvent* event) override;
    bool visitFileAttributeEvent(const FileAttributeEvent* event) override;
    bool visitSystemApiCallEvent(const SystemApiCallEvent* event) override;
    bool visitBehavioralEvent(const BehavioralEvent* event) override;
    bool visitWinServicesActivityEvent(const WinServicesActivityEvent* event) override;
    bool visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event) override;
    bool visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent* event) override;
    bool visitBitsJobAddFileEvent(const BitsJobAddFileEvent* event) override;
    bool visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent* event) override;
    bool visitUSBMountEvent(const USBMountEvent* event) override;

private:
    bool set(EOperationType type) noexcept;

    const BaseEvent* m_event = nullptr;
    EventAffectProcessState m_processState;
    EOperationType m_operationType = EOperationType::InvalidOperation;
};

}  // namespace rules
