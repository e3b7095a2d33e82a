#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/uuid/string_generator.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/downloads/DownloadModuleManager.h"
#include "agents/downloads/IModuleFileSource.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/utils/UuidText.h"
#include "support/FakeActionHistoryData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using agentstest::FakeConnection;

namespace
{

namespace fs = std::filesystem;

constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

class FakeModules : public agents::IModuleFileSource
{
public:
    agents::ModuleLocations getModuleLocations(std::int64_t moduleId) override
    {
        if (failing)
            throw std::runtime_error("module store unreachable");
        if (auto found = locations.find(moduleId); found != locations.end())
            return found->second;
        return {};
    }
    agents::ModuleHashes getModuleHash(std::int64_t) override { return hashes; }
    std::map<std::int64_t, agents::ModuleLocations> locations;
    agents::ModuleHashes hashes;
    bool failing = false;
};

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machines.add(3, "pc-3");
        machines.add(5, "pc-5");
        machines.add(7, "pc-7");
        // The password agents have always been given, configured; what an install makes of its own is
        // tested apart.
        settings("[DownloadModule]\nArchivePassword=quartzbell\n");
    }

    void settings(const std::string& extra)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\nDownloadsDir=downloads\n" << extra;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    std::unique_ptr<agents::DownloadModuleManager> make()
    {
        auto manager = std::make_unique<agents::DownloadModuleManager>(log, &machines, *configuration, credentials,
                                                                       auditSupplier(), &modules, time);
        manager->setControlHandler(&control);
        return manager;
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    std::shared_ptr<FakeConnection> poll(const std::string& machine)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<FakeConnection>();
        const std::string body = R"({"ping":{"major":4,"minor":2,"build":100}})";
        control.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    static web::HttpRequest agentRequest(const std::string& machine, const std::string& uuid,
                                         const char* found = nullptr)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        request.arguments.emplace_back("UUID", uuid);
        if (found)
            request.arguments.emplace_back("FOUND", found);
        return request;
    }

    std::string status(agents::DownloadModuleManager& manager, const agents::DownloadModuleManager::DownloadId& id)
    {
        const web::HttpReply reply = manager.getDownloadStatus(id, analyst);
        drain();
        return std::to_string(reply.status) + " " + reply.joinedContent();
    }

    agents::DownloadModuleManager::Nodes allowed(std::initializer_list<int> ids)
    {
        agents::DownloadModuleManager::Nodes nodes;
        for (const int id : ids)
            nodes.push_back(machines.findNode(id));
        return nodes;
    }

    // The audit records, a new view of the one fake for each record as the application's supplier gives them.
    da::DataAreaSupplier<da::IActionHistoryData> auditSupplier()
    {
        return [this] { return audits; };
    }
    // The stored records as "object, type, operation, status, user" rows, the user as upper-case hex.
    std::string auditRows(std::int32_t operation = -1) const
    {
        std::string rows;
        for (const ah::ActionHistoryRecord& record : audits->records())
        {
            if (operation >= 0 && record.operation != operation)
                continue;
            std::string user = "NULL";
            if (record.userUuid)
            {
                user = utils::toUuidString(*record.userUuid);
                std::erase(user, '-');
                std::transform(user.begin(), user.end(), user.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            }
            rows += std::to_string(record.objectId) + "\t" + std::to_string(record.objectType) + "\t" +
                    std::to_string(record.operation) + "\t" + std::to_string(record.status) + "\t" + user + "\n";
        }
        return rows;
    }

    std::shared_ptr<vqtest::FakeActionHistoryData> audits = std::make_shared<vqtest::FakeActionHistoryData>();
    vqtest::TempDir dir{"vq-dlmgr"};
    vqtest::TempDir install{"vq-dlmgr-install"};
    utils::RegistryCredentialsStore credentials{install.path()};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    agentstest::RecordingVersionStore versions;
    agentstest::RecordingStatusWriter statusWriter;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStart))};
    control_channel::ControlHandler control{io, log, nullptr, &machines, &versions, &statusWriter, time};
    FakeModules modules;
    const boost::uuids::uuid analyst = boost::uuids::string_generator()("0b9d2c4e-7f1a-4c3b-8e5d-6a7b8c9d0e1f");
};

