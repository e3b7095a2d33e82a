// The components of Windows system activity: devices, shadow copies, transfer jobs, scheduled tasks
// and services, read from real events and through compiled rule conditions.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ActivityProviderTesting.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/USBMountEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "rules/providers/BitsJobAddFileProvider.h"
#include "rules/providers/ScheduledTaskProvider.h"
#include "rules/providers/ServiceProvider.h"
#include "rules/providers/USBMountProvider.h"
#include "rules/providers/VolumeShadowCopyDeleteProvider.h"

namespace systemactivitytest
{

using activitytest::EventContext;
using activitytest::read;
using rules::ConditionValue;

// Builds a device event whose id pair is the caller's choice, which lets the tests compare present
// ids with absent ones. The event is returned by value, so a test can still change its device
// before binding.
events::USBMountEvent deviceEvent(std::optional<events::PnPHardwareInfo> ids)
{
    events::PnPDeviceInfo device;
    device.deviceName = u"Kingston DataTraveler";
    device.className = u"USB";
    device.hardwareInfo = ids;
    // The first two names differ only in case while their paths differ in text, so three
    // interfaces give two distinct names once lower-cased.
    device.interfaces = {{u"Mass Storage", u"\\\\?\\USB#VID_0951"},
                         {u"MASS STORAGE", u"\\\\?\\USB#VID_0951&Disk"},
                         {u"HID", u"\\\\?\\HID#1"}};
    return events::USBMountEvent(nullptr, utils::TimePoint{}, 0, std::move(device));
}

// Copies the view into a vector, so that one comparison checks the values, their number and their
// order.
std::vector<std::u16string> members(rules::OrderedSetView<std::u16string> set)
{
    return {set.begin(), set.end()};
}

TEST(SystemActivityProvidersTest, DeviceValuesAreCapturedLowerCasedWithOptionalIds)
{
    rules::USBMountProvider provider;
    EXPECT_FALSE(read<rules::PT_String>(provider, 0)) << "unbound";

    // The product id is zero on purpose: a zero inside a given pair must read as the value 0, not
    // as an absent id.
    auto withVendorOnly = deviceEvent(events::PnPHardwareInfo{5, 0});
    withVendorOnly.device.bluetoothId = u"BT-00:1A";
    EventContext context(&withVendorOnly);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_String>(provider, rules::USBMountProvider::Name), u"kingston datatraveler");
    EXPECT_EQ(read<rules::PT_String>(provider, rules::USBMountProvider::ClassName), u"usb");
    EXPECT_EQ(read<rules::PT_UnsignedInteger>(provider, rules::USBMountProvider::VendorId), 5u);
    EXPECT_EQ(read<rules::PT_UnsignedInteger>(provider, rules::USBMountProvider::ProductId), 0u);
    EXPECT_EQ(read<rules::PT_String>(provider, rules::USBMountProvider::BluetoothId), u"bt-00:1a");
    // Two interfaces whose names differ only in case are one name for the rules.
    EXPECT_EQ(members(*read<rules::PT_StringsSet>(provider, rules::USBMountProvider::InterfacesNames)),
              (std::vector<std::u16string>{u"hid", u"mass storage"}));
    // The lower-cased HID path sorts first, since 'h' comes before 'u'. Its length alone
    // identifies it: 9 characters, against 16 and 21 for the two USB paths.
    EXPECT_EQ(read<rules::PT_StringsSet>(provider, rules::USBMountProvider::InterfacesPaths)->first->size(),
              std::u16string(u"\\\\?\\hid#1").size());

    // A clone of a bound provider keeps the device; reset forgets it.
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    // The original is reset before the copy is read, so the name can only come from what the clone
    // holds itself.
    provider.reset();
    EXPECT_FALSE(read<rules::PT_String>(provider, rules::USBMountProvider::Name));
    EXPECT_EQ(read<rules::PT_String>(*copy, rules::USBMountProvider::Name), u"kingston datatraveler");

