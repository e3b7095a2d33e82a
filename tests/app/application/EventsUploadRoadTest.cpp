// Agents upload bundles over TLS to the agents' listener of a running application with the test MariaDB.

#include <gtest/gtest.h>

#include "cloud/telemetry/ITelemetryClient.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "app/application/Application.h"
#include "app/essentials/EssentialServerObjects.h"
#include "common/config/ConfigTestFiles.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/threads/StopEvent.h"
#include "common/utils/Ticks.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "web/server/AsioServerBase.h"

namespace events_upload_road_test
{

namespace fs = std::filesystem;
using application::Application;

const std::string kComputer = "pc1:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
const std::string kLabComputer = "LAB-PC7:1f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
// A second computer of the same group.
const std::string kOtherComputer = "pc2:2f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
const std::string kBundleUuid = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kPurgeFinished = "Periodic task DbPurgeTask has finished";

// A bundle as an agent writes it, from the message classes: one process started a minute ago.
std::string processBundle(std::uint32_t pid)
{
    const std::int64_t now = std::time(nullptr);
    vqtest::BundleBuilder bundle;
    const std::uint32_t system32 = bundle.addPath(1, "\\Windows\\System32");
    const std::uint32_t cmd = bundle.addPath(system32, "\\cmd" + std::to_string(pid) + ".exe");
    bundle.timestamp(now - 60).process(pid, cmd, now - 65).pid(pid).record([](pbEvents::Event& e) {
        e.mutable_startprocessrecord()->set_opcode(1);
    });
    return bundle.bytes();
}

// An active rule that raises a detection when a process with this image name starts.
void addProcessRule(vqtest::MariaDbDatabase& database, int id, const std::string& guid, const std::string& image)
{
    database.query(fmt::format(
        "INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) VALUES ({0}, {1}, 'r{0}', '<?xml "
        "version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>r{0}</name><category>Test</category><guid>{2}"
        "</guid><severity>70</severity></description><definition><process><condition component=\"FileItem\" "
        "property=\"FileName\" condition=\"is\" value=\"{3}\"/></process></definition><actions><action "
        "name=\"TriggerDetection\"/></actions></rule>', 1, 0, 1)",
        id, id + 1000, guid, image));
    // Aimed at the whole tree, as rules are when they are installed.
    database.query(
        fmt::format("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, {}, 1)", id + 1000));
}

// An active rule without a definition GUID that raises a detection when a process with this image name
// starts, aimed at the whole tree; its family is id + 1000.
void addToolRule(vqtest::MariaDbDatabase& database, int id, const std::string& image)
{
    database.query(fmt::format(
        "INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) VALUES ({0}, {1}, 'r{0}', '<?xml "
        "version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>r{0}</name><category>Test</category>"
        "<severity>70</severity></description><definition><process><condition component=\"FileItem\" "
        "property=\"FileName\" condition=\"is\" value=\"{2}\"/></process></definition><actions><action "
        "name=\"TriggerDetection\"/></actions></rule>', 1, 0, 1)",
        id, id + 1000, image));
    database.query(
        fmt::format("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, {}, 1)", id + 1000));
}

// A bundle in which one process of the image `image` under \Tools starts and writes `writes` files.
std::string writesBundle(std::uint32_t pid, const std::string& image, int writes)
{
    const std::int64_t now = std::time(nullptr);
    vqtest::BundleBuilder bundle;
    const std::uint32_t tools = bundle.addPath(1, "\\Tools");
    const std::uint32_t path = bundle.addPath(tools, "\\" + image);
    const std::uint32_t folder = bundle.addPath(1, "\\Data");
    std::vector<std::uint32_t> files;
    for (int i = 0; i < writes; ++i)
        files.push_back(bundle.addPath(folder, fmt::format("\\{}-{}.log", pid, i)));
    bundle.timestamp(now - 60).process(pid, path, now - 65).pid(pid).record([](pbEvents::Event& e) {
        e.mutable_startprocessrecord()->set_opcode(1);
    });
    for (const std::uint32_t file : files)
        bundle.record([file](pbEvents::Event& e) {
            e.mutable_fileioreadwrite()->set_opcode(68);
            e.mutable_fileioreadwrite()->set_pathid(file);
        });
    return bundle.bytes();
}

// A bundle in which one process of the image `image` under \Tools starts for each pid.
std::string startsBundle(const std::vector<std::uint32_t>& pids, const std::string& image)
{
    const std::int64_t now = std::time(nullptr);
    vqtest::BundleBuilder bundle;
    const std::uint32_t tools = bundle.addPath(1, "\\Tools");
    const std::uint32_t path = bundle.addPath(tools, "\\" + image);
    bundle.timestamp(now - 60);
    for (const std::uint32_t pid : pids)
        bundle.process(pid, path, now - 65).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
    return bundle.bytes();
}

// An active rule over the image `image` under \Tools whose operations are a connection of the process and
// a write of a ".log" file, all of them needed (`mode` "and") or any one (`mode` "or"); aimed at the whole tree.
void addOperationsRule(vqtest::MariaDbDatabase& database, int id, const std::string& image, const std::string& mode,
                       const std::string& actions)
{
    const std::string name =
        "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"" + image + "\"/>";
    database.query(fmt::format(
        "INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) VALUES ({0}, {1}, 'r{0}', '<?xml "
        "version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>r{0}</name><category>Test</category>"
        "<severity>70</severity></description><definition><process>{2}</process><operations operator=\"{3}\">"
        "<operation type=\"TcpIpConnect\">{2}</operation><operation type=\"WriteFile\"><condition "
        "component=\"FileItem\" property=\"FileName\" condition=\"contains\" value=\".log\"/></operation>"
        "</operations></definition><actions>{4}</actions></rule>', 1, 0, 1)",
        id, id + 1000, name, mode, actions));
    database.query(
        fmt::format("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, {}, 1)", id + 1000));
}

// What one process does after it starts, in order.
enum class Step
{
    Connect,
    Write
};

// A bundle in which each process (pid, image under \Tools) starts and then takes its steps.
std::string stepsBundle(const std::vector<std::tuple<std::uint32_t, std::string, std::vector<Step>>>& processes)
{
    const std::int64_t now = std::time(nullptr);
    vqtest::BundleBuilder bundle;
    const std::uint32_t tools = bundle.addPath(1, "\\Tools");
    const std::uint32_t folder = bundle.addPath(1, "\\Data");
    bundle.timestamp(now - 60);
    for (const auto& [pid, image, steps] : processes)
    {
        const std::uint32_t path = bundle.addPath(tools, "\\" + image);
        bundle.process(pid, path, now - 65).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
        int written = 0;
        for (const Step step : steps)
        {
            if (step == Step::Connect)
            {
                bundle.record([](pbEvents::Event& e) {
                    e.mutable_tcpv4()->set_opcode(12);
                    e.mutable_tcpv4()->set_address(std::string("\x7f\x00\x00\x01", 4));
                    e.mutable_tcpv4()->set_port(443);
                });
                continue;
            }
            const std::uint32_t file = bundle.addPath(folder, fmt::format("\\{}-{}.log", pid, written++));
            bundle.record([file](pbEvents::Event& e) {
                e.mutable_fileioreadwrite()->set_opcode(68);
                e.mutable_fileioreadwrite()->set_pathid(file);
            });
        }
    }
    return bundle.bytes();
}

std::size_t filesBelow(const fs::path& directory)
{
    std::size_t count = 0;
    if (fs::exists(directory))
        for (const auto& entry : fs::recursive_directory_iterator(directory))
            count += entry.is_regular_file() ? 1 : 0;
    return count;
}

class EventsUploadRoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static configtest::TempDir dataDir;
        ::setenv("VQ_DATA_DIR", dataDir.path().c_str(), 1);
        certificate = dataDir.path() / "listener.pfx";
        const std::string d = dataDir.path().string();
        ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/key.pem -out " + d +
                               "/cert.pem -days 2 -subj /CN=localhost >/dev/null 2>&1 && openssl pkcs12 -export"
                               " -inkey " +
                               d + "/key.pem -in " + d + "/cert.pem -out " + certificate.string() +
                               " -passout pass:listener-pw >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }

