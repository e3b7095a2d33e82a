// The one-time export of a server's data to the cloud, against fake cloud services in Python on 127.0.0.1
// (the orchestrator, the rule-management migration stream and the blocked-executables migration stream,
// which consume the requests, answer them and can fail one entry or hold the stream) and fakes of the data
// areas.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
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
#include "support/Eventually.h"
#include "support/FakeCloudExportData.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace
{

using Fields = std::map<std::string, std::string>;

// Written to the settings as TalisoServer.Uuid and expected back as tovra_uuid in each recorded
// migration result, so Succeeded and Failed below are built from it.
constexpr const char* ConsoleUuid = "c0c0c0c0-1111-4222-8333-444455556666";

// The fake cloud services and the files that steer them.
class FakeMigrationCloud
{
public:
    // The script gets protoc, the proto directory and the temporary directory as its arguments.
    // That directory is the one channel for steering it: set() puts files there, and calls() reads
    // the log of requests back.
    FakeMigrationCloud()
        : m_dir("vq-fake-migration"),
          m_peer(std::vector<std::string>{"/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/migration/fake_migration.py",
                                          VQ_PROTOC, VQ_SOURCE_DIR "/proto", m_dir.path().string()})
    {
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(m_peer.port()); }
    const std::filesystem::path& dir() const { return m_dir.path(); }
    // The tests use two kinds of file: "fail" and "status" carry a value as their text, while
    // "hold" and "unavailable" are written empty and work by being there.
    void set(const std::string& file, const std::string& text) const { vqtest::writeFile(dir() / file, text); }
    // One fake serves the whole suite, so requests and steering files of an earlier test would
    // otherwise leak into the next one's counts. Removing a file that does not exist is no error,
    // so this also works before the first call.
    void reset() const
    {
        for (const char* file : {"calls.txt", "status", "fail", "hold", "held", "unavailable"})
            std::filesystem::remove(dir() / file);
    }

    // Rereads the whole log and returns the requests of one method in the order they were logged,
    // which is why tests may index the result. If nothing has been logged and the file is missing,
    // the read loop never runs and the result is empty.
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
                // Splits at the first equals sign only, so a value may contain more of them:
                // "request=a=b" gives the key "request" and the value "a=b". A part without one
                // becomes a key with an empty value.
                const auto equals = part.find('=');
                fields[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
            }
            if (fields["method"] == method)
                result.push_back(std::move(fields));
        }
        return result;
    }

private:
    // Must stay declared before m_peer: members are initialised in this order, and the peer's
    // argument list needs the path. Destruction runs the other way, so the directory outlives the
    // peer that uses it.
    vqtest::TempDir m_dir;
    vqtest::ScriptPeer m_peer;
};

// Every call is made with the same fixed token, so no token has to be fetched before the exporter
// can talk to the fakes.
class FixedContexts final : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"service-token", false}; }
};

// The exporter's settings, the fake cloud services and the groups tree; the data areas are each suite's.
class EdrDataExportFixture : public ::testing::Test
{
protected:
    // The script is started once per suite, not once per test; SetUp() then clears what the
    // previous test left behind.
    static void SetUpTestSuite() { s_cloud = std::make_unique<FakeMigrationCloud>(); }
    static void TearDownTestSuite() { s_cloud.reset(); }

    // Group 3 is the group both seeded blocked executables refer to, and it is its own tenant and
    // company. Its two identifiers end up in different request fields: 33333333-... as the static
    // group and 7e7e7e7e-... as the tenant, so a mix-up of the two shows in the first export test.
    void SetUp() override
    {
        s_cloud->reset();
        auto tenant = std::make_shared<vqtest::FakeTreeNode>(
            3, utils::MachineKey(u"g", utils::parseUuid("33333333-3333-3333-3333-333333333333")));
        tenant->tenant = da::NodeUuid(utils::parseUuid("7e7e7e7e-7e7e-4e7e-8e7e-7e7e7e7e7e7e"));
        tenant->company = tenant;
        groups.nodes[3] = tenant;
    }

