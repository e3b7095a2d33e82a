#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "events/model/CodeInjectionEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/parser/ProcessInfoBuilder.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// The tests write the deprecated fields that older agents still send.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// A named namespace: the unity build compiles this folder's tests together.
namespace process_records_test
{

using events::CodeInjectionEvent;
using events::DriverEvent;
using events::PBEParser;
using events::ProcessEvent;
using events::ReferencedModuleEvent;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kBundleTime = 1'700'000'000;

std::int64_t secondsOf(utils::TimePoint time)
{
    return time.time_since_epoch().count() / kSecond;
}

// A bundle with one known path and a time, to which a test adds its records.
struct ProcessBundle
{
    ProcessBundle() { bundle.timestamp(kBundleTime); }

    BundleBuilder bundle;
    std::uint32_t path = bundle.addPath(1, "\\a.exe");

    ProcessBundle& start(std::uint32_t pid, std::uint32_t opcode = 1)
    {
        bundle.pid(pid).record([opcode](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(opcode); });
        return *this;
    }
};

std::string line(const std::string& message, const std::string& type, int number)
{
    return message + ", event type " + type + "(" + std::to_string(number) + "), build number (0).";
}

TEST(ProcessRecordsTest, ProcessStartAndTerminateBecomeEventsOfOneProcess)
{
    BundleBuilder bundle;
    const std::uint32_t system32 = bundle.addPath(1, "\\Windows\\System32");
    const std::uint32_t cmd = bundle.addPath(system32, "\\cmd.exe");
    bundle.timestamp(kBundleTime)
        .process(100, cmd, kBundleTime - 5)
        .pid(100)
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); })
        .timestamp(kBundleTime + 1)
        .record([](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(2); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));

    // The first pass sees process records too: the module pass needs the processes.
    EXPECT_EQ(parsing.firstPass.ofType<ReferencedModuleEvent>().size(), 1u);
    const auto processes = parsing.secondPass.ofType<ProcessEvent>();
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0]->type, 1);
    EXPECT_EQ(processes[1]->type, 2);
    EXPECT_EQ(processes[0]->process, processes[1]->process);
    const events::ProcessInfo& process = *processes[0]->process;
    EXPECT_EQ(process.pid, 100u);
    EXPECT_EQ(process.imagePath.relativePath(), u"windows\\system32\\cmd.exe");
    EXPECT_EQ(process.startTime.time_since_epoch().count(), (kBundleTime - 5) * kSecond);
    ASSERT_TRUE(process.stop);
    EXPECT_EQ(process.stop->time.time_since_epoch().count(), (kBundleTime + 1) * kSecond);
    EXPECT_TRUE(process.stop->realStop);
    EXPECT_TRUE(process.ended);
}

TEST(ProcessRecordsTest, ProcessRecordsNeedPidPathAndAHash)
{
    struct Case
    {
        const char* what;
        std::function<void(pbEvents::ProcessRecord&)> change;
        std::string error;
        std::optional<std::uint32_t> malformedPid;  // set when the record is refused
    };
    const std::string invalid = line("invalid ProcessRecord", "DefineProcessRecord", 3);
    const std::string unknownPath = line("an unknown path id was found", "DefineProcessRecord", 3);
    const Case cases[] = {
        {"umid without sha1", [](pbEvents::ProcessRecord&) {}, "", std::nullopt},
        {"sha1 without umid",
         [](pbEvents::ProcessRecord& p) {
             p.clear_umid();
             p.set_sha1(BundleBuilder::sha1Of(9));
         },
         "", std::nullopt},
        {"neither hash", [](pbEvents::ProcessRecord& p) { p.clear_umid(); }, invalid, 5},
        {"no pid", [](pbEvents::ProcessRecord& p) { p.clear_pid(); }, invalid, 0},
        {"pid 0xFFFFFFFF", [](pbEvents::ProcessRecord& p) { p.set_pid(0xFFFFFFFF); }, invalid, 0xFFFFFFFF},
        {"no path", [](pbEvents::ProcessRecord& p) { p.clear_pathid(); }, invalid, 5},
        {"unknown path", [](pbEvents::ProcessRecord& p) { p.set_pathid(4000); }, unknownPath, 5},
        {"unknown link path", [](pbEvents::ProcessRecord& p) { p.set_lnkpathid(4000); }, unknownPath, std::nullopt},
    };
    for (const Case& c : cases)
    {
        ProcessBundle b;
        b.bundle.process(5, b.path, kBundleTime, c.change);
        BundleParsing parsing;
        ASSERT_TRUE(parsing.walk(b.bundle.bytes(), PBEParser::kFirstPass)) << c.what;
        EXPECT_EQ(parsing.linesAt(Error), c.error.empty() ? std::vector<std::string>{} : std::vector{c.error})
            << c.what;
        if (c.malformedPid)
        {
            EXPECT_EQ(parsing.firstPass.size(), 0u) << c.what;
            EXPECT_EQ(parsing.linesAt(Info), (std::vector{"malformed process record for pid (" +
                                                          std::to_string(*c.malformedPid) + ") was found"}))
                << c.what;
            continue;
        }
        ASSERT_EQ(parsing.firstPass.size(), 1u) << c.what;
        EXPECT_EQ(parsing.firstPass.at(0).process->shortcutPath.relativePathString(), u"") << c.what;
    }
}