    EventsUploadRoadTest()
        : database("upload_road"), locations((dir.path() / "data").string(), (dir.path() / "VqServer").string())
    {
        vqtest::createShippedMySqlSchemaWithUpdate(database);
        seams.environment = &environment;
        seams.locations = &locations;
    }

    ~EventsUploadRoadTest() override
    {
        if (application)
            application->stop(service::StopKind::Final);
        application.reset();
        objects.reset();
    }

    void start(const std::string& serverSettings)
    {
        const auto& server = vqtest::MariaDbServer::fromEnvironment();
        const std::string agents = std::to_string(vqtest::freeLocalPort());
        const fs::path ini = dir.path() / "VqServer.ini";
        configtest::writeFile(
            ini, "[Server]\nAppDataDir=" + appData.string() +
                     "\nLoggingLevel=0\nqueueThreadCount=2\nConnectionTimeout=2\nIsBackingUpUsed=1\n"
                     "PortForWeb=0\nPortForSecureWeb=" +
                     std::to_string(vqtest::freeLocalPort()) + "\nPortForAgents=" + agents +
                     "\nCertificateFileForWeb=" + certificate.string() +
                     "\nCertificatePasswordForWeb=listener-pw\nCertificateFileForAgents=" + certificate.string() +
                     "\nCertificatePasswordForAgents=listener-pw\n" + serverSettings +
                     "[Database]\nDBMS=mysql\n[Common]\nStatementsRoot=" VQ_SOURCE_DIR
                     "/db/data/statements\n[MySql]\nServer=tcp://127.0.0.1:" +
                     std::to_string(server.port) + "\nDatabase=" + database.name() + "\nUser=" + server.user +
                     "\nPassword=" + server.password + "\n[SlowStatementsMonitor]\nEnabled=false\n");
        objects = std::make_shared<application::EssentialServerObjects>(false, ini, std::nullopt, 0, seams);
        applicationSeams.stopEvent = &stopEvent;
        auto created = application::createApplication(objects, flags, applicationSeams);
        application = std::move(created.application);
        ASSERT_EQ(created.status, application::Ok);
        ASSERT_TRUE(application->start({}));
        port = application->dataServer()->localPort();
    }

