// The console's download routes as the application wires them: the real download manager behind the
// application's adapter, over the test world's database, and the real agents' control channel on an I/O
// service the test runs by hand, so an agent's poll shows what a route asked of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/downloads/DownloadModuleManager.h"
#include "app/routing/DownloadRequests.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/SystemTimeSource.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "support/TempDir.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

namespace fs = std::filesystem;

constexpr std::int64_t kCmdProcess = 0x1000000000000001LL;     // on pc-lab, several candidates
constexpr std::int64_t kBashProcess = 0x1000000000000002LL;    // on pc-sales, one interpreter script
constexpr std::int64_t kPlainProcess = 0x1000000000000003LL;   // on pc-lab, no candidate
constexpr std::int64_t kOrphanProcess = 0x1000000000000004LL;  // on no known computer

class FrontendDownloadRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendDownloadRoutes()
    {
        // alice may have files fetched everywhere; bob only in Lab.
        const auto everywhere = world.rights.users[world.alice].visibleGroups;
        for (const std::uint64_t number : {0x28ULL, 0x29ULL})
        {
            world.rights.users[world.alice]
                .groupsOfRight[{web::consoleRightId(0x7022, number), taliso::AccessType::Use}] = everywhere;
            world.rights.users[world.bob]
                .groupsOfRight[{web::consoleRightId(0x7022, number), taliso::AccessType::Use}] = {
                utils::parseUuid(gridcaptest::kLabUuid)};
        }
        world.rights.users[world.alice]
            .groupsOfRight[{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"), taliso::AccessType::Use}] =
            everywhere;
        world.rights.users[world.bob]
            .groupsOfRight[{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"), taliso::AccessType::Use}] = {
            utils::parseUuid(gridcaptest::kLabUuid)};

        world.database.query(
            "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'tool.exe'), (11, 'cmd'), (12, 'bash'), (13, 'x');"
            "INSERT INTO modules (moduleId, sha1, mfId, fileSize) VALUES (701, UNHEX(REPEAT('AB', 20)), 1, 4096),"
            " (702, UNHEX(REPEAT('CD', 20)), NULL, NULL);"
            "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'C:\\\\Work\\\\'), (2, '/home/ann/');"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
            " (1, UNHEX(SHA2('a', 256)), 'cmd /c C:\\\\Tools\\\\Run.BAT'),"
            " (2, UNHEX(SHA2('b', 256)), 'bash ./Deploy.sh'), (3, UNHEX(SHA2('c', 256)), 'x');"
            "UPDATE clients SET os_family = 2 WHERE client_id = 100;"
            "UPDATE clients SET os_family = 0 WHERE client_id = 200;");
        addProcess(kCmdProcess, 200, 11, 1, "1");
        addProcess(kBashProcess, 100, 12, 2, "2");
        addProcess(kPlainProcess, 200, 13, 3, "NULL");
        addProcess(kOrphanProcess, 999, 11, 1, "1");

        std::ofstream(settingsDir.path() / "VqServer.ini")
            << "[Server]\nDownloadsDir=" << (settingsDir.path() / "downloads").string()
            << "\n[DownloadModule]\nArchivePassword=quartzbell\n";
        configuration = std::make_unique<utils::ConfigurationManager>(
            world.database.log, settingsDir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        manager = std::make_unique<agents::DownloadModuleManager>(
            world.database.log, &machines, *configuration, credentials,
            da::supplyDataArea<da::IActionHistoryData>(world.database), nullptr, channelTime);
        manager->setControlHandler(&channel);
        requests = std::make_unique<application::DownloadRequests>(*manager);
        machines.add(200, "pc-lab");
        machines.add(100, "pc-sales");

        web::FrontendConsoleServices services = baseServices();
        services.downloads = requests.get();
        rebind(services);
    }

    ~FrontendDownloadRoutes() override { manager->setControlHandler(nullptr); }

    void addProcess(std::int64_t processId, int computer, int file, int commandLine, const char* currentDirectory)
    {
        world.database.query(fmt::format(
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, fileId, status, depth,"
            " cmdLineId, currDirId, p_last_used) VALUES ({}, 4242, 701, {}, '2026-12-01 10:00:00', 0, {}, 1, 1, {},"
            " {}, '2026-12-01')",
            processId, computer, file, commandLine, currentDirectory));
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    // An agent's status poll: the connection holds what the server had queued for it, once drained.
    std::shared_ptr<agentstest::FakeConnection> poll(const std::string& machine)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<agentstest::FakeConnection>();
        const std::string body = R"({"ping":{"major":4,"minor":2,"build":100}})";
        channel.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    static utils::JsonValuePtr json(const httptest::RawReply& reply)
    {
        utils::JsonValuePtr value = utils::JsonValue::parseTextDefault(reply.body());
        if (value && value->isObject())
            return value;
        ADD_FAILURE() << "no JSON object in " << reply.bytes;
        return utils::JsonValue::parseTextDefault("{}");
    }

    static std::string member(const utils::JsonValuePtr& value, const char* name)
    {
        const utils::JsonValuePtr found = value->asObject().find(name);
        return found ? utils::JsonValue::writeShared(found) : "<absent>";
    }

    // A download started by the user, with its UUID.
    std::string startScript(std::int64_t process, int choice, const char* user = webtest::aliceUuid)
    {
        const auto reply = send("POST", fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/{}", process, choice), "", user);
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        std::string uuid;
        utils::JsonObject::getString(json(reply), "uuid", uuid);
        drain();
        return uuid;
    }

    std::string status(const std::string& uuid, const char* user = webtest::aliceUuid)
    {
        const auto reply = send("POST", "/FRONTEND/DOWNLOAD/STATUS", fmt::format(R"({{"uuid":"{}"}})", uuid), user);
        return std::to_string(reply.status()) + " " + reply.body();
    }

    // The agent on pc-lab reports and uploads the file the download asked for.
    void deliver(const std::string& uuid, const std::string& content)
    {
        web::HttpRequest found;
        found.arguments = {{"MACHINE", "pc-lab"}, {"UUID", uuid}, {"FOUND", "1"}};
        ASSERT_EQ(manager->handleFileFound(found).status, 200);
        drain();
        auto asked = poll("pc-lab");
        status(uuid);  // the console's poll hands the upload job on
        drain();
        ASSERT_NE(asked->body().find("\"upload\""), std::string::npos) << asked->body();
        web::HttpRequest upload;
        upload.arguments = {{"MACHINE", "pc-lab"}, {"UUID", uuid}};
        ASSERT_EQ(manager->handleFileUpload(upload, {content.data(), content.size()}).status, 200);
    }

    std::string auditRecords()
    {
        std::string text;
        for (const ah::ActionHistoryRecord& record : auditStore.records())
            text += fmt::format("{} {} {} {}\n", record.objectId, record.objectType, record.operation, record.status);
        return text;
    }

    vqtest::TempDir settingsDir{"vq-download-routes"};
    vqtest::TempDir install{"vq-download-routes-install"};
    utils::RegistryCredentialsStore credentials{install.path()};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    agentstest::FakeMachines machines;
    boost::asio::io_context io;
    utils::SystemTimeSource channelTime;
    control_channel::ControlHandler channel{io, world.database.log, nullptr, &machines, nullptr, nullptr, channelTime};
    std::unique_ptr<agents::DownloadModuleManager> manager;
    std::unique_ptr<application::DownloadRequests> requests;
};

TEST_F(FrontendDownloadRoutes, StartAnswersTheModuleWithItsStoredNameAndSizeOrNull)
{
    const auto known = send("POST", "/FRONTEND/DOWNLOAD/START/701", "{}");
    ASSERT_EQ(known.status(), 200) << known.bytes;
    const auto reply = json(known);
    EXPECT_EQ(member(reply, "moduleId"), "701");
    EXPECT_EQ(member(reply, "name"), "\"tool.exe\"");
    EXPECT_EQ(member(reply, "size"), "4096");
    EXPECT_EQ(member(reply, "password"), "\"quartzbell\"");
    std::string uuid;
    utils::JsonObject::getString(reply, "uuid", uuid);
    EXPECT_EQ(uuid.size(), 36u);
    drain();
    // No computer knows where the module lies.
    EXPECT_EQ(status(uuid), R"(200 {"currentMachine":"","status":"NoPathForFile"})");

    const auto bare = json(send("GET", "/FRONTEND/DOWNLOAD/START/702"));
    EXPECT_EQ(member(bare, "name"), "null");
    EXPECT_EQ(member(bare, "size"), "null");
    EXPECT_EQ(world.database.query("SELECT object_id, object_type, operation, status FROM action_history "
                                   "ORDER BY id"),
              "701\t0\t35\t0\n702\t0\t35\t0\n");
}

TEST_F(FrontendDownloadRoutes, StartRefusesAnUnknownModuleAndAGroupTheCallerMayNotSee)
{
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/START/999", "{}").status(), 400);
    EXPECT_TRUE(world.database.log.contains("Cannot get argument from request to start download."));
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/START/701",
                   fmt::format(R"({{"groupUuid":"{}"}})", gridcaptest::kSalesUuid), webtest::bobUuid)
                  .status(),
              403);
    // The adapter's failure record has no object; the refusal names the module.
    EXPECT_EQ(auditRecords(), "0 0 35 2\n701 0 35 1\n");
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history"), "0\n");
}

TEST_F(FrontendDownloadRoutes, ScriptChoiceListsOrStartsTheCandidate)
{
    struct Case
    {
        std::int64_t process;
        int choice;
        const char* listing;  // null when the choice starts a download
    };
    const Case cases[] = {
        {kCmdProcess, -1, R"({"scripts":[["C:\\Tools\\Run.BAT",7],["/c",3]]})"},
        {kCmdProcess, -7, R"({"scripts":[["C:\\Tools\\Run.BAT",7],["/c",3]]})"},
        // As many as there are candidates is past the end: a listing, not an error.
        {kCmdProcess, 2, R"({"scripts":[["C:\\Tools\\Run.BAT",7],["/c",3]]})"},
        {kPlainProcess, 0, R"({"scripts":[]})"},
        {kPlainProcess, -1, R"({"scripts":[]})"},
        // One script its interpreter ran is started whatever the choice.
        {kBashProcess, -1, nullptr},
        {kBashProcess, 5, nullptr},
        {kCmdProcess, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        const auto reply = send("GET", fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/{}", c.process, c.choice));
        ASSERT_EQ(reply.status(), 200) << c.process << " " << c.choice;
        if (c.listing)
            EXPECT_EQ(utils::JsonValue::writeShared(json(reply)), c.listing) << c.choice;
        else
            EXPECT_EQ(reply.body().find("\"uuid\""), 1u) << reply.body();
    }
    // Listings leave no record; each start leaves the manager's own.
    EXPECT_EQ(auditRecords(), "");
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history WHERE operation = 35 AND object_type = 2"),
              "3\n");
}

TEST_F(FrontendDownloadRoutes, AScriptIsAskedForInTheCaseItsPlatformCompares)
{
    auto lab = poll("pc-lab");
    const auto windows = json(send("POST", fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/0", kCmdProcess), "{}"));
    drain();
    EXPECT_EQ(member(windows, "path"), R"("C:\\Tools\\Run.BAT")");
    EXPECT_EQ(member(windows, "name"), R"("run.bat")");
    EXPECT_EQ(member(windows, "password"), "\"quartzbell\"");
    // The agent is asked for the lower-cased path, in the process's working directory.
    EXPECT_NE(lab->body().find(R"("targetDirectory":"C:\\Work\\","locations":[{"mountPoint":0,)"
                               R"("path":"c:\\tools\\run.bat"}])"),
              std::string::npos)
        << lab->body();

    auto sales = poll("pc-sales");
    const auto linux = json(send("POST", fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/-1", kBashProcess), "{}"));
    drain();
    EXPECT_EQ(member(linux, "path"), R"("./Deploy.sh")");
    EXPECT_EQ(member(linux, "name"), R"("Deploy.sh")");
    EXPECT_NE(sales->body().find(R"("path":"./Deploy.sh")"), std::string::npos) << sales->body();
}

TEST_F(FrontendDownloadRoutes, ScriptRefusesWhatItCannotReadOrTheCallerMayNotSee)
{
    for (const std::string& path :
         {fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/0", kOrphanProcess), std::string("/FRONTEND/DOWNLOAD/SCRIPT/77/0"),
          fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/99999999999", kCmdProcess)})
        EXPECT_EQ(send("POST", path, "{}").status(), 400) << path;
    EXPECT_TRUE(world.database.log.contains("Cannot get argument from request to start script download."));
    // bob sees Lab but not the computer of the process on pc-sales.
    EXPECT_EQ(send("POST", fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/0", kBashProcess), "", webtest::bobUuid).status(),
              400);
    EXPECT_EQ(send("POST", fmt::format("/FRONTEND/DOWNLOAD/SCRIPT/{}/0", kCmdProcess),
                   fmt::format(R"({{"groupUuid":"{}"}})", gridcaptest::kSalesUuid), webtest::bobUuid)
                  .status(),
              403);
    EXPECT_EQ(auditRecords(), "0 2 35 2\n0 2 35 2\n0 2 35 2\n0 2 35 2\n" + std::to_string(kCmdProcess) + " 2 35 1\n");
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history"), "0\n");
}

TEST_F(FrontendDownloadRoutes, CancelRemovesTheStoredFileUnlessAskedToKeepIt)
{
    poll("pc-lab");
    const std::string removed = startScript(kCmdProcess, 0);
    deliver(removed, "PK locked");
    poll("pc-lab");
    const std::string kept = startScript(kCmdProcess, 0);
    deliver(kept, "PK kept");
    const fs::path downloads = settingsDir.path() / "downloads";
    ASSERT_EQ(status(removed), R"(200 {"currentMachine":"pc-lab","status":"FileReady"})");
    ASSERT_TRUE(fs::exists(downloads / removed));

    // A ready download is not fetched again.
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/RETRY", fmt::format(R"({{"uuid":"{}"}})", removed)).status(), 200);
    EXPECT_EQ(status(removed), R"(200 {"currentMachine":"pc-lab","status":"FileReady"})");

    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/CANCEL", fmt::format(R"({{"uuid":"{}"}})", removed)).status(), 200);
    EXPECT_FALSE(fs::exists(downloads / removed));
    EXPECT_EQ(
        send("POST", "/FRONTEND/DOWNLOAD/CANCEL", fmt::format(R"( {{"uuid":"{}","remove":false}} )", kept)).status(),
        200);
    EXPECT_TRUE(fs::exists(downloads / kept));
    EXPECT_EQ(status(kept).substr(0, 3), "400");
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/CANCEL", fmt::format(R"({{"uuid":"{}"}})", kept)).status(), 400);
    EXPECT_TRUE(world.database.log.contains("Download cancel - obtained wrong uuid"));
}

// A download is its requester's: another user may not learn its state, stop it or send it to computers of
// their own, and is answered as for a UUID that never existed.
TEST_F(FrontendDownloadRoutes, OnlyTheRequesterFollowsUpADownload)
{
    authorization.withoutRights.clear();
    poll("pc-lab");
    const std::string uuid = startScript(kCmdProcess, 0);
    EXPECT_EQ(status(uuid), R"(200 {"currentMachine":"","status":"WaitingForClientCheck"})");
    const std::string body = fmt::format(R"({{"uuid":"{}"}})", uuid);
    const std::string unknown = R"({"uuid":"0b9d2c4e-7f1a-4c3b-8e5d-6a7b8c9d0e1f"})";
    for (const char* route : {"/FRONTEND/DOWNLOAD/STATUS", "/FRONTEND/DOWNLOAD/CANCEL", "/FRONTEND/DOWNLOAD/RETRY"})
    {
        const auto foreign = send("POST", route, body, webtest::bobUuid);
        const auto never = send("POST", route, unknown, webtest::bobUuid);
        EXPECT_EQ(foreign.status(), 400) << route;
        EXPECT_EQ(foreign.body(), never.body()) << route;
    }
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history WHERE operation = 37"), "0\n");
    EXPECT_EQ(status(uuid), R"(200 {"currentMachine":"","status":"WaitingForClientCheck"})");

    // The requester's retry asks again, of the computers the requester may use.
    auto lab = poll("pc-lab");
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/RETRY", body).status(), 200);
    drain();
    EXPECT_NE(lab->body().find("checkForModule"), std::string::npos);
    EXPECT_EQ(world.database.query("SELECT COUNT(*) FROM action_history WHERE operation = 37"), "1\n");
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/CANCEL", body).status(), 200);
}

TEST_F(FrontendDownloadRoutes, FollowUpRoutesRefuseBlankBodiesAndBadUuids)
{
    for (const char* route : {"/FRONTEND/DOWNLOAD/STATUS", "/FRONTEND/DOWNLOAD/CANCEL", "/FRONTEND/DOWNLOAD/RETRY"})
    {
        for (const char* body :
             {"", " \r\n\t ", R"({"uuid":"not-a-uuid"})", R"({"uuid":"0b9d2c4e7f1a4c3b8e5d6a7b8c9d0e1f"})",
              R"({"uuid":42})", R"({"other":"x"})", "{\"uuid\":"})
            EXPECT_EQ(send("POST", route, body).status(), 400) << route << " " << body;
    }
    EXPECT_TRUE(world.database.log.contains("an invalid uuid in json\r\n{\"uuid\":\"not-a-uuid\"}"));
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/CANCEL", R"({"uuid":"0b9d2c4e-7f1a-4c3b-8e5d-6a7b8c9d0e1f","remove":1})")
                  .status(),
              400);
    // bob lacks the download management right.
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/STATUS", R"({"uuid":"0b9d2c4e-7f1a-4c3b-8e5d-6a7b8c9d0e1f"})",
                   webtest::bobUuid)
                  .status(),
              403);
}

TEST_F(FrontendDownloadRoutes, GridExportStatusAsksTheExporter)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto task = world.exporter.addTask([released] { released.wait(); });
    ASSERT_TRUE(task);
    const std::string running = fmt::format(R"({{"uuid":"{}","type":"gridExport"}})", utils::toUuidString(*task));
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/STATUS", running).body(), R"({"finished":false})");
    release.set_value();
    for (int i = 0; i < 500 && world.exporter.state(*task) != json_generator::CsvExporter::State::Finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/STATUS", running).body(), R"({"finished":true})");
    EXPECT_EQ(send("POST", "/FRONTEND/DOWNLOAD/STATUS",
                   R"({"uuid":"0b9d2c4e-7f1a-4c3b-8e5d-6a7b8c9d0e1f","type":"gridExport"})")
                  .body(),
              R"({"finished":true})");
}

}  // namespace