TEST_F(DownloadTest, AModuleIsFoundAskedForAndStoredFromTheSecondComputerWhenTheFirstFails)
{
    modules.locations[900] = {{3, {{2, "C:\\tools\\a.exe"}}}, {5, {}}, {7, {{1, "D:\\a.exe"}}}};
    agents::ModuleHashes hashes;
    hashes.sha1 = std::array<std::uint8_t, 20>{0xAB, 0x01};
    modules.hashes = hashes;
    auto manager = make();
    auto pc3 = poll("pc-3");
    auto pc5 = poll("pc-5");
    auto pc7 = poll("pc-7");
    const auto id = manager->startModuleDownload(900, analyst, allowed({3, 5}));
    const std::string uuid = utils::toUuidString(id.uuid());
    drain();

    EXPECT_EQ(pc3->body(), "{\"checkForModule\":{\"uuid\":\"" + uuid +
                               "\",\"sha1\":\"AB01000000000000000000000000000000000000\",\"locations\":"
                               "[{\"mountPoint\":2,\"path\":\"C:\\\\tools\\\\a.exe\"}]}}");
    EXPECT_NE(pc5->body().find("\"locations\":[{\"mountPoint\":0,\"path\":\"\"}]"), std::string::npos);
    EXPECT_FALSE(pc7->sent().has_value());  // not allowed for this analyst
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"\",\"status\":\"WaitingForClientCheck\"}");

    // Both report the file; pc-7 is not allowed and changes nothing.
    EXPECT_EQ(manager->handleFileFound(agentRequest("pc-3", uuid, "1")).status, 200);
    EXPECT_EQ(manager->handleFileFound(agentRequest("pc-7", uuid, "001")).status, 200);
    drain();
    auto pc3Again = poll("pc-3");
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"pc-3\",\"status\":\"WaitingForClientCheck\"}");
    EXPECT_EQ(pc3Again->body(), "{\"upload\":{\"uuid\":\"" + uuid + "\",\"password\":\"quartzbell\"}}");
    EXPECT_EQ(manager->handleFileFound(agentRequest("pc-5", uuid, "+1")).status, 200);
    drain();
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"pc-3\",\"status\":\"WaitingForFile\"}");

    // pc-3 does not upload within a minute: the next poll moves on to pc-5.
    auto pc5Again = poll("pc-5");
    time.advance(utils::Ticks(60 * utils::kTicksPerSecond));
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"pc-3\",\"status\":\"WaitingForFile\"}");
    time.advance(utils::Ticks(1));
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"pc-5\",\"status\":\"WaitingForClientCheck\"}");
    EXPECT_TRUE(log.contains("Download with uuid " + uuid + ": client 3 failed with uploading."));
    EXPECT_NE(pc5Again->body().find("\"upload\""), std::string::npos);

    // An upload from a computer that never reported the file is ignored.
    const std::string archive("PK\x03\x04 locked\0bytes", 18);
    EXPECT_EQ(manager->handleFileUpload(agentRequest("pc-7", uuid), {archive.data(), archive.size()}).status, 200);
    EXPECT_FALSE(fs::exists(dir.path() / "downloads" / uuid));
    EXPECT_EQ(manager->handleFileUpload(agentRequest("pc-5", uuid), {archive.data(), archive.size()}).status, 200);
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"pc-5\",\"status\":\"FileReady\"}");
    std::ifstream stored(dir.path() / "downloads" / uuid, std::ios::binary);
    std::stringstream content;
    content << stored.rdbuf();
    EXPECT_EQ(content.str(), archive);
    EXPECT_EQ(fs::status(dir.path() / "downloads" / uuid).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir.path() / "downloads").permissions() & fs::perms::all, fs::perms::owner_all);

    // A second upload after the file is ready changes nothing.
    EXPECT_EQ(manager->handleFileUpload(agentRequest("pc-3", uuid), {"x", 1}).status, 200);
    EXPECT_EQ(fs::file_size(dir.path() / "downloads" / uuid), archive.size());

    EXPECT_EQ(auditRows(), "900\t0\t35\t0\t0B9D2C4E7F1A4C3B8E5D6A7B8C9D0E1F\n900\t0\t36\t0\tNULL\n");

    EXPECT_TRUE(manager->cancelDownload(id, analyst, true));
    EXPECT_FALSE(fs::exists(dir.path() / "downloads" / uuid));
    EXPECT_FALSE(manager->cancelDownload(id, analyst, true));
    EXPECT_EQ(status(*manager, id).substr(0, 3), "400");
}