    // The stop event is shared beyond a single test. Left set by the test that stops an export, it
    // would still be set when the next test starts its own.
    void TearDown() override { utils::getStopEvent().reset(); }

    // The settings of a cloud server whose export is enabled, with some of them changed ("Section.Key").
    void configure(const std::map<std::string, std::string>& changed = {}, bool withPolicy = true)
    {
        // BatchSize is 1 so that each entry travels in a request of its own and the tests can
        // count entries by counting requests: settings, one rule and one exclusion make three.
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
            // The path is cut at its first dot: "Server.Cloud" changes the key "Cloud" in section
            // "Server". A path needs that dot, because without one the whole text would be taken
            // as both section and key.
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
        // The policy unit is where the migration flags can be stored; with withPolicy false there
        // is none, and storing them fails. The policy.ini path stays the same for the whole test,
        // and configure() never clears that file.
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            withPolicy ? std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                                           utils::ConfigurationUnit::Kind::Policy)
                       : nullptr);
        // By now the new configuration is already in place. When the ingress settings refuse it
        // and throw, the fixture is left with the new configuration and the channel of the
        // previous call, a state the test of a server without a UUID builds on.
        const auto settings = microservice_api::KelvoDefaultIngressSettings::read(*configuration, nullptr, &log);
        channel = {settings.serverUuid, settings.createChannel()};
    }

    // Needs configure() first, as it dereferences the configuration and passes the channel. The
    // result is null when there is nothing to start, for example when the export is disabled or
    // already done, so tests check the pointer before calling run().
    std::unique_ptr<nimbra::EdrDataExporter> create()
    {
        return nimbra::createEdrDataExporter(
            log, *configuration, channel, groups, [] { return std::make_unique<FixedContexts>(); },
            utils::defaultTimeSource());
    }

    // Both flags default to false, so a key that was never written reads as not migrated and no
    // reset pending. They are read through the same configuration object the exporter was given.
    bool migrated() const { return configuration->getBoolAtPath("Server.EdrDataMigrated", false); }
    bool idResetPending() const { return configuration->getBoolAtPath("Server.OnetimeDbIdResetAfterMigration", false); }
    // Returns the request texts in the order the orchestrator received them. The order matters
    // where a run reports twice, first a success and then a failure.
    std::vector<std::string> recordedResults() const
    {
        std::vector<std::string> results;
        for (Fields& call : s_cloud->calls("RecordMigrationAttempt"))
            results.push_back(call["request"]);
        return results;
    }

    static std::unique_ptr<FakeMigrationCloud> s_cloud;
    // The log and the directory are declared ahead of the configuration built on them, so they are
    // destroyed after it.
    vqtest::RecordingReporter log;
    vqtest::TempDir dir{"vq-export-config"};
    vqtest::FakeGroupsManager groups;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    microservice_api::MicroserviceChannel channel;
};

std::unique_ptr<FakeMigrationCloud> EdrDataExportFixture::s_cloud;

// What the export area holds for the export: the rows of each kind, read in batches from an offset, and the
// cloud's last answer per item, as the status table keeps it (one per kind and item).
class StoredExports : public vqtest::FakeCloudExportData
{
public:
    std::vector<da::BlockedEntityExportData> getBlockedEntitiesExportData(std::uint64_t size,
                                                                          std::uint64_t offset) override
    {
        // Each method asks the script first, under its own name, so a test can refuse one single
        // read and leave the others working.
        script.call<void>("getBlockedEntitiesExportData");
        return slice(blocked, size, offset);
    }
    std::uint64_t getBlockedEntitiesExportDataCount() override
    {
        script.call<void>("getBlockedEntitiesExportDataCount");
        return blocked.size();
    }
    std::vector<da::RuleExportData> getRulesExportData(std::uint64_t size, std::uint64_t offset) override
    {
        script.call<void>("getRulesExportData");
        return slice(rules, size, offset);
    }
    std::vector<da::ExclusionExportData> getExclusionsExportData(std::uint64_t size, std::uint64_t offset) override
    {
        script.call<void>("getExclusionsExportData");
        return slice(exclusions, size, offset);
    }
    da::RulesExclusionsExportCount getRulesExclusionsExportDataCount() override
    {
        // Rules and exclusions are counted in one read, so refusing this name takes away both
        // numbers at once.
        script.call<void>("getRulesExclusionsExportDataCount");
        return {rules.size(), exclusions.size()};
    }
    void setExportDataStatus(const da::ExportStatus& status) override
    {
        script.call<void>("setExportDataStatus");
        std::lock_guard lock(m_mutex);
        // A later status replaces the earlier one of the same item. A blocked executable is stored
        // as 1 when sent and as 2 once answered, and only the 2 remains for the test to see.
        m_statuses[status.kind][std::to_string(status.sequence)] = std::to_string(status.status);
    }

