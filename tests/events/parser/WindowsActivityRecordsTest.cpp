/*
 * Checks how Windows records become events: services, scheduled tasks, virtual disks, BITS jobs,
 * USB devices, shadow copy deletions and risk scores. Each test adds its strings and paths first,
 * because the records refer to them by id, then appends good and faulty records through a local
 * lambda and parses the bundle. Events are read from the second pass in record order, so an index
 * into them counts the accepted records alone. The tests also fix what an unknown path id does,
 * since some records are dropped for it and others keep their event with an empty path.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInfo.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"
#include "tests/events/parser/RecordFamilyBundle.h"

namespace windows_activity_records_test
{

using record_family_testing::kBundleTime;
using record_family_testing::kOtherPid;
using record_family_testing::kPid;
using record_family_testing::kSecond;
using record_family_testing::kUnknownPathId;
using record_family_testing::kUnknownPid;
using record_family_testing::ProcessBundle;
using record_family_testing::refusals;
using record_family_testing::ticksOf;
using record_family_testing::uuidOf;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// Sixteen characters used as sixteen raw bytes, not as hexadecimal digits. It serves as a class id
// and as a shadow copy id, and both rely on that width.
const std::string kClassId = "0123456789abcdef";

// Fills a service record except for the service's pid, which the caller sets or leaves out because
// its presence is part of what is tested. The module hash is a SHA-256 alone, so the event must
// have no SHA-1.
void fillService(pbEvents::WinServicesActivityRecord& s, std::int32_t activity, std::uint32_t nameId,
                 std::uint32_t pathId)
{
    s.set_activitytype(activity);
    s.set_serviceid(nameId);
    s.set_servicetype(16);
    s.set_serviceloadtype(2);
    s.set_modulepathid(pathId);
    s.mutable_umid()->set_sha256(BundleBuilder::sha256Of(3));
}

// A service event names its process when the activity type is 1 and the record carries a pid. The
// second record has a pid but type 0, the third has type 1 but no pid, and neither gets a service
// process.
TEST(WindowsActivityRecordsTest, ServicesNameTheirProcessOnlyWhenStarted)
{
    BundleBuilder bundle;
    const std::uint32_t name = bundle.addString("Spooler");
    const std::uint32_t module = bundle.addPath(1, "\\Windows\\System32\\spoolsv.exe");
    // The process is registered under kOtherPid before the service records, so that their pid can
    // be resolved to it. Registering it does not make it the acting process of the events.
    bundle.timestamp(kBundleTime).process(kOtherPid, module, kBundleTime - 5);
    const auto service = [&](std::int32_t activity, std::optional<std::uint32_t> servicePid, std::uint32_t pathId) {
        // The values are captured by copy, so the callback does not depend on the parameters of
        // this lambda.
        bundle.record([=](pbEvents::Event& e) {
            auto& s = *e.mutable_winservicesactivityrecord();
            fillService(s, activity, name, pathId);
            if (servicePid)
                s.set_serviceprocesspid(*servicePid);
        });
    };
    // No SetProcessIdRecord yet: the service events have no acting process.
    service(1, kOtherPid, module);
    service(0, kOtherPid, module);
    service(1, std::nullopt, module);
    service(1, kOtherPid, kUnknownPathId);
    bundle.record([](pbEvents::Event& e) { e.mutable_winservicesactivityrecord()->set_activitytype(1); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto services = parsing.secondPass.ofType<events::WinServicesActivityEvent>();
    // Of the five records, the one with the unknown path and the one with nothing but an activity
    // type are refused. An unknown module path drops a service event altogether.
    ASSERT_EQ(services.size(), 3u);
    const events::WinServicesActivityEvent& started = *services[0];
    EXPECT_FALSE(started.process);
    EXPECT_EQ(started.activityType, 1);
    EXPECT_EQ(started.serviceName, u"Spooler");
    EXPECT_EQ(started.serviceType, 16);
    EXPECT_EQ(started.serviceLoadType, 2);
    // The relative path comes back in lower case and without the leading backslash.
    EXPECT_EQ(started.modulePath.path.relativePath(), u"windows\\system32\\spoolsv.exe");
    EXPECT_TRUE(started.moduleHash.sha256);
    EXPECT_FALSE(started.moduleHash.sha1);
    ASSERT_TRUE(started.serviceProcess);
    EXPECT_EQ(started.serviceProcess->pid, kOtherPid);
    EXPECT_FALSE(services[1]->serviceProcess);
    EXPECT_FALSE(services[2]->serviceProcess);
    EXPECT_EQ(refusals(parsing.reporter),
              (std::vector<std::string>{"an unknown path id was found", "invalid WinServicesActivityRecord"}));
}

// A task carries either an executable action or a COM handler id. Six records give three events:
// one executable and two handlers. The others fail for having no action, no module hash and an
// unknown working directory.
TEST(WindowsActivityRecordsTest, ScheduledTasksRunAnExecutableOrAComHandler)
{
    ProcessBundle b;
    const std::uint32_t name = b.bundle.addString("Updater");
    const std::uint32_t location = b.bundle.addString("\\Microsoft\\Windows");
    // The bytes \xc3\xa9 are the UTF-8 form of é. The argument is expected back as the same UTF-8
    // bytes, while the task's name and location come back as UTF-16.
    const std::uint32_t argument = b.bundle.addString("--silent \xc3\xa9t\xc3\xa9");
    const std::uint32_t module = b.bundle.addPath(1, "\\Tools\\upd.exe");
    const std::uint32_t directory = b.bundle.addPath(1, "\\Tools");
    const auto task = [&](const std::function<void(pbEvents::WinScheduledTaskRecord&)>& fill) {
        // fill is copied into the callback; the ids are captured by reference and live until the
        // test ends.
        b.bundle.record([&, fill](pbEvents::Event& e) {
            auto& t = *e.mutable_winscheduledtaskrecord();
            t.set_tasknameid(name);
            t.set_tasklocationid(location);
            t.set_isenabled(true);
            fill(t);
        });
    };
    // Writes a complete executable action, from which the later tasks remove the hash or replace
    // the directory.
    const auto exec = [&](pbEvents::WinScheduledTaskRecord& t) {
        auto& x = *t.mutable_execaction();
        x.set_argumentid(argument);
        x.set_modulepathid(module);
        x.mutable_umid()->set_sha1(BundleBuilder::sha1Of(8));
        x.set_workingdirid(directory);
    };
    task([&](auto& t) {
        exec(t);
        t.set_type(2);
        t.mutable_boundary()->mutable_timestamp()->set_seconds(kBundleTime + 3600);
    });
    task([&](auto& t) { t.set_comactionhandler(kClassId); });
    // Fifteen bytes instead of sixteen: the task is still accepted, without a refusal, but its
    // class id comes out as nil.
    task([&](auto& t) { t.set_comactionhandler(kClassId.substr(0, 15)); });
    task([](auto&) {});  // no action
    task([&](auto& t) {
        exec(t);
        t.mutable_execaction()->clear_umid();
    });
    task([&](auto& t) {
        exec(t);
        // Everything but the working directory is valid here, so this single unknown path is what
        // drops the task.
        t.mutable_execaction()->set_workingdirid(kUnknownPathId);
    });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto tasks = parsing.secondPass.ofType<events::WinScheduledTaskEvent>();
    ASSERT_EQ(tasks.size(), 3u);

    const events::WinScheduledTaskEvent& executable = *tasks[0];
    EXPECT_EQ(executable.process->pid, kPid);
    EXPECT_EQ(executable.type, 2);
    EXPECT_EQ(executable.taskName, u"Updater");
    EXPECT_EQ(executable.taskLocation, u"\\Microsoft\\Windows");
    EXPECT_TRUE(executable.enabled);
    ASSERT_TRUE(executable.boundary);
    EXPECT_EQ(ticksOf(*executable.boundary), (kBundleTime + 3600) * kSecond);
    // get_if returns null when the variant holds the other alternative, hence the check before
    // details is used.
    const auto* details = std::get_if<events::ScheduledTaskDetails>(&executable.action);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->modulePath.path.relativePath(), u"tools\\upd.exe");
    EXPECT_EQ(details->workingDir.path.relativePath(), u"tools");
    EXPECT_TRUE(details->moduleHash.sha1);
    EXPECT_EQ(details->argument, "--silent \xc3\xa9t\xc3\xa9");

    // This task set neither a type nor a boundary: the type falls back to 0 and the boundary stays
    // empty.
    EXPECT_EQ(tasks[1]->type, 0);
    EXPECT_FALSE(tasks[1]->boundary);
    events::ComHandlerClassId expected{};
    // The sixteen bytes are expected in the order they were sent, with no swapping of the id's
    // groups.
    std::copy(kClassId.begin(), kClassId.end(), expected.begin());
    EXPECT_EQ(std::get<events::ComHandlerClassId>(tasks[1]->action), expected);
    // A class id of another width than 16 bytes is the nil id.
    EXPECT_EQ(std::get<events::ComHandlerClassId>(tasks[2]->action), events::ComHandlerClassId{});

    EXPECT_EQ(refusals(parsing.reporter),
              (std::vector<std::string>{"invalid WinScheduledTaskRecord", "invalid WinScheduledTaskRecord",
                                        "an unknown path id was found"}));
}

// Here an unknown path is reported but the event survives with an empty path, in contrast to
// services and scheduled tasks. An incomplete job owner does drop the job.
TEST(WindowsActivityRecordsTest, UnknownPathsEmptyTheVirtualDiskAndTransferJobButKeepTheirEvents)
{
    ProcessBundle b;
    const std::uint32_t title = b.bundle.addString("Job");
    const std::uint32_t sid = b.bundle.addString("S-1-5-21-1");
    const std::uint32_t user = b.bundle.addString("alice");
    const std::uint32_t vhd = b.bundle.addPath(1, "\\Images\\disk.VHDX");
    // ownerSidNameUse decides whether the owner is complete; without the SID's kind the owner is
    // invalid.
    const auto bits = [&](std::int32_t count, std::uint32_t local, std::uint32_t remote, bool ownerSidNameUse) {
        b.bundle.record([=](pbEvents::Event& e) {
            auto& j = *e.mutable_bitsjobaddfilerecord();
            j.mutable_jobowner()->set_usersidid(sid);
            j.mutable_jobowner()->set_usernameid(user);
            if (ownerSidNameUse)
                j.mutable_jobowner()->set_sidnameuse(1);
            j.set_jobtitleid(title);
            j.set_filecount(count);
            j.set_localpathid(local);
            j.set_remotepathid(remote);
        });
    };
    b.bundle.record([&](pbEvents::Event& e) { e.mutable_winvirtualdiskmountedrecord()->set_pathid(vhd); });
    b.bundle.record([&](pbEvents::Event& e) { e.mutable_winvirtualdiskmountedrecord()->set_pathid(kUnknownPathId); });
    bits(3, vhd, vhd, true);
    // Both paths are unknown, so this job alone accounts for two reports. Its count of -1 has to
    // be widened with its sign; widened as unsigned 32 bits it would become 4294967295.
    bits(-1, kUnknownPathId, kUnknownPathId, true);
    bits(1, vhd, vhd, false);

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto disks = parsing.secondPass.ofType<events::WinVirtualDiskMountedEvent>();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0]->vhdFile.path.relativePath(), u"images\\disk.vhdx");
    EXPECT_TRUE(disks[1]->vhdFile.path.relativePath().empty());

    const auto jobs = parsing.secondPass.ofType<events::BitsJobAddFileEvent>();
    ASSERT_EQ(jobs.size(), 2u);
    // The second text is empty because the lambda sets no principal name for the owner.
    EXPECT_EQ(jobs[0]->jobOwner, (events::UserInfo{u"alice", u"", u"S-1-5-21-1", 1}));
    EXPECT_EQ(jobs[0]->jobTitle, u"Job");
    EXPECT_EQ(jobs[0]->fileCount, 3u);
    EXPECT_EQ(jobs[0]->localName.path.relativePath(), u"images\\disk.vhdx");
    EXPECT_EQ(jobs[0]->process->pid, kPid);
    // A negative count stays negative when read as the event's signed 64-bit count.
    EXPECT_EQ(static_cast<std::int64_t>(jobs[1]->fileCount), -1);
    EXPECT_TRUE(jobs[1]->localName.path.relativePath().empty());
    EXPECT_TRUE(jobs[1]->remoteName.path.relativePath().empty());

    // One report comes from the second disk, two from the second job's local and remote paths, and
    // the last from the job without a SID kind.
    EXPECT_EQ(refusals(parsing.reporter),
              (std::vector<std::string>{"an unknown path id was found", "an unknown path id was found",
                                        "an unknown path id was found", "invalid jobOwner in BitsJobAddFileRecord"}));
}

// Hardware info exists when at least one of the two ids is present and not zero: 0 and 5 give it,
// as does 7 alone, while 0 and 0 or no ids at all do not.
TEST(WindowsActivityRecordsTest, UsbDevicesWithTheirHardwareAndInterfaces)
{
    ProcessBundle b;
    const std::uint32_t device = b.bundle.addString("USB Mass Storage");
    const std::uint32_t klass = b.bundle.addString("DiskDrive");
    const std::uint32_t bluetooth = b.bundle.addString("BT-01");
    // Added as a string, not with addPath: an interface's path id points into the string table,
    // and the text returns unchanged.
    const std::uint32_t link = b.bundle.addString("\\\\?\\usb#vid_0000");
    const auto usb = [&](std::optional<std::uint32_t> vendor, std::optional<std::uint32_t> product,
                         std::vector<std::pair<bool, bool>> interfaces) {
        b.bundle.record([=](pbEvents::Event& e) {
            auto& u = *e.mutable_usbmountrecord();
            u.set_eventtype(1);
            u.set_devicenameid(device);
            u.set_classnameid(klass);
            if (vendor)
                u.set_vendorid(*vendor);
            if (product)
                u.set_productid(*product);
            // Each pair says whether an interface gets a name and a path, which lets a test build
            // an incomplete one.
            for (const auto& [hasName, hasPath] : interfaces)
            {
                auto& i = *u.add_interfaces();
                if (hasName)
                    i.set_nameid(device);
                if (hasPath)
                    i.set_pathid(link);
            }
        });
    };
    usb(0, 5, {{true, true}, {true, true}});
    usb(std::nullopt, std::nullopt, {});
    usb(0, 0, {});
    usb(7, std::nullopt, {});
    // The middle interface has no path. That one gap refuses the whole record, including its two
    // valid interfaces, so six records leave five mounts.
    usb(1, 1, {{true, true}, {true, false}, {true, true}});
    b.bundle.record([&](pbEvents::Event& e) {
        auto& u = *e.mutable_usbmountrecord();
        u.set_eventtype(0);
        u.set_devicenameid(device);
        u.set_classnameid(klass);
        u.set_bluetoothid(bluetooth);
    });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto mounts = parsing.secondPass.ofType<events::USBMountEvent>();
    ASSERT_EQ(mounts.size(), 5u);
    const events::PnPDeviceInfo& first = mounts[0]->device;
    EXPECT_EQ(mounts[0]->type, 1);
    EXPECT_EQ(first.deviceName, u"USB Mass Storage");
    EXPECT_EQ(first.className, u"DiskDrive");
    ASSERT_TRUE(first.hardwareInfo);
    EXPECT_EQ(first.hardwareInfo->vendorId, 0u);
    EXPECT_EQ(first.hardwareInfo->productId, 5u);
    ASSERT_EQ(first.interfaces.size(), 2u);
    EXPECT_EQ(first.interfaces[1].name, u"USB Mass Storage");
    EXPECT_EQ(first.interfaces[1].path, u"\\\\?\\usb#vid_0000");
    EXPECT_FALSE(first.bluetoothId);
    EXPECT_FALSE(mounts[1]->device.hardwareInfo);
    EXPECT_FALSE(mounts[2]->device.hardwareInfo);
    ASSERT_TRUE(mounts[3]->device.hardwareInfo);
    EXPECT_EQ(mounts[3]->device.hardwareInfo->vendorId, 7u);
    // Index 4 is the sixth record, as the fifth was refused.
    EXPECT_EQ(mounts[4]->type, 0);
    EXPECT_EQ(mounts[4]->device.bluetoothId, std::optional<std::u16string>(u"BT-01"));
    EXPECT_EQ(refusals(parsing.reporter), std::vector<std::string>{"invalid Interface data in USBMountRecord"});
}

// Both kinds of record take ids as raw bytes. A shadow id of the wrong width becomes nil and keeps
// its event, and an incomplete risk record is refused.
TEST(WindowsActivityRecordsTest, ShadowCopyDeletionAndRiskScore)
{
    ProcessBundle b;
    const std::uint32_t text = b.bundle.addString("text");
    // Sixteen bytes, the size of a UUID, so the alarm id is converted and not left out.
    const std::string alarm = "AAAAAAAAAAAAAAAA";
    const auto shadow = [&](const std::string& id) {
        // Copying the captures gives the callback its own id string, which matters because the
        // caller passes a temporary for the longer one.
        b.bundle.record([=](pbEvents::Event& e) {
            auto& s = *e.mutable_volumeshadowcopydeleterecord();
            s.set_shadowid(id);
            s.set_snapshotdeviceobjectid(text);
            s.set_originalvolumenameid(text);
            s.set_originatingmachineid(text);
            s.set_servicemachineid(text);
            s.set_providernameid(text);
        });
    };
    shadow(kClassId);
    // Seventeen bytes, one too many for a UUID: the deletion is kept with a nil id and nothing is
    // reported.
    shadow(kClassId + "!");
    b.bundle.record([&](pbEvents::Event& e) {
        auto& r = *e.mutable_riskscoreincreasedrecord();
        r.mutable_alarmtriggeredeventrecord()->set_ruleid(77);
        r.mutable_alarmtriggeredeventrecord()->set_alarmuuid(alarm);
        r.set_isparentprocess(true);
        r.set_increase(10);
        r.set_riskscore(60);
    });
    b.bundle.record([&](pbEvents::Event& e) {
        // A rule id alone is not enough for a risk score event.
        e.mutable_riskscoreincreasedrecord()->mutable_alarmtriggeredeventrecord()->set_ruleid(77);
    });
    // Both need the acting process.
    b.bundle.pid(kUnknownPid);
    // The record is complete, so the unknown pid set just before is what costs it its event. It
    // stands last because that pid would apply to records added after it.
    shadow(kClassId);

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto deletions = parsing.secondPass.ofType<events::VolumeShadowCopyDeleteEvent>();
    ASSERT_EQ(deletions.size(), 2u);
    EXPECT_EQ(deletions[0]->shadowId, uuidOf(kClassId));
    EXPECT_EQ(deletions[0]->providerName, u"text");
    EXPECT_EQ(deletions[0]->snapshotDeviceObject, u"text");
    EXPECT_EQ(deletions[1]->shadowId, boost::uuids::uuid{});

    const auto risks = parsing.secondPass.ofType<events::RiskScoreIncreasedEvent>();
    ASSERT_EQ(risks.size(), 1u);
    // The qualified names pick the member of the named base class, here the acting process and
    // below the alarm id.
    EXPECT_EQ(risks[0]->BaseEvent::process->pid, kPid);
    EXPECT_EQ(risks[0]->ruleId, 77);
    EXPECT_EQ(risks[0]->TriggeredRuleContext::alarmUuid, std::optional<boost::uuids::uuid>(uuidOf(alarm)));
    EXPECT_TRUE(risks[0]->isParentProcess);
    EXPECT_EQ(risks[0]->increase, 10u);
    EXPECT_EQ(risks[0]->riskScore, 60u);

    const std::string unknownPid = "an invalid pid (" + std::to_string(kUnknownPid) + ") was found.";
    EXPECT_EQ(refusals(parsing.reporter), (std::vector<std::string>{"invalid RiskScoreIncreasedRecord", unknownPid}));
}

}  // namespace windows_activity_records_test
