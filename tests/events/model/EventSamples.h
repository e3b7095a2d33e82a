/*
 * Supplies test data for code that has to handle each event class. oneOfEachClass() builds a
 * temporary of each class, and sample() turns it into a heap clone paired with its slot number.
 * The caller gets the list in rising slot order and owns the clones. Events that take a process
 * share the one passed in, so its use count rises while the list is alive.
 */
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
#include "events/model/ProcessInfo.h"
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

#include <memory>
#include <utility>
#include <vector>

namespace eventsamples
{

// One fixed time for all samples keeps the tests repeatable. Being inline, it is a single object
// however many test sources include this header.
inline const utils::TimePoint kTime{utils::Ticks{133'000'000'000'000'000}};

// Clones the event, so the caller may pass a temporary. The result points to the base class, and
// the slot is then the only plain hint at the concrete class that was put in.
template <typename C>
std::pair<int, events::EventPtr> sample(int slot, const C& event)
{
    return {slot, event.clone()};
}

// Each call creates new events, which get new uuids of their own. Two lists therefore have no
// event in common, even when they are made for the same process.
inline std::vector<std::pair<int, events::EventPtr>> oneOfEachClass(const events::ProcessInfoPtr& process)
{
    std::vector<std::pair<int, events::EventPtr>> events;
    // The event is a temporary at each call below. It lives until the end of that statement, which
    // is long enough for sample() to clone it.
    auto add = [&](int slot, const auto& event) { events.push_back(sample(slot, event)); };
    // The slot numbers are written by hand and begin at 2. Each has to agree with the visit method
    // that its class reaches: changing a number here without the visitor, or the other way round,
    // breaks that pairing.
    add(2, events::ProcessEvent(process, kTime));
    add(3, events::OpenProcessEvent(process, kTime));
    add(4, events::RegistryEvent(process, kTime));
    add(5, events::FileIoCreateEvent(process, kTime));
    add(6, events::FileIoInfoEvent(process, kTime));
    add(7, events::FileRenameEvent(process, kTime));
    add(8, events::FileIoReadWriteEvent(process, kTime));
    // The host text gives the clone a string to copy, besides the plain fields that the samples
    // above leave at their defaults.
    add(9, events::TcpIpEvent(process, kTime, 12, u"host"));
    add(10, events::TcpIpProtocolIdentifiedEvent(process, kTime, u"host", u"smb", true));
    add(11, events::HttpEvent(process, kTime));
    add(12, events::OutboundTrafficEvent(process, kTime));
    // Takes no process. The metadata sits behind a shared pointer, which clones keep pointing to
    // the same object. The last argument is the path source, read back as pathSourceField in the
    // event tests.
    add(13,
        events::MetadataEvent(kTime, da::makeSharedModuleMetadata(da::ModuleMetadata(utils::UniqueModuleIdentifier{})),
                              events::FileTarget{}, 1));
    // The cloud data is created anew for each call, so after the temporary is gone the sample in
    // the list is its owner.
    add(14, events::RepunetEvent(kTime, utils::UniqueModuleIdentifier{}, std::make_shared<cloudutils::CloudData>()));
    add(15, events::RuleActivatedAlarmEvent(process, kTime));
    add(16, events::MalwareAlarmEvent(process, kTime));
    add(17, events::ExploitDetectedAlarmEvent(process, kTime));
    add(18, events::FirewallDetectionAlarmEvent(process, kTime));
    add(19, events::BlockedAddressAlarmEvent(process, kTime));
    add(20, events::CryptoBlockerDetectionAlarmEvent(process, kTime));
    // Has no process parameter, so its process pointer stays null. Code that walks the whole list
    // must check the pointer before following it.
    add(21, events::MachineDataEvent(kTime));
    add(22, events::DllLoadEvent(process, kTime, 3, events::FileTarget{}, utils::UniqueModuleIdentifier{}, false));
    add(23, events::OriginUrlEvent(kTime));
    add(24, events::ModuleDropEvent(process, kTime, utils::UniqueModuleIdentifier{}));
    // An empty rule is enough here and in the samples below that take one, since the list is about
    // the class of an event and not about its content.
    add(25, events::ScriptExecutedEvent(process, kTime, events::TriggeredRule{}));
    add(26, events::HideCommandLineEvent(process, kTime, events::TriggeredRule{}));
    add(27, events::DropEvent(process, kTime, events::TriggeredRule{}));
    add(28, events::StoreEvent(process, kTime, events::TriggeredRule{}));
    add(29, events::RuleHitCount(kTime));
    add(30, events::DnsResolveEvent(process, kTime));
    add(31, events::UserManagementActivityEvent(process, kTime, 3));
    add(32, events::UserLogonActivityEvent(process, kTime, 1));
    add(33, events::UserRemoteLogonActivityEvent(process, kTime, 1));
    add(34, events::UserInGroupManagementActivityEvent(process, kTime, 5));
    // The script text goes into the table shared by all AmsiTriggerEvents. While this sample is
    // alive the table holds an entry for it, which matters to a test that compares table sizes.
    add(35, events::AmsiTriggerEvent(process, kTime, u"app", u"name", u"script", utils::UniqueModuleIdentifier{}));
    add(36, events::BlockProcessExecutableEvent(process, kTime, events::TriggeredRule{}));
    add(37, events::BlockModuleEvent(process, kTime, events::TriggeredRule{}));
    add(38, events::WmiPersistenceEvent(process, kTime));
    add(39, events::WmiExecutionEvent(process, kTime));
    add(40, events::IsolationByRuleEvent(process, kTime, events::TriggeredRule{}));
    add(41, events::WmiQueryEvent(process, kTime));
    add(42, events::MarkAsCompromisedEvent(process, kTime, events::TriggeredRule{}));
    add(43, events::MarkAsResolvedEvent(process, kTime, events::TriggeredRule{}));
    add(44, events::CodeInjectionEvent(process, kTime));
    add(45, events::ReferencedModuleEvent(process, kTime));
    add(46, events::KillProcessEvent(process, kTime, events::TriggeredRule{}));
    add(47, events::ShutdownEvent(process, kTime, events::TriggeredRule{}));
    add(48, events::LogOutEvent(process, kTime, events::TriggeredRule{}));
    add(49, events::RebootEvent(process, kTime, events::TriggeredRule{}));
    add(50, events::DriverEvent(process, kTime));
    add(51, events::FileAttributeEvent(process, kTime));
    add(52, events::SystemApiCallEvent(process, kTime));
    // The numbering jumps from 52 to 54, so a position in the list cannot be used to work out the
    // slot. The first sample has index 0 and slot 2, a distance of 2, while this one has index 51
    // and slot 54, a distance of 3.
    add(54, events::SubmitToSandvaultEvent(process, kTime, events::TriggeredRule{}));
    add(55, events::ReportIncidentEvent(process, kTime, events::TriggeredRule{}));
    add(56, events::AttachAlarmsToIncidentEvent(kTime));
    add(57, events::BehavioralEvent(process, kTime));
    add(58, events::RuleMarkedSuspiciousModuleEvent(process, kTime, events::TriggeredRule{}));
    add(59, events::BlockProcessSuspiciousModulesEvent(process, kTime, events::TriggeredRule{}));
    add(60, events::ExclusionFalseNegativeEvent(process, kTime, events::TriggeredRule{}));
    // Besides the rule it takes a report text and a task, which clone() has to carry over as well.
    add(61, events::DiagnosticEvent(process, kTime, events::TriggeredRule{}, "report", events::DiagnosticTask{}));
    // This sample and the next two take a time but no process.
    add(62, events::RuleMatchedSequenceStepEvent(kTime, events::SequenceStep{}));
    add(63, events::RuleMatchedThresholdHitEvent(kTime));
    add(64, events::ActionTakenEvent(kTime, 7, 1, events::SandvaultSubmission{}, 0));
    // A second jump, from 64 to 66, widens the distance again: this sample has index 62. The list
    // ends at index 69 with slot 73, which makes 70 samples.
    add(66, events::WinServicesActivityEvent(process, kTime, 0, u"svc", 16, 2, events::FileTarget{},
                                             utils::UniqueModuleIdentifier{}, nullptr));
    add(67, events::WinScheduledTaskEvent(process, kTime));
    add(68, events::WinVirtualDiskMountedEvent(process, kTime));
    // Takes two file targets. Both are empty here, so a mix-up of the two in a copy would not be
    // noticed with this sample.
    add(69, events::BitsJobAddFileEvent(process, kTime, events::UserInfo{}, u"job", 1, events::FileTarget{},
                                        events::FileTarget{}));
    add(70, events::RiskScoreIncreasedEvent(process, kTime, events::TriggeredRule{}));
    add(71, events::VolumeShadowCopyDeleteEvent(process, kTime));
    add(72, events::USBMountEvent(process, kTime, 0, events::PnPDeviceInfo{}));
    // A new event class needs a line of its own in this list. Without one, the test that clones
    // each sample and checks that its memory is given back does not cover the class.
    add(73, events::DropProcessEvent(process, kTime, events::TriggeredRule{}));
    // The clones are freed together with the returned vector. A test that needs an event for
    // longer has to clone it or move its pointer out.
    return events;
}

}  // namespace eventsamples
