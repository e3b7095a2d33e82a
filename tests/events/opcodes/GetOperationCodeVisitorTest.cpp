/*
 * Pins the numeric operation code that each event class yields, through GetOperationCodeVisitor
 * and through the getOperationCode shortcut. A table of cases pairs a factory for an event with
 * its expected code, and one test runs every case through both routes. The other tests cover the
 * edges: a handled event that writes no code, and classes that the visitor declines. They preload
 * the output with a value that the visitor would not write, so that an untouched output can be
 * told from a written 0.
 */
#include "events/opcodes/GetOperationCodeVisitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "events/model/EventSamples.h"

using events::AmsiTriggerEvent;
using events::BehavioralEvent;
using events::BitsJobAddFileEvent;
using events::CodeInjectionEvent;
using events::DllLoadEvent;
using events::DnsResolveEvent;
using events::DriverEvent;
using events::EventPtr;
using events::FileAttributeEvent;
using events::FileIoCreateEvent;
using events::FileIoInfoEvent;
using events::FileIoReadWriteEvent;
using events::FileRenameEvent;
using events::FileTarget;
using events::getOperationCode;
using events::GetOperationCodeVisitor;
using events::HttpEvent;
using events::ModuleDropEvent;
using events::OpenProcessEvent;
using events::PnPDeviceInfo;
using events::ProcessEvent;
using events::ProcessInfo;
using events::RegistryEvent;
using events::SystemApiCallEvent;
using events::TcpIpEvent;
using events::TcpIpProtocolIdentifiedEvent;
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

using eventsamples::kTime;

// One row of the table: a label for failure messages, a factory and the expected code. The factory
// runs inside the test loop, so each case gets a fresh event.
struct Case
{
    const char* what;
    std::function<EventPtr()> make;
    std::uint8_t code;
};

// For classes whose type is a plain member: the event is built on the stack, its type is
// overwritten, and clone returns the copy that outlives the lambda. The type is captured by value
// because the lambda runs after this function has returned.
template <typename E>
std::function<EventPtr()> typed(std::int32_t type)
{
    return [=] {
        E event(std::make_shared<ProcessInfo>(), kTime);
        event.type = type;
        return event.clone();
    };
}

// For classes whose code does not depend on a type, so the event keeps whatever its constructor
// sets.
template <typename E>
std::function<EventPtr()> plain()
{
    return [] { return E(std::make_shared<ProcessInfo>(), kTime).clone(); };
}

// DllLoadEvent takes its type through the constructor, so typed does not fit. The process is null,
// which also shows that the code is found without one.
std::function<EventPtr()> dll(std::int32_t type)
{
    return [=] {
        return DllLoadEvent(nullptr, kTime, type, FileTarget{}, utils::UniqueModuleIdentifier{}, false).clone();
    };
}

// The activity is the argument under test; the service name, the numbers and the empty target are
// fixed filler shared by all three service cases.
std::function<EventPtr()> service(std::int32_t activity)
{
    return [=] {
        return WinServicesActivityEvent(nullptr, kTime, activity, u"svc", 16, 2, FileTarget{},
                                        utils::UniqueModuleIdentifier{}, nullptr)
            .clone();
    };
}

// For the user activity classes, which take the type as third constructor argument and are built
// here without a process.
template <typename E>
std::function<EventPtr()> user(std::int32_t type)
{
    return [=] { return E(nullptr, kTime, type).clone(); };
}

