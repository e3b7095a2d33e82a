// The one-time export of a server's data to the cloud, against fake cloud services in Python on 127.0.0.1
// (the orchestrator, the rule-management migration stream and the blocked-executables migration stream,
// which consume the requests, answer them and can fail one entry or hold the stream) and a real MariaDB or
// fakes of the data areas.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "cloud/microservices/OperationContext.h"
#include "cloud/migration/CreateEdrDataExporter.h"
#include "cloud/migration/IMigrationOrchestratorApi.h"
#include "cloud/migration/MigrationOrchestratorApiError.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/threads/StopEvent.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAreaSupplier.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/Eventually.h"
#include "support/FakeCloudExportData.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"

namespace
{

using Fields = std::map<std::string, std::string>;

constexpr const char* ConsoleUuid = "c0c0c0c0-1111-4222-8333-444455556666";

// The fake cloud services and the files that steer them.
class FakeMigrationCloud
{
public:
    FakeMigrationCloud()
        : m_dir("vq-fake-migration"),
          m_peer(std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/migration/fake_migration.py",
                                          VQ_PROTOC, VQ_SOURCE_DIR "/proto", m_dir.path().string()})
    {
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(m_peer.port()); }
    const std::filesystem::path& dir() const { return m_dir.path(); }
    void set(const std::string& file, const std::string& text) const { vqtest::writeFile(dir() / file, text); }
    void reset() const
    {
        for (const char* file : {"calls.txt", "status", "fail", "hold", "held", "unavailable"})
            std::filesystem::remove(dir() / file);
    }

    std::vector<Fields> calls(const std::string& method) const
    {
        std::vector<Fields> result;
        std::ifstream in(dir() / "calls.txt");
        for (std::string line; std::getline(in, line);)
        {
            Fields fields;
            std::istringstream parts(line);
            for (std::string part; std::getline(parts, part, '\t');)
            {
                const auto equals = part.find('=');
                fields[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
            }
            if (fields["method"] == method)
                result.push_back(std::move(fields));
        }
        return result;
    }

private:
    vqtest::TempDir m_dir;
    vqtest::ScriptPeer m_peer;
};

class FixedContexts final : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"service-token", false}; }
};

// The exporter's settings, the fake cloud services and the groups tree; the data areas are each suite's.
class EdrDataExportFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_cloud = std::make_unique<FakeMigrationCloud>(); }
    static void TearDownTestSuite() { s_cloud.reset(); }

    void SetUp() override
    {
        s_cloud->reset();
        auto tenant = std::make_shared<vqtest::FakeTreeNode>(
            3, utils::MachineKey(u"g", utils::parseUuid("33333333-3333-3333-3333-333333333333")));
        tenant->tenant = da::NodeUuid(utils::parseUuid("7e7e7e7e-7e7e-4e7e-8e7e-7e7e7e7e7e7e"));
        tenant->company = tenant;
        groups.nodes[3] = tenant;
    }

    void TearDown() override { utils::getStopEvent().reset(); }

    // The settings of a cloud server whose export is enabled, with some of them changed ("Section.Key").
    void configure(const std::map<std::string, std::string>& changed = {}, bool withPolicy = true)
    {
        std::map<std::string, std::map<std::string, std::string>> ini = {
            {"TalisoServer", {{"Uuid", ConsoleUuid}}},
            {"KelvoDefaultIngress", {{"Enabled", "true"}, {"Host", s_cloud->target()}}},
            {"NimbraMicroservices", {{"Enabled", "true"}}},
            {"NimbraDataExporter", {{"Enabled", "true"}, {"BatchSize", "1"}}},
            {"Server", {{"Cloud", "true"}}},
        };
        // An empty value leaves the key out.
        for (const auto& [path, value] : changed)
        {
            auto& section = ini[path.substr(0, path.find('.'))];
            if (value.empty())
                section.erase(path.substr(path.find('.') + 1));
            else
                section[path.substr(path.find('.') + 1)] = value;
        }
        std::string text;
        for (const auto& [section, keys] : ini)
        {
            text += "[" + section + "]\n";
            for (const auto& [key, value] : keys)
                text += key + "=" + value + "\n";
        }
        vqtest::writeFile(dir.path() / "VqServer.ini", text);
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            withPolicy ? std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                                           utils::ConfigurationUnit::Kind::Policy)
                       : nullptr);
        const auto settings = microservice_api::KelvoDefaultIngressSettings::read(*configuration, nullptr, &log);
        channel = {settings.serverUuid, settings.createChannel()};
    }

    std::unique_ptr<nimbra::EdrDataExporter> create()
    {
        return nimbra::createEdrDataExporter(
            log, *configuration, channel, groups, [] { return std::make_unique<FixedContexts>(); },
            utils::defaultTimeSource());
    }

    bool migrated() const { return configuration->getBoolAtPath("Server.EdrDataMigrated", false); }
    bool idResetPending() const { return configuration->getBoolAtPath("Server.OnetimeDbIdResetAfterMigration", false); }
    std::vector<std::string> recordedResults() const
    {
        std::vector<std::string> results;
        for (Fields& call : s_cloud->calls("RecordMigrationAttempt"))
            results.push_back(call["request"]);
        return results;
    }

    static std::unique_ptr<FakeMigrationCloud> s_cloud;
    vqtest::RecordingReporter log;
    vqtest::TempDir dir{"vq-export-config"};
    vqtest::FakeGroupsManager groups;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    microservice_api::MicroserviceChannel channel;
};