TEST_F(DownloadTest, WithoutPlacesOrReachableComputersTheDownloadEndsAtOnce)
{
    modules.locations[901] = {{3, {{1, "a.exe"}}}};
    auto manager = make();
    const auto nowhere = manager->startModuleDownload(800, analyst, allowed({3}));
    const auto notWaiting = manager->startModuleDownload(901, analyst, allowed({3}));
    poll("pc-5");
    const auto notAllowed = manager->startModuleDownload(901, analyst, allowed({5}));
    drain();
    EXPECT_EQ(status(*manager, nowhere), "200 {\"currentMachine\":\"\",\"status\":\"NoPathForFile\"}");
    EXPECT_EQ(status(*manager, notWaiting), "200 {\"currentMachine\":\"\",\"status\":\"NoClientFound\"}");
    EXPECT_EQ(status(*manager, notAllowed), "200 {\"currentMachine\":\"\",\"status\":\"NoClientFound\"}");

    // Retry sends the search again, with the new analyst's computers.
    auto pc3 = poll("pc-3");
    EXPECT_TRUE(manager->retryDownload(notAllowed, analyst, allowed({3})));
    drain();
    EXPECT_NE(pc3->body().find("checkForModule"), std::string::npos);
    const std::string retried = auditRows(37);
    EXPECT_EQ(std::count(retried.begin(), retried.end(), '\n'), 1) << retried;
    EXPECT_NE(retried.find("\t37\t0\t"), std::string::npos) << retried;
}

TEST_F(DownloadTest, AModuleStoreThatFailsIsLoggedAndNotTakenForAModuleWithoutPlaces)
{
    modules.failing = true;
    auto manager = make();
    auto pc3 = poll("pc-3");
    const auto id = manager->startModuleDownload(902, analyst, allowed({3}));
    const std::string uuid = utils::toUuidString(id.uuid());
    drain();
    EXPECT_FALSE(pc3->sent().has_value());
    EXPECT_TRUE(log.contains("Download with uuid " + uuid + ": the file search could not be requested"));
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"\",\"status\":\"WaitingForClientCheck\"}");

    // Once the store answers again, a retry asks the computers.
    modules.failing = false;
    modules.locations[902] = {{3, {{1, "b.exe"}}}};
    EXPECT_TRUE(manager->retryDownload(id, analyst, allowed({3})));
    drain();
    EXPECT_NE(pc3->body().find("checkForModule"), std::string::npos);
}

TEST_F(DownloadTest, AScriptIsAskedOfItsComputerWithItsTargetDirectory)
{
    auto manager = make();
    auto pc5 = poll("pc-5");
    const auto id = manager->startScriptDownload(5, 4242, "C:\\s\\run.ps1", "C:\\Temp\\out", analyst, allowed({5}));
    drain();
    EXPECT_EQ(pc5->body(), "{\"checkForModule\":{\"uuid\":\"" + utils::toUuidString(id.uuid()) +
                               "\",\"targetDirectory\":\"C:\\\\Temp\\\\out\",\"locations\":"
                               "[{\"mountPoint\":0,\"path\":\"C:\\\\s\\\\run.ps1\"}]}}");
    EXPECT_TRUE(log.contains("Download of script C:\\s\\run.ps1 from pc-5 requested."));
    const std::vector<ah::ActionHistoryRecord> scripts = audits->records();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].objectId, 4242);
    EXPECT_EQ(scripts[0].objectType, 2);
    // Nobody reports it within five seconds.
    time.advance(utils::Ticks(5 * utils::kTicksPerSecond + 1));
    EXPECT_EQ(status(*manager, id), "200 {\"currentMachine\":\"\",\"status\":\"NoClientFound\"}");
}