    // The alarms stored for the processes of that pid.
    std::string alarmsOf(std::uint32_t pid)
    {
        return database.query(fmt::format("SELECT COUNT(*) FROM alarms a JOIN processes p ON p.processId = "
                                          "a.process_id WHERE p.systemPid = {}",
                                          pid));
    }

    int put(const std::string& path, const std::string& body)
    {
        const std::string request =
            "PUT " + path +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        return httptest::roundTrip(port, request, true).status();
    }

    // The agent's first contact: the status poll registers the computer.
    void poll(const std::string& computer)
    {
        const std::string body = "{}";
        httptest::roundTrip(port,
                            "POST /CONTROL/STATUS/" + computer +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\n" + body,
                            true);
    }

    // The metrics gathered since the last call.
    std::string telemetrySinceLastLook()
    {
        std::string payload;
        for (const std::string& document : application->telemetryClient()->collectPayload(true))
            payload += document;
        return payload;
    }

    std::size_t stored(const char* tag) const { return filesBelow(appData / tag); }

    // Every admitted bundle ends archived or set aside; the log says why when they do not.
    ::testing::AssertionResult settled(std::size_t backedUp, std::size_t corrupted = 0)
    {
        if (vqtest::eventually([&] {
                return stored("UnprocessedEvents") == 0 && stored("EventsBackup") == backedUp &&
                       stored("CorruptedPackages") == corrupted;
            }))
            return ::testing::AssertionSuccess();
        const std::string log = vqtest::readFolder(appData / "Logs");
        return ::testing::AssertionFailure()
               << stored("UnprocessedEvents") << " unprocessed, " << stored("EventsBackup") << " backed up, "
               << stored("CorruptedPackages") << " corrupted; the log ends with:\n"
               << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }

    static inline fs::path certificate;
    configtest::TempDir dir;
    fs::path appData = dir.path() / "appdata";
    vqtest::MariaDbDatabase database;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    application::EssentialServerSeams seams;
    utils::StopEvent stopEvent;
    application::ApplicationSeams applicationSeams;
    service::ApplicationFlags flags;
    std::shared_ptr<application::EssentialServerObjects> objects;
    std::unique_ptr<Application> application;
    std::uint16_t port = 0;
};

TEST_F(EventsUploadRoadTest, AnAgentsBundlesAreAnsweredStoredAndProcessed)
{
    start("FlushEventsFrom=^lab-\n");

    // Refused by the path or the old format, whoever sends.
    EXPECT_EQ(put("/EVENTS/V2/:", processBundle(1)), 400);
    EXPECT_EQ(put("/EVENTS_WITH_UUID/" + kComputer + "/not-a-uuid", processBundle(1)), 400);
    EXPECT_EQ(put("/EVENTS_WITH_UUID/" + kComputer + "/00000000-0000-0000-0000-000000000000", processBundle(1)), 400);
    EXPECT_EQ(put("/EVENTS/V2/" + kComputer, "KORVADRV" + processBundle(1)), 400);
    // A computer that never polled is unknown.
    EXPECT_EQ(put("/EVENTS/V2/" + kComputer, processBundle(1)), 503);
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM clients_groups WHERE name = 'pc1' AND is_group = 0"), "0\n");

    poll(kComputer);
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM clients_groups WHERE name = 'pc1' AND is_group = 0"), "1\n");
    EXPECT_EQ(put("/EVENTS/V2/" + kComputer, processBundle(101)), 200);
    EXPECT_EQ(put("/events/v2/" + kComputer, processBundle(102)), 200);  // paths match whatever their case
    EXPECT_EQ(put("/EVENTS/" + kComputer, processBundle(103)), 200);
    EXPECT_EQ(put("/EVENTS_WITH_UUID/" + kComputer + "/" + kBundleUuid, processBundle(104)), 200);
    EXPECT_TRUE(settled(4));

    // Synchronous routes answer after processing: 200, or 500 for a bundle that cannot be read.
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(105)), 200);
    EXPECT_EQ(put("/EVENTS_WITH_UUID/SYNCHRONOUSLY/" + kComputer + "/aaaaaaaa-0000-4000-8000-000000000002",
                  std::string("\x0a\xff\xff", 3)),
              500);
    EXPECT_TRUE(settled(5, 1));

    // A flushed computer's bundles are answered and dropped.
    poll(kLabComputer);
    EXPECT_EQ(put("/EVENTS/V2/" + kLabComputer, processBundle(106)), 200);
    EXPECT_TRUE(settled(5, 1));
}