std::unique_ptr<FakeMigrationCloud> EdrDataExportFixture::s_cloud;

// The export of what a MariaDB database with the shipped schema holds, and the statuses it stores there.
class EdrDataExport : public EdrDataExportFixture
{
protected:
    static void SetUpTestSuite()
    {
        EdrDataExportFixture::SetUpTestSuite();
        s_database = std::make_unique<vqtest::MariaDbDatabase>("export");
        vqtest::createShippedMySqlSchemaWithUpdate(*s_database);
    }
    static void TearDownTestSuite()
    {
        EdrDataExportFixture::TearDownTestSuite();
        s_database.reset();
    }

    void SetUp() override
    {
        EdrDataExportFixture::SetUp();
        query("DELETE FROM blocked_hashes; DELETE FROM modules; DELETE FROM modules_file; DELETE FROM object_targets;"
              "DELETE FROM object_tags; DELETE FROM tags; DELETE FROM comments; DELETE FROM rules;"
              "DELETE FROM exclusions; DELETE FROM exclusions_to_rule; DELETE FROM edr_export_status;"
              "DELETE FROM action_history; DELETE FROM clients_groups WHERE id > 1;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              "(3, 1, 'g', UNHEX('33333333333333333333333333333333'), 1)");
    }

    static std::string query(const std::string& sql) { return s_database->query(sql); }

    // A rule and an exclusion of the server's own, and two blocked executables of group 3.
    static void seedRulesAndExclusions()
    {
        query(
            "INSERT INTO rules (id, family_id, guid, name, xml, enabled, status, creator_uuid, actions, users_actions,"
            "access_group_id, modified_at) VALUES"
            "(42, 40, UNHEX('42424242424242424242424242424242'), 'custom', '<rule>mine</rule>', 1, 0,"
            " UNHEX('AAAAAAAA000000000000000000000001'), 9, NULL, 3, '2026-11-01 10:00:00');"
            "INSERT INTO exclusions (id, guid, name, comment, xml, enabled, state, creator_uuid) VALUES"
            "(42, UNHEX('E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4'), 'mine', 'why',"
            " '<rule><description/><definition><process/></definition></rule>', 1, 0,"
            " UNHEX('AAAAAAAA000000000000000000000001'));"
            "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (42, 40)");
    }
    static void seedBlockedExecutables()
    {
        query(
            "INSERT INTO modules (moduleId, sha1, sha256, processSignType) VALUES"
            "(42, UNHEX(REPEAT('AB', 20)), NULL, NULL), (43, NULL, UNHEX(REPEAT('CD', 32)), 80);"
            "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (42, 1, 1, 1), (43, 1, 0, 2);"
            "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 42, 3), (0, 43, 3)");
    }

    // The stored status of each exported item of a kind, by its number.
    static std::map<std::string, std::string> statuses(int kind)
    {
        std::map<std::string, std::string> result;
        std::istringstream rows(
            query("SELECT sequence, status FROM edr_export_status WHERE kind = " + std::to_string(kind)));
        for (std::string sequence, status; rows >> sequence >> status;)
            result[sequence] = status;
        return result;
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> s_database;
    dbc::ConnectionManager connections{
        log, std::make_unique<dbc::my_sql::DriverImpl>(), s_database->settings(), nullptr, false, false, false};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::FakeDataAccessFactory factory{&connections, *catalogue, log};
};

std::unique_ptr<vqtest::MariaDbDatabase> EdrDataExport::s_database;

// The exporter's decisions over fakes of the export and configuration areas: nothing stored to export
// unless a test scripts it.
class EdrDataExportOverAreas : public EdrDataExportFixture
{
protected:
    nimbra::EdrDataExporter::DataAreas areas()
    {
        return [this] {
            return std::make_tuple(std::shared_ptr<da::ICloudExportData>(exports),
                                   std::shared_ptr<da::IConfigurationData>(settings));
        };
    }

    std::shared_ptr<vqtest::FakeCloudExportData> exports = std::make_shared<vqtest::FakeCloudExportData>();
    std::shared_ptr<vqtest::FakeConfigurationData> settings = std::make_shared<vqtest::FakeConfigurationData>();
};

const std::string Succeeded =
    "tovra_uuid: \"" + std::string(ConsoleUuid) + "\" result: MIGRATION_ATTEMPT_RESULT_SUCCEEDED";
const std::string Failed = "tovra_uuid: \"" + std::string(ConsoleUuid) + "\" result: MIGRATION_ATTEMPT_RESULT_FAILED";

TEST_F(EdrDataExport, APendingServerExportsEverythingOnceAndTheNextStartSaysSo)
{
    seedRulesAndExclusions();
    seedBlockedExecutables();
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter) << "PENDING starts the export";
    ASSERT_TRUE(exporter->run(da::supplyDataAreas<da::ICloudExportData, da::IConfigurationData>(factory)));
    exporter.reset();

    const auto rulesStream = s_cloud->calls("MigrateRulesAndExclusions");
    ASSERT_EQ(rulesStream.size(), 3u) << "the instance settings, the rule, the exclusion, one batch each";
    EXPECT_NE(rulesStream[0].at("request").find("instance_settings { min_enabled_severity_score: 39 }"),
              std::string::npos)
        << rulesStream[0].at("request");
    EXPECT_NE(rulesStream[1].at("request").find("request_id: 2000000000042"), std::string::npos);
    EXPECT_NE(rulesStream[1].at("request").find("active_actions: RULE_ACTION_TRIGGER_DETECTION active_actions: "
                                                "RULE_ACTION_BLOCK_PROCESS_EXECUTABLE"),
              std::string::npos)
        << rulesStream[1].at("request");
    EXPECT_NE(rulesStream[2].at("request").find("request_id: 3000000000042"), std::string::npos);
    const auto blockedStream = s_cloud->calls("Migrate");
    ASSERT_EQ(blockedStream.size(), 2u);
    EXPECT_NE(blockedStream[0].at("request").find("tenant_uuid: \"7e7e7e7e-7e7e-4e7e-8e7e-7e7e7e7e7e7e\""),
              std::string::npos)
        << blockedStream[0].at("request");
    EXPECT_NE(blockedStream[0].at("request").find("static_group_uuids: \"33333333-3333-3333-3333-333333333333\""),
              std::string::npos);

    EXPECT_EQ(statuses(1), (std::map<std::string, std::string>{
                               {"2000000000042", "1"}, {"3000000000042", "1"}, {"4000000000000", "1"}}))
        << "sent; the summary named no failure";
    EXPECT_EQ(statuses(0), (std::map<std::string, std::string>{{"3000000000042", "2"}, {"3000000000043", "2"}}))
        << "each answered as migrated";
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Succeeded});
    EXPECT_TRUE(migrated());
    EXPECT_TRUE(idResetPending());
    EXPECT_TRUE(log.contains("EdrDataExporter: Data successfully exported"));

    log.clear();
    EXPECT_FALSE(create());
    EXPECT_TRUE(log.contains("EdrDataExporter: Data already exported"));
    EXPECT_EQ(s_cloud->calls("GetInstanceRoutingState").size(), 1u) << "the orchestrator is not asked again";
}