TEST_F(DownloadTest, AnAuditRecordTheDatabaseRefusesIsLoggedAndTheDownloadGoesOn)
{
    audits->script.refuse("tryStoreObject");
    auto manager = make();
    auto pc5 = poll("pc-5");
    const auto id = manager->startScriptDownload(5, 4242, "C:\\s\\run.ps1", "C:\\Temp\\out", analyst, allowed({5}));
    drain();
    EXPECT_FALSE(id.uuid().is_nil());
    EXPECT_NE(pc5->body().find("checkForModule"), std::string::npos) << "the computer is still asked";
    EXPECT_TRUE(log.contains("Download audit record could not be stored"));
    EXPECT_TRUE(audits->records().empty());
}

// Another user's download UUID is answered as an unknown one and leaves the download as it was.
TEST_F(DownloadTest, OnlyTheRequesterPollsCancelsOrRetriesADownload)
{
    const boost::uuids::uuid intruder = boost::uuids::string_generator()("5f0e1d2c-3b4a-4968-8776-655443322110");
    auto manager = make();
    const auto id = manager->startModuleDownload(800, analyst, allowed({3}));
    drain();
    const std::string before = status(*manager, id);
    EXPECT_EQ(before, "200 {\"currentMachine\":\"\",\"status\":\"NoPathForFile\"}");

    const web::HttpReply foreign = manager->getDownloadStatus(id, intruder);
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.joinedContent(), web::HttpReply::stockReply(400).joinedContent());
    EXPECT_FALSE(manager->retryDownload(id, intruder, allowed({3, 5})));
    EXPECT_FALSE(manager->cancelDownload(id, intruder, true));
    EXPECT_TRUE(log.contains("Download status check - obtained wrong uuid"));
    EXPECT_TRUE(log.contains("Download retry - obtained wrong uuid"));
    EXPECT_TRUE(log.contains("Download cancel - obtained wrong uuid"));
    EXPECT_EQ(auditRows(37), "");

    EXPECT_EQ(status(*manager, id), before);
    EXPECT_TRUE(manager->cancelDownload(id, analyst, false));
}

TEST_F(DownloadTest, StartingADownloadDropsThoseUnchangedForMoreThanTheMaximumDuration)
{
    auto manager = make();
    const auto old = manager->startModuleDownload(1, analyst, {});
    drain();
    time.advance(utils::Ticks(5 * utils::kTicksPerMinute + 1));
    const auto fresh = manager->startModuleDownload(2, analyst, {});
    drain();
    EXPECT_EQ(status(*manager, old).substr(0, 3), "400");
    EXPECT_EQ(status(*manager, fresh).substr(0, 3), "200");
    EXPECT_TRUE(log.contains("Download status check - obtained wrong uuid"));
}

TEST_F(DownloadTest, ArchivePasswordLongerThan32BytesStopsTheStart)
{
    settings("[DownloadModule]\nArchivePassword=" + std::string(33, 'p') + "\n");
    EXPECT_THROW(make(), std::runtime_error);
    settings("[DownloadModule]\nArchivePassword=" + std::string(32, 'p') + "\n");
    EXPECT_EQ(make()->archivePassword(), std::string(32, 'p'));
}