    // The stored status of each exported item of a kind, by its number.
    std::map<std::string, std::string> statuses(int kind) const
    {
        std::lock_guard lock(m_mutex);
        // Looks the kind up without inserting it, as the method is const. A kind nothing was
        // stored for gives an empty map and not an error, so a comparison in a test fails with a
        // readable difference.
        const auto found = m_statuses.find(kind);
        return found == m_statuses.end() ? std::map<std::string, std::string>{} : found->second;
    }
    void clearStatuses()
    {
        std::lock_guard lock(m_mutex);
        m_statuses.clear();
    }

    std::vector<da::RuleExportData> rules;
    std::vector<da::ExclusionExportData> exclusions;
    std::vector<da::BlockedEntityExportData> blocked;

private:
    // Returns the rows from offset on, at most size of them. With three rows, size 2 and offset 2
    // the batch holds one row; an offset at or past the end gives an empty batch.
    template <typename Row>
    static std::vector<Row> slice(const std::vector<Row>& rows, std::uint64_t size, std::uint64_t offset)
    {
        std::vector<Row> batch;
        for (std::uint64_t at = offset; at < rows.size() && batch.size() < size; ++at)
            batch.push_back(rows[at]);
        return batch;
    }

    // Mutable because the const statuses() locks it too. It guards the status table only, not the
    // rows, so tests fill the rows before run() starts.
    mutable std::mutex m_mutex;
    // Kind first, then the item's export number as text. The kind cannot be dropped: 3000000000042
    // is the seeded exclusion under kind 1 and also the first blocked executable under kind 0, and
    // one flat map would mix their statuses.
    std::map<int, std::map<std::string, std::string>> m_statuses;
};

// The exporter's decisions over fakes of the export and configuration areas: nothing stored to export
// unless a test puts it there.
class EdrDataExportOverAreas : public EdrDataExportFixture
{
protected:
    // Hands out shared ownership of the fixture's own fakes each time it is called, so a test can
    // still inspect them after the exporter is gone. The function captures the fixture and must
    // not outlive it.
    nimbra::EdrDataExporter::DataAreas areas()
    {
        return [this] {
            return std::make_tuple(std::shared_ptr<da::ICloudExportData>(exports),
                                   std::shared_ptr<da::IConfigurationData>(settings));
        };
    }