TEST_F(EventsUploadRoadTest, ADuplicateBundleIsAnsweredButStoredOnce)
{
    start("");
    poll(kComputer);
    const std::string path = "/EVENTS_WITH_UUID/" + kComputer + "/" + kBundleUuid;
    EXPECT_EQ(put(path, processBundle(201)), 200);
    EXPECT_EQ(put(path, processBundle(201)), 200);
    EXPECT_TRUE(settled(1));
    // The computer's last bundle stays its last after processing.
    EXPECT_EQ(put(path, processBundle(201)), 200);
    EXPECT_TRUE(settled(1));
}

// Server.MaxBundleSizeBytes holds for uploads: a larger bundle is set aside unread, a smaller one processed.
TEST_F(EventsUploadRoadTest, ABundleOverTheConfiguredSizeIsSetAsideUnread)
{
    start("MaxBundleSizeBytes=1000\n");
    poll(kComputer);
    vqtest::BundleBuilder large;
    large.addString(std::string(2000, 'x'));
    large.timestamp(std::time(nullptr));
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, large.bytes()), 500);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(401)), 200);
    EXPECT_TRUE(settled(1, 1));
}

// The application wires the raw-event export, the script content key and the cap on file read-write
// deliveries into every processing run: an agent's encoded script shows up decoded in the exported lines,
// and a read-write record that counts five accesses is handed on as often as the setting allows.
TEST_F(EventsUploadRoadTest, ProcessedEventsAreExportedAsJsonLinesWithScriptsDecodedByTheConfiguredKey)
{
    // A key of the test's own; encoded with Python: each UTF-16 unit XOR ord(key[i % 51]), big-endian, base64.
    const std::string key = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO";
    const fs::path exported = dir.path() / "raw-events";
    start("AmsiContentKey=" + key +
          "\nMaxFileIoDeliveriesPerRecord=2\n[JsonEventsStorage]\nSaveInLocalStorage=1\nLocalStorageDir=" +
          exported.string() + "\n");
    poll(kComputer);

    const std::int64_t now = std::time(nullptr);
    vqtest::BundleBuilder bundle;
    const std::uint32_t image = bundle.addPath(1, "\\powershell301.exe");
    const std::uint32_t encoded =
        bundle.addString("AHkAXwBEAFwAXwBQABsAegBRAFQACAAJAAIAEAAfAEYASgAsABwABwAbAC8AHwALAAsAAw==");
    const std::uint32_t notes = bundle.addPath(1, "\\notes301.txt");
    bundle.timestamp(now - 60)
        .process(301, image, now - 65)
        .pid(301)
        .record([&](pbEvents::Event& e) { e.mutable_amsitriggerrecord()->set_encodedcontentid(encoded); })
        .record([&](pbEvents::Event& e) {
            e.mutable_fileioreadwrite()->set_opcode(68);
            e.mutable_fileioreadwrite()->set_pathid(notes);
            e.mutable_fileioreadwrite()->set_count(5);
        });
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, bundle.bytes()), 200);
    EXPECT_TRUE(settled(1));

    std::string lines;
    EXPECT_TRUE(vqtest::eventually([&] {
        lines.clear();
        if (fs::exists(exported))
            for (const auto& entry : fs::recursive_directory_iterator(exported))
                if (entry.is_regular_file())
                    lines += vqtest::readFile(entry.path());
        return lines.find("AmsiTriggerEvent") != std::string::npos;
    })) << lines;
    EXPECT_NE(lines.find("Invoke-Mimikatz -DumpCreds"), std::string::npos) << lines;
    EXPECT_NE(lines.find("powershell301.exe"), std::string::npos) << lines;
    std::size_t readWrites = 0;
    for (std::size_t at = lines.find("FileIoReadWriteEvent"); at != std::string::npos;
         at = lines.find("FileIoReadWriteEvent", at + 1))
        ++readWrites;
    EXPECT_EQ(readWrites, 2u) << lines;

    // Each processing cycle reports its events by kind to the server's telemetry, once the cycle has ended,
    // which may be after its events were exported.
    std::string payload;
    EXPECT_TRUE(vqtest::eventually([&] {
        payload.clear();
        for (const std::string& document : application->telemetryClient()->collectPayload(false))
            payload += document;
        return payload.find("BackEnd/Events_Type") != std::string::npos;
    })) << payload;
}