    // Without the id pair both ids are absent; no Bluetooth id either.
    auto withoutIds = deviceEvent(std::nullopt);
    // The context object is reused and only its event pointer changes; the new event has to be
    // bound before its values can be read.
    context.currentEvent = &withoutIds;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_FALSE(read<rules::PT_UnsignedInteger>(provider, rules::USBMountProvider::VendorId));
    EXPECT_FALSE(read<rules::PT_UnsignedInteger>(provider, rules::USBMountProvider::ProductId));
    EXPECT_FALSE(read<rules::PT_String>(provider, rules::USBMountProvider::BluetoothId));

    // Another event class, or a process of a chain, does not bind.
    provider.reset();
    // The provider was reset just before, so the two refusals below rest on the contexts given and
    // not on a device captured earlier.
    events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    EventContext renameContext(&rename);
    EXPECT_FALSE(provider.bind(renameContext));
    // The event is a proper device event here, so the process-level flag alone makes the bind
    // fail.
    EventContext processLevel(&withoutIds, true);
    EXPECT_FALSE(provider.bind(processLevel));
}

TEST(SystemActivityProvidersTest, DeviceConditionsStandOnlyInsideTheDeviceOperations)
{
    activitytest::RuleSite site;
    // The same condition text goes into three different enclosing elements, so a different outcome
    // can come only from where it stands.
    const std::string name = "<condition component='PnPDeviceInfo' property='Name' condition='contains' "
                             "value='DataTraveler'/>";
    rules::ConditionId id = 0;
    // compile returns the error text, and the whole message is compared. A process element is
    // refused outright, while a wrong operation type also gets the list of valid ones.
    EXPECT_EQ(site.compile("<process>" + name + "</process>", id),
              "Condition with the component \"PnPDeviceInfo\" has to be inside <operation>");
    EXPECT_EQ(site.compile("<operation type='WriteFile'>" + name + "</operation>", id),
              "\"WriteFile\" is not a valid operation type for a condition with the component \"PnPDeviceInfo\" "
              "(valid are: \"'PnPDeviceConnected', 'PnPDeviceDisconnected'\")");

    const rules::ConditionId contains = site.condition("<operation type='PnPDeviceConnected'>" + name + "</operation>");
    // Component and property are written in another case than in the condition above and still
    // compile, so these names are matched without regard to case.
    const rules::ConditionId vendor = site.condition(
        "<operation type='PnPDeviceDisconnected'><condition component='pnpdeviceinfo' property='VENDORID' "
        "condition='is' value='5'/></operation>");
    const rules::ConditionId iface = site.condition(
        "<operation type='PnPDeviceConnected'><condition component='PnPDeviceInfo' property='InterfacesNames' "
        "condition='contains' value='HID'/></operation>");

    // One event satisfies conditions compiled under both the connected and the disconnected
    // operation: evaluating by id tests the condition itself and not the type of the operation
    // around it.
    auto device = deviceEvent(events::PnPHardwareInfo{5, 0});
    EventContext operation(&device);
    EXPECT_EQ(site.evaluate(contains, operation), ConditionValue::True);
    EXPECT_EQ(site.evaluate(vendor, operation), ConditionValue::True);
    EXPECT_EQ(site.evaluate(iface, operation), ConditionValue::True);

    auto noIds = deviceEvent(std::nullopt);
    EventContext withoutIds(&noIds);
    // A missing vendor id gives Unknown and not False: the rule cannot say that the id differs
    // from 5 when there is none.
    EXPECT_EQ(site.evaluate(vendor, withoutIds), ConditionValue::Unknown);
    // The same device that gave True above gives Unknown here, because the provider does not bind
    // while a process is examined.
    EventContext processLevel(&device, true);
    EXPECT_EQ(site.evaluate(contains, processLevel), ConditionValue::Unknown);
}