TEST(ProcessRecordsTest, AProcessRecordFillsEveryMemberItCarries)
{
    ProcessBundle b;
    const std::uint32_t dir = b.bundle.addPath(1, "\\Work");
    const std::uint32_t link = b.bundle.addPath(1, "\\a.lnk");
    const std::uint32_t cmd = b.bundle.addString("a.exe /x");
    const std::uint32_t sid = b.bundle.addString("S-1-5-18");
    const std::uint32_t name = b.bundle.addString("Admin");
    b.bundle.process(5, b.path, kBundleTime - 9, [&](pbEvents::ProcessRecord& p) {
        p.set_flags(pbEvents::ProcessRecord::System | pbEvents::ProcessRecord::Compromised);
        p.set_cmdlineid(cmd);
        p.set_currentdirpathid(dir);
        p.set_lnkpathid(link);
        p.set_integritylevel(0x3000);
        p.set_logonid(0x3E7);
        p.set_uuid("0123456789abcdef");
        p.mutable_umid()->set_sha256(BundleBuilder::sha256Of(5));
        p.add_suspiciousmodulesumids()->set_sha1(BundleBuilder::sha1Of(77));
        p.add_suspiciousmodulessha1(BundleBuilder::sha1Of(78));  // ignored: the umid list wins
        p.set_sidid(sid);
        p.set_usernameid(name);
        p.set_sidnameuse(1);
        p.mutable_stoppedat()->mutable_timestamp()->set_seconds(kBundleTime + 50);
        p.set_realstop(false);
    });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.walk(b.bundle.bytes(), PBEParser::kFirstPass));
    ASSERT_EQ(parsing.firstPass.size(), 1u);
    const auto& reference = dynamic_cast<const ReferencedModuleEvent&>(parsing.firstPass.at(0));
    const events::ProcessInfo& p = *reference.process;
    EXPECT_EQ(reference.moduleIdentifier, p.imageIdentity);
    EXPECT_EQ(std::string(p.imageIdentity.sha256->begin(), p.imageIdentity.sha256->end()), BundleBuilder::sha256Of(5));
    EXPECT_TRUE(p.isSystem);
    EXPECT_TRUE(p.compromised);
    EXPECT_FALSE(p.fakeHash);
    EXPECT_FALSE(p.performanceExcluded);
    EXPECT_EQ(std::u16string(p.commandLine.begin(), p.commandLine.end()), u"a.exe /x");
    EXPECT_EQ(p.workingDirectory.relativePathString(), u"work");
    EXPECT_EQ(p.shortcutPath.relativePathString(), u"a.lnk");
    EXPECT_EQ(p.integrityLevel, 0x3000u);
    EXPECT_EQ(p.logonId, 0x3E7u);
    ASSERT_TRUE(p.uuid);
    EXPECT_EQ(std::string(p.uuid->begin(), p.uuid->end()), "0123456789abcdef");
    // Names from the old fields are lower-cased.
    EXPECT_EQ(p.owner, (events::UserInfo{u"admin", u"", u"S-1-5-18", 1}));
    ASSERT_EQ(p.suspiciousModules.size(), 1u);
    EXPECT_EQ(std::string(p.suspiciousModules[0].sha1->begin(), p.suspiciousModules[0].sha1->end()),
              BundleBuilder::sha1Of(77));
    ASSERT_TRUE(p.stop);
    EXPECT_EQ(secondsOf(p.stop->time), kBundleTime + 50);
    EXPECT_FALSE(p.stop->realStop);
    EXPECT_EQ(secondsOf(p.startTime), kBundleTime - 9);
    EXPECT_EQ(p.uniqueIdentifier,
              events::ProcessInfoBuilder::synthesiseUniqueId(5, p.startTime, p.imageIdentity.sha1, nullptr));
}

