#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/AlarmExclusionProperties.h"
#include "db/access/Exclusion.h"
#include "db/access/RuleInfoForAutoexclusion.h"
#include "db/groups/IGroupsRoot.h"
#include "db/manager/DbPurgeListener.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/autoexclusion/AlarmProperty.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreator.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreatorFactory.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "support/FakeAlarmExclusionPropertiesData.h"
#include "support/FakeAlarmFloodData.h"
#include "support/FakeAlarmLookupsData.h"
#include "support/FakeAutoExclusionsData.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeNotificationsData.h"
#include "support/FakeRulesEditingData.h"
#include "support/FakeTreeNode.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

class CountingChanges : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++changes;
        return true;
    }
    int changes = 0;
};

class NotificationsRecorded : public vqtest::NullNotificationHandler
{
public:
    void onAutomaticExclusionCreated(int exclusionId, int ruleFamilyId, int, const std::string& text) override
    {
        created.push_back({exclusionId, ruleFamilyId});
        texts.push_back(text);
    }
    da::NotificationState getAutomaticExclusionNotificationState(int, int) override
    {
        return da::NotificationState::unknown;
    }
    std::vector<std::pair<int, int>> created;
    std::vector<std::string> texts;
};

class RootGroupOnly : public groups::IGroupsRoot
{
public:
    groups::INodePtr getRoot() override { return root; }
    groups::INodePtr root = std::make_shared<vqtest::FakeTreeNode>(1, da::NodeInfo(u"All", {}));
};

// The configuration rows as a map: read and written by name.
class ConfigurationRows : public vqtest::FakeConfigurationData
{
public:
    std::optional<std::string> getConfigValue(const std::string& name) override
    {
        FakeConfigurationData::getConfigValue(name);
        const auto found = rows.find(name);
        return found == rows.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void setConfigValue(const std::string& name, const std::string& value) override
    {
        FakeConfigurationData::setConfigValue(name, value);
        rows[name] = value;
    }
    bool removeConfigValue(const std::string& name) override
    {
        FakeConfigurationData::removeConfigValue(name);
        return rows.erase(name) != 0;
    }
    std::map<std::string, std::string> rows;
};

class StoredRules : public vqtest::FakeAutoExclusionsData
{
public:
    std::optional<da::RuleInfoForAutoexclusion> getRuleInfoForAutoexclusion(std::int32_t ruleId) override
    {
        FakeAutoExclusionsData::getRuleInfoForAutoexclusion(ruleId);
        const auto found = rules.find(ruleId);
        return found == rules.end() ? std::nullopt : std::optional<da::RuleInfoForAutoexclusion>(found->second);
    }
    // How many stored exclusions not deleted carry each name; none for the others.
    std::optional<int> getExclusionNameCounter(const std::string& name) override
    {
        FakeAutoExclusionsData::getExclusionNameCounter(name);
        const auto found = nameCounters.find(name);
        return found == nameCounters.end() ? std::nullopt : std::optional<int>(found->second);
    }
    std::map<std::int32_t, da::RuleInfoForAutoexclusion> rules;
    std::map<std::string, int> nameCounters;
};

// Each rule's alarms of the period, as their properties are read.
class AlarmsOfThePeriod : public vqtest::FakeAlarmExclusionPropertiesData
{
public:
    bool getAlarmExclusionPropertiesForGivenPeriodAndGroups(std::uint8_t operationType, std::int32_t ruleId,
                                                            utils::TimePoint from, utils::TimePoint to,
                                                            std::int32_t sampleLimit,
                                                            const std::vector<std::int32_t>& groupIds,
                                                            std::vector<da::AlarmExclusionProperties>* records) override
    {
        FakeAlarmExclusionPropertiesData::getAlarmExclusionPropertiesForGivenPeriodAndGroups(
            operationType, ruleId, from, to, sampleLimit, groupIds, records);
        const auto& found = alarms[ruleId];
        records->insert(records->end(), found.begin(), found.end());
        return !records->empty();
    }
    std::map<std::int32_t, std::vector<da::AlarmExclusionProperties>> alarms;
};

class ExclusionsStored : public vqtest::FakeRulesEditingData
{
public:
    std::optional<int> newExclusionForRule(const da::Exclusion& exclusion, const std::string& xml,
                                           const std::vector<int>& targets, const da::AuditActor* actor) override
    {
        FakeRulesEditingData::newExclusionForRule(exclusion, xml, targets, actor);
        stored.push_back({exclusion, xml, targets});
        return static_cast<int>(40 + stored.size());
    }
    struct Stored
    {
        da::Exclusion exclusion;
        std::string xml;
        std::vector<int> targets;
    };
    std::vector<Stored> stored;
};

class RuleLinks : public vqtest::FakeNotificationsData
{
public:
    bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds, const std::vector<int>& familyIds,
                                     const da::AuditActor* actor) override
    {
        FakeNotificationsData::updateExclusionsIdsForRules(exclusionIds, familyIds, actor);
        links.push_back({exclusionIds, familyIds});
        return true;
    }
    std::vector<std::pair<std::vector<int>, std::vector<int>>> links;
};