TEST_F(EdrDataExport, AFailedEntryIsStoredAndReportedAndLeavesTheServerUnmigrated)
{
    struct Case
    {
        const char* failing;
        int kind;
        std::map<std::string, std::string> statuses;
        std::size_t blockedRequests;
    };
    const std::vector<Case> cases = {
        {"2000000000042", 1, {{"2000000000042", "4"}, {"3000000000042", "1"}, {"4000000000000", "1"}}, 0},
        {"3000000000043", 0, {{"3000000000042", "2"}, {"3000000000043", "4"}}, 2},
    };
    seedRulesAndExclusions();
    seedBlockedExecutables();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing);
        s_cloud->reset();
        query("DELETE FROM edr_export_status");
        s_cloud->set("fail", c.failing);
        configure();
        auto exporter = create();
        ASSERT_TRUE(exporter);
        EXPECT_FALSE(exporter->run(da::supplyDataAreas<da::ICloudExportData, da::IConfigurationData>(factory)));
        EXPECT_EQ(statuses(c.kind), c.statuses);
        EXPECT_EQ(s_cloud->calls("Migrate").size(), c.blockedRequests)
            << "the blocked executables follow only a complete rules export";
        EXPECT_EQ(recordedResults(), std::vector<std::string>{Failed});
        EXPECT_FALSE(migrated());
        EXPECT_FALSE(idResetPending());
    }
}