TEST(ProcessRecordsTest, UsersComeFromUserInfoWhenItIsComplete)
{
    struct Case
    {
        const char* what;
        bool withSidNameUse;
        events::UserInfo expected;
    };
    const Case cases[] = {
        {"complete", true, {u"Admin", u"admin@corp", u"S-1-5-21", 2}},
        {"without sidNameUse", false, {}},
    };
    for (const Case& c : cases)
    {
        ProcessBundle b;
        const std::uint32_t sid = b.bundle.addString("S-1-5-21");
        const std::uint32_t name = b.bundle.addString("Admin");
        const std::uint32_t principal = b.bundle.addString("admin@corp");
        b.bundle.process(5, b.path, kBundleTime, [&](pbEvents::ProcessRecord& p) {
            auto* user = p.mutable_userinfo();
            user->set_usersidid(sid);
            user->set_usernameid(name);
            user->set_userprincipalnameid(principal);
            if (c.withSidNameUse)
                user->set_sidnameuse(2);
            p.set_usernameid(name);  // ignored while userInfo is there
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.walk(b.bundle.bytes(), PBEParser::kFirstPass));
        ASSERT_EQ(parsing.firstPass.size(), 1u);
        EXPECT_EQ(parsing.firstPass.at(0).process->owner, c.expected) << c.what;
        EXPECT_TRUE(parsing.reporter.lines().empty()) << c.what;
    }
}

TEST(ProcessRecordsTest, ALaterDefinitionOfAPidReplacesTheEarlierUnlessItStartedEarlier)
{
    struct Case
    {
        const char* what;
        std::optional<std::int64_t> secondStart;  // nullopt: no startedAt
        bool secondWins;
    };
    const Case cases[] = {
        {"earlier start", kBundleTime - 100, false},
        {"equal start", kBundleTime - 10, true},
        {"later start", kBundleTime, true},
        {"no start", std::nullopt, true},
    };
    for (const Case& c : cases)
    {
        ProcessBundle b;
        b.bundle.process(100, b.path, kBundleTime - 10);
        b.bundle.process(100, b.path, 0, [&](pbEvents::ProcessRecord& p) {
            p.set_processuniqueidentifier(2);
            if (c.secondStart)
                p.mutable_startedat()->mutable_timestamp()->set_seconds(*c.secondStart);
            else
                p.clear_startedat();
        });
        b.start(100);
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes())) << c.what;
        const auto started = parsing.secondPass.ofType<ProcessEvent>();
        ASSERT_EQ(started.size(), 1u) << c.what;
        EXPECT_EQ(started[0]->process->uniqueIdentifier == 2, c.secondWins) << c.what;
        const auto infos = parsing.linesAt(Info);
        const bool missingLines = !c.secondStart;
        EXPECT_EQ(std::count(infos.begin(), infos.end(), "process with pid (100) was missing startedAt information"),
                  missingLines ? 2 : 0)
            << c.what;
        EXPECT_EQ(std::count(infos.begin(), infos.end(), "a duplicated pid (100) was found"), missingLines ? 2 : 0)
            << c.what;
        if (!c.secondStart)
        {
            EXPECT_EQ(secondsOf(started[0]->process->startTime), kBundleTime) << c.what;
        }
    }
}