// The server evaluates the events of agents that did not evaluate them with the database's active rules,
// and a rule change reaches the very next upload: the evaluators built on the old rules are not reused.
TEST_F(EventsUploadRoadTest, UploadedEventsAreEvaluatedWithTheActiveRulesOfTheMoment)
{
    const std::string firstGuid = "11111111-2222-4333-8444-555555555501";
    const std::string secondGuid = "11111111-2222-4333-8444-555555555502";
    addProcessRule(database, 1, firstGuid, "cmd701.exe");
    // The reputation of the started images is asked of the cloud while rules are evaluated.
    flags.mockCloud = true;
    start("");
    ASSERT_NE(application->ruleEngine(), nullptr);
    poll(kComputer);
    telemetrySinceLastLook();

    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(701)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(702)), 200);
    EXPECT_TRUE(settled(2));
    std::string payload = telemetrySinceLastLook();
    EXPECT_NE(payload.find("BackEnd/Rules_Hit"), std::string::npos) << payload;
    EXPECT_NE(payload.find(firstGuid), std::string::npos) << payload;
    // The process that matched nothing raised nothing.
    EXPECT_EQ(payload.find(secondGuid), std::string::npos) << payload;

    // An unmatched upload counts no hit.
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(703)), 200);
    EXPECT_TRUE(settled(3));
    payload = telemetrySinceLastLook();
    EXPECT_EQ(payload.find("BackEnd/Rules_Hit"), std::string::npos) << payload;

    // The rule now looks for another process; the change is announced as the rule handlers announce it.
    database.query("DELETE FROM rules");
    database.query("DELETE FROM object_targets");
    addProcessRule(database, 2, secondGuid, "cmd703.exe");
    ASSERT_TRUE(application->ruleTargets()->reload());
    application->ruleEngine()->markForReload();
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(701)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, processBundle(703)), 200);
    EXPECT_TRUE(settled(5));
    payload = telemetrySinceLastLook();
    EXPECT_NE(payload.find(secondGuid), std::string::npos) << payload;
    EXPECT_EQ(payload.find(firstGuid), std::string::npos) << payload;
}

// Each operation of a rule has a step of its own in what the evaluation remembers of a process. With "or" a
// second, different operation of the process is a new match, whose actions run again; a repeat of an operation
// already matched is not. With "and" the steps of several events add up to one match. The stored alarms keep
// one alarm per rule and process, so the second match joins the first alarm.
TEST_F(EventsUploadRoadTest, EachOperationOfARuleMatchesAProcessOnce)
{
    addOperationsRule(database, 21, "anyof.exe", "or",
                      "<action name=\"TriggerDetection\"/><action name=\"KillProcess\"/>");
    addOperationsRule(database, 22, "allof.exe", "and",
                      "<action name=\"TriggerDetection\"/><action name=\"KillProcess\"/>");
    flags.mockCloud = true;
    start("");
    poll(kComputer);
    using enum Step;
    EXPECT_EQ(
        put("/EVENTS/SYNCHRONOUSLY/" + kComputer, stepsBundle({{1301, "anyof.exe", {Connect, Connect, Write, Write}},
                                                               {1302, "anyof.exe", {Write, Write}},
                                                               {1303, "allof.exe", {Connect, Connect, Write, Write}},
                                                               {1304, "allof.exe", {Connect, Connect}}})),
        200);
    ASSERT_TRUE(settled(1));
    // Each match hands its kill to the rule actions: the first kill of a process is carried out, a later one
    // within the action timer is held back by it. Either way the log tells of the match.
    const auto matchesOf = [this](int rule, std::uint32_t pid) {
        const std::string log = vqtest::readFolder(appData / "Logs");
        std::size_t count = 0;
        for (const std::string& line :
             {fmt::format("Rule kill process: triggered rule {} for process {} ", rule, pid),
              fmt::format("Filtering out action KillProcess, action timer not expired. Action target: Pid: {}, "
                          "ruleId: {}",
                          pid, rule)})
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++count;
        return count;
    };
    // The log lines of the last match are written once the bundle is processed.
    ASSERT_TRUE(vqtest::eventually([&] { return matchesOf(21, 1301) >= 2 && matchesOf(22, 1303) >= 1; }))
        << vqtest::readFolder(appData / "Logs");
    // The connection, then the write: two matches; the repeats of each: none.
    EXPECT_EQ(matchesOf(21, 1301), 2u);
    EXPECT_EQ(matchesOf(21, 1302), 1u);
    // Both operations: one match once the write comes; the connection alone: none.
    EXPECT_EQ(matchesOf(22, 1303), 1u);
    EXPECT_EQ(matchesOf(22, 1304), 0u);
    EXPECT_EQ(alarmsOf(1301), "1\n");
    EXPECT_EQ(alarmsOf(1302), "1\n");
    EXPECT_EQ(alarmsOf(1303), "1\n");
    EXPECT_EQ(alarmsOf(1304), "0\n");
}

