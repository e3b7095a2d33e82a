#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/NoisyClientsEventData.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/autofilter/AutoFilterRuleBuilder.h"
#include "rules/autofilter/AutomaticEventFilters.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/loading/CreateRulesEngine.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

da::NoisyClientProcess process(std::array<float, 5> shares, std::optional<da::NoisyClientSigner> signer)
{
    da::NoisyClientProcess entry;
    entry.computerName = u"pc-1";
    entry.fileName = u"tool.exe";
    entry.mountPoint = 1;  // %SYSTEM%
    entry.modulePath = u"tools\\tool.exe";
    entry.moduleEventsShare = 0.1234;
    entry.operationShares = shares;
    entry.signer = std::move(signer);
    return entry;
}

// An operation on every event of its type, as the builder writes it.
std::string anyOf(const std::string& type)
{
    return "            <operation type=\"" + type +
           "\">\n                <operator type=\"AND\" />\n            </operation>\n";
}

TEST(AutoFilterRuleBuilder, WritesTheGroupsAboveTheShareAndIdentifiesTheModuleBySignature)
{
    const auto unsigned75 = process({0.5F, 0, 0.05F, 0, 0.2F}, da::NoisyClientSigner{u"Maker", 75});
    rules::AutoFilterRuleBuilder builder(unsigned75, 0.1F);
    EXPECT_EQ(builder.build(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<rule>\n"
              "    <description>\n"
              "        <name>Auto-filter for \"tool.exe\" on \"pc-1\"</name>\n"
              "        <category>AUTO_GENERATED</category>\n"
              "        <severity>20</severity>\n"
              "    </description>\n"
              "    <action name=\"DropEvent\" />\n"
              "    <definition>\n"
              "        <process>\n"
              "            <operator type=\"and\">\n"
              "                <!--This module is responsible for 12.3% of all events recorded for this machine-->\n"
              "                <condition component=\"FileItem\" property=\"FullPath\" condition=\"is\" "
              "value=\"%SYSTEM%\\tools\\tool.exe\" />\n"
              "            </operator>\n"
              "        </process>\n"
              "        <operations>\n"
              "            <!--Below operations are 50.0% of process events-->\n" +
                  anyOf("WriteFile") + anyOf("DeleteFile") + anyOf("RenameFile") + anyOf("TruncateFile") +
                  anyOf("ReadFile") + anyOf("CreateNamedPipe") +
                  "            <!--Below operations are 20.0% of process events-->\n" + anyOf("DnsRequest") +
                  "        </operations>\n"
                  "    </definition>\n"
                  "</rule>\n");
    EXPECT_EQ(builder.ruleName(), "Auto-filter for \"tool.exe\" on \"pc-1\"");

    for (std::int32_t score : {80, 90})
    {
        const auto wellSigned = process({0, 0.5F, 0, 0, 0}, da::NoisyClientSigner{u"Maker & Co", score});
        const std::string xml = rules::AutoFilterRuleBuilder(wellSigned, 0.1F).build();
        EXPECT_NE(
            xml.find("<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"tool.exe\" />"
                     "\n                <condition component=\"Module\" property=\"SignerName\" condition=\"is\" "
                     "value=\"Maker &amp; Co\" />\n                <condition component=\"Module\" "
                     "property=\"SignatureType\" condition=\"greaterOrEqual\" value=\"Valid\" />"),
            std::string::npos)
            << xml;
        EXPECT_EQ(xml.find("FullPath"), std::string::npos);
    }
}

// What the builder writes is a rule the engine takes, and it drops the module's writes and nothing else.
TEST(AutoFilterRuleBuilder, TheRuleCompilesAndDropsTheModulesEventsOfItsOperations)
{
    vqtest::TempDir dir{"vq-autofilter-engine"};
    std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    vqtest::NullModuleInfoCache modules;
    vqtest::FakeGroupsManager groups;
    vqtest::RecordingTelemetry telemetry;
    const auto engine =
        rules::createRulesEngine(log, configuration, modules, groups, telemetry, utils::defaultTimeSource(), true);
    // Unsigned and weakly signed modules are both named by their full path: each rule drops the write.
    std::int32_t id = 0;
    for (const auto& signer :
         {std::optional<da::NoisyClientSigner>{}, std::optional<da::NoisyClientSigner>{{u"Maker", 75}}})
    {
        ++id;
        const std::string xml = rules::AutoFilterRuleBuilder(process({0.5F, 0, 0, 0, 0}, signer), 0.1F).build();
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(xml.c_str()));
        rules::RuleMetadata metadata;
        utils::ErrorInfo error;
        ASSERT_TRUE(engine->addRuleNode(metadata, document.document_element(), rules::RuleId{id}, rules::RuleId{id}, {},
                                        error, true, std::nullopt, std::nullopt, std::nullopt))
            << error.messages.render() << "\n"
            << xml;
    }
    vqtest::RecordingEventsConsumer out;
    const auto evaluator = engine->createEvaluator(nullptr, 0, out);
    const auto processOf = [](std::int64_t key, const char16_t* path) {
        auto info = std::make_shared<events::ProcessInfo>();
        info->uniqueIdentifier = key;
        info->pid = static_cast<std::uint32_t>(key);
        info->imagePath = events::PrefixedPath::fromFullPath(path, 0);
        return info;
    };
    const auto write = [](events::ProcessInfoPtr by) {
        events::FileIoReadWriteEvent event(std::move(by), {});
        event.type = 68;
        return event;
    };
    auto own = write(processOf(2, u"%SYSTEM%\\Tools\\TOOL.exe"));
    evaluator->consume(own);
    EXPECT_EQ(out.ofType<events::DropEvent>().size(), 2u);
    auto elsewhere = write(processOf(3, u"%SYSTEM%\\Other\\tool.exe"));
    evaluator->consume(elsewhere);
    events::DnsResolveEvent lookup(processOf(4, u"%SYSTEM%\\tools\\tool.exe"), {});
    evaluator->consume(lookup);
    EXPECT_EQ(out.ofType<events::DropEvent>().size(), 2u);
}