    // A rule and an exclusion of the server's own, as the export reads them.
    void seedRulesAndExclusions()
    {
        da::RuleExportData& rule = exports->rules.emplace_back();
        rule.exportId = 2'000'000'000'042;
        rule.common.uuid = "42424242-4242-4242-4242-424242424242";
        rule.common.enabled = true;
        rule.common.accessGroupUuid = "33333333-3333-3333-3333-333333333333";
        rule.common.authorUuid = "aaaaaaaa-0000-0000-0000-000000000001";
        // 9 is 8 + 1, two bits set, and the first export test expects exactly two active actions
        // in the request built from it.
        rule.actions = 9;
        rule.xmlDefinition = "<rule>mine</rule>";
        da::ExclusionExportData& exclusion = exports->exclusions.emplace_back();
        exclusion.exportId = 3'000'000'000'042;
        exclusion.common.uuid = "e4e4e4e4-e4e4-e4e4-e4e4-e4e4e4e4e4e4";
        exclusion.common.enabled = true;
        exclusion.common.authorUuid = "aaaaaaaa-0000-0000-0000-000000000001";
        // Ties the exclusion to the rule above. The reference to the rule is still valid here
        // because the exclusion was added to a different vector.
        exclusion.ruleUuids = {rule.common.uuid};
        exclusion.name = "mine";
        exclusion.description = "why";
        // The line breaks and tabs matter: calls() splits its log at these characters, so they
        // must arrive there escaped, or this request would fall apart into several records.
        exclusion.definition = "<definition>\n\t<process/>\n</definition>";
    }
    // Two blocked executables of group 3.
    void seedBlockedExecutables()
    {
        da::BlockedEntityExportData& first = exports->blocked.emplace_back();
        // The export number is the entity's id on top of 3'000'000'000'000, here plus 42. Statuses
        // are kept under this number, not under the entity id.
        first.exportId = 3'000'000'000'042;
        first.entityId = 42;
        first.groupId = 3;
        // The hash is optional and has to be created before it can be filled. This entry carries
        // only a SHA-1 and the second one only a SHA-256, so both forms of identity pass through
        // the export.
        first.sha1.emplace();
        first.sha1->fill(0xAB);
        first.responseAction = 2;
        first.targetUuid = "33333333-3333-3333-3333-333333333333";
        first.targetIsGroup = true;
        // Adding the second entry may move the vector's storage, which would leave the reference
        // to the first one dangling. All fields of the first must therefore be set before this
        // line.
        da::BlockedEntityExportData& second = exports->blocked.emplace_back();
        second.exportId = 3'000'000'000'043;
        second.entityId = 43;
        second.groupId = 3;
        second.sha256.emplace();
        second.sha256->fill(0xCD);
        second.signatureType = 80;
        second.responseAction = 1;
        second.targetUuid = "33333333-3333-3333-3333-333333333333";
        second.targetIsGroup = true;
    }
    std::map<std::string, std::string> statuses(int kind) const { return exports->statuses(kind); }

    std::shared_ptr<StoredExports> exports = std::make_shared<StoredExports>();
    std::shared_ptr<vqtest::FakeConfigurationData> settings = std::make_shared<vqtest::FakeConfigurationData>();
};

// The exact one-line text in which the fake logs the request. The conversion to std::string is
// needed because a literal and a character pointer cannot be joined with a plus.
const std::string Succeeded =
    "tovra_uuid: \"" + std::string(ConsoleUuid) + "\" result: MIGRATION_ATTEMPT_RESULT_SUCCEEDED";
const std::string Failed = "tovra_uuid: \"" + std::string(ConsoleUuid) + "\" result: MIGRATION_ATTEMPT_RESULT_FAILED";

TEST_F(EdrDataExportOverAreas, APendingServerExportsEverythingOnceAndTheNextStartSaysSo)
{
    seedRulesAndExclusions();
    seedBlockedExecutables();
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter) << "PENDING starts the export";
    ASSERT_TRUE(exporter->run(areas()));
    // Destroyed before the checks, so what they see has to be in the cloud's log, the status table
    // and the stored flags, and not in the exporter's memory.
    exporter.reset();

    const auto rulesStream = s_cloud->calls("MigrateRulesAndExclusions");
    // The stream's order is fixed and the checks below rely on it: index 0 holds the settings, 1
    // the rule and 2 the exclusion.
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

    // The instance settings have no row in StoredExports, yet they are tracked like the others
    // under a number of their own, 4000000000000. Entries of this kind stay at 1 because only
    // failures are named in the answer.
    EXPECT_EQ(statuses(1), (std::map<std::string, std::string>{
                               {"2000000000042", "1"}, {"3000000000042", "1"}, {"4000000000000", "1"}}))
        << "sent; the summary named no failure";
    // This stream answers each entry, so the final status here is 2, where the rules above stop at
    // 1.
    EXPECT_EQ(statuses(0), (std::map<std::string, std::string>{{"3000000000042", "2"}, {"3000000000043", "2"}}))
        << "each answered as migrated";
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Succeeded});
    EXPECT_TRUE(migrated());
    EXPECT_TRUE(idResetPending());
    EXPECT_TRUE(log.contains("EdrDataExporter: Data successfully exported"));

    // Cleared so that the line expected next can only come from the second create(). That call
    // uses the same configuration, in which the first run has just set the migrated flag.
    log.clear();
    EXPECT_FALSE(create());
    EXPECT_TRUE(log.contains("EdrDataExporter: Data already exported"));
    EXPECT_EQ(s_cloud->calls("GetInstanceRoutingState").size(), 1u) << "the orchestrator is not asked again";
}

