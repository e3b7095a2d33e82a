/*
 * Supplies the do-nothing half of double dispatch over const events. An event's accept calls the
 * operation of its own class; if the visitor has not overridden that one, the version here
 * converts the pointer to the base and returns what visitDefault answers. That call is virtual as
 * well, so a visitor that overrides visitDefault alone receives the events of every class in the
 * list. Nothing is stored here, so the calls depend on no order.
 */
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

namespace events
{

ConstVisitor::~ConstVisitor() = default;

// The end of the fallback chain: it ignores the event, which is why the parameter has no name, and
// reports it as not handled. An override must not forward to a class's operation that still has
// its default, as the two would call each other without end.
bool ConstVisitor::visitDefault(const BaseEvent*)
{
    return false;
}

// Every class's operation falls back to visitDefault; the conversion to the base is why this file
// sees every concrete class.
#define VQ_DEFINE_DEFAULT_CONST_VISIT(slot, Class)                                                                     \
    bool ConstVisitor::visit##Class(const Class* event)                                                                \
    {                                                                                                                  \
        return visitDefault(event);                                                                                    \
    }
// Expands to one definition per listed class, for example visitProcessEvent(const ProcessEvent*
// event) returning visitDefault(event). The header declares the operations from the same list, so
// the two cannot drift apart. A class added to the list also needs its header included above,
// because a merely declared class has no known conversion to BaseEvent and the expansion would not
// compile. The slot argument is not used here.
VQ_CONCRETE_EVENT_CLASSES(VQ_DEFINE_DEFAULT_CONST_VISIT)
#undef VQ_DEFINE_DEFAULT_CONST_VISIT

}  // namespace events
