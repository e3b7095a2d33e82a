#include "rules/alarms/FloodPreventionHandler.h"

#include "common/config/ConfigurationManager.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IAlarmFloodData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using rules::FloodPreventionHandler;

// The handler over the stored rules and exclusions of a MariaDB database with the shipped schema.
class FloodPreventionStoredTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { data = std::make_unique<vqtest::ShippedDataAccess>("floodprev"); }
    static void TearDownTestSuite() { data.reset(); }

    void SetUp() override { data->query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM exclusions_to_rule;"); }

    std::unique_ptr<FloodPreventionHandler> makeHandler(const std::string& ini,
                                                        da::DataAreaSupplier<da::IAlarmFloodData> supplier = {})
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return rules::createFloodPreventionHandler(log, *configuration, std::move(supplier), time);
    }

    static da::DataAreaSupplier<da::IAlarmFloodData> stored() { return da::supplyDataArea<da::IAlarmFloodData>(*data); }

    static inline std::unique_ptr<vqtest::ShippedDataAccess> data;
    vqtest::TempDir dir{"vq-floodhandler"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks{5'000'000'000'000})};
};

TEST_F(FloodPreventionStoredTest, LoadsForbiddenRulesAndExclusionHashesFromTheDatabase)
{
    data->query(
        "INSERT INTO rules (id, family_id, guid, name, xml, flags) VALUES "
        "(10, 10, NULL, 'silent', '', 16), (11, 11, 0x0F8FAD5BD9CB469FA16570867728950E, 'named', '', 0),"
        "(12, 11, 0x0F8FAD5BD9CB469FA16570867728950E, 'named v2', '', 0), (13, 13, NULL, 'plain', '', 0);"
        "INSERT INTO exclusions (id, name, xml, enabled) VALUES "
        "(1, 'a', '<exclusion><definition><process/></definition></exclusion>', 1),"
        "(2, 'b', '<Exclusion>\\n <DEFINITION>\\n  <Process />\\n </DEFINITION>\\n</Exclusion>', 1),"
        "(3, 'c', '<exclusion><definition><process/></definition></exclusion>', 0),"
        "(4, 'd', 'not xml', 1);"
        "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (1, 10), (1, 13), (2, 11), (3, 13);");

    auto handler =
        makeHandler("[AlarmsFloodPrevention]\nAutoexclusionForbidden=0f8fad5b-d9cb-469f-a165-70867728950e\n", stored());
    EXPECT_TRUE(handler->isRuleForbidden(10));
    EXPECT_TRUE(handler->isRuleForbidden(11));
    EXPECT_TRUE(handler->isRuleForbidden(12));
    EXPECT_FALSE(handler->isRuleForbidden(13));

    const auto hash = handler->hashExclusionDefinition("<x><definition><process/></definition></x>");
    ASSERT_TRUE(hash);
    EXPECT_EQ(handler->findExclusionsByHash(*hash), (std::vector<rules::ExclusionFamilies>{{1, {10, 13}}, {2, {11}}}));
    EXPECT_TRUE(log.contains("Exclusion hashes loaded in"));

    // Without silent rules forbidden only the named rule stays.
    auto lenient = makeHandler("[AlarmsFloodPrevention]\nSilentRulesForbidden=false\n", stored());
    EXPECT_FALSE(lenient->isRuleForbidden(10));

    // A version's family as stored; a rule without one, or not stored, is its own.
    data->query("INSERT INTO rules (id, family_id, name, xml) VALUES (20, NULL, 'new', '');");
    auto dataAccess = data->create();
    EXPECT_EQ(handler->getRuleFamilyId(*dataAccess.area<da::IAlarmFloodData>(), 12), 11);
    EXPECT_EQ(handler->getRuleFamilyId(*dataAccess.area<da::IAlarmFloodData>(), 20), 20);
    EXPECT_EQ(handler->getRuleFamilyId(*dataAccess.area<da::IAlarmFloodData>(), 99), 99);
}

}  // namespace
