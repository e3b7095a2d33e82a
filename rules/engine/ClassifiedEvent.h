/*
 * Couples an event with the rule operation derived from it and the process changes it brings, in
 * one reusable object. The owner calls classify() and hands the object on;
 * CachedConditionEvaluationCtx::init() then reads the event, the operation, the state and the
 * affected processes from it. The visit methods write the operation, while the embedded state is
 * filled by a visit of its own. The next classify() overwrites the results, and init() keeps only
 * a span of the affected processes, so the object should stay unchanged while a context works on
 * the event.
 */
#pragma once

#include "events/model/ConstVisitor.h"
#include "rules/engine/EventAffectProcessState.h"
#include "rules/model/EOperationType.h"

namespace rules
{

// The classification of one event before it is evaluated: which rule operation it is and which
// processes it changes. classify() runs both visits; the visits may also be run by hand (the event
// accepts this object, then the embedded state) after operationType was set to InvalidOperation.
class ClassifiedEvent : public events::ConstVisitor
{
public:
    // Without an event the operation is InvalidOperation, which init() answers with false.
    ClassifiedEvent() = default;
    // Explicit, so that an event pointer does not silently turn into a classification when passed
    // to a function that expects one.
    explicit ClassifiedEvent(const events::BaseEvent* event);

    // Classifies `event` (held, not owned) from scratch.
    void classify(const events::BaseEvent* event);

    // Null before the first classification and after classifying a null event.
    const events::BaseEvent* event() const noexcept { return m_event; }
    EOperationType operationType() const noexcept { return m_operationType; }
    // Stores the type without touching the event or the process state. Callers that run the visits
    // by hand need it to reset the type, because some visits leave it as it is.
    void setOperationType(EOperationType type) noexcept { m_operationType = type; }
    // The writable form is needed to pass the state to an event's accept() as a visitor; readers
    // such as init() use the const one.
    EventAffectProcessState& processState() noexcept { return m_processState; }
    const EventAffectProcessState& processState() const noexcept { return m_processState; }

    // The visits return true whether or not they recognised the event's type, so the outcome has
    // to be read from operationType() and not from the return value.
    bool visitDefault(const events::BaseEvent* event) override;
    bool visitProcessEvent(const events::ProcessEvent* event) override;
    bool visitOpenProcessEvent(const events::OpenProcessEvent* event) override;
    bool visitRegistryEvent(const events::RegistryEvent* event) override;
    bool visitFileIoCreateEvent(const events::FileIoCreateEvent* event) override;
    bool visitFileIoInfoEvent(const events::FileIoInfoEvent* event) override;
    bool visitFileRenameEvent(const events::FileRenameEvent* event) override;
    bool visitFileIoReadWriteEvent(const events::FileIoReadWriteEvent* event) override;
    bool visitTcpIpEvent(const events::TcpIpEvent* event) override;
    bool visitTcpIpProtocolIdentifiedEvent(const events::TcpIpProtocolIdentifiedEvent* event) override;
    bool visitHttpEvent(const events::HttpEvent* event) override;
    bool visitMetadataEvent(const events::MetadataEvent* event) override;
    bool visitRepunetEvent(const events::RepunetEvent* event) override;
    bool visitRuleActivatedAlarmEvent(const events::RuleActivatedAlarmEvent* event) override;
    bool visitMalwareAlarmEvent(const events::MalwareAlarmEvent* event) override;
    bool visitExploitDetectedAlarmEvent(const events::ExploitDetectedAlarmEvent* event) override;
    bool visitFirewallDetectionAlarmEvent(const events::FirewallDetectionAlarmEvent* event) override;
    bool visitBlockedAddressAlarmEvent(const events::BlockedAddressAlarmEvent* event) override;
    bool visitCryptoBlockerDetectionAlarmEvent(const events::CryptoBlockerDetectionAlarmEvent* event) override;
    bool visitDllLoadEvent(const events::DllLoadEvent* event) override;
    bool visitOriginUrlEvent(const events::OriginUrlEvent* event) override;
    bool visitModuleDropEvent(const events::ModuleDropEvent* event) override;
    bool visitScriptExecutedEvent(const events::ScriptExecutedEvent* event) override;
    bool visitDnsResolveEvent(const events::DnsResolveEvent* event) override;
    bool visitUserManagementActivityEvent(const events::UserManagementActivityEvent* event) override;
    bool visitUserLogonActivityEvent(const events::UserLogonActivityEvent* event) override;
    bool visitUserRemoteLogonActivityEvent(const events::UserRemoteLogonActivityEvent* event) override;
    bool visitUserInGroupManagementActivityEvent(const events::UserInGroupManagementActivityEvent* event) override;
    bool visitAmsiTriggerEvent(const events::AmsiTriggerEvent* event) override;
    bool visitWmiPersistenceEvent(const events::WmiPersistenceEvent* event) override;
    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const events::WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override;
    bool visitReferencedModuleEvent(const events::ReferencedModuleEvent* event) override;
    bool visitDriverEvent(const events::DriverEvent* event) override;
    bool visitFileAttributeEvent(const events::FileAttributeEvent* event) override;
    bool visitSystemApiCallEvent(const events::SystemApiCallEvent* event) override;
    bool visitBehavioralEvent(const events::BehavioralEvent* event) override;
    bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event) override;
    bool visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event) override;
    bool visitWinVirtualDiskMountedEvent(const events::WinVirtualDiskMountedEvent* event) override;
    bool visitBitsJobAddFileEvent(const events::BitsJobAddFileEvent* event) override;
    bool visitVolumeShadowCopyDeleteEvent(const events::VolumeShadowCopyDeleteEvent* event) override;
    bool visitUSBMountEvent(const events::USBMountEvent* event) override;

private:
    // Stores the operation and returns true, which lets the visits end with a single return
    // statement.
    bool set(EOperationType type) noexcept;

    // Not owned: the event must outlive this object's use, and also that of a context which took
    // the pointer over in init().
    const events::BaseEvent* m_event = nullptr;
    EventAffectProcessState m_processState;
    // Starts invalid so that an object which has classified nothing is never taken for an
    // operation.
    EOperationType m_operationType = EOperationType::InvalidOperation;
};

}  // namespace rules