TEST(SystemActivityProvidersTest, ShadowCopyTextsAreLowerCasedAndKeptForTheEvent)
{
    // The texts mix upper and lower case, so a value passed on unchanged would fail the
    // comparisons below.
    events::VolumeShadowCopyDeleteEvent deleted(nullptr, utils::TimePoint{});
    deleted.snapshotDeviceObject = u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1";
    deleted.originalVolumeName = u"\\\\?\\Volume{ABC}\\";
    deleted.originatingMachine = u"WS-01.Corp.Example";
    deleted.serviceMachine = u"WS-01.Corp.Example";
    deleted.providerName = u"Microsoft Software Shadow Copy provider 1.0";

    rules::VolumeShadowCopyDeleteProvider provider;
    EventContext context(&deleted);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_String>(provider, 0), u"\\\\?\\globalroot\\device\\harddiskvolumeshadowcopy1");
    EXPECT_EQ(read<rules::PT_String>(provider, 1), u"\\\\?\\volume{abc}\\");
    EXPECT_EQ(read<rules::PT_String>(provider, 2), u"ws-01.corp.example");
    EXPECT_EQ(read<rules::PT_String>(provider, 3), u"ws-01.corp.example");
    EXPECT_EQ(read<rules::PT_String>(provider, 4), u"microsoft software shadow copy provider 1.0");
    // The properties end at index 4; an index beyond them yields no value and no failure.
    EXPECT_FALSE(read<rules::PT_String>(provider, 5));
    // The capture stays for the event even when asked with no event.
    EventContext empty;
    EXPECT_TRUE(provider.bind(empty));
    provider.reset();
    // The same empty context that was accepted a moment ago is refused after reset, which shows
    // that the earlier success came from the capture.
    EXPECT_FALSE(provider.bind(empty));

    activitytest::RuleSite site;
    const rules::ConditionId id =
        site.condition("<operation type='DeleteVolumeShadowCopy'><condition component='VolumeShadowCopyInfo' "
                       "property='ProviderName' condition='starts' value='Microsoft Software'/></operation>");
    // The context still points to the deletion event, so the compiled condition reads the texts
    // set at the top of the test.
    EXPECT_EQ(site.evaluate(id, context), ConditionValue::True);
}

// Supplies one transfer job with mixed-case texts for both the direct reads and the compiled
// conditions. The local file is given as a full path to be split into prefix and rest, while the
// remote address is stored whole with prefix 0.
events::BitsJobAddFileEvent bitsEvent()
{
    events::UserInfo owner;
    owner.userName = u"JSmith";
    owner.sid = u"S-1-5-21-1004";
    owner.sidNameUse = 1;
    return events::BitsJobAddFileEvent(
        nullptr, utils::TimePoint{}, owner, u"Update Job", 3,
        events::FileTarget(events::PrefixedPath::fromFullPath(u"C:\\Users\\Public\\Payload.EXE", 0)),
        events::FileTarget(events::PrefixedPath(0, u"https://Example.org/payload.exe")));
}