class CountingChangeHandler : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++changes;
        return true;
    }
    int changes = 0;
};

class CountingReloader : public rules::IRuleEngineReloader
{
public:
    void markForReload() override { ++reloads; }
    int reloads = 0;
};

class RecordingNotifications : public vqtest::NullNotificationHandler
{
public:
    void onAutomaticFilterCreated(const da::AutoGeneratedEventFilterData& data) override { filters.push_back(data); }
    std::vector<da::AutoGeneratedEventFilterData> filters;
};

// The filters over a MariaDB database with the shipped schema: which processes the day's events make
// noisy, and what a filter stores and marks.
class AutomaticEventFiltersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { data = std::make_unique<vqtest::ShippedDataAccess>("autofilter"); }
    static void TearDownTestSuite() { data.reset(); }

    void SetUp() override
    {
        data->query("DELETE FROM rules; DELETE FROM object_targets; DELETE FROM events; DELETE FROM processes;"
                    "DELETE FROM modules; DELETE FROM modules_file; DELETE FROM modules_directory;"
                    "DELETE FROM auto_filtered_processes; DELETE FROM clients_groups WHERE id >= 100;"
                    "INSERT INTO modules (moduleId, processSignerName, processSignType) VALUES (1, 'Maker', 90),"
                    " (2, NULL, NULL);"
                    "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'noisy.exe'), (2, 'quiet.exe');"
                    "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\apps')");
        // Twenty quiet computers with ten events each, and one with a thousand.
        std::string groupsSql =
            "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (100, 1, 'pc-noisy', 0)";
        std::string processesSql = "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId,"
                                   " fileId, dirId, cmdLineId, integrityLevel, p_last_used) VALUES"
                                   " (500, 1, 1, 100, UTC_TIMESTAMP(), 0, 1, 1, 0, 3, UTC_DATE()),"
                                   " (501, 2, 2, 100, UTC_TIMESTAMP(), 0, 2, 1, 0, 3, UTC_DATE())";
        std::string eventsSql = "INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ";
        long long eventId = 0;
        auto addEvents = [&](int client, long long processId, int opcode, int count) {
            for (int i = 0; i < count; ++i)
            {
                const char* separator = eventId == 0 ? "" : ",";
                ++eventId;
                eventsSql +=
                    fmt::format("{}({}, {}, UTC_TIMESTAMP(), {}, {})", separator, eventId, client, opcode, processId);
            }
        };
        for (int client = 101; client <= 120; ++client)
        {
            groupsSql += fmt::format(", ({}, 1, 'pc-{}', 0)", client, client);
            processesSql +=
                fmt::format(", ({}, 1, 2, {}, UTC_TIMESTAMP(), 0, 2, 1, 0, 3, UTC_DATE())", client * 10, client);
            addEvents(client, client * 10, 20, 10);
        }
        addEvents(100, 500, 20, 600);  // file writes
        addEvents(100, 500, 54, 300);  // DNS requests
        addEvents(100, 501, 1, 100);   // process starts: no group to filter
        data->query(groupsSql + ";" + processesSql + ";" + eventsSql);
        groups.nodes[100] = std::make_shared<vqtest::FakeTreeNode>(100, da::NodeInfo(u"pc-noisy", {}));
    }

    std::unique_ptr<rules::AutomaticEventFilters> make(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return std::make_unique<rules::AutomaticEventFilters>(rules::AutomaticEventFilters::Collaborators{
            log, *configuration, da::supplyDataAreas<da::IAutoExclusionsData, da::IRulesEditingData>(*data), groups,
            agents, vqtest::realTime(), nullptr, &notifications, nullptr, &reloader});
    }

    static std::string q(const std::string& sql)
    {
        std::string answer = data->query(sql);
        while (!answer.empty() && answer.back() == '\n')
            answer.pop_back();
        return answer;
    }

    static inline std::unique_ptr<vqtest::ShippedDataAccess> data;
    vqtest::TempDir dir{"vq-autofilter"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeGroupsManager groups;
    CountingChangeHandler agents;
    CountingReloader reloader;
    RecordingNotifications notifications;
};