// Runs the export once per stream with one failing entry. A failed rule ends the run before the
// blocked executables are sent, so the second stream sees 0 requests; a failed blocked executable
// comes after a complete first stream, so both of its requests are there.
TEST_F(EdrDataExportOverAreas, AFailedEntryIsStoredAndReportedAndLeavesTheServerUnmigrated)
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
        // The seeded rows stay for both cases, while the statuses must go, or those of the first
        // case would show up in the second.
        exports->clearStatuses();
        s_cloud->set("fail", c.failing);
        // The second case can start at all only because a failed run leaves the migrated flag
        // unset; otherwise create() would return null here.
        configure();
        auto exporter = create();
        ASSERT_TRUE(exporter);
        EXPECT_FALSE(exporter->run(areas()));
        // A failure does not undo its neighbours: in the second case the entry ending in 042 keeps
        // its 2 while the one ending in 043 gets 4.
        EXPECT_EQ(statuses(c.kind), c.statuses);
        EXPECT_EQ(s_cloud->calls("Migrate").size(), c.blockedRequests)
            << "the blocked executables follow only a complete rules export";
        EXPECT_EQ(recordedResults(), std::vector<std::string>{Failed});
        EXPECT_FALSE(migrated());
        EXPECT_FALSE(idResetPending());
    }
}

TEST_F(EdrDataExportOverAreas, AKindWithoutEntriesDoesNotHoldTheOthersBack)
{
    da::RuleExportData& rule = exports->rules.emplace_back();
    rule.exportId = 2'000'000'000'042;
    rule.common.uuid = "42424242-4242-4242-4242-424242424242";
    rule.common.enabled = true;
    rule.actions = 1;
    rule.xmlDefinition = "<rule>mine</rule>";
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_TRUE(exporter->run(areas())) << "rules without exclusions and no blocked executables";
    // Two requests: the instance settings, which are sent whatever else there is, and the one
    // rule. The missing exclusions add none.
    EXPECT_EQ(s_cloud->calls("MigrateRulesAndExclusions").size(), 2u);
    EXPECT_TRUE(log.contains("BlockedEntitiesExporter: Data export completed \u2013 no data to export"));
    EXPECT_EQ(recordedResults(), std::vector<std::string>{Succeeded});
    EXPECT_TRUE(migrated());
}

TEST_F(EdrDataExportOverAreas, FlagsThatCannotBeStoredTurnTheSuccessIntoAFailure)
{
    // Nothing is seeded and no policy unit is given, so the export itself succeeds and the only
    // step that can fail is storing the flags.
    configure({}, false);
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_FALSE(exporter->run(areas()));
    EXPECT_TRUE(log.contains("EdrDataExporter: Unable to store the migration flags"));
    // Shows the order of the last steps: the success is reported first, then the flags are stored,
    // and when that fails a second report follows. The orchestrator's latest word is thus the
    // failure, in line with the false that run() returns.
    EXPECT_EQ(recordedResults(), (std::vector<std::string>{Succeeded, Failed}));
    EXPECT_FALSE(migrated());
}