// The codes that stored rows carry: every class with a code, every agent value in its list, and the
// values that fall outside the lists.
std::vector<Case> storedCodes()
{
    // The mapping is not arithmetic, so each pair is spelled out: ProcessEvent 4 gives 4, but 39
    // gives 5 and 5 gives 201. A value outside a class's list mostly gives 0, yet some classes
    // have a catch-all: UserLogonActivityEvent 7 gives 56 like 2, and USBMountEvent 5 gives 91.
    // FileRenameEvent gives 22 whatever its type, even for 35, which gives 0 in
    // FileIoReadWriteEvent.
    std::vector<Case> cases = {
        {"ProcessEvent 1", typed<ProcessEvent>(1), 1},
        {"ProcessEvent 2", typed<ProcessEvent>(2), 2},
        {"ProcessEvent 3", typed<ProcessEvent>(3), 3},
        {"ProcessEvent 4", typed<ProcessEvent>(4), 4},
        {"ProcessEvent 39", typed<ProcessEvent>(39), 5},
        {"ProcessEvent 40", typed<ProcessEvent>(40), 6},
        {"ProcessEvent 5", typed<ProcessEvent>(5), 201},
        {"ProcessEvent 6", typed<ProcessEvent>(6), 203},
        {"ProcessEvent 7", typed<ProcessEvent>(7), 0},
        {"CodeInjectionEvent", plain<CodeInjectionEvent>(), 14},
        {"OpenProcessEvent", plain<OpenProcessEvent>(), 15},
        {"FileRenameEvent type 1", typed<FileRenameEvent>(1), 22},
        {"FileRenameEvent type 35", typed<FileRenameEvent>(35), 22},
        {"FileIoReadWriteEvent 35", typed<FileIoReadWriteEvent>(35), 0},
        {"RegistryEvent 33", typed<RegistryEvent>(33), 40},
        {"RegistryEvent 32", typed<RegistryEvent>(32), 41},
        {"RegistryEvent 34", typed<RegistryEvent>(34), 42},
        {"RegistryEvent 36", typed<RegistryEvent>(36), 43},
        {"RegistryEvent 37", typed<RegistryEvent>(37), 44},
        {"RegistryEvent 38", typed<RegistryEvent>(38), 49},
        {"RegistryEvent 35", typed<RegistryEvent>(35), 0},
        {"HttpEvent", plain<HttpEvent>(), 48},
        {"ModuleDropEvent", [] { return ModuleDropEvent(nullptr, kTime, utils::UniqueModuleIdentifier{}).clone(); },
         50},
        {"DnsResolveEvent", plain<DnsResolveEvent>(), 54},
        {"UserLogonActivityEvent 1", user<UserLogonActivityEvent>(1), 55},
        {"UserLogonActivityEvent 2", user<UserLogonActivityEvent>(2), 56},
        {"UserLogonActivityEvent 7", user<UserLogonActivityEvent>(7), 56},
        {"UserManagementActivityEvent 3", user<UserManagementActivityEvent>(3), 57},
        {"UserManagementActivityEvent 4", user<UserManagementActivityEvent>(4), 58},
        {"UserManagementActivityEvent 7", user<UserManagementActivityEvent>(7), 59},
        {"UserManagementActivityEvent 8", user<UserManagementActivityEvent>(8), 60},
        {"UserManagementActivityEvent 5", user<UserManagementActivityEvent>(5), 0},
        {"UserInGroupManagementActivityEvent 5", user<UserInGroupManagementActivityEvent>(5), 61},
        {"UserInGroupManagementActivityEvent 6", user<UserInGroupManagementActivityEvent>(6), 62},
        {"UserInGroupManagementActivityEvent 3", user<UserInGroupManagementActivityEvent>(3), 62},
        {"AmsiTriggerEvent",
         [] { return AmsiTriggerEvent(nullptr, kTime, u"a", u"n", u"s", utils::UniqueModuleIdentifier{}).clone(); },
         63},
        {"WmiPersistenceEvent", plain<WmiPersistenceEvent>(), 64},
        {"WmiExecutionEvent", plain<WmiExecutionEvent>(), 65},
        {"WmiQueryEvent", plain<WmiQueryEvent>(), 66},
        {"TcpIpProtocolIdentifiedEvent",
         [] { return TcpIpProtocolIdentifiedEvent(nullptr, kTime, u"", u"smb", std::nullopt).clone(); }, 69},
        {"DriverEvent 0", typed<DriverEvent>(0), 70},
        {"DriverEvent 1", typed<DriverEvent>(1), 71},
        {"DriverEvent 2", typed<DriverEvent>(2), 0},
        {"FileAttributeEvent", plain<FileAttributeEvent>(), 72},
        {"SystemApiCallEvent", plain<SystemApiCallEvent>(), 73},
        {"BehavioralEvent", plain<BehavioralEvent>(), 74},
        {"WinServicesActivityEvent 0", service(0), 76},
        {"WinServicesActivityEvent 1", service(1), 77},
        {"WinServicesActivityEvent 2", service(2), 0},
        {"WinScheduledTaskEvent 0", typed<WinScheduledTaskEvent>(0), 81},
        {"WinScheduledTaskEvent 1", typed<WinScheduledTaskEvent>(1), 0},
        {"WinVirtualDiskMountedEvent", plain<WinVirtualDiskMountedEvent>(), 85},
        {"BitsJobAddFileEvent",
         [] { return BitsJobAddFileEvent(nullptr, kTime, UserInfo{}, u"j", 1, FileTarget{}, FileTarget{}).clone(); },
         86},
        {"VolumeShadowCopyDeleteEvent", plain<VolumeShadowCopyDeleteEvent>(), 87},
        {"UserRemoteLogonActivityEvent 1", user<UserRemoteLogonActivityEvent>(1), 88},
        {"UserRemoteLogonActivityEvent 2", user<UserRemoteLogonActivityEvent>(2), 89},
        {"USBMountEvent 0", [] { return USBMountEvent(nullptr, kTime, 0, PnPDeviceInfo{}).clone(); }, 90},
        {"USBMountEvent 5", [] { return USBMountEvent(nullptr, kTime, 5, PnPDeviceInfo{}).clone(); }, 91},
        {"DllLoadEvent 1", dll(1), 52},
        {"DllLoadEvent 2", dll(2), 51},
        {"DllLoadEvent 3", dll(3), 53},
        {"DllLoadEvent 4", dll(4), 0},
    };
    // Runs one step past both ends of the valid range, so that 9 and 19 prove the bounds.
    for (std::int32_t value = 9; value <= 19; ++value)
    {
        // Inside the range the code is the value plus 20: 10 becomes 30 and 18 becomes 38. Outside
        // it the code is 0.
        const std::uint8_t code = value >= 10 && value <= 18 ? static_cast<std::uint8_t>(value + 20) : 0;
        cases.push_back({"TcpIpEvent", [=] { return TcpIpEvent(nullptr, kTime, value, u"").clone(); }, code});
    }
    // One list serves the three file classes.
    const std::pair<std::int32_t, std::uint8_t> file[] = {{69, 20}, {70, 21},  {71, 22}, {75, 23}, {67, 24},
                                                          {68, 25}, {255, 26}, {64, 27}, {72, 28}, {73, 29},
                                                          {1, 67},  {2, 68},   {35, 0}};
    // Each of the 13 pairs is tried on three classes, which adds 39 cases. A code changed for just
    // one of the classes therefore fails here.
    for (const auto& [value, code] : file)
    {
        cases.push_back({"FileIoCreateEvent", typed<FileIoCreateEvent>(value), code});
        cases.push_back({"FileIoInfoEvent", typed<FileIoInfoEvent>(value), code});
        cases.push_back({"FileIoReadWriteEvent", typed<FileIoReadWriteEvent>(value), code});
    }
    return cases;
}

