#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/NoisyClientsEventData.h"
#include "db/access/RuleFlags.h"
#include "db/access/RulesContentRecords.h"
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
#include "support/FakeAutoExclusionsData.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeRulesEditingData.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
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

// The noisy processes as scripted, the settings they were asked with and the processes marked filtered kept;
// as the area does, a process marked filtered is no longer among the noisy ones.
class NoisyStatistics : public vqtest::FakeAutoExclusionsData
{
public:
    da::NoisyClientsEventData
    getLastDayNoisyClientsProcessesData(const da::AutomaticEventFilterConfiguration& config) override
    {
        asked.push_back(config);
        da::NoisyClientsEventData noisy = FakeAutoExclusionsData::getLastDayNoisyClientsProcessesData(config);
        std::erase_if(noisy.entries, [this](const da::NoisyClientProcess& entry) {
            return std::find(filtered.begin(), filtered.end(), entry.processId) != filtered.end();
        });
        return noisy;
    }
    void markProcessAsAutoFiltered(std::int64_t processId) override
    {
        FakeAutoExclusionsData::markProcessAsAutoFiltered(processId);
        filtered.push_back(processId);
    }
    std::vector<da::AutomaticEventFilterConfiguration> asked;
    std::vector<std::int64_t> filtered;
};

// The rules stored, with what they were stored with; the ids from the script.
class RulesStored : public vqtest::FakeRulesEditingData
{
public:
    struct Stored
    {
        da::RuleToStore rule;
        std::string xml;
        bool valid = false;
        std::vector<int> targets;
        std::uint32_t flags = 0;
        bool replaceTargets = false;
    };
    sql_common::RuleIds updateRuleByGuid(const da::RuleToStore& rule, std::string_view xml, bool valid,
                                         const std::vector<int>& targets, da::RuleFlags flags, bool replaceTargets,
                                         audit_log::IAuditContext* audit,
                                         boost::optional<unsigned int> buildNumber) override
    {
        const auto ids = FakeRulesEditingData::updateRuleByGuid(rule, xml, valid, targets, flags, replaceTargets, audit,
                                                                buildNumber);
        stored.push_back({rule, std::string(xml), valid, targets, flags.bits, replaceTargets});
        return ids;
    }
    std::vector<Stored> stored;
};

class FilterChanges : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++changes;
        return true;
    }
    int changes = 0;
};

class FilterReloads : public rules::IRuleEngineReloader
{
public:
    void markForReload() override { ++reloads; }
    int reloads = 0;
};

class FiltersAnnounced : public vqtest::NullNotificationHandler
{
public:
    void onAutomaticFilterCreated(const da::AutoGeneratedEventFilterData& data) override { filters.push_back(data); }
    std::vector<da::AutoGeneratedEventFilterData> filters;
};

// Fails when asked for the computer a second time, after the first filter is stored.
class ComputersFailingSecondTime : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr findById(int id) override
    {
        if (failSecond && ++asked == 2)
            throw std::runtime_error("groups unreachable");
        return FakeGroupsManager::findById(id);
    }
    bool failSecond = false;
    int asked = 0;
};

// A process of computer 100 with its shares of files, network, registry, HTTP and DNS events.
da::NoisyClientProcess noisyProcess(std::int64_t processId, const std::u16string& file, std::array<float, 5> shares)
{
    da::NoisyClientProcess entry;
    entry.computerEventsShare = 1;
    entry.computerName = u"pc-noisy";
    entry.computerId = 100;
    entry.processId = processId;
    entry.moduleEventsShare = 0.5;
    entry.mountPoint = 1;
    entry.modulePath = u"apps\\" + file;
    entry.fileName = file;
    entry.operationShares = shares;
    return entry;
}

// The filters over fakes of their areas: computer 100's process 500 writes files (2/3 of its events) and
// asks DNS (1/3); its process 501 only starts processes, which no operation group filters.
class AutomaticEventFilterDecisionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        groups.nodes[100] = std::make_shared<vqtest::FakeTreeNode>(100, da::NodeInfo(u"pc-noisy", {}));
        noisy.entries = {noisyProcess(500, u"noisy.exe", {2.0F / 3, 0, 0, 0, 1.0F / 3}),
                         noisyProcess(501, u"quiet.exe", {0, 0, 0, 0, 0})};
        statistics->script.answer("getLastDayNoisyClientsProcessesData", noisy);
        rules->script.answer("updateRuleByGuid", sql_common::RuleIds{31, 31});
    }

    std::unique_ptr<rules::AutomaticEventFilters> make(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return std::make_unique<rules::AutomaticEventFilters>(rules::AutomaticEventFilters::Collaborators{
            log, *configuration,
            [this] {
                return std::make_tuple(std::shared_ptr<da::IAutoExclusionsData>(statistics),
                                       std::shared_ptr<da::IRulesEditingData>(rules));
            },
            groups, agents, vqtest::realTime(), nullptr, &notifications, nullptr, &reloader});
    }

    vqtest::TempDir dir{"vq-autofilter-decisions"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    da::NoisyClientsEventData noisy;
    std::shared_ptr<NoisyStatistics> statistics = std::make_shared<NoisyStatistics>();
    std::shared_ptr<RulesStored> rules = std::make_shared<RulesStored>();
    ComputersFailingSecondTime groups;
    FilterChanges agents;
    FilterReloads reloader;
    FiltersAnnounced notifications;
};