TEST_F(EdrDataExport, AKindWithoutEntriesDoesNotHoldTheOthersBack)
{
    query("INSERT INTO rules (id, family_id, guid, name, xml, enabled, status, actions) VALUES"
          "(42, 40, UNHEX('42424242424242424242424242424242'), 'custom', '<rule>mine</rule>', 1, 0, 1)");
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_TRUE(exporter->run(da::supplyDataAreas<da::ICloudExportData, da::IConfigurationData>(factory)))
        << "rules without exclusions and no blocked executables";
    EXPECT_EQ(s_cloud->calls("MigrateRulesAndExclusions").size(), 2u);
    EXPECT_TRUE(log.contains("BlockedEntitiesExporter: Data export completed \u2013 no data to export"));
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Succeeded});
    EXPECT_TRUE(migrated());
}

TEST_F(EdrDataExportOverAreas, FlagsThatCannotBeStoredTurnTheSuccessIntoAFailure)
{
    configure({}, false);
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_FALSE(exporter->run(areas()));
    EXPECT_TRUE(log.contains("EdrDataExporter: Unable to store the migration flags"));
    EXPECT_EQ(recordedResults(), (std::vector<std::string>{Succeeded, Failed}));
    EXPECT_FALSE(migrated());
}

TEST_F(EdrDataExportOverAreas, OnlyAPendingCloudServerNotYetMigratedExports)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> changed;
        const char* status;
        const char* line;
        std::size_t statusQueries;
    };
    const std::vector<Case> cases = {
        {"not a cloud server", {{"Server.Cloud", "false"}}, "1", "EdrDataExporter: Data export is disabled", 0},
        {"export disabled",
         {{"NimbraDataExporter.Enabled", "false"}},
         "1",
         "EdrDataExporter: Data export is disabled",
         0},
        {"already migrated", {{"Server.EdrDataMigrated", "true"}}, "1", "EdrDataExporter: Data already exported", 0},
        {"microservices off",
         {{"NimbraMicroservices.Enabled", "false"}},
         "1",
         "EdrDataExporter: Migration Orchestrator API is not enabled, skipping data export",
         0},
        {"disabled", {}, "4", "EdrDataExporter: Migration status = DISABLED", 1},
        {"failed before", {}, "2", "EdrDataExporter: Migration status = FAILED", 1},
        {"succeeded before", {}, "3", "EdrDataExporter: Migration status = SUCCEEDED", 1},
        {"unknown value", {}, "7", "EdrDataExporter: Migration status = UNSPECIFIED", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_cloud->reset();
        log.clear();
        s_cloud->set("status", c.status);
        configure(c.changed);
        EXPECT_FALSE(create());
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(s_cloud->calls("GetInstanceRoutingState").size(), c.statusQueries);
        EXPECT_TRUE(recordedResults().empty());
    }
}