// One alarm's process: its file, command line and signature.
da::AlarmExclusionProperties processAlarm(std::int64_t alarmId, const std::string& file, const std::string& signer)
{
    da::AlarmExclusionProperties alarm;
    alarm.alarmId = alarmId;
    const auto at = [&](rules::AlarmProperty property) -> std::string& {
        return alarm.values[static_cast<std::size_t>(property)];
    };
    at(rules::AlarmProperty::fileName) = file;
    at(rules::AlarmProperty::filePath) = "c:\\tools";
    at(rules::AlarmProperty::commandLine) = "BACKUP.EXE  /daily";
    at(rules::AlarmProperty::signerName) = signer;
    at(rules::AlarmProperty::signType) = "90";
    return alarm;
}

// The creator over fakes of its areas: rules 5 and 6 raised ten alarms each of the same program in the
// period, rule 7 alarms of two programs in turn.
class LearningPeriodDecisionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rulesData->rules[5] = {5, 5, "Backup copies files",
                               "<rule><definition><operations><operation type=\"WriteFile\"/>"
                               "</operations></definition></rule>"};
        rulesData->rules[6] = {6, 6, "Backup starts", "<rule><definition><process/></definition></rule>"};
        rulesData->rules[7] = {7, 7, "Rare", "<rule/>"};
        for (int i = 1; i <= 30; ++i)
        {
            const int rule = i <= 10 ? 5 : i <= 20 ? 6 : 7;
            const bool other = rule == 7 && i % 2;
            alarms->alarms[rule].push_back(
                processAlarm(i, other ? "tool.exe" : "backup.exe", other ? "Other" : "Maker & Co"));
        }
        counts->script.answer("getAlarmsCountForGivenPeriod",
                              std::vector<std::pair<std::int32_t, std::int64_t>>{{5, 10}, {6, 10}, {7, 10}});
        setPeriod("2024-05-01 00:00:00", "2024-05-08 00:00:00.000");
    }

    void setPeriod(const std::string& start, const std::string& end)
    {
        configurationRows->rows["learningModeStart"] = start;
        configurationRows->rows["learningModeEnd"] = end;
    }

    std::shared_ptr<rules::ILearningPeriodExclusionCreator> make(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        flood = rules::createFloodPreventionHandler(
            log, *configuration, [this] { return std::shared_ptr<da::IAlarmFloodData>(floodData); }, systemTime);
        return rules::createLearningPeriodExclusionCreator(
            log, *configuration, *flood, notifications, changes,
            [this] {
                return std::make_tuple(std::shared_ptr<da::IConfigurationData>(configurationRows),
                                       std::shared_ptr<da::IAutoExclusionsData>(rulesData),
                                       std::shared_ptr<da::IAlarmLookupsData>(counts),
                                       std::shared_ptr<da::IAlarmExclusionPropertiesData>(alarms),
                                       std::shared_ptr<da::IRulesEditingData>(exclusions),
                                       std::shared_ptr<da::INotificationsData>(ruleLinks));
            },
            groups, nullptr, systemTime);
    }

    std::vector<std::int32_t> storedFamilies() const
    {
        std::vector<std::int32_t> families;
        for (const auto& stored : exclusions->stored)
            families.insert(families.end(), stored.exclusion.ruleFamilyIds.begin(),
                            stored.exclusion.ruleFamilyIds.end());
        for (const auto& [exclusionIds, familyIds] : ruleLinks->links)
            families.insert(families.end(), familyIds.begin(), familyIds.end());
        return families;
    }

    vqtest::TempDir dir{"vq-learning"};
    vqtest::RecordingReporter log{Debug};
    utils::SystemTimeSource systemTime;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<rules::FloodPreventionHandler> flood;
    NotificationsRecorded notifications;
    CountingChanges changes;
    RootGroupOnly groups;
    std::shared_ptr<vqtest::FakeAlarmFloodData> floodData = std::make_shared<vqtest::FakeAlarmFloodData>();
    std::shared_ptr<ConfigurationRows> configurationRows = std::make_shared<ConfigurationRows>();
    std::shared_ptr<StoredRules> rulesData = std::make_shared<StoredRules>();
    std::shared_ptr<vqtest::FakeAlarmLookupsData> counts = std::make_shared<vqtest::FakeAlarmLookupsData>();
    std::shared_ptr<AlarmsOfThePeriod> alarms = std::make_shared<AlarmsOfThePeriod>();
    std::shared_ptr<ExclusionsStored> exclusions = std::make_shared<ExclusionsStored>();
    std::shared_ptr<RuleLinks> ruleLinks = std::make_shared<RuleLinks>();
};

