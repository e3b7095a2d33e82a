#pragma once

// One event of every concrete class, each with the visit slot it must reach.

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
#include "events/model/ProcessInfo.h"

#include <memory>
#include <utility>
#include <vector>

namespace eventsamples
{

inline const utils::TimePoint kTime{utils::Ticks{133'000'000'000'000'000}};

template <typename C>
std::pair<int, EventPtr> sample(int slot, const C& event)
{
    return {slot, event.clone()};
}

inline std::vector<std::pair<int, EventPtr>> oneOfEachClass(const ProcessInfoPtr& process)
{
    std::vector<std::pair<int, EventPtr>> events;
    auto add = [&](int slot, const auto& event) { events.push_back(sample(slot, event)); };
    add(2, ProcessEvent(process, kTime));
    add(3, OpenProcessEvent(process, kTime));
    add(4, RegistryEvent(process, kTime));
    add(5, FileIoCreateEvent(process, kTime));
    add(6, FileIoInfoEvent(process, kTime));
    add(7, FileRenameEvent(process, kTime));
    add(8, FileIoReadWriteEvent(process, kTime));
    add(9, TcpIpEvent(process, kTime, 12, u"host"));
    add(10, TcpIpProtocolIdentifiedEvent(process, kTime, u"host", u"smb", true));
    add(11, HttpEvent(process, kTime));
    add(12, OutboundTrafficEvent(process, kTime));
    add(13, MetadataEvent(kTime, makeSharedModuleMetadata(ModuleMetadata(UniqueModuleIdentifier{})), FileTarget{}, 1));
    add(14, RepunetEvent(kTime, UniqueModuleIdentifier{}, std::make_shared<cloudutils::CloudData>()));
    add(15, RuleActivatedAlarmEvent(process, kTime));
    add(16, MalwareAlarmEvent(process, kTime));
    add(17, ExploitDetectedAlarmEvent(process, kTime));
    add(18, FirewallDetectionAlarmEvent(process, kTime));
    add(19, BlockedAddressAlarmEvent(process, kTime));
    add(20, CryptoBlockerDetectionAlarmEvent(process, kTime));
    add(21, MachineDataEvent(kTime));
    add(22, DllLoadEvent(process, kTime, 3, FileTarget{}, UniqueModuleIdentifier{}, false));
    add(23, OriginUrlEvent(kTime));
    add(24, ModuleDropEvent(process, kTime, UniqueModuleIdentifier{}));
    add(25, ScriptExecutedEvent(process, kTime, TriggeredRule{}));
    add(26, HideCommandLineEvent(process, kTime, TriggeredRule{}));
    add(27, DropEvent(process, kTime, TriggeredRule{}));
    add(28, StoreEvent(process, kTime, TriggeredRule{}));
    add(29, RuleHitCount(kTime));
    add(30, DnsResolveEvent(process, kTime));
    add(31, UserManagementActivityEvent(process, kTime, 3));
    add(32, UserLogonActivityEvent(process, kTime, 1));
    add(33, UserRemoteLogonActivityEvent(process, kTime, 1));
    add(34, UserInGroupManagementActivityEvent(process, kTime, 5));
    add(35, AmsiTriggerEvent(process, kTime, u"app", u"name", u"script", UniqueModuleIdentifier{}));
    add(36, BlockProcessExecutableEvent(process, kTime, TriggeredRule{}));
    add(37, BlockModuleEvent(process, kTime, TriggeredRule{}));
    add(38, WmiPersistenceEvent(process, kTime));
    add(39, WmiExecutionEvent(process, kTime));
    add(40, IsolationByRuleEvent(process, kTime, TriggeredRule{}));
    add(41, WmiQueryEvent(process, kTime));
    add(42, MarkAsCompromisedEvent(process, kTime, TriggeredRule{}));
    add(43, MarkAsResolvedEvent(process, kTime, TriggeredRule{}));
    add(44, CodeInjectionEvent(process, kTime));
    add(45, ReferencedModuleEvent(process, kTime));
    add(46, KillProcessEvent(process, kTime, TriggeredRule{}));
    add(47, ShutdownEvent(process, kTime, TriggeredRule{}));
    add(48, LogOutEvent(process, kTime, TriggeredRule{}));
    add(49, RebootEvent(process, kTime, TriggeredRule{}));
    add(50, DriverEvent(process, kTime));
    add(51, FileAttributeEvent(process, kTime));
    add(52, SystemApiCallEvent(process, kTime));
    add(54, SubmitToSandvaultEvent(process, kTime, TriggeredRule{}));
    add(55, ReportIncidentEvent(process, kTime, TriggeredRule{}));
    add(56, AttachAlarmsToIncidentEvent(kTime));
    add(57, BehavioralEvent(process, kTime));
    add(58, RuleMarkedSuspiciousModuleEvent(process, kTime, TriggeredRule{}));
    add(59, BlockProcessSuspiciousModulesEvent(process, kTime, TriggeredRule{}));
    add(60, ExclusionFalseNegativeEvent(process, kTime, TriggeredRule{}));
    add(61, DiagnosticEvent(process, kTime, TriggeredRule{}, "report", DiagnosticTask{}));
    add(62, RuleMatchedSequenceStepEvent(kTime, SequenceStep{}));
    add(63, RuleMatchedThresholdHitEvent(kTime));
    add(64, ActionTakenEvent(kTime, 7, 1, SandvaultSubmission{}, 0));
    add(66,
        WinServicesActivityEvent(process, kTime, 0, u"svc", 16, 2, FileTarget{}, UniqueModuleIdentifier{}, nullptr));
    add(67, WinScheduledTaskEvent(process, kTime));
    add(68, WinVirtualDiskMountedEvent(process, kTime));
    add(69, BitsJobAddFileEvent(process, kTime, UserInfo{}, u"job", 1, FileTarget{}, FileTarget{}));
    add(70, RiskScoreIncreasedEvent(process, kTime, TriggeredRule{}));
    add(71, VolumeShadowCopyDeleteEvent(process, kTime));
    add(72, USBMountEvent(process, kTime, 0, PnPDeviceInfo{}));
    add(73, DropProcessEvent(process, kTime, TriggeredRule{}));
    return events;
}

}  // namespace eventsamples