TEST_F(AutomaticEventFilterDecisionsTest, SettingsDecideWhetherAndWhatIsFiltered)
{
    make("[Server_AutomaticEventFilterGeneration]\ndisabled=1\n")->runAfterPurge();
    make("[Server]\nfilterOutDatabaseEvents=-1\n")->runAfterPurge();
    make("[Server]\nfilterOutDatabaseEvents=32767\n")->runAfterPurge();
    EXPECT_TRUE(statistics->asked.empty()) << "neither disabled nor turned off filtering asks for noisy clients";

    // A share no operation group reaches.
    make("[Server_AutomaticEventFilterGeneration]\neventTypePercentageForProcess=70\n")->runAfterPurge();
    ASSERT_EQ(statistics->asked.size(), 1u);
    EXPECT_FLOAT_EQ(statistics->asked[0].eventTypePercentageForProcess, 0.7F);
    EXPECT_FLOAT_EQ(statistics->asked[0].clientThresholdInStdDev, 3.0F);
    EXPECT_EQ(statistics->asked[0].maximumNumberOfClients, 10u);
    EXPECT_FLOAT_EQ(statistics->asked[0].processPercentageOfEventsForClient, 0.1F);
    EXPECT_EQ(rules->script.count("updateRuleByGuid"), 0u);
    for (const char* mode : {"40000", "-2"})
        EXPECT_THROW(make(fmt::format("[Server]\nfilterOutDatabaseEvents={}\n", mode))->runAfterPurge(),
                     std::runtime_error);

    // An unknown computer is skipped with its error line.
    groups.nodes.clear();
    make("")->runAfterPurge();
    EXPECT_TRUE(log.contains("Failed to add auto generated filter, invalid target: 100"));
    EXPECT_EQ(rules->script.count("updateRuleByGuid"), 0u);
    EXPECT_TRUE(statistics->filtered.empty());
    EXPECT_TRUE(notifications.filters.empty());
    EXPECT_EQ(reloader.reloads, 0);
    EXPECT_EQ(agents.changes, 0);
}

// A failure part-way leaves the filters stored before it in force: they are announced and the engine
// reloads them all the same.
TEST_F(AutomaticEventFilterDecisionsTest, FiltersStoredBeforeAFailureAreAnnouncedAndLoaded)
{
    // A second noisy process on the same computer, so that the run stores one filter before it fails.
    noisy.entries[1].operationShares = {1, 0, 0, 0, 0};
    statistics->script.answer("getLastDayNoisyClientsProcessesData", noisy);
    groups.failSecond = true;
    make("")->runAfterPurge();
    EXPECT_TRUE(log.contains("Failed auto generate event filter rule."));
    EXPECT_EQ(rules->script.count("updateRuleByGuid"), 1u);
    EXPECT_EQ(statistics->filtered, (std::vector<std::int64_t>{500}));
    ASSERT_EQ(notifications.filters.size(), 1u);
    EXPECT_EQ(notifications.filters[0].ruleId, 31);
    EXPECT_EQ(notifications.filters[0].ruleName, "Auto-filter for \"noisy.exe\" on \"pc-noisy\"");
    EXPECT_EQ(reloader.reloads, 1);
    EXPECT_GE(agents.changes, 1);
}

// The noisy process that writes files and asks DNS gets one drop-event rule aimed at its computer, stored
// as an automatic filter; it is marked filtered, announced and loaded, and the next run finds nothing more.
TEST_F(AutomaticEventFilterDecisionsTest, TheNoisyProcessGetsOneDropEventRuleForItsComputerOnce)
{
    // Its module is well signed: the rule names the file and the signer.
    noisy.entries[0].signer = da::NoisyClientSigner{u"Maker", 90};
    statistics->script.answer("getLastDayNoisyClientsProcessesData", noisy);
    auto filters = make("");
    filters->runAfterPurge();

    ASSERT_EQ(rules->stored.size(), 1u);
    const auto& stored = rules->stored[0];
    EXPECT_EQ(stored.rule.category, u"AUTO_GENERATED");
    EXPECT_EQ(stored.rule.actions, 128u) << "drop the event";
    EXPECT_EQ(stored.rule.severityScore, 20);
    EXPECT_EQ(stored.rule.name, u"Auto-filter for \"noisy.exe\" on \"pc-noisy\"");
    EXPECT_EQ(stored.flags, 4u) << "automatically generated";
    EXPECT_TRUE(stored.valid) << "enabled";
    EXPECT_TRUE(stored.replaceTargets);
    EXPECT_EQ(stored.targets, (std::vector<int>{100}));
    EXPECT_NE(stored.xml.find("value=\"noisy.exe\""), std::string::npos) << stored.xml;
    EXPECT_NE(stored.xml.find("value=\"Maker\""), std::string::npos) << stored.xml;
    EXPECT_NE(stored.xml.find("<!--Below operations are 66.7% of process events-->"), std::string::npos) << stored.xml;
    EXPECT_NE(stored.xml.find("<!--Below operations are 33.3% of process events-->"), std::string::npos) << stored.xml;
    EXPECT_EQ(statistics->filtered, (std::vector<std::int64_t>{500}));
    ASSERT_EQ(notifications.filters.size(), 1u);
    EXPECT_EQ(notifications.filters[0].ruleName, "Auto-filter for \"noisy.exe\" on \"pc-noisy\"");
    EXPECT_EQ(notifications.filters[0].ruleId, 31);
    EXPECT_EQ(reloader.reloads, 1);
    EXPECT_EQ(agents.changes, 1);

    // The filtered process no longer counts: the next run finds nothing more to filter.
    filters->runAfterPurge();
    EXPECT_EQ(rules->stored.size(), 1u);
    EXPECT_EQ(notifications.filters.size(), 1u);
    EXPECT_EQ(reloader.reloads, 1);
}

}  // namespace