TEST_F(EdrDataExportOverAreas, ADatabaseThatCannotBeReadFailsTheExportAndTheOrchestratorHearsOfIt)
{
    exports->script.refuse("getRulesExclusionsExportDataCount");
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_FALSE(exporter->run(areas()));
    EXPECT_TRUE(log.contains("EdrDataExporter: Failed to export data"));
    EXPECT_TRUE(s_cloud->calls("MigrateRulesAndExclusions").empty());
    EXPECT_TRUE(s_cloud->calls("Migrate").empty()) << "the blocked executables follow only a complete rules export";
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Failed});
    EXPECT_FALSE(migrated());
    EXPECT_FALSE(idResetPending());
}

TEST_F(EdrDataExport, AStopDuringTheStreamCancelsItWithoutMarkingAnythingMigrated)
{
    seedBlockedExecutables();
    s_cloud->set("hold", "");
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    std::atomic<bool> finished{false};
    bool result = true;
    std::thread runner([&] {
        result = exporter->run(da::supplyDataAreas<da::ICloudExportData, da::IConfigurationData>(factory));
        finished = true;
    });
    EXPECT_TRUE(vqtest::eventually([&] { return std::filesystem::exists(s_cloud->dir() / "held"); }));
    EXPECT_FALSE(finished) << "the stream is held open";
    utils::getStopEvent().set();
    EXPECT_TRUE(vqtest::eventually([&] { return finished.load(); })) << "the reader ended with the call";
    runner.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(vqtest::eventually([&] { return !s_cloud->calls("cancelled").empty(); }));
    EXPECT_EQ(statuses(0), (std::map<std::string, std::string>{{"3000000000042", "1"}, {"3000000000043", "1"}}))
        << "sent, none answered";
    EXPECT_FALSE(migrated());
    EXPECT_FALSE(idResetPending());
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Failed});
}

TEST_F(EdrDataExportOverAreas, RefusesWhatItCannotSendBeforeAnyCall)
{
    configure();
    auto client = microservice_api::createMigrationOrchestratorApi(configuration.get(), &log, &channel);
    const microservice_api::OperationContext context("service-token", false);
    for (const nimbra::ExportMigrationStatus status :
         {nimbra::ExportMigrationStatus::PENDING, nimbra::ExportMigrationStatus::UNSPECIFIED})
        EXPECT_THROW(
            {
                try
                {
                    client->setMigrationStatus(context, status);
                }
                catch (const microservice_api::MigrationOrchestratorApiError& e)
                {
                    EXPECT_STREQ(e.what(), "Migration status can only be set to SUCCEEDED or FAILED");
                    throw;
                }
            },
            microservice_api::MigrationOrchestratorApiError);
    EXPECT_TRUE(recordedResults().empty());

    // The ingress settings refuse such a server as well; the channel of before stands in for one.
    const microservice_api::MicroserviceChannel kept = channel;
    EXPECT_ANY_THROW(configure({{"TalisoServer.Uuid", ""}}));
    channel = kept;
    try
    {
        create();
        ADD_FAILURE() << "a server without the console's UUID cannot ask the orchestrator";
    }
    catch (const microservice_api::MigrationOrchestratorApiError& e)
    {
        EXPECT_STREQ(e.what(), "Can't obtain VQC or Tovra UUIDs");
    }
    EXPECT_TRUE(s_cloud->calls("GetInstanceRoutingState").empty());
}

TEST_F(EdrDataExport, AnUnavailableStreamIsTriedOnceMoreFromTheStart)
{
    seedRulesAndExclusions();
    s_cloud->set("unavailable", "");
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_FALSE(exporter->run(da::supplyDataAreas<da::ICloudExportData, da::IConfigurationData>(factory)));
    const auto rulesStream = s_cloud->calls("MigrateRulesAndExclusions");
    ASSERT_EQ(rulesStream.size(), 6u) << "two attempts of three requests";
    EXPECT_EQ(rulesStream[3].at("request"), rulesStream[0].at("request")) << "the second starts again";
    EXPECT_TRUE(log.contains("EdrDataExporter: Failed to export data"));
    EXPECT_TRUE(log.contains("Max retries exceeded, last status: the fake is not ready (14)"));
    EXPECT_TRUE(s_cloud->calls("Migrate").empty());
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Failed});
    EXPECT_FALSE(migrated());
}

}  // namespace