// Without a configured password an install makes its own at the first start and keeps it sealed in the
// credential store: every later start gives the same one, another install another, and no log shows it.
TEST_F(DownloadTest, ArchivePasswordIsTheInstallsOwnSecretUnlessConfigured)
{
    settings("");
    const std::string first = make()->archivePassword();
    EXPECT_EQ(first.size(), 24u);
    EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    EXPECT_NE(first, "quartzbell");

    // A later start of the same install: a new store over the same files.
    utils::RegistryCredentialsStore restarted(install.path());
    agents::DownloadModuleManager again(log, &machines, *configuration, restarted, auditSupplier(), &modules, time);
    EXPECT_EQ(again.archivePassword(), first);

    vqtest::TempDir otherInstall("vq-dlmgr-other");
    utils::RegistryCredentialsStore otherStore(otherInstall.path());
    agents::DownloadModuleManager other(log, &machines, *configuration, otherStore, auditSupplier(), &modules, time);
    EXPECT_NE(other.archivePassword(), first);

    // Agents get it with the upload job, as they get a configured one.
    again.setControlHandler(&control);
    modules.locations[900] = {{3, {{2, "C:\\tools\\a.exe"}}}};
    poll("pc-3");
    const auto id = again.startModuleDownload(900, analyst, allowed({3}));
    const std::string uuid = utils::toUuidString(id.uuid());
    drain();
    EXPECT_EQ(again.handleFileFound(agentRequest("pc-3", uuid, "1")).status, 200);
    drain();
    auto waiting = poll("pc-3");
    status(again, id);  // the console's poll moves the download on
    EXPECT_EQ(waiting->body(), "{\"upload\":{\"uuid\":\"" + uuid + "\",\"password\":\"" + first + "\"}}");

    // Sealed at rest, and in no log line.
    std::ifstream stored(install.path() / "registry.dat", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("DownloadArchivePassword"), std::string::npos);
    EXPECT_EQ(bytes.find(first), std::string::npos);
    for (const auto& line : log.lines())
    {
        EXPECT_EQ(line.second.find(first), std::string::npos) << line.second;
        EXPECT_EQ(line.second.find(other.archivePassword()), std::string::npos) << line.second;
    }

    // A configured password wins over the stored one and leaves it as it is.
    settings("[DownloadModule]\nArchivePassword=configured-pw\n");
    EXPECT_EQ(make()->archivePassword(), "configured-pw");
    settings("");
    EXPECT_EQ(make()->archivePassword(), first);
}

TEST_F(DownloadTest, AgentArgumentsAreChecked)
{
    struct Case
    {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {{"0", false},         {"1", true},        {"0001", true},       {"+1", true},
                          {"-0", false},        {"-00", false},     {"-1", std::nullopt}, {"2", std::nullopt},
                          {"10", std::nullopt}, {"", std::nullopt}, {"1 ", std::nullopt}, {"+-0", std::nullopt}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(agents::DownloadModuleManager::parseFoundFlag(c.text), c.expected);
    }
    auto manager = make();
    const std::string uuid = "2b7e1c40-1111-4000-8000-000000000001";
    EXPECT_EQ(manager->handleFileFound(agentRequest("pc-3", uuid, "-1")).status, 400);
    EXPECT_EQ(manager->handleFileFound(agentRequest("pc-3", "not-a-uuid", "1")).status, 400);
    EXPECT_EQ(manager->handleFileFound(agentRequest("", uuid, "1")).status, 400);
    EXPECT_EQ(manager->handleFileUpload(agentRequest("pc-3", "x"), {"a", 1}).status, 400);
    EXPECT_TRUE(log.contains("Cannot get argument for file found reply"));
    EXPECT_TRUE(log.contains("Cannot get argument for uploading file"));
    // Unknown downloads are answered and ignored.
    EXPECT_EQ(manager->handleFileFound(agentRequest("pc-3", uuid, "1")).status, 200);
    EXPECT_EQ(manager->handleFileUpload(agentRequest("pc-3", uuid), {"a", 1}).status, 200);
    EXPECT_FALSE(fs::exists(dir.path() / "downloads" / uuid));
}

}  // namespace