// After a purge the computer that sent far more events than the others gets a drop-event rule for the
// process that made most of them; from then on that process's writes on that computer are not stored, while
// the same program elsewhere is stored as before.
TEST_F(EventsUploadRoadTest, ANoisyComputersProcessGetsADropEventRuleAfterThePurge)
{
    flags.mockCloud = true;
    // One noisy computer among three lies one standard deviation above the mean, never three.
    start("[Server_AutomaticEventFilterGeneration]\nclientThresholdInStdDev=100\n");
    ASSERT_NE(application->ruleEngine(), nullptr);
    const std::string& quiet = kOtherComputer;
    const std::string calm = "pc3:3f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    for (const std::string& computer : {kComputer, quiet, calm})
        poll(computer);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, writesBundle(801, "chatty.exe", 60)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + quiet, writesBundle(802, "chatty.exe", 2)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + calm, writesBundle(803, "other.exe", 2)), 200);
    EXPECT_TRUE(settled(3));
    const auto rowsOf = [&](std::uint32_t pid) {
        return database.query(fmt::format(
            "SELECT COUNT(*) FROM events e JOIN processes p ON p.processId = e.process WHERE p.systemPid = {}", pid));
    };
    ASSERT_EQ(rowsOf(801), "61\n");

    application->scheduler().advanceTask("DbPurgeTask",
                                         std::chrono::time_point_cast<utils::Ticks>(std::chrono::system_clock::now()));
    const std::string ruleQuery =
        "SELECT name, category, actions, enabled FROM rules WHERE category = 'AUTO_GENERATED'";
    ASSERT_TRUE(vqtest::eventually([&] { return !database.query(ruleQuery).empty(); }))
        << vqtest::readFolder(appData / "Logs");
    EXPECT_EQ(database.query(ruleQuery), "Auto-filter for \"chatty.exe\" on \"pc1\"\tAUTO_GENERATED\t128\t1\n");
    // The process is marked, so that the next statistics pass it over, and the console is told.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM auto_filtered_processes a JOIN processes p ON p.processId = "
                             "a.processId WHERE p.systemPid = 801"),
              "1\n");
    EXPECT_NE(database.query("SELECT COUNT(*) FROM notifications"), "0\n");

    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, writesBundle(811, "chatty.exe", 5)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + quiet, writesBundle(812, "chatty.exe", 5)), 200);
    EXPECT_TRUE(settled(5));
    // The start stays; the writes on the noisy computer are dropped, those on the other are kept.
    EXPECT_EQ(rowsOf(811), "1\n") << database.query("SELECT xml FROM rules");
    EXPECT_EQ(rowsOf(812), "6\n");
}