TEST(ProcessRecordsTest, ParentsAreLinkedOnlyWhenKnownAndNotCyclic)
{
    ProcessBundle b;
    b.bundle.buildNumber(0);
    // 30 names a parent that is only defined after it.
    b.bundle.process(30, b.path, kBundleTime - 50, [](pbEvents::ProcessRecord& p) { p.set_parentid(10); });
    b.bundle.process(10, b.path, kBundleTime - 100);
    b.bundle.process(20, b.path, kBundleTime - 90, [](pbEvents::ProcessRecord& p) { p.set_parentid(10); });
    // A later 10 under 20, whose parent is the first 10: a cycle by pid.
    b.bundle.process(10, b.path, kBundleTime - 80, [](pbEvents::ProcessRecord& p) { p.set_parentid(20); });
    b.start(30).start(20).start(10);
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto started = parsing.secondPass.ofType<ProcessEvent>();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0]->process->parent, nullptr);
    ASSERT_NE(started[1]->process->parent, nullptr);
    EXPECT_EQ(started[1]->process->parent->pid, 10u);
    EXPECT_EQ(started[2]->process->parent, nullptr);
    EXPECT_EQ(secondsOf(started[2]->process->startTime), kBundleTime - 80);
    EXPECT_EQ(started[1]->process->parent->children(), (std::vector{started[1]->process}));

    const auto errors = parsing.linesAt(Error);
    EXPECT_EQ(
        std::count(errors.begin(), errors.end(), line("an invalid pid (10) was found.", "DefineProcessRecord", 3)), 2);
    const auto infos = parsing.linesAt(Info);
    EXPECT_EQ(
        std::count(infos.begin(), infos.end(), "Missing process ancestor or self parenting. Process: 'a.exe' (30)"), 2);
    EXPECT_EQ(std::count(infos.begin(), infos.end(),
                         "Circular dependency in process hierarchy. Process: 'a.exe' (10), Parent: 'a.exe' (20)"),
              2);
}

TEST(ProcessRecordsTest, UniqueIdentifierModeFindsParentsBySynthesisedReferences)
{
    ProcessBundle b;
    b.bundle.useProcessUniqueIdentifier();
    // The parent has no identifier of its own: it gets one synthesised from its pid, start and SHA-1,
    // which is what the child's reference to it is made of.
    b.bundle.process(50, b.path, kBundleTime - 100);
    b.bundle.process(60, b.path, kBundleTime - 10, [](pbEvents::ProcessRecord& p) {
        p.set_processuniqueidentifier(6000);
        p.set_parentid(50);
        p.mutable_parentstarttime()->mutable_timestamp()->set_seconds(kBundleTime - 100);
        p.mutable_parentumid()->set_sha1(BundleBuilder::sha1Of(50));
    });
    b.bundle.process(70, b.path, kBundleTime - 5, [](pbEvents::ProcessRecord& p) {
        p.set_processuniqueidentifier(7000);
        p.set_parentid(60);
        p.set_parentprocessuniqueidentifier(6000);
    });
    b.bundle.pid(70, 7000).record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto started = parsing.secondPass.ofType<ProcessEvent>();
    ASSERT_EQ(started.size(), 1u);
    const auto& child = started[0]->process;
    ASSERT_NE(child->parent, nullptr);
    EXPECT_EQ(child->parent->uniqueIdentifier, 6000);
    ASSERT_NE(child->parent->parent, nullptr);
    EXPECT_EQ(child->parent->parent->pid, 50u);
    EXPECT_TRUE(parsing.linesAt(Error).empty());
}

