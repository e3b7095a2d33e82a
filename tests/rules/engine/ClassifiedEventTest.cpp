/*
 * Checks how ClassifiedEvent turns an event object into an operation type and into the effect the
 * event has on process state. A table of factories builds the events, and the first test
 * classifies each row twice, with a process and with a null one, because some classes answer
 * differently without a process. The second test covers process events, whose kind code decides
 * between a cleared state and a replaced image, and the reuse of one ClassifiedEvent for another
 * event. The last test covers the lookup between operation names and values. The events share one
 * fixed time, so class, kind code and process alone vary.
 */
#include "rules/engine/ClassifiedEvent.h"

#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/DropProcessEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/StoreEvent.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
using events::DropEvent;
using events::DropProcessEvent;
using events::ExploitDetectedAlarmEvent;
using events::FileAttributeEvent;
using events::FileIoCreateEvent;
using events::FileIoInfoEvent;
using events::FileIoReadWriteEvent;
using events::FileRenameEvent;
using events::FileTarget;
using events::FirewallDetectionAlarmEvent;
using events::HideCommandLineEvent;
using events::HttpEvent;
using events::KillProcessEvent;
using events::MachineDataEvent;
using events::MalwareAlarmEvent;
using events::MetadataEvent;
using events::ModuleDropEvent;
using events::OpenProcessEvent;
using events::OriginUrlEvent;
using events::OutboundTrafficEvent;
using events::PnPDeviceInfo;
using events::ProcessEvent;
using events::ProcessInfo;
using events::ProcessInfoPtr;
using events::ReferencedModuleEvent;
using events::RegistryEvent;
using events::RepunetEvent;
using events::RiskScoreIncreasedEvent;
using events::RuleActivatedAlarmEvent;
using events::RuleHitCount;
using events::ScriptExecutedEvent;
using events::StoreEvent;
using events::SystemApiCallEvent;
using events::TcpIpEvent;
using events::TcpIpProtocolIdentifiedEvent;
using events::TriggeredRule;
using events::USBMountEvent;
using events::UserInfo;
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

