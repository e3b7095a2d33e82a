/*
 * Maps an event to the one rule operation it stands for. classify() lets the event accept this
 * object, and the visit method for the event's class picks the operation, in some cases from a
 * numeric type. The outcome decides what happens next: CachedConditionEvaluationCtx::init()
 * accepts concrete operations and NoOperation for evaluation, but turns down InvalidOperation and
 * ProcessEnd. Visits that return without calling set() rely on classify() having stored
 * InvalidOperation beforehand. A second visit then lets the embedded process state examine the
 * same event.
 */
#include "rules/engine/ClassifiedEvent.h"

#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BaseFileIoEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/WinServicesActivityEvent.h"

using events::AmsiTriggerEvent;
using events::BaseEvent;
using events::BehavioralEvent;
using events::BitsJobAddFileEvent;
using events::BlockedAddressAlarmEvent;
using events::CodeInjectionEvent;
using events::CryptoBlockerDetectionAlarmEvent;
using events::DllLoadEvent;
using events::DnsResolveEvent;
using events::DriverEvent;
using events::ExploitDetectedAlarmEvent;
using events::FileAttributeEvent;
using events::FileIoCreateEvent;
using events::FileIoInfoEvent;
using events::FileIoReadWriteEvent;
using events::FileRenameEvent;
using events::FirewallDetectionAlarmEvent;
using events::HttpEvent;
using events::MalwareAlarmEvent;
using events::MetadataEvent;
using events::ModuleDropEvent;
using events::OpenProcessEvent;
using events::OriginUrlEvent;
using events::ProcessEvent;
using events::ReferencedModuleEvent;
using events::RegistryEvent;
using events::RepunetEvent;
using events::RuleActivatedAlarmEvent;
using events::ScriptExecutedEvent;
using events::SystemApiCallEvent;
using events::TcpIpEvent;
using events::TcpIpProtocolIdentifiedEvent;
using events::USBMountEvent;
using events::UserInGroupManagementActivityEvent;
using events::UserLogonActivityEvent;
using events::UserManagementActivityEvent;
using events::UserRemoteLogonActivityEvent;
using events::VolumeShadowCopyDeleteEvent;
using events::WinScheduledTaskEvent;
using events::WinServicesActivityEvent;
using events::WinVirtualDiskMountedEvent;
using events::WmiExecutionEvent;
using events::WmiPersistenceEvent;
using events::WmiQueryEvent;

namespace rules
{

using Op = EOperationType;

ClassifiedEvent::ClassifiedEvent(const BaseEvent* event)
{
    classify(event);
}

// Starts from a clean slate, so one object can be used for event after event. A null event leaves
// InvalidOperation and a cleared process state.
void ClassifiedEvent::classify(const BaseEvent* event)
{
    m_event = event;
    // This must come before the visit: a registry event of a type without a case never calls set()
    // and would otherwise keep the operation of the event before it.
    m_operationType = Op::InvalidOperation;
    m_processState.clear();
    if (!event)
        return;
    event->accept(*this);
    event->accept(m_processState);
}

// Returns true so that a visit method can store its operation and report the event as handled in
// one statement.
bool ClassifiedEvent::set(EOperationType type) noexcept
{
    m_operationType = type;
    return true;
}

bool ClassifiedEvent::visitDefault(const BaseEvent* event)
{
    // An event with a process becomes NoOperation, which init() still lets through to evaluation;
    // one without a process is turned down.
    return set(event->process ? Op::NoOperation : Op::InvalidOperation);
}

bool ClassifiedEvent::visitProcessEvent(const ProcessEvent* event)
{
    // Five start-like types fold into one operation, so rules cannot tell them apart by operation.
    // CachedConditionEvaluationCtx::selectOperationProcess() later presents ProcessStart as
    // CreateProcess.
    switch (event->type)
    {
    case 1:   // CreateProcess
    case 3:   // Process/DCStart
    case 5:   // Process/Created
    case 6:   // Process/DCCreated
    case 40:  // Process/PosixExec
        return set(Op::ProcessStart);
    case 2:  // ProcessTerminate
    case 4:  // Process/DCEnd
        // init() returns false for this operation, but only after it has dropped the affected
        // processes from its cache.
        return set(Op::ProcessEnd);
    default:  // a zombie and anything unknown: nothing to evaluate
        return true;
    }
}

bool ClassifiedEvent::visitOpenProcessEvent(const OpenProcessEvent*)
{
    return set(Op::OpenProcess);
}

bool ClassifiedEvent::visitRegistryEvent(const RegistryEvent* event)
{
    // Only these four changes to the registry are operations; other types stay InvalidOperation
    // and are not evaluated.
    switch (event->type)
    {
    case 34:
        return set(Op::RegDeleteKey);
    case 36:
        return set(Op::RegSetValue);
    case 37:
        return set(Op::RegDeleteValue);
    case 38:
        return set(Op::RegRenameKey);
    default:
        return true;  // creating and opening keys are no rule operations
    }
}

bool ClassifiedEvent::visitFileIoCreateEvent(const FileIoCreateEvent* event)
{
    // Other types become NoOperation and not InvalidOperation, so a create event that is no named
    // pipe still reaches evaluation.
    return set(event->type == 2 ? Op::CreateNamedPipe : Op::NoOperation);
}

bool ClassifiedEvent::visitFileIoInfoEvent(const FileIoInfoEvent* event)
{
    switch (event->type)
    {
    case 70:  // FileIoDelete
    case 72:  // FileIoDeleteOnClose
        // Both ways of deleting a file give the same operation.
        return set(Op::DeleteFile);
    case 71:  // FileIoRename
        return set(Op::RenameFile);
    default:
        // Nothing is stored here, so the InvalidOperation from classify() stands.
        return true;
    }
}

bool ClassifiedEvent::visitFileRenameEvent(const FileRenameEvent*)
{
    // Gives the same operation as type 71 in visitFileIoInfoEvent(), so a rule on renames covers
    // both event classes.
    return set(Op::RenameFile);
}

bool ClassifiedEvent::visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event)
{
    // Reading, writing and truncating are told apart by type alone; another type leaves the event
    // without an operation.
    switch (event->type)
    {
    case 68:
        return set(Op::WriteFile);
    case 1:
        return set(Op::ReadFile);
    case 73:
        return set(Op::TruncateFile);  // FileIoOpenTruncated
    default:
        return true;
    }
}