TEST(SystemActivityProvidersTest, TransferJobValuesAndConditions)
{
    const auto job = bitsEvent();
    rules::BitsJobAddFileProvider provider;
    EventContext context(&job);
    ASSERT_TRUE(provider.bind(context));
    using P = rules::BitsJobAddFileProvider;
    EXPECT_EQ(read<rules::PT_String>(provider, P::JobTitle), u"update job");
    EXPECT_EQ(read<rules::PT_String>(provider, P::UserSid), u"s-1-5-21-1004");
    EXPECT_EQ(read<rules::PT_String>(provider, P::UserName), u"jsmith");
    EXPECT_EQ(read<rules::PT_Integer>(provider, P::SidNameUse), 1);
    EXPECT_EQ(read<rules::PT_UnsignedInteger>(provider, P::FileCount), 3u);
    EXPECT_EQ(read<rules::PT_Path>(provider, P::RemoteName)->path, u"https://example.org/payload.exe");
    // The expected kind is taken from the event itself, so the check states that the provider
    // passes it on, whatever fromFullPath chose.
    EXPECT_EQ(read<rules::PT_Path>(provider, P::LocalName)->kind, job.localName.path.kind);
    // Names are turned into numbers without regard to the bound job, whose own value is 1. A name
    // outside the known ones, such as Person, gives no value, which a rule can report as an error.
    EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, P::SidNameUse, u"WellKnownGroup"), 5);
    EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, P::SidNameUse, u""), 0);
    EXPECT_FALSE(activitytest::convert<rules::PT_Integer>(provider, P::SidNameUse, u"Person"));

    activitytest::RuleSite site;
    // Wraps one comparison in the operation that this component needs and returns the id under
    // which the site keeps the compiled condition.
    const auto condition = [&](const std::string& property, const std::string& op, const std::string& value) {
        return site.condition("<operation type='BitsJobAddFile'><condition component='BitsJobAddFile' property='" +
                              property + "' condition='" + op + "' value='" + value + "'/></operation>");
    };
    // The conditions are compiled while the array is filled and evaluated afterwards against one
    // job. Its SID use of 1 matches User and not Group, and its count of 3 passes "greater 2". The
    // LocalName cases check a path ending and a full path, so prefix and rest must compare as one
    // text.
    const struct
    {
        rules::ConditionId id;
        ConditionValue expected;
    } cases[] = {
        {condition("UserName", "is", "JSMITH"), ConditionValue::True},
        {condition("UserSid", "starts", "S-1-5-21"), ConditionValue::True},
        {condition("JobTitle", "is", "Update Job"), ConditionValue::True},
        {condition("SidNameUse", "is", "User"), ConditionValue::True},
        {condition("SidNameUse", "is", "Group"), ConditionValue::False},
        {condition("FileCount", "greater", "2"), ConditionValue::True},
        {condition("LocalName", "ends", "\\public\\payload.exe"), ConditionValue::True},
        {condition("LocalName", "is", "C:\\Users\\Public\\Payload.exe"), ConditionValue::True},
    };
    // The condition id is printed on a failure, because the expected value alone would not tell
    // which case went wrong.
    for (const auto& c : cases)
        EXPECT_EQ(site.evaluate(c.id, context), c.expected) << c.id;
    EventContext processLevel(&job, true);
    // The first case is True on the operation itself; the process-level flag alone turns it into
    // Unknown.
    EXPECT_EQ(site.evaluate(cases[0].id, processLevel), ConditionValue::Unknown);
}

TEST(SystemActivityProvidersTest, ScheduledTaskNamesBoundaryAndProcessScope)
{
    events::WinScheduledTaskEvent task(nullptr, utils::TimePoint{});
    task.taskName = u"GoogleUpdateTaskMachineUA";
    task.taskLocation = u"\\Microsoft\\Windows\\";
    task.enabled = true;
    task.type = 0;
    // The boundary is a count of ticks, so the seconds are multiplied by kTicksPerSecond, and the
    // read below expects the same product back.
    task.boundary = utils::TimePoint{utils::Ticks{1'700'000'000LL * utils::kTicksPerSecond}};

    rules::ScheduledTaskProvider provider;
    using P = rules::ScheduledTaskProvider;
    // Conversion works before any event is bound. Names ignore case, and a plain number such as 7
    // passes through without having a name, but a word that is not a known name is refused.
    EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, P::Type, u"CREATE"), 0);
    EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, P::Type, u"unknown"), 1);
    EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, P::Type, u"7"), 7);
    EXPECT_FALSE(activitytest::convert<rules::PT_Integer>(provider, P::Type, u"Delete"));

    // The task is read also while the context examines a process of a chain.
    EventContext processLevel(&task, true);
    ASSERT_TRUE(provider.bind(processLevel));
    EXPECT_EQ(read<rules::PT_String>(provider, P::Name), u"googleupdatetaskmachineua");
    EXPECT_EQ(read<rules::PT_String>(provider, P::Location), u"\\microsoft\\windows\\");
    EXPECT_EQ(read<rules::PT_Bool>(provider, P::Enabled), true);
    EXPECT_EQ(read<rules::PT_DateTime>(provider, P::Boundary), 1'700'000'000LL * utils::kTicksPerSecond);

    // Clearing the boundary changes the task that the context already points to. The provider is
    // bound again before the read, and the property then has no value while the bind itself still
    // succeeds.
    task.boundary.reset();
    ASSERT_TRUE(provider.bind(processLevel));
    EXPECT_FALSE(read<rules::PT_DateTime>(provider, P::Boundary));
    events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    // No reset comes before this bind: the provider has just served a task and must still refuse
    // an event of another class.
    EventContext other(&rename);
    EXPECT_FALSE(provider.bind(other)) << "every bind looks at the event anew";

    activitytest::RuleSite site;
    // Unlike the device component, this one compiles inside a process element. The name create
    // becomes 0 and equals the task's type, so a type of zero counts as a present value.
    const rules::ConditionId created = site.condition(
        "<process><condition component='ScheduledTask' property='Type' condition='is' value='create'/></process>");
    const rules::ConditionId named = site.condition(
        "<process><condition component='ScheduledTask' property='Name' condition='starts' value='GoogleUpdate'/>"
        "</process>");
    EXPECT_EQ(site.evaluate(created, processLevel), ConditionValue::True);
    EXPECT_EQ(site.evaluate(named, processLevel), ConditionValue::True);
    // An event without a task leaves the condition Unknown, not False.
    EXPECT_EQ(site.evaluate(named, other), ConditionValue::Unknown);
}