// A learning period on one computer: the alarms of a rule there become an exclusion once the period has ended
// and a purge has run; from then on that program raises no alarm, while what was not learned still does.
TEST_F(EventsUploadRoadTest, ALearningPeriodTurnsAComputersAlarmsIntoAnExclusionOnceItEnds)
{
    const std::string learnedAndRare =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>two tools</name><category>Test"
        "</category><severity>70</severity></description><definition><process><operator type=\"OR\"><condition "
        "component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"learned.exe\"/><condition "
        "component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"rare.exe\"/></operator>"
        "</process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>";
    database.query("INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) VALUES (1, 1001, "
                   "'two tools', '" +
                   learnedAndRare + "', 1, 0, 1)");
    database.query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 1001, 1)");
    flags.mockCloud = true;
    // Strategies of the administrator's: alarms of one program make an exclusion of its file name. The
    // engine looks for changed exclusions at every cycle.
    start("RulesChangeCheckInterval=1ms\n[AutoexclusionStrategiesLM]\n1=filename\n");
    const std::string& other = kOtherComputer;
    poll(kComputer);
    poll(other);
    const std::string learning = database.query("SELECT id FROM clients_groups WHERE name = 'pc1' AND is_group = 0");
    ASSERT_FALSE(learning.empty());
    database.query("INSERT INTO learning_mode_computers (group_id) VALUES (" + learning + ")");
    const auto setPeriodEnd = [&](const char* sinceNow) {
        database.query(fmt::format(
            "REPLACE INTO config (name, value) VALUES ('learningModeStart', DATE_FORMAT(UTC_TIMESTAMP() - INTERVAL 1 "
            "HOUR, '%Y-%m-%d %H:%i:%s')), ('learningModeEnd', DATE_FORMAT(UTC_TIMESTAMP() + INTERVAL {}, "
            "'%Y-%m-%d %H:%i:%s'))",
            sinceNow));
    };
    // A purge run with its listeners, ended when the scheduler logs the task's end.
    const auto purge = [&] {
        const auto finished = [&] {
            const std::string log = vqtest::readFolder(appData / "Logs");
            std::size_t count = 0;
            for (std::size_t at = log.find(kPurgeFinished); at != std::string::npos;
                 at = log.find(kPurgeFinished, at + 1))
                ++count;
            return count;
        };
        const std::size_t before = finished();
        application->scheduler().advanceTask(
            "DbPurgeTask", std::chrono::time_point_cast<utils::Ticks>(std::chrono::system_clock::now()));
        return vqtest::eventually([&] { return finished() > before; });
    };
    setPeriodEnd("1 HOUR");

    // While the period runs, alarms are raised as always, on the learning computer and elsewhere.
    for (const std::uint32_t pid : {901, 902, 903})
        EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, writesBundle(pid, "learned.exe", 0)), 200);
    for (const std::uint32_t pid : {904, 905, 906})
        EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + other, writesBundle(pid, "rare.exe", 0)), 200);
    EXPECT_TRUE(settled(6));
    EXPECT_TRUE(vqtest::eventually([&] { return database.query("SELECT COUNT(*) FROM alarms") == "6\n"; }))
        << database.query("SELECT COUNT(*) FROM alarms");
    ASSERT_TRUE(purge());
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM exclusions"), "0\n");

    // The first purge after the end learns from the learning computer's alarms alone and closes the period.
    setPeriodEnd("-1 SECOND");
    ASSERT_TRUE(purge());
    ASSERT_TRUE(vqtest::eventually([&] { return database.query("SELECT COUNT(*) FROM exclusions") == "1\n"; }))
        << vqtest::readFolder(appData / "Logs");
    const std::string xml = database.query("SELECT xml FROM exclusions");
    EXPECT_NE(xml.find("value=\"learned.exe\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("rare.exe"), std::string::npos) << xml;
    EXPECT_EQ(database.query("SELECT rule_family_id FROM exclusions_to_rule"), "1001\n");
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'learningModeAutoExclusionsCount'"), "1\n");
    EXPECT_EQ(database.query("SELECT value < (SELECT value FROM config WHERE name = 'learningModeStart') FROM "
                             "config WHERE name = 'learningModeEnd'"),
              "1\n");

    // The learned program is quiet now on every computer, the engine having seen the change at the next cycle;
    // the other one still raises its alarms.
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, writesBundle(911, "learned.exe", 0)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + other, writesBundle(912, "learned.exe", 0)), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, writesBundle(913, "rare.exe", 0)), 200);
    EXPECT_TRUE(settled(9));
    EXPECT_TRUE(vqtest::eventually([&] { return alarmsOf(913) == "1\n"; })) << alarmsOf(913);
    EXPECT_EQ(alarmsOf(911), "0\n");
    EXPECT_EQ(alarmsOf(912), "0\n");

    // A second purge finds the period processed and makes nothing more.
    ASSERT_TRUE(purge());
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM exclusions"), "1\n");
}