bool ClassifiedEvent::visitTcpIpEvent(const TcpIpEvent* event)
{
    switch (event->type)
    {
    case 12:
        return set(Op::TcpIpConnect);
    case 15:
        return set(Op::TcpIpAccept);
    default:
        // Unlike the file and registry visits that leave unknown types invalid, this one stores
        // NoOperation, so other network events are still evaluated.
        return set(Op::NoOperation);
    }
}

bool ClassifiedEvent::visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent*)
{
    return set(Op::TcpIpProtocolIdentified);
}

bool ClassifiedEvent::visitHttpEvent(const HttpEvent*)
{
    return set(Op::HttpRequest);
}

// Companion records of other events: they describe, they are no activity of their own.
bool ClassifiedEvent::visitMetadataEvent(const MetadataEvent*)
{
    // InvalidOperation is stored even if the record has a process, where visitDefault() would
    // choose NoOperation and let it be evaluated.
    return set(Op::InvalidOperation);
}

bool ClassifiedEvent::visitRepunetEvent(const RepunetEvent*)
{
    return set(Op::InvalidOperation);
}

bool ClassifiedEvent::visitOriginUrlEvent(const OriginUrlEvent*)
{
    return set(Op::InvalidOperation);
}

bool ClassifiedEvent::visitScriptExecutedEvent(const ScriptExecutedEvent*)
{
    return set(Op::InvalidOperation);
}

bool ClassifiedEvent::visitReferencedModuleEvent(const ReferencedModuleEvent*)
{
    return set(Op::InvalidOperation);
}

bool ClassifiedEvent::visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent*)
{
    // This and the five alarm visits that follow share the operation Detection, so the operation
    // alone does not say which kind of alarm was raised.
    return set(Op::Detection);
}

bool ClassifiedEvent::visitMalwareAlarmEvent(const MalwareAlarmEvent*)
{
    return set(Op::Detection);
}

bool ClassifiedEvent::visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent*)
{
    return set(Op::Detection);
}

bool ClassifiedEvent::visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent*)
{
    return set(Op::Detection);
}

bool ClassifiedEvent::visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent*)
{
    return set(Op::Detection);
}

bool ClassifiedEvent::visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent*)
{
    return set(Op::Detection);
}

bool ClassifiedEvent::visitDllLoadEvent(const DllLoadEvent* event)
{
    // A load that cannot be tied to a process is turned down, as visitDefault() does for events
    // without one.
    return set(event->process ? Op::LoadDLL : Op::InvalidOperation);
}