TEST(ProcessRecordsTest, AProcessWithoutAStartTakesTheTimeOfItsFirstLookup)
{
    // In unique-identifier mode nothing fills a missing start when the process is registered.
    ProcessBundle b;
    b.bundle.useProcessUniqueIdentifier();
    b.bundle.process(7, b.path, 0, [](pbEvents::ProcessRecord& p) {
        p.clear_startedat();
        p.set_processuniqueidentifier(70);
    });
    b.bundle.timestamp(kBundleTime + 30).pid(7, 70).record([](pbEvents::Event& e) {
        e.mutable_startprocessrecord()->set_opcode(1);
    });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.walk(b.bundle.bytes(), PBEParser::kFirstPass));
    const auto started = parsing.firstPass.ofType<ProcessEvent>();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(secondsOf(started[0]->process->startTime), kBundleTime + 30);
}

TEST(ProcessRecordsTest, TerminateRecordsSetTheStopOnceAndEndTheProcess)
{
    struct Case
    {
        std::uint32_t opcode;
        bool accepted;
        bool realStop;
    };
    const Case cases[] = {{2, true, true}, {4, true, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        ProcessBundle b;
        b.bundle.process(100, b.path, kBundleTime - 10);
        b.bundle.pid(100).record([&](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(c.opcode); });
        b.bundle.timestamp(kBundleTime + 5).record([](pbEvents::Event& e) {
            e.mutable_terminateprocess()->set_opcode(2);
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes()));
        const auto ended = parsing.secondPass.ofType<ProcessEvent>();
        if (!c.accepted)
        {
            EXPECT_EQ(ended.size(), 1u) << c.opcode;
            EXPECT_TRUE(
                parsing.reporter.contains(line("an invalid opcode (3) was found", "TerminateProcessRecord", 6)));
            continue;
        }
        // The second terminate still finds the ended process and keeps the first stop.
        ASSERT_EQ(ended.size(), 2u) << c.opcode;
        EXPECT_EQ(ended[0]->type, static_cast<std::int32_t>(c.opcode));
        const auto& process = *ended[0]->process;
        EXPECT_EQ(ended[1]->process.get(), &process);
        ASSERT_TRUE(process.stop);
        EXPECT_EQ(secondsOf(process.stop->time), kBundleTime);
        EXPECT_EQ(process.stop->realStop, c.realStop) << c.opcode;
        EXPECT_TRUE(process.ended);
    }
}

TEST(ProcessRecordsTest, StartRecordsAcceptOnlyStartOpcodes)
{
    ProcessBundle b;
    b.bundle.process(100, b.path, kBundleTime);
    b.start(100, 2).start(100, 40).start(100, 3);
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto started = parsing.secondPass.ofType<ProcessEvent>();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0]->type, 40);
    EXPECT_EQ(started[1]->type, 3);
    EXPECT_TRUE(parsing.reporter.contains(line("an invalid opcode (2) was found", "StartProcessRecord", 37)));
}

TEST(ProcessRecordsTest, AProcessReferencedBeforeItsDefinitionIsFoundOnlyAfterIt)
{
    ProcessBundle b;
    b.start(200);
    b.bundle.process(200, b.path, kBundleTime);
    b.start(200);
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    EXPECT_EQ(parsing.secondPass.ofType<ProcessEvent>().size(), 1u);
    EXPECT_TRUE(parsing.reporter.contains(line("an invalid pid (200) was found.", "StartProcessRecord", 37)));
}

TEST(ProcessRecordsTest, InjectionRecordsNeedBothProcessesAndAKnownType)
{
    struct Case
    {
        std::uint32_t type;
        bool accepted;
    };
    const Case cases[] = {{0, true}, {2, true}, {0xFFFFFFFF, true}, {3, false}};
    for (const Case& c : cases)
    {
        ProcessBundle b;
        b.bundle.process(100, b.path, kBundleTime).process(200, b.path, kBundleTime);
        b.bundle.pid(100).record([&](pbEvents::Event& e) {
            auto* injection = e.mutable_processinjectionrecord();
            injection->set_targetprocesspid(0x1'0000'00C8ULL);  // only the low 32 bits name the pid
            injection->set_type(c.type);
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes()));
        const auto injections = parsing.secondPass.ofType<CodeInjectionEvent>();
        ASSERT_EQ(injections.size(), c.accepted ? 1u : 0u) << c.type;
        if (c.accepted)
        {
            EXPECT_EQ(injections[0]->process->pid, 100u);
            EXPECT_EQ(injections[0]->targetProcess->pid, 200u);
            EXPECT_EQ(injections[0]->codeInjectionType, static_cast<std::int32_t>(c.type));
        }
        else
        {
            EXPECT_EQ(parsing.linesAt(Error), (std::vector{line("an invalid process injection type (3) was found",
                                                                "ProcessInjectionRecord", 54)}));
        }
    }
}