namespace
{

using rules::ClassifiedEvent;
using rules::EOperationType;
using rules::EventAffectProcessState;
using Op = EOperationType;
using Factory = std::function<std::unique_ptr<BaseEvent>(ProcessInfoPtr)>;

// One time for the events of this file; no assertion depends on it. Being a namespace-scope
// constant, it is usable inside the factory lambdas without a capture.
constexpr utils::TimePoint kClassifyTestTime{};

// For classes that can be built from a process and a time alone. Returning the std::function type
// hides the concrete class, so that rows of unrelated event classes fit into one table; E has to
// derive from BaseEvent for the returned pointer to convert.
template <typename E>
Factory plain()
{
    // The process pointer is taken by value and moved on, so a null pointer goes through
    // unchanged. The second half of the table test relies on that.
    return [](ProcessInfoPtr p) { return std::make_unique<E>(std::move(p), kClassifyTestTime); };
}

// Classes whose records carry a kind code the classification reads.
template <typename E>
Factory typed(std::int32_t type)
{
    // The code is captured by value because the factory runs long after typed() has returned; a
    // reference to the parameter would dangle by then.
    return [type](ProcessInfoPtr p) {
        auto event = std::make_unique<E>(std::move(p), kClassifyTestTime);
        // The kind is assigned after construction, and still before the caller hands the event to
        // ClassifiedEvent, which reads it while classifying. For example typed<ProcessEvent>(2)
        // gives an event with type 2, expected as ProcessEnd.
        event->type = type;
        return event;
    };
}

// Unlike typed(), this passes the kind code as the third constructor argument instead of assigning
// a field afterwards. Which of the two a row needs depends on the constructor of its class.
template <typename E>
Factory withType(std::int32_t type)
{
    return [type](ProcessInfoPtr p) { return std::make_unique<E>(std::move(p), kClassifyTestTime, type); };
}

// For classes built from a triggered rule; an empty one is enough, since the operation does not
// depend on its content. Most rows using it expect NoOperation with a process and InvalidOperation
// without; the script row expects InvalidOperation both times.
template <typename E>
Factory action()
{
    return [](ProcessInfoPtr p) { return std::make_unique<E>(std::move(p), kClassifyTestTime, TriggeredRule{}); };
}

// Classes built without a process; the process is attached afterwards.
template <typename E, typename... Args>
Factory attached(Args... args)
{
    // The extra arguments are copied into the closure and passed as const values, so the factory
    // can run more than once and give the same event again. The rows that use it pass none, which
    // leaves a constructor call with the time alone.
    return [=](ProcessInfoPtr p) {
        auto event = std::make_unique<E>(kClassifyTestTime, args...);
        // The process has to be in place before classification. A null pointer here gives the
        // "without process" variant of the event.
        event->process = std::move(p);
        return event;
    };
}

// One line of the table: how to build an event and which operation it must give in the two
// situations. The fields are filled by position in the table, so their order here must match the
// order in the rows.
struct Row
{
    // Shown in the failure message, so that a failing row can be found in the table.
    std::string what;
    // Called twice per row with different processes, so it has to build a new event on each call
    // and keep no state between calls.
    Factory make;
    Op withProcess;
    // Expected when the event carries a null process. It differs from withProcess in ten rows; in
    // nine of them NoOperation turns into InvalidOperation, and in the DLL row LoadDLL does.
    Op withoutProcess;
};

// Builds the rows at run time, since they hold std::function objects. The named lambdas at the top
// serve classes whose constructors need more arguments than the templates above supply; their
// extra arguments are empty or zero because the classification is expected to look at the class,
// the kind code and the process.
std::vector<Row> classificationTable()
{
    // The one row in which a real operation is lost without a process: LoadDLL becomes
    // InvalidOperation.
    auto dll = [](ProcessInfoPtr p) {
        return std::make_unique<DllLoadEvent>(std::move(p), kClassifyTestTime, 0, FileTarget{},
                                              utils::UniqueModuleIdentifier{}, false);
    };
    // Expected as Scripts with or without a process, so the empty strings passed here must not
    // turn the event into an invalid one.
    auto amsi = [](ProcessInfoPtr p) {
        return std::make_unique<AmsiTriggerEvent>(std::move(p), kClassifyTestTime, u"", u"", u"",
                                                  utils::UniqueModuleIdentifier{});
    };
    // Two default file targets and a default user are enough, since BitsJobAddFile follows from
    // the class alone.
    auto bits = [](ProcessInfoPtr p) {
        return std::make_unique<BitsJobAddFileEvent>(std::move(p), kClassifyTestTime, UserInfo{}, u"", 0, FileTarget{},
                                                     FileTarget{});
    };
    auto protocol = [](ProcessInfoPtr p) {
        return std::make_unique<TcpIpProtocolIdentifiedEvent>(std::move(p), kClassifyTestTime, u"", u"", std::nullopt);
    };
    // A factory maker: the outer call fixes the activity code, the inner lambda receives the
    // process. Codes 0 and 1 are expected as ServiceInstalled and ServiceStarted, while 2 must
    // give InvalidOperation.
    auto service = [](std::int32_t activity) -> Factory {
        return [activity](ProcessInfoPtr p) {
            return std::make_unique<WinServicesActivityEvent>(std::move(p), kClassifyTestTime, activity, u"", 0, 0,
                                                              FileTarget{}, utils::UniqueModuleIdentifier{}, nullptr);
        };
    };
    // The rows use 0 for PnPDeviceConnected and 7 for PnPDeviceDisconnected. An unlisted code
    // therefore counts as a disconnect here, whereas the service and driver rows expect
    // InvalidOperation for theirs.
    auto usb = [](std::int32_t type) -> Factory {
        return [type](ProcessInfoPtr p) {
            return std::make_unique<USBMountEvent>(std::move(p), kClassifyTestTime, type, PnPDeviceInfo{});
        };
    };
    // Builds a ModuleDropEvent for the "module drop" row. The row labelled "drop" is a different
    // case: it builds a DropEvent through action() and expects no ModuleDrop.
    auto drop = [](ProcessInfoPtr p) {
        return std::make_unique<ModuleDropEvent>(std::move(p), kClassifyTestTime, utils::UniqueModuleIdentifier{});
    };
    // Code 12 is expected as TcpIpConnect and 15 as TcpIpAccept. Code 13 gives NoOperation, not
    // InvalidOperation, even when the process is missing.
    auto tcp = [](std::int32_t type) -> Factory {
        return [type](ProcessInfoPtr p) {
            return std::make_unique<TcpIpEvent>(std::move(p), kClassifyTestTime, type, u"");
        };
    };
    // This constructor takes no process, so the process is set on the finished event. The row
    // expects InvalidOperation both times: having a process does not make this class an operation.
    auto metadata = [](ProcessInfoPtr p) {
        auto event = std::make_unique<MetadataEvent>(kClassifyTestTime, nullptr, FileTarget{}, 0);
        event->process = std::move(p);
        return event;
    };
    // Built like the metadata event, with the process attached afterwards, and likewise expected
    // as InvalidOperation in both situations.
    auto repunet = [](ProcessInfoPtr p) {
        auto event = std::make_unique<RepunetEvent>(kClassifyTestTime, utils::UniqueModuleIdentifier{}, nullptr);
        event->process = std::move(p);
        return event;
    };

    // NoOperation and InvalidOperation are separate answers and must not be swapped: file create
    // with code 64 gives the first, registry create key with code 32 the second. Kind codes have a
    // meaning only within their class. Code 5 is ProcessStart for a process event, UserAddToGroup
    // for a group event and InvalidOperation for a user management event; logoff is 2 for the
    // local class but 0 for the remote one. A new event class or code needs a row of its own,
    // because the test covers nothing beyond this table.
    return {
        {"process create", typed<ProcessEvent>(1), Op::ProcessStart, Op::ProcessStart},
        {"process DC start", typed<ProcessEvent>(3), Op::ProcessStart, Op::ProcessStart},
        {"process created", typed<ProcessEvent>(5), Op::ProcessStart, Op::ProcessStart},
        {"process DC created", typed<ProcessEvent>(6), Op::ProcessStart, Op::ProcessStart},
        {"process exec", typed<ProcessEvent>(40), Op::ProcessStart, Op::ProcessStart},
        {"process terminate", typed<ProcessEvent>(2), Op::ProcessEnd, Op::ProcessEnd},
        {"process DC end", typed<ProcessEvent>(4), Op::ProcessEnd, Op::ProcessEnd},
        {"process zombie", typed<ProcessEvent>(39), Op::InvalidOperation, Op::InvalidOperation},
        {"open process", plain<OpenProcessEvent>(), Op::OpenProcess, Op::OpenProcess},
        {"registry delete key", typed<RegistryEvent>(34), Op::RegDeleteKey, Op::RegDeleteKey},
        {"registry set value", typed<RegistryEvent>(36), Op::RegSetValue, Op::RegSetValue},
        {"registry delete value", typed<RegistryEvent>(37), Op::RegDeleteValue, Op::RegDeleteValue},
        {"registry rename key", typed<RegistryEvent>(38), Op::RegRenameKey, Op::RegRenameKey},
        {"registry create key", typed<RegistryEvent>(32), Op::InvalidOperation, Op::InvalidOperation},
        {"registry open key", typed<RegistryEvent>(33), Op::InvalidOperation, Op::InvalidOperation},
        {"named pipe", typed<FileIoCreateEvent>(2), Op::CreateNamedPipe, Op::CreateNamedPipe},
        {"file create", typed<FileIoCreateEvent>(64), Op::NoOperation, Op::NoOperation},
        {"file delete", typed<FileIoInfoEvent>(70), Op::DeleteFile, Op::DeleteFile},
        {"file delete on close", typed<FileIoInfoEvent>(72), Op::DeleteFile, Op::DeleteFile},
        {"file info rename", typed<FileIoInfoEvent>(71), Op::RenameFile, Op::RenameFile},
        {"file info other", typed<FileIoInfoEvent>(69), Op::InvalidOperation, Op::InvalidOperation},
        {"file rename", plain<FileRenameEvent>(), Op::RenameFile, Op::RenameFile},
        {"file write", typed<FileIoReadWriteEvent>(68), Op::WriteFile, Op::WriteFile},
        {"file read", typed<FileIoReadWriteEvent>(1), Op::ReadFile, Op::ReadFile},
        {"file truncate", typed<FileIoReadWriteEvent>(73), Op::TruncateFile, Op::TruncateFile},
        {"file read write other", typed<FileIoReadWriteEvent>(67), Op::InvalidOperation, Op::InvalidOperation},
        {"tcp connect", tcp(12), Op::TcpIpConnect, Op::TcpIpConnect},
        {"tcp accept", tcp(15), Op::TcpIpAccept, Op::TcpIpAccept},
        {"tcp other", tcp(13), Op::NoOperation, Op::NoOperation},
        {"protocol identified", protocol, Op::TcpIpProtocolIdentified, Op::TcpIpProtocolIdentified},
        {"http", plain<HttpEvent>(), Op::HttpRequest, Op::HttpRequest},
        {"outbound traffic", plain<OutboundTrafficEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"metadata", metadata, Op::InvalidOperation, Op::InvalidOperation},
        {"repunet", repunet, Op::InvalidOperation, Op::InvalidOperation},
        {"origin url", attached<OriginUrlEvent>(), Op::InvalidOperation, Op::InvalidOperation},
        {"script executed", action<ScriptExecutedEvent>(), Op::InvalidOperation, Op::InvalidOperation},
        {"referenced module", plain<ReferencedModuleEvent>(), Op::InvalidOperation, Op::InvalidOperation},
        {"rule alarm", plain<RuleActivatedAlarmEvent>(), Op::Detection, Op::Detection},
        {"malware alarm", plain<MalwareAlarmEvent>(), Op::Detection, Op::Detection},
        {"exploit alarm", plain<ExploitDetectedAlarmEvent>(), Op::Detection, Op::Detection},
        {"firewall alarm", plain<FirewallDetectionAlarmEvent>(), Op::Detection, Op::Detection},
        {"blocked address alarm", plain<BlockedAddressAlarmEvent>(), Op::Detection, Op::Detection},
        {"crypto blocker alarm", plain<CryptoBlockerDetectionAlarmEvent>(), Op::Detection, Op::Detection},
        {"machine data", attached<MachineDataEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"dll load", dll, Op::LoadDLL, Op::InvalidOperation},
        {"module drop", drop, Op::ModuleDrop, Op::ModuleDrop},
        {"dns", plain<DnsResolveEvent>(), Op::DnsRequest, Op::DnsRequest},
        {"user activate", withType<UserManagementActivityEvent>(3), Op::UserActivate, Op::UserActivate},
        {"user disable", withType<UserManagementActivityEvent>(4), Op::UserDisable, Op::UserDisable},
        {"user create", withType<UserManagementActivityEvent>(7), Op::UserCreate, Op::UserCreate},
        {"user remove", withType<UserManagementActivityEvent>(8), Op::UserRemove, Op::UserRemove},
        {"user management other", withType<UserManagementActivityEvent>(5), Op::InvalidOperation, Op::InvalidOperation},
        {"logon", withType<UserLogonActivityEvent>(1), Op::UserLogin, Op::UserLogin},
        {"logoff", withType<UserLogonActivityEvent>(2), Op::UserLogout, Op::UserLogout},
        {"remote logon", withType<UserRemoteLogonActivityEvent>(1), Op::UserLogin, Op::UserLogin},
        {"remote logoff", withType<UserRemoteLogonActivityEvent>(0), Op::UserLogout, Op::UserLogout},
        {"add to group", withType<UserInGroupManagementActivityEvent>(5), Op::UserAddToGroup, Op::UserAddToGroup},
        {"remove from group", withType<UserInGroupManagementActivityEvent>(6), Op::UserRemoveFromGroup,
         Op::UserRemoveFromGroup},
        {"amsi", amsi, Op::Scripts, Op::Scripts},
        {"wmi persistence", plain<WmiPersistenceEvent>(), Op::WmiPersistence, Op::WmiPersistence},
        {"wmi execution", plain<WmiExecutionEvent>(), Op::WmiExecution, Op::WmiExecution},
        {"wmi query", plain<WmiQueryEvent>(), Op::WmiQuery, Op::WmiQuery},
        {"code injection", plain<CodeInjectionEvent>(), Op::CodeInjection, Op::CodeInjection},
        {"driver load", typed<DriverEvent>(0), Op::LoadDriver, Op::LoadDriver},
        {"driver unload", typed<DriverEvent>(1), Op::UnloadDriver, Op::UnloadDriver},
        {"driver other", typed<DriverEvent>(2), Op::InvalidOperation, Op::InvalidOperation},
        {"file attribute", plain<FileAttributeEvent>(), Op::SetFileAttribute, Op::SetFileAttribute},
        {"api call", plain<SystemApiCallEvent>(), Op::SystemApiCall, Op::SystemApiCall},
        {"behavioral", plain<BehavioralEvent>(), Op::MultipleFilesChanged, Op::MultipleFilesChanged},
        {"service installed", service(0), Op::ServiceInstalled, Op::ServiceInstalled},
        {"service started", service(1), Op::ServiceStarted, Op::ServiceStarted},
        {"service other", service(2), Op::InvalidOperation, Op::InvalidOperation},
        {"scheduled task", plain<WinScheduledTaskEvent>(), Op::ScheduledTaskAdded, Op::ScheduledTaskAdded},
        {"virtual disk", plain<WinVirtualDiskMountedEvent>(), Op::VirtualDiskMounted, Op::VirtualDiskMounted},
        {"bits", bits, Op::BitsJobAddFile, Op::BitsJobAddFile},
        {"shadow copy", plain<VolumeShadowCopyDeleteEvent>(), Op::DeleteVolumeShadowCopy, Op::DeleteVolumeShadowCopy},
        {"usb connected", usb(0), Op::PnPDeviceConnected, Op::PnPDeviceConnected},
        {"usb other", usb(7), Op::PnPDeviceDisconnected, Op::PnPDeviceDisconnected},
        {"hide command line", action<HideCommandLineEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"drop", action<DropEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"store", action<StoreEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"kill", action<KillProcessEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"risk score", action<RiskScoreIncreasedEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"drop process", action<DropProcessEvent>(), Op::NoOperation, Op::InvalidOperation},
        {"hit count", attached<RuleHitCount>(), Op::NoOperation, Op::InvalidOperation},
    };
}

// Runs the whole table. EXPECT is used instead of ASSERT, so one wrong row does not hide the
// results of the rows after it.
TEST(ClassifiedEventTest, EveryClassGivesItsOperationWithAndWithoutProcess)
{
    // The range-for keeps the returned temporary vector alive for the whole loop, so the row
    // references stay valid.
    for (const Row& row : classificationTable())
    {
        SCOPED_TRACE(row.what);
        // The event is held in a local variable because ClassifiedEvent receives a bare pointer;
        // the event has to live until operationType() has answered.
        auto withProcess = row.make(std::make_shared<ProcessInfo>());
        EXPECT_EQ(ClassifiedEvent(withProcess.get()).operationType(), row.withProcess);
        // A second event is built instead of clearing the process of the first, so the two checks
        // cannot influence each other.
        auto withoutProcess = row.make(nullptr);
        EXPECT_EQ(ClassifiedEvent(withoutProcess.get()).operationType(), row.withoutProcess);
    }
}

// Process state is judged apart from the operation type. Code 39 is InvalidOperation in the table
// above, yet it still clears the state of its process; codes 1 and 40 are both ProcessStart, yet
// only 40 of these two reports a replaced image.
TEST(ClassifiedEventTest, ProcessEventsClearOrReplaceTheirProcessOthersChangeNothing)
{
    struct Case
    {
        std::int32_t opcode;
        EventAffectProcessState::State state;
    };
    const Case cases[] = {
        {1, EventAffectProcessState::State::StateCleared},
        {2, EventAffectProcessState::State::StateCleared},
        {39, EventAffectProcessState::State::StateCleared},
        {40, EventAffectProcessState::State::ImageReplaced},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        // A new process for each case, so that the identity check below cannot be met by an object
        // left from the case before.
        auto process = std::make_shared<ProcessInfo>();
        // The pointer is copied into the event, not moved, because the test still needs it for the
        // comparison at the end.
        ProcessEvent event(process, kClassifyTestTime);
        // Has to come before the ClassifiedEvent is constructed, since the constructor already
        // classifies.
        event.type = c.opcode;
        ClassifiedEvent classified(&event);
        EXPECT_EQ(classified.processState().state(), c.state);
        // ASSERT stops the test here if the list is empty; indexing element 0 of an empty list
        // below would be undefined.
        ASSERT_EQ(classified.processState().affectedProcesses().size(), 1u);
        // Compares addresses: the list must refer to the very process object of the event, not to
        // an equal copy.
        EXPECT_EQ(classified.processState().affectedProcesses()[0].get(), process.get());
    }

    // Without a process the state is still reported as cleared, but the list stays empty and does
    // not hold a null entry. Code that walks the list may meet zero entries together with
    // StateCleared.
    ProcessEvent orphan(nullptr, kClassifyTestTime);
    orphan.type = 1;
    ClassifiedEvent orphanClassified(&orphan);
    EXPECT_EQ(orphanClassified.processState().state(), EventAffectProcessState::State::StateCleared);
    EXPECT_TRUE(orphanClassified.processState().affectedProcesses().empty());

    // A new classification forgets what the previous event did.
    FileRenameEvent rename(std::make_shared<ProcessInfo>(), kClassifyTestTime);
    // Starts out as StateCleared and ProcessStart from the orphan event, so that the checks below
    // can tell a fresh result from a leftover one.
    ClassifiedEvent reused(&orphan);
    // Classifying again on the same object has to replace the state, the process list and the
    // operation together. EvaluationCtx tests reuse one classification in this way for successive
    // events.
    reused.classify(&rename);
    EXPECT_EQ(reused.processState().state(), EventAffectProcessState::State::NoChange);
    EXPECT_TRUE(reused.processState().affectedProcesses().empty());
    EXPECT_EQ(reused.operationType(), Op::RenameFile);
}

// Names are looked up without regard to case, and several spellings can lead to one operation:
// "pedrop" gives ModuleDrop and "createremotethread" gives CodeInjection.
TEST(ClassifiedEventTest, OperationNamesAndSynonyms)
{
    EXPECT_EQ(rules::operationTypeFromName(u"pedrop"), Op::ModuleDrop);
    EXPECT_EQ(rules::operationTypeFromName(u"PEDROP"), Op::ModuleDrop);
    EXPECT_EQ(rules::operationTypeFromName(u"createremotethread"), Op::CodeInjection);
    EXPECT_EQ(rules::operationTypeFromName(u"CREATEREMOTETHREAD"), Op::CodeInjection);
    EXPECT_EQ(rules::operationTypeFromName(u"createprocess"), Op::CreateProcess);
    // ProcessStart is what classification yields, but it is not a name that can be looked up; the
    // name for starting a process is "createprocess", which gives the separate value
    // CreateProcess. An unknown name gives InvalidOperation.
    EXPECT_EQ(rules::operationTypeFromName(u"ProcessStart"), Op::InvalidOperation);
    EXPECT_EQ(rules::operationTypeName(Op::PnPDeviceDisconnected), u"PnPDeviceDisconnected");
    // The reverse direction agrees: a value without a public name reads as "Unknown" and not as an
    // empty text.
    EXPECT_EQ(rules::operationTypeName(Op::ProcessStart), u"Unknown");
}

}  // namespace