TEST_F(AutomaticEventFiltersTest, TheNoisyProcessGetsOneDropEventRuleForItsComputerOnce)
{
    auto filters = make("");
    filters->runAfterPurge();

    // The data access logs through its own sink.
    EXPECT_TRUE(data->log.contains("Detected noisy clients count: 1 list: \"pc-noisy\"("));
    ASSERT_EQ(notifications.filters.size(), 1u);
    EXPECT_EQ(notifications.filters[0].ruleName, "Auto-filter for \"noisy.exe\" on \"pc-noisy\"");
    EXPECT_EQ(q("SELECT CONCAT(category, '|', actions, '|', flags, '|', enabled, '|', severity_score) FROM rules"),
              "AUTO_GENERATED|128|4|1|20");
    EXPECT_EQ(q(fmt::format("SELECT id FROM rules")), std::to_string(notifications.filters[0].ruleId));
    EXPECT_EQ(q("SELECT GROUP_CONCAT(group_id) FROM object_targets"), "100");
    EXPECT_EQ(q("SELECT GROUP_CONCAT(processId) FROM auto_filtered_processes"), "500");
    const std::string xml = q("SELECT xml FROM rules");
    EXPECT_NE(xml.find("value=\"noisy.exe\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<!--Below operations are 66.7% of process events-->"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<!--Below operations are 33.3% of process events-->"), std::string::npos) << xml;
    EXPECT_EQ(reloader.reloads, 1);
    EXPECT_EQ(agents.changes, 1);

    // The filtered process no longer counts: the next run finds nothing more to filter.
    filters->runAfterPurge();
    EXPECT_EQ(q("SELECT COUNT(*) FROM rules"), "1");
    EXPECT_EQ(notifications.filters.size(), 1u);
    EXPECT_EQ(reloader.reloads, 1);
}

}  // namespace