bool ClassifiedEvent::visitModuleDropEvent(const ModuleDropEvent*)
{
    return set(Op::ModuleDrop);
}

bool ClassifiedEvent::visitDnsResolveEvent(const DnsResolveEvent*)
{
    return set(Op::DnsRequest);
}

bool ClassifiedEvent::visitUserManagementActivityEvent(const UserManagementActivityEvent* event)
{
    // Account changes of other types are marked invalid explicitly, with the same result as
    // leaving the value from classify().
    switch (event->type)
    {
    case 3:
        return set(Op::UserActivate);
    case 4:
        return set(Op::UserDisable);
    case 7:
        return set(Op::UserCreate);
    case 8:
        return set(Op::UserRemove);
    default:
        return set(Op::InvalidOperation);
    }
}

bool ClassifiedEvent::visitUserLogonActivityEvent(const UserLogonActivityEvent* event)
{
    // Only type 1 is a login; any other value counts as a logout, so a new type would land there
    // too.
    return set(event->type == 1 ? Op::UserLogin : Op::UserLogout);
}

bool ClassifiedEvent::visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event)
{
    // Uses the same mapping as the local logon visit, so remote and local logons share their
    // operations.
    return set(event->type == 1 ? Op::UserLogin : Op::UserLogout);
}

bool ClassifiedEvent::visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event)
{
    // Type 5 adds a user to a group, and any other value is taken as a removal.
    return set(event->type == 5 ? Op::UserAddToGroup : Op::UserRemoveFromGroup);
}

bool ClassifiedEvent::visitAmsiTriggerEvent(const AmsiTriggerEvent*)
{
    return set(Op::Scripts);
}

bool ClassifiedEvent::visitWmiPersistenceEvent(const WmiPersistenceEvent*)
{
    return set(Op::WmiPersistence);
}

bool ClassifiedEvent::visitWmiExecutionEvent(const WmiExecutionEvent*)
{
    return set(Op::WmiExecution);
}

bool ClassifiedEvent::visitWmiQueryEvent(const WmiQueryEvent*)
{
    return set(Op::WmiQuery);
}

bool ClassifiedEvent::visitCodeInjectionEvent(const CodeInjectionEvent*)
{
    return set(Op::CodeInjection);
}

bool ClassifiedEvent::visitDriverEvent(const DriverEvent* event)
{
    // A type other than 0 or 1 leaves the event invalid.
    switch (event->type)
    {
    case 0:
        return set(Op::LoadDriver);
    case 1:
        return set(Op::UnloadDriver);
    default:
        return true;
    }
}

bool ClassifiedEvent::visitFileAttributeEvent(const FileAttributeEvent*)
{
    return set(Op::SetFileAttribute);
}

bool ClassifiedEvent::visitSystemApiCallEvent(const SystemApiCallEvent*)
{
    return set(Op::SystemApiCall);
}

bool ClassifiedEvent::visitBehavioralEvent(const BehavioralEvent*)
{
    // The operation does not depend on the content of the event: any behavioral event counts as a
    // change of multiple files.
    return set(Op::MultipleFilesChanged);
}

bool ClassifiedEvent::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    // The choice rests on activityType here, not on `type` as in the other visits that switch.
    // Values other than 0 and 1 leave the event invalid.
    switch (event->activityType)
    {
    case 0:
        return set(Op::ServiceInstalled);
    case 1:
        return set(Op::ServiceStarted);
    default:
        return true;
    }
}

bool ClassifiedEvent::visitWinScheduledTaskEvent(const WinScheduledTaskEvent*)
{
    return set(Op::ScheduledTaskAdded);
}

bool ClassifiedEvent::visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent*)
{
    return set(Op::VirtualDiskMounted);
}

bool ClassifiedEvent::visitBitsJobAddFileEvent(const BitsJobAddFileEvent*)
{
    return set(Op::BitsJobAddFile);
}

bool ClassifiedEvent::visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent*)
{
    return set(Op::DeleteVolumeShadowCopy);
}

bool ClassifiedEvent::visitUSBMountEvent(const USBMountEvent* event)
{
    // Type 0 is a connection, and any other value is read as a disconnection.
    return set(event->type == 0 ? Op::PnPDeviceConnected : Op::PnPDeviceDisconnected);
}

}  // namespace rules
