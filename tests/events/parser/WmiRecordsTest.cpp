/*
 * Builds bundles of events in memory, runs them through a two-pass parser and checks which WMI
 * events come out. A bundle first gets its paths, texts and processes; each test then appends WMI
 * records that refer to those texts by id, and BundleParsing reads the serialized bytes. The
 * checks look at the typed events of the second pass and at the messages kept by the reporter.
 * Order inside a bundle matters, because a process id record sets the acting process for the
 * records that follow it.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "events/model/ProcessInfo.h"
#include "events/model/UserInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Named, so that the helpers of the test files of one unity batch stay apart.
namespace wmi_records_test
{
namespace
{

using events::WmiActivityEvent;
using events::WmiExecutionEvent;
using events::WmiPersistenceEvent;
using events::WmiQueryEvent;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// In whole seconds, while event timestamps count ticks: the expected value in the tests is
// 1'700'000'000 * 10'000'000 = 17'000'000'000'000'000, which needs the 64-bit type.
constexpr std::int64_t kBundleTime = 1'700'000'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// A bundle with three known processes (100 acting, 200 a WMI client, 300 a target) and the texts
// WMI records name; the caller appends its records after the SetProcessIdRecord of pid 100.
struct WmiBundle
{
    // Everything a record can refer to goes in here, before the caller adds records. The ids
    // returned by addPath and addString are what the records carry, so they are kept in the
    // members instead of the texts.
    WmiBundle()
    {
        // The id of the folder is the parent of the image path, so the folder has to be added
        // first.
        const std::uint32_t folder = bundle.addPath(1, "\\Windows\\System32\\wbem");
        const std::uint32_t image = bundle.addPath(folder, "\\WmiPrvSE.exe");
        filter = bundle.addString("BotFilter82");
        query = bundle.addString("SELECT * FROM __InstanceModificationEvent WITHIN 60");
        consumer = bundle.addString("BotConsumer23");
        handler = bundle.addString("powershell.exe -enc SQBFAFgA");
        sid = bundle.addString("S-1-5-21-1004336348-1177238915-682003330-512");
        userName = bundle.addString("CORP\\admin");
        principal = bundle.addString("admin@corp.example");
        className = bundle.addString("Win32_Process");
        method = bundle.addString("Create");
        commandLine = bundle.addString("cmd.exe /c whoami");
        fqdn = bundle.addString("ws-17.corp.example");
        // The three processes start 60, 50 and 40 seconds before the bundle time. The pid record
        // comes last, so that a record appended by a test belongs to process 100 unless the test
        // adds another process id record.
        bundle.timestamp(kBundleTime)
            .process(100, image, kBundleTime - 60)
            .process(200, image, kBundleTime - 50)
            .process(300, image, kBundleTime - 40)
            .pid(100);
    }

    BundleBuilder bundle;
    // Ids of texts in this bundle, set by the constructor. They mean nothing in another bundle, so
    // a record must be filled from the same WmiBundle it is appended to.
    std::uint32_t filter, query, consumer, handler, sid, userName, principal, className, method, commandLine, fqdn;
};

// Sets the four text ids of a persistence record and leaves out the triggering user, which is
// optional. The refusal cases start from this complete record and then spoil one part of it.
void fillPersistence(const WmiBundle& b, pbEvents::WmiPersistenceRecord& r)
{
    r.set_eventfilternameid(b.filter);
    r.set_queryid(b.query);
    r.set_eventconsumernameid(b.consumer);
    r.set_handlerid(b.handler);
}

// Fills the fields an execution record is tested with; client and target process stay unset. The
// local flag is set even though its value is false, because the parser tells a missing flag from a
// false one and refuses the record when it is missing.
void fillExecution(const WmiBundle& b, pbEvents::WmiExecutionRecord& r)
{
    r.set_classnameid(b.className);
    r.set_methodnameid(b.method);
    r.set_commandlineid(b.commandLine);
    r.set_islocal(false);
}

TEST(WmiRecordsTest, PersistenceRecordBecomesAnEventOfTheActingProcess)
{
    WmiBundle b;
    // Two persistence records that differ in one point: the first carries a triggering user, the
    // second has none. Comparing them shows that the user is optional but is read in full when
    // present.
    b.bundle
        .record([&](pbEvents::Event& e) {
            pbEvents::WmiPersistenceRecord& r = *e.mutable_wmipersistencerecord();
            fillPersistence(b, r);
            r.mutable_triggeringuser()->set_usersidid(b.sid);
            r.mutable_triggeringuser()->set_sidnameuse(1);
            r.mutable_triggeringuser()->set_usernameid(b.userName);
            r.mutable_triggeringuser()->set_userprincipalnameid(b.principal);
        })
        .record([&](pbEvents::Event& e) { fillPersistence(b, *e.mutable_wmipersistencerecord()); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));

    EXPECT_TRUE(parsing.firstPass.ofType<WmiActivityEvent>().empty()) << "WMI records are read in the second pass only";
    const auto wmi = parsing.secondPass.ofType<WmiPersistenceEvent>();
    // Stops the test on a wrong count, as the lines below index into the result.
    ASSERT_EQ(wmi.size(), 2u);
    const WmiPersistenceEvent& full = *wmi[0];
    EXPECT_EQ(full.activityType, WmiActivityEvent::kPersistence);
    ASSERT_TRUE(full.process);
    EXPECT_EQ(full.process->pid, 100u);
    // The event takes its time from the timestamp record of the bundle, converted from seconds to
    // ticks; the persistence record sets no time itself.
    EXPECT_EQ(full.timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond);
    EXPECT_EQ(full.filterName, u"BotFilter82");
    EXPECT_EQ(full.filterQuery, u"SELECT * FROM __InstanceModificationEvent WITHIN 60");
    EXPECT_EQ(full.consumerName, u"BotConsumer23");
    EXPECT_EQ(full.handler, u"powershell.exe -enc SQBFAFgA");
    ASSERT_TRUE(full.triggeringUser);
    // Compares the whole user at once: name, principal name, SID and SID name use, in that order.
    // The texts went in as narrow strings and come out as UTF-16.
    EXPECT_EQ(*full.triggeringUser, (events::UserInfo{u"CORP\\admin", u"admin@corp.example",
                                                      u"S-1-5-21-1004336348-1177238915-682003330-512", 1}));

    EXPECT_FALSE(wmi[1]->triggeringUser) << "without the field the event has no triggering user";
}

TEST(WmiRecordsTest, ExecutionAndQueryNameTheirClientAndTargetProcesses)
{
    WmiBundle b;
    b.bundle
        .record([&](pbEvents::Event& e) {
            // A remote call with all optional parts: machine name, client process and target
            // process. The query record after it leaves out the machine name and target, so the
            // two together cover both present and absent fields.
            pbEvents::WmiExecutionRecord& r = *e.mutable_wmiexecutionrecord();
            fillExecution(b, r);
            r.set_clientmachinefqdnid(b.fqdn);
            // Pids travel in 64-bit fields; only the low 32 bits name the process.
            r.set_clientprocesspid((std::uint64_t{1} << 32) | 200);
            r.set_targetprocesspid(300);
        })
        .record([&](pbEvents::Event& e) {
            pbEvents::WmiQueryRecord& r = *e.mutable_wmiqueryrecord();
            r.set_queryid(b.query);
            r.set_islocal(true);
            r.set_clientprocesspid(200);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));

    const auto executions = parsing.secondPass.ofType<WmiExecutionEvent>();
    ASSERT_EQ(executions.size(), 1u);
    const WmiExecutionEvent& execution = *executions[0];
    EXPECT_EQ(execution.activityType, WmiActivityEvent::kExecution);
    ASSERT_TRUE(execution.process);
    EXPECT_EQ(execution.process->pid, 100u);
    EXPECT_EQ(execution.className, u"Win32_Process");
    EXPECT_EQ(execution.methodName, u"Create");
    EXPECT_EQ(execution.commandLine, u"cmd.exe /c whoami");
    EXPECT_FALSE(execution.local);
    EXPECT_EQ(execution.clientMachineFQDN, u"ws-17.corp.example");
    ASSERT_TRUE(execution.clientProcess);
    // The pid sent was 2^32 + 200 = 4'294'967'496. Getting process 200 shows that the upper half
    // was cut off before the lookup; a lookup by the full number would find nothing.
    EXPECT_EQ(execution.clientProcess->pid, 200u);
    ASSERT_TRUE(execution.targetProcess);
    EXPECT_EQ(execution.targetProcess->pid, 300u);

    const auto queries = parsing.secondPass.ofType<WmiQueryEvent>();
    ASSERT_EQ(queries.size(), 1u);
    const WmiQueryEvent& query = *queries[0];
    // The type tag is checked beside the C++ type, since code that holds a WmiActivityEvent can
    // tell the kinds apart by this field.
    EXPECT_EQ(query.activityType, WmiActivityEvent::kQuery);
    EXPECT_EQ(query.query, u"SELECT * FROM __InstanceModificationEvent WITHIN 60");
    EXPECT_TRUE(query.local);
    EXPECT_EQ(query.clientMachineFQDN, u"") << "no clientMachineFQDNId: the name is empty";
    ASSERT_TRUE(query.clientProcess);
    EXPECT_EQ(query.clientProcess->pid, 200u);
}

// Execution and query records stand without a known acting process; persistence needs one.
TEST(WmiRecordsTest, OnlyPersistenceNeedsTheActingProcess)
{
    // The bundle starts with process 100 acting, and the empty process id record takes that away
    // again. One record of each WMI kind follows without an acting process; then pid 77 names a
    // process that does not exist, and one more execution record follows.
    WmiBundle b;
    b.bundle
        .record([](pbEvents::Event& e) { e.mutable_processid(); })  // invalid: no pid
        .record([&](pbEvents::Event& e) { fillPersistence(b, *e.mutable_wmipersistencerecord()); })
        .record([&](pbEvents::Event& e) { fillExecution(b, *e.mutable_wmiexecutionrecord()); })
        .record([&](pbEvents::Event& e) {
            // No client pid is set here, so this query has neither an acting nor a client process
            // and must still come out as an event.
            e.mutable_wmiqueryrecord()->set_queryid(b.query);
            e.mutable_wmiqueryrecord()->set_islocal(true);
        })
        .pid(77)  // never defined
        .record([&](pbEvents::Event& e) {
            pbEvents::WmiExecutionRecord& r = *e.mutable_wmiexecutionrecord();
            fillExecution(b, r);
            // Pid 78 is undefined as well, but differs from 77 so that the two messages checked at
            // the end can be told apart.
            r.set_clientprocesspid(78);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));

    EXPECT_TRUE(parsing.secondPass.ofType<WmiPersistenceEvent>().empty());
    const auto executions = parsing.secondPass.ofType<WmiExecutionEvent>();
    // Events keep the order of their records: index 0 is the execution after the empty process id
    // record, index 1 the one after pid 77.
    ASSERT_EQ(executions.size(), 2u);
    EXPECT_FALSE(executions[0]->process);
    EXPECT_FALSE(executions[1]->process);
    EXPECT_FALSE(executions[1]->clientProcess);
    const auto queries = parsing.secondPass.ofType<WmiQueryEvent>();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_FALSE(queries[0]->process);
    // An unknown pid is reported and leaves the pointer empty; it does not make the parser drop
    // the execution event.
    EXPECT_TRUE(parsing.reporter.contains("an invalid pid (77) was found."));
    EXPECT_TRUE(parsing.reporter.contains("an invalid pid (78) was found."));
}

TEST(WmiRecordsTest, ClientProcessWithoutUniqueIdentifierIsUnknownInUniqueIdentifierMode)
{
    // WmiBundle does not fit here, because its processes carry no unique identifiers and its pid
    // record names none.
    BundleBuilder bundle;
    const std::uint32_t image = bundle.addPath(1, "\\svchost.exe");
    const std::uint32_t className = bundle.addString("Win32_Process");
    // In this mode a process is looked up by its unique identifier and the pid alone is not
    // enough. The identifiers 1001 and 2002 are unlike the pids 100 and 200, so a mix-up of the
    // two would show.
    bundle.useProcessUniqueIdentifier()
        .timestamp(kBundleTime)
        .process(100, image, kBundleTime - 60, [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(1001); })
        .process(200, image, kBundleTime - 50, [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(2002); })
        .pid(100, 1001)
        .record([&](pbEvents::Event& e) {
            pbEvents::WmiExecutionRecord& r = *e.mutable_wmiexecutionrecord();
            r.set_classnameid(className);
            // One text serves for class, method and command line: the fields have to be present,
            // but their content is not checked in this test.
            r.set_methodnameid(className);
            r.set_commandlineid(className);
            r.set_islocal(true);
            // Process 200 is defined in the bundle, yet without its unique identifier this
            // reference cannot be resolved.
            r.set_clientprocesspid(200);
        })
        .record([&](pbEvents::Event& e) {
            pbEvents::WmiExecutionRecord& r = *e.mutable_wmiexecutionrecord();
            r.set_classnameid(className);
            r.set_methodnameid(className);
            r.set_commandlineid(className);
            r.set_islocal(true);
            r.set_clientprocesspid(200);
            // The same pid as in the record above, now with the identifier its process record
            // carries, which makes the client known.
            r.set_clientprocessuniqueidentifier(2002);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));

    const auto executions = parsing.secondPass.ofType<WmiExecutionEvent>();
    ASSERT_EQ(executions.size(), 2u);
    ASSERT_TRUE(executions[0]->process);
    EXPECT_EQ(executions[0]->process->uniqueIdentifier, 1001);
    EXPECT_FALSE(executions[0]->clientProcess);
    // The message names the pid of the record, 200, although the lookup failed for want of an
    // identifier.
    EXPECT_TRUE(parsing.reporter.contains("an invalid pid (200) was found."));
    ASSERT_TRUE(executions[1]->clientProcess);
    EXPECT_EQ(executions[1]->clientProcess->uniqueIdentifier, 2002);
}

TEST(WmiRecordsTest, IncompleteRecordsAreRefusedAndTheBundleGoesOn)
{
    // One way to spoil a record. The fill function receives the bundle because each case runs with
    // a new one and must use its ids.
    struct Case
    {
        const char* name;
        std::function<void(const WmiBundle&, pbEvents::Event&)> fill;
        // Text expected in the reporter. The first case of each record type gives the longer
        // message with the type number, such as 49 for persistence; the second case gives just its
        // beginning.
        std::string line;
    };
    // Each entry misses exactly one required part. Where a helper is used, the record is filled
    // first and one field cleared afterwards, so that a refusal can come from that field alone.
    const Case cases[] = {
        {"persistence without a handler",
         [](const WmiBundle& b, pbEvents::Event& e) {
             fillPersistence(b, *e.mutable_wmipersistencerecord());
             e.mutable_wmipersistencerecord()->clear_handlerid();
         },
         "invalid WmiPersistenceRecord, event type WmiPersistenceRecord(49), build number (0)."},
        {"persistence without a filter name",
         [](const WmiBundle& b, pbEvents::Event& e) {
             fillPersistence(b, *e.mutable_wmipersistencerecord());
             e.mutable_wmipersistencerecord()->clear_eventfilternameid();
         },
         "invalid WmiPersistenceRecord"},
        {"triggering user without its SID name use",
         [](const WmiBundle& b, pbEvents::Event& e) {
             fillPersistence(b, *e.mutable_wmipersistencerecord());
             // A triggering user may be absent, but once present it needs both SID and SID name
             // use. Here the name use is missing, and the whole persistence record is refused, not
             // just the user.
             e.mutable_wmipersistencerecord()->mutable_triggeringuser()->set_usersidid(b.sid);
         },
         "invalid triggeringUser in WmiPersistenceRecord"},
        {"triggering user without its SID",
         [](const WmiBundle& b, pbEvents::Event& e) {
             fillPersistence(b, *e.mutable_wmipersistencerecord());
             // The reverse of the case above: the name use is there and the SID is not.
             e.mutable_wmipersistencerecord()->mutable_triggeringuser()->set_sidnameuse(1);
         },
         "invalid triggeringUser in WmiPersistenceRecord"},
        {"execution without the local flag",
         [](const WmiBundle& b, pbEvents::Event& e) {
             fillExecution(b, *e.mutable_wmiexecutionrecord());
             e.mutable_wmiexecutionrecord()->clear_islocal();
         },
         "invalid WmiExecutionRecord, event type WmiExecutionRecord(48), build number (0)."},
        {"execution without a method name",
         [](const WmiBundle& b, pbEvents::Event& e) {
             fillExecution(b, *e.mutable_wmiexecutionrecord());
             e.mutable_wmiexecutionrecord()->clear_methodnameid();
         },
         "invalid WmiExecutionRecord"},
        {"query without the local flag",
         [](const WmiBundle& b, pbEvents::Event& e) { e.mutable_wmiqueryrecord()->set_queryid(b.query); },
         "invalid WmiQueryRecord, event type WmiQueryRecord(52), build number (0)."},
        {"query without a query",
         [](const WmiBundle&, pbEvents::Event& e) { e.mutable_wmiqueryrecord()->set_islocal(true); },
         "invalid WmiQueryRecord"},
    };
    for (const Case& c : cases)
    {
        // A new bundle and a new parsing for each case, so that messages and events of one case
        // cannot satisfy the checks of the next.
        WmiBundle b;
        // The spoiled record comes first and a valid query second. If the parser stopped at the
        // bad record, the query would be lost and the count below would be 0.
        b.bundle.record([&](pbEvents::Event& e) { c.fill(b, e); }).record([&](pbEvents::Event& e) {
            e.mutable_wmiqueryrecord()->set_queryid(b.query);
            e.mutable_wmiqueryrecord()->set_islocal(true);
        });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes())) << c.name;
        // Asking for the base type counts events of all three WMI kinds, so an event built from
        // the spoiled record would raise the count to 2.
        const auto wmi = parsing.secondPass.ofType<WmiActivityEvent>();
        ASSERT_EQ(wmi.size(), 1u) << c.name << ": only the valid record after it counts";
        EXPECT_EQ(wmi[0]->activityType, WmiActivityEvent::kQuery) << c.name;
        EXPECT_TRUE(parsing.reporter.contains(c.line)) << c.name;
    }
}

}  // namespace
}  // namespace wmi_records_test