TEST(ProcessRecordsTest, RemoteThreadRecordsFindTheirTargetByPidOnly)
{
    for (const bool uniqueMode : {false, true})
    {
        ProcessBundle b;
        b.bundle.useProcessUniqueIdentifier(uniqueMode);
        b.bundle.process(100, b.path, kBundleTime,
                         [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(1); });
        b.bundle.process(200, b.path, kBundleTime,
                         [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(2); });
        b.bundle.pid(100, 1).record([](pbEvents::Event& e) {
            auto* thread = e.mutable_remotethread_deprecated();
            thread->set_opcode(255);
            thread->set_threadid(9);
            thread->set_targetprocessid(200);
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes()));
        const auto injections = parsing.secondPass.ofType<CodeInjectionEvent>();
        if (uniqueMode)
        {
            EXPECT_TRUE(injections.empty());
            EXPECT_EQ(parsing.linesAt(Error),
                      (std::vector{line("an invalid pid (200) was found.", "RemoteThreadRecord", 8),
                                   line("an invalid source pid (200) was found", "RemoteThreadRecord", 8)}));
        }
        else
        {
            ASSERT_EQ(injections.size(), 1u);
            EXPECT_EQ(injections[0]->targetProcess->pid, 200u);
            EXPECT_EQ(injections[0]->codeInjectionType, 0);
        }
    }
}

TEST(ProcessRecordsTest, DriverRecordsYieldAnEventInBothPassesEvenWithoutAPath)
{
    ProcessBundle b;
    b.bundle.process(4, b.path, kBundleTime);
    b.bundle.pid(4).record([](pbEvents::Event& e) {
        auto* driver = e.mutable_driverrecord();
        driver->set_driverpathid(4000);
        driver->mutable_umid()->set_sha1(BundleBuilder::sha1Of(3));
        driver->set_fakehash(true);
        driver->set_type(1);
    });
    b.bundle.record([](pbEvents::Event& e) { e.mutable_driverrecord()->set_driverpathid(64); });  // no hash
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    for (const auto* pass : {&parsing.firstPass, &parsing.secondPass})
    {
        const auto drivers = pass->ofType<DriverEvent>();
        ASSERT_EQ(drivers.size(), 1u);
        EXPECT_EQ(drivers[0]->driverPath.path.relativePathString(), u"");
        EXPECT_TRUE(drivers[0]->fakeHash);
        EXPECT_EQ(drivers[0]->type, 1);
        ASSERT_TRUE(drivers[0]->moduleHash.sha1);
    }
    const auto errors = parsing.linesAt(Error);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), line("an unknown path id was found", "LoadDriverRecord", 62)),
              2);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), line("invalid DriverRecord", "LoadDriverRecord", 62)), 2);
}

TEST(ProcessRecordsTest, HashesOfTheWrongWidthAreTakenAsAbsent)
{
    ProcessBundle b;
    b.bundle.process(5, b.path, kBundleTime, [](pbEvents::ProcessRecord& p) {
        p.mutable_umid()->set_sha1(BundleBuilder::sha1Of(5).substr(0, 19));
        p.set_uuid("not sixteen bytes");
    });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.walk(b.bundle.bytes(), PBEParser::kFirstPass));
    ASSERT_EQ(parsing.firstPass.size(), 1u);
    const auto& process = *parsing.firstPass.at(0).process;
    EXPECT_TRUE(process.imageIdentity.empty());
    ASSERT_TRUE(process.uuid);
    EXPECT_TRUE(process.uuid->is_nil());
}

}  // namespace process_records_test

#pragma GCC diagnostic pop