// Each case stops create() at one gate and names the log line of that gate. Gates decided from the
// settings alone make 0 status queries, while those that depend on the orchestrator's answer make
// exactly 1.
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
        // Several cases expect the same line, so a line left from the case before would let the
        // next one pass wrongly.
        log.clear();
        s_cloud->set("status", c.status);
        configure(c.changed);
        EXPECT_FALSE(create());
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(s_cloud->calls("GetInstanceRoutingState").size(), c.statusQueries);
        // A server that does not start an export must not report one either, neither as a success
        // nor as a failure.
        EXPECT_TRUE(recordedResults().empty());
    }
}

TEST_F(EdrDataExportOverAreas, ADatabaseThatCannotBeReadFailsTheExportAndTheOrchestratorHearsOfIt)
{
    // The count is read before the stream is opened, so with it refused not even the instance
    // settings reach the cloud. The run still ends normally with false and reports the failure.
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

TEST_F(EdrDataExportOverAreas, AStopDuringTheStreamCancelsItWithoutMarkingAnythingMigrated)
{
    // Without rules the first stream carries only the instance settings, and the export moves on
    // to the blocked executables, whose stream is the one caught open here.
    seedBlockedExecutables();
    s_cloud->set("hold", "");
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    // Atomic because the test polls it while the runner may be writing it. The plain result below
    // needs no such care, as it is read only after join().
    std::atomic<bool> finished{false};
    bool result = true;
    std::thread runner([&] {
        result = exporter->run(areas());
        finished = true;
    });
    // The stop must not come before the stream is really open, or the run would end on another
    // path than the one tested. The fake creates "held" once it is holding.
    EXPECT_TRUE(vqtest::eventually([&] { return std::filesystem::exists(s_cloud->dir() / "held"); }));
    EXPECT_FALSE(finished) << "the stream is held open";
    utils::getStopEvent().set();
    EXPECT_TRUE(vqtest::eventually([&] { return finished.load(); })) << "the reader ended with the call";
    runner.join();
    EXPECT_FALSE(result);
    // The fake notices the cancellation on its own time, possibly after run() has returned, so its
    // log is polled instead of read once.
    EXPECT_TRUE(vqtest::eventually([&] { return !s_cloud->calls("cancelled").empty(); }));
    // Both entries stay at 1, as the stop neither raises them to migrated nor marks them as
    // failed.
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
                    // Rethrown so that the surrounding check still sees the exception's type after
                    // its text has been compared here.
                    throw;
                }
            },
            microservice_api::MigrationOrchestratorApiError);
    // The two refused values never reached the orchestrator: the client checks the status before
    // it sends anything.
    EXPECT_TRUE(recordedResults().empty());

    // The ingress settings refuse such a server as well; the channel of before stands in for one.
    const microservice_api::MicroserviceChannel kept = channel;
    EXPECT_ANY_THROW(configure({{"TalisoServer.Uuid", ""}}));
    channel = kept;
    try
    {
        // Has to throw. If it returns, even with null, the next line reports the failure.
        create();
        ADD_FAILURE() << "a server without the console's UUID cannot ask the orchestrator";
    }
    catch (const microservice_api::MigrationOrchestratorApiError& e)
    {
        EXPECT_STREQ(e.what(), "Can't obtain VQC or Tovra UUIDs");
    }
    EXPECT_TRUE(s_cloud->calls("GetInstanceRoutingState").empty());
}

// The first attempt is requests 0 to 2 and the second 3 to 5. The retry covers the whole stream
// and not just its remainder, so the fourth request equals the first. After the second attempt the
// run gives up, and the blocked executables are not sent.
TEST_F(EdrDataExportOverAreas, AnUnavailableStreamIsTriedOnceMoreFromTheStart)
{
    seedRulesAndExclusions();
    s_cloud->set("unavailable", "");
    configure();
    auto exporter = create();
    ASSERT_TRUE(exporter);
    EXPECT_FALSE(exporter->run(areas()));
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