TEST_F(LearningPeriodDecisionsTest, APurgeAfterThePeriodTurnsItsNoisyRulesIntoOneSharedExclusion)
{
    auto creator = make("");
    ASSERT_TRUE(creator->isEnabled());
    ASSERT_TRUE(creator->purgeListener());
    creator->purgeListener()->onPurgeComplete(0);

    // Rules 5 and 6 have the same alarms: one exclusion, bound to both families; rule 7 is too varied.
    ASSERT_EQ(exclusions->stored.size(), 1u);
    EXPECT_EQ(storedFamilies(), (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(ruleLinks->links, (std::vector<std::pair<std::vector<int>, std::vector<int>>>{{{41}, {6}}}));
    const auto& stored = exclusions->stored.front();
    EXPECT_EQ(stored.exclusion.definition.name, "Auto exclusion for rule: Backup copies files");
    EXPECT_EQ(stored.exclusion.definition.comment, "Generated by Learning Mode mechanism");
    EXPECT_EQ(stored.exclusion.valueC, 1);
    EXPECT_EQ(stored.targets, (std::vector<int>{1}));
    EXPECT_EQ(stored.xml,
              R"(<?xml version="1.0" encoding="utf-8"?><rule><description><name>Auto exclusion for rule: Backup )"
              R"(copies files</name><explanation>Generated by Learning Mode mechanism</explanation><category>)"
              R"(Exclusion</category></description><definition><process><operator type="AND"><condition )"
              R"(component="Module" property="SignatureType" condition="greaterOrEqual" value="90"/><condition )"
              R"(component="FileItem" property="FileName" condition="is" value="backup.exe"/><condition )"
              R"(component="ProcessInfo" property="CommandLine" condition="contains" value="backup.exe /daily"/>)"
              R"(<condition component="Module" property="SignerName" condition="is" value="Maker &amp; Co"/>)"
              R"(</operator></process></definition></rule>)");
    EXPECT_EQ(notifications.created.size(), 2u);
    EXPECT_EQ(notifications.texts.front(), "Learning Mode");
    EXPECT_EQ(changes.changes, 2);

    // The period is closed: its end is a day before its start, with the number of new exclusions.
    EXPECT_EQ(configurationRows->rows["learningModeEnd"], "2024-04-30 00:00:00");
    EXPECT_EQ(configurationRows->rows["learningModeAutoExclusionsCount"], "1");
    EXPECT_FALSE(creator->run(false));
    EXPECT_FALSE(creator->run(true));
    EXPECT_EQ(exclusions->stored.size(), 1u);
}

TEST_F(LearningPeriodDecisionsTest, NothingHappensBeforeTheEndUnlessForced)
{
    setPeriod("2024-05-01 00:00:00", "2099-01-01 00:00:00");
    auto creator = make("");
    EXPECT_FALSE(creator->run(false));
    EXPECT_TRUE(exclusions->stored.empty());
    EXPECT_EQ(configurationRows->rows["learningModeEnd"], "2099-01-01 00:00:00");
    EXPECT_EQ(counts->script.count("getAlarmsCountForGivenPeriod"), 0u);
    EXPECT_TRUE(creator->run(true));
    EXPECT_EQ(exclusions->stored.size(), 1u);
}

TEST_F(LearningPeriodDecisionsTest, WithoutAutoEnableExclusionsAreStoredUnlinked)
{
    configurationRows->rows["learningModeAutoEnableExclusions"] = "0";
    auto creator = make("");
    EXPECT_TRUE(creator->run(false));
    ASSERT_EQ(exclusions->stored.size(), 1u);
    EXPECT_TRUE(storedFamilies().empty());
    EXPECT_EQ(ruleLinks->script.count("updateExclusionsIdsForRules"), 0u);
    EXPECT_EQ(configurationRows->rows["learningModeAutoExclusionsCount"], "1");
}

TEST_F(LearningPeriodDecisionsTest, ConfiguredStrategiesForbiddenRulesAndInvalidSettings)
{
    // Rule 5 may not be excluded; an invalid general strategy falls back to the defaults.
    floodData->script.answer("getRuleIdsFamilyIdsByUuids", std::vector<sql_common::RuleIds>{{5, 5}});
    auto creator = make("[AlarmsFloodPrevention]\nAutoexclusionForbidden=01234567-89ab-cdef-0123-456789abcdef\n"
                        "[AutoexclusionStrategiesLM]\n1=filename,(0.9/0.2)\nAnalysisInfo=1\n");
    EXPECT_TRUE(creator->run(false));
    EXPECT_TRUE(log.contains("Rule 5 forbidden for auto exclusions"));
    EXPECT_TRUE(log.contains("Default strategies configuration for LM applied"));
    EXPECT_TRUE(log.contains("Auto-exclusion strategies (Learning Mode)"));
    EXPECT_TRUE(log.contains(" 1: filename,signername,signtype,commandline (0.2/0.9)"));
    EXPECT_EQ(storedFamilies(), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(rulesData->script.count("getRuleInfoForAutoexclusion"), 2u) << "rule 5 is never looked at";
}

// The name counter the area reads (how many stored exclusions not deleted already carry the name) numbers
// the new exclusion, in its record and in its body.
TEST_F(LearningPeriodDecisionsTest, ATakenNameGetsTheNextNumberInTheRecordAndItsBody)
{
    rulesData->nameCounters["Auto exclusion for rule: Backup copies files"] = 2;
    auto creator = make("[AutoexclusionStrategiesLM]\n1=processname\n");
    EXPECT_TRUE(creator->run(false));
    std::vector<std::string> backups;
    for (const auto& stored : exclusions->stored)
    {
        const std::string& name = stored.exclusion.definition.name;
        if (name.find("Backup") == std::string::npos)
            continue;
        backups.push_back(name);
        EXPECT_NE(stored.xml.find("<name>" + name + "</name>"), std::string::npos) << stored.xml;
    }
    EXPECT_EQ(backups, std::vector<std::string>{"Auto exclusion for rule: Backup copies files (3)"});
}

TEST_F(LearningPeriodDecisionsTest, AfterTheMigrationLearningModeIsOffAndItsRowsGo)
{
    configurationRows->rows["learningModeAutoExclusionsCount"] = "4";
    configurationRows->rows["learningModeAutoEnableExclusions"] = "1";
    configurationRows->rows["otherSetting"] = "kept";
    auto creator = make("[Server]\nEdrDataMigrated=1\n");
    EXPECT_FALSE(creator->isEnabled());
    EXPECT_FALSE(creator->purgeListener());
    EXPECT_FALSE(creator->run(true));
    EXPECT_TRUE(log.contains("Learning Mode is disabled after Rules and Exclusions migration."));
    EXPECT_EQ(rulesData->script.count("clearLearningModeComputers"), 1u);
    EXPECT_EQ(configurationRows->rows, (std::map<std::string, std::string>{{"otherSetting", "kept"}}));
    EXPECT_TRUE(exclusions->stored.empty());
}

}  // namespace