// One computer's rule raises as many alarms in one upload as the mute barrier allows: they are stored, the
// kind is muted on that computer and the console is told; from the next upload on that rule's alarms from
// there are dropped, while another rule's alarms and the same rule elsewhere are stored as before.
TEST_F(EventsUploadRoadTest, ARuleFloodingAComputerIsMutedThereAndTheConsoleIsTold)
{
    addToolRule(database, 1, "noisy.exe");
    addToolRule(database, 2, "calm.exe");
    flags.mockCloud = true;
    // The mute cache and the global barrier stay at their defaults: an upload's decisions are cached.
    start("[AlarmsFloodPrevention]\nMuteBarrierCount=3\nExclusionBarrierEnabled=false\n");
    ASSERT_NE(application->ruleEngine(), nullptr);
    const std::string& other = kOtherComputer;
    poll(kComputer);
    poll(other);

    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, startsBundle({1101, 1102, 1103}, "noisy.exe")), 200);
    EXPECT_TRUE(settled(1));
    EXPECT_TRUE(vqtest::eventually([&] { return database.query("SELECT COUNT(*) FROM alarms") == "3\n"; }))
        << database.query("SELECT COUNT(*) FROM alarms");
    const std::string computerId = database.query("SELECT id FROM clients_groups WHERE name = 'pc1' AND is_group = 0");
    EXPECT_EQ(database.query("SELECT alarm_type, kind_id, group_id, muted_until > UTC_TIMESTAMP() + INTERVAL 23 HOUR "
                             "FROM alarms_muting"),
              "1\t1001\t" + computerId.substr(0, computerId.size() - 1) + "\t1\n")
        << vqtest::readFolder(appData / "Logs");
    ASSERT_TRUE(vqtest::eventually([&] {
        return database.query("SELECT COUNT(*) FROM notifications WHERE type = 9") == "1\n";
    })) << database.query("SELECT type, object_id, additional_info FROM notifications")
        << vqtest::readFolder(appData / "Logs");
    EXPECT_EQ(database.query("SELECT object_id, secondary_object_id IN (SELECT id FROM alarms) FROM notifications "
                             "WHERE type = 9"),
              computerId.substr(0, computerId.size() - 1) + "\t1\n");

    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, startsBundle({1104}, "noisy.exe")), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, startsBundle({1105}, "calm.exe")), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + other, startsBundle({1106}, "noisy.exe")), 200);
    EXPECT_TRUE(settled(4));
    EXPECT_TRUE(vqtest::eventually([&] { return alarmsOf(1105) == "1\n" && alarmsOf(1106) == "1\n"; }))
        << alarmsOf(1105) << alarmsOf(1106);
    EXPECT_EQ(alarmsOf(1104), "0\n");
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM notifications WHERE type = 9"), "1\n");
}

// A rule that keeps firing on one computer for the same program gets an automatic exclusion for that program
// once it reaches the exclusion barrier; the engine reloads at once, so the program raises no more alarms while
// the rule still catches the others.
TEST_F(EventsUploadRoadTest, ARuleFloodingWithOneProgramGetsAnAutomaticExclusionForIt)
{
    const std::string twoTools =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>two tools</name><category>Test"
        "</category><severity>70</severity></description><definition><process><operator type=\"OR\"><condition "
        "component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"flood.exe\"/><condition "
        "component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"rare.exe\"/></operator>"
        "</process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>";
    database.query("INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) VALUES (1, 1001, "
                   "'two tools', '" +
                   twoTools + "', 1, 0, 1)");
    database.query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 1001, 1)");
    flags.mockCloud = true;
    // Without the mute cache every upload counts the rule's alarms again.
    start("[AlarmsFloodPrevention]\nExclusionBarrierCount=3\nMuteBarrierEnabled=false\nDelayedCheck=false\n"
          "[AutoexclusionStrategiesFP]\n1=filename\n");
    ASSERT_NE(application->ruleEngine(), nullptr);
    const std::string& other = kOtherComputer;
    poll(kComputer);
    poll(other);

    // Below the barrier nothing is made.
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, startsBundle({1201, 1202}, "flood.exe")), 200);
    EXPECT_TRUE(settled(1));
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM exclusions"), "0\n");

    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, startsBundle({1203, 1204}, "flood.exe")), 200);
    EXPECT_TRUE(settled(2));
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM alarms"), "4\n");
    ASSERT_EQ(database.query("SELECT COUNT(*) FROM exclusions"), "1\n") << vqtest::readFolder(appData / "Logs");
    const std::string xml = database.query("SELECT xml FROM exclusions");
    EXPECT_NE(xml.find("value=\"flood.exe\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("rare.exe"), std::string::npos) << xml;
    EXPECT_EQ(database.query("SELECT rule_family_id FROM exclusions_to_rule"), "1001\n");

    // No wait for the engine's periodic change check: the new exclusion marked it for reload. The computer
    // sits in no group, so the exclusion holds everywhere; on another computer, below its barrier, the other
    // program still raises its alarm.
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + kComputer, startsBundle({1211}, "flood.exe")), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + other, startsBundle({1213}, "flood.exe")), 200);
    EXPECT_EQ(put("/EVENTS/SYNCHRONOUSLY/" + other, startsBundle({1212}, "rare.exe")), 200);
    EXPECT_TRUE(settled(5));
    EXPECT_TRUE(vqtest::eventually([&] { return alarmsOf(1212) == "1\n"; })) << alarmsOf(1212);
    EXPECT_EQ(alarmsOf(1211), "0\n");
    EXPECT_EQ(alarmsOf(1213), "0\n");
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM exclusions"), "1\n")
        << database.query("SELECT id, name, xml FROM exclusions") << vqtest::readFolder(appData / "Logs");
}

}  // namespace events_upload_road_test