TEST(GetOperationCodeVisitorTest, StoredCodeOfEveryClassAndAgentValue)
{
    for (const Case& c : storedCodes())
    {
        EventPtr event = c.make();
        // Starts at 0, so a case that expects 0 passes whether the visitor writes 0 or writes
        // nothing; the driver test below tells the two apart.
        std::uint8_t code = 0;
        // The visitor reports through this pointer, while the result of accept says only whether
        // the class has a code at all. A type outside its list still answers true.
        GetOperationCodeVisitor visitor(&code);
        EXPECT_TRUE(event->accept(visitor)) << c.what;
        // The unary plus promotes the 8-bit codes to int, so a failure prints numbers instead of
        // characters.
        EXPECT_EQ(+code, +c.code) << c.what;
        EXPECT_EQ(+getOperationCode(*event), +c.code) << c.what;
    }
}

// A type outside the driver's two values writes nothing at all, not even 0.
TEST(GetOperationCodeVisitorTest, UnknownDriverTypeLeavesOutputUntouched)
{
    DriverEvent event(nullptr, kTime);
    event.type = 2;
    // 99 is not 0, so it survives only if the visitor leaves the output alone. The table above
    // cannot show this, because its output starts at 0.
    std::uint8_t code = 99;
    GetOperationCodeVisitor visitor(&code);
    EXPECT_TRUE(event.accept(visitor));
    EXPECT_EQ(code, 99);
}

// Alarms, rule results and the other bookkeeping classes have no row code: false, output untouched.
TEST(GetOperationCodeVisitorTest, ClassesWithoutCodeAnswerFalse)
{
    // The slots are those that oneOfEachClass gives its samples. A class that gains a code has to
    // leave this set and get its rows in storedCodes.
    const std::set<int> withoutCode = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 25, 26, 27, 28, 29, 36, 37, 40,
                                       42, 43, 45, 46, 47, 48, 49, 54, 55, 56, 58, 59, 60, 61, 62, 63, 64, 70, 73};
    auto events = eventsamples::oneOfEachClass(std::make_shared<ProcessInfo>());
    std::set<int> seen;
    for (const auto& [slot, event] : events)
    {
        // Set anew for each event, so that a write by one visitor cannot hide behind the result of
        // the one before.
        std::uint8_t code = 77;
        GetOperationCodeVisitor visitor(&code);
        const bool handled = event->accept(visitor);
        if (withoutCode.count(slot))
        {
            seen.insert(slot);
            EXPECT_FALSE(handled) << "slot " << slot;
            EXPECT_EQ(code, 77) << "slot " << slot;
            // The shortcut has no way to answer false, so a class without a code comes back as 0,
            // the same as a type outside its list.
            EXPECT_EQ(getOperationCode(*event), 0) << "slot " << slot;
        }
        else
        {
            // Of the 70 samples 38 are in the set, so the other 32 must be handled. Which code
            // they write is left to the table test.
            EXPECT_TRUE(handled) << "slot " << slot;
        }
    }
    // Fails if a slot in the set has no sample, in which case the loop would have skipped it
    // silently.
    EXPECT_EQ(seen, withoutCode);
}

}  // namespace