TEST(SystemActivityProvidersTest, ServiceNamesAndKinds)
{
    // The 16 is read back as the service type and the 3 as the load type: the conditions below
    // match them by the names Win32ServiceOwnProcess and ManualLoad.
    events::WinServicesActivityEvent service(nullptr, utils::TimePoint{}, 0, u"PSEXESVC", 16, 3, events::FileTarget{},
                                             utils::UniqueModuleIdentifier{}, nullptr);
    rules::ServiceProvider provider;
    using P = rules::ServiceProvider;
    // An empty value means that the name is refused for that property. AutoLoad is 2 for LoadType
    // but nothing for Type, and Name takes no named numbers at all. BootLoad is 0, which must stay
    // distinct from a refusal.
    const struct
    {
        unsigned property;
        const char16_t* text;
        std::optional<std::int64_t> value;
    } names[] = {
        {P::Type, u"Win32ServiceOwnProcess", 16},
        {P::Type, u"interactiveshareprocess", 288},
        {P::Type, u"DriverType", 1},
        {P::Type, u"AutoLoad", std::nullopt},
        {P::LoadType, u"AutoLoad", 2},
        {P::LoadType, u"DISABLEDLOAD", 4},
        {P::LoadType, u"BootLoad", 0},
        {P::Name, u"BootLoad", std::nullopt},
    };
    // The provider is not bound during this loop: names are resolved from the property and the
    // text alone, as happens when a rule is compiled.
    for (const auto& entry : names)
        EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, entry.property, entry.text), entry.value);

    activitytest::RuleSite site;
    // A service condition may stand at a parent process as well as inside an operation, so both
    // placements are compiled here.
    const rules::ConditionId ownProcess =
        site.condition("<parentprocess><condition component='Service' property='Type' condition='is' "
                       "value='Win32ServiceOwnProcess'/></parentprocess>");
    const rules::ConditionId name = site.condition(
        "<operation type='ServiceInstalled'><condition component='Service' property='Name' condition='is' "
        "value='PsExeSvc'/></operation>");
    const rules::ConditionId load = site.condition(
        "<operation type='ServiceInstalled'><condition component='Service' property='LoadType' condition='is' "
        "value='ManualLoad'/></operation>");
    // The process-level flag does not hide the service, in contrast to the device and transfer job
    // components, which give Unknown in this state.
    EventContext parentLevel(&service, true);
    EXPECT_EQ(site.evaluate(ownProcess, parentLevel), ConditionValue::True);
    EventContext operation(&service);
    // The rule says PsExeSvc and the event PSEXESVC; they match because case does not count.
    EXPECT_EQ(site.evaluate(name, operation), ConditionValue::True);
    EXPECT_EQ(site.evaluate(load, operation), ConditionValue::True);
    events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    EventContext other(&rename);
    // The name condition was True for the service event and becomes Unknown, not False, for an
    // event that carries no service.
    EXPECT_EQ(site.evaluate(name, other), ConditionValue::Unknown);
}

}  // namespace systemactivitytest
