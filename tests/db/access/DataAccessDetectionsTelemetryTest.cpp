// The detections telemetry's sample from MariaDB: the range since the stored place, the busiest rules and a
// few detections of each rule's busiest modules.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/DetectionTelemetryInfo.h"
#include "db/access/ITelemetryData.h"
#include "support/TempDir.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

const boost::uuids::uuid kFirstRule = utils::parseUuid("0102030405060708090a0b0c0d0e0f10");

class DetectionsTelemetrySample : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM rules; DELETE FROM incidents_objects;");
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[DetectionsTelemetry]\nMaxAlarmsProcessedOnce=100\nTopRulesCount=2\n"
                              "TopModulesCount=2\nSampleSize=2\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    da::DataAreas data()
    {
        return da::DataAreas(std::make_shared<da::DataAccessCore>(&connections, configuration.get(), nullptr, 10,
                                                                  &catalogue, log, utils::defaultTimeSource()));
    }

    // count detections of the rule on the module from id onwards, each with its own event and process.
    static void detections(int id, int rule, int module, int count)
    {
        for (int i = 0; i < count; ++i)
            query(fmt::format("INSERT INTO alarms (id, created, rule_id, module_id, event_id, process_id) VALUES "
                              "({0}, UTC_TIMESTAMP(), {1}, {2}, {0} * 10, {0} * 100)",
                              id + i, rule, module));
    }

    static std::string place()
    {
        return query("SELECT value FROM config WHERE name = 'NextAlarmIdForDetectionsTelemetry'");
    }

    vqtest::TempDir dir;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(DetectionsTelemetrySample, AnEmptyTableSamplesNothingAndMovesThePlacePastZero)
{
    EXPECT_TRUE(data().area<da::ITelemetryData>()->getDetectionsTelemetrySample().empty());
    EXPECT_EQ(place(), "1\n");
}

// The busiest two rules of the range, each with the newest two detections of its two busiest modules. Old
// detections of a busier rule lie before the first run's bound and do not count.
TEST_F(DetectionsTelemetrySample, BusiestRulesAndModulesOfTheRangeWithTheirCounts)
{
    query("INSERT INTO rules (id, guid, name, xml, build_number) VALUES (1, UNHEX('0102030405060708090A0B0C0D0E0F10'),"
          " 'first', '<rule/>', 77), (2, NULL, 'second', '<rule/>', NULL), (3, NULL, 'old', '<rule/>', NULL)");
    detections(1, 3, 10, 5);
    detections(500, 1, 10, 3);
    detections(510, 1, 11, 2);
    detections(520, 1, 12, 1);
    detections(530, 2, 10, 2);
    detections(540, 0, 10, 1);
    query("INSERT INTO incidents_objects (incidentId, objectId, objectType) VALUES (1, 512, 1), (1, 502, 13)");
    // The place starts at the older of the smallest id and the largest id less the bound.
    std::vector<da::DetectionTelemetryInfo> sample = data().area<da::ITelemetryData>()->getDetectionsTelemetrySample();
    EXPECT_EQ(place(), "541\n");

    std::vector<std::string> rows;
    for (const auto& info : sample)
    {
        EXPECT_EQ(info.alarmsCount, 9) << "the range 440 to 540";
        EXPECT_EQ(info.eventId, info.processId / 10);
        rows.push_back(fmt::format("{} {} {} {} {} {} {}", info.eventId / 10, info.ruleName, info.ruleAlarmsCount,
                                   info.ruleModuleAlarmsCount, info.hasIncident, info.edrserverModuleBuild,
                                   info.ruleUuid == kFirstRule));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"502 first 6 3 false 77 true", "501 first 6 3 false 77 true",
                                              "511 first 6 2 false 77 true", "510 first 6 2 false 77 true",
                                              "531 second 2 2 false 0 false", "530 second 2 2 false 0 false"}));

    // A linked detection counts; an incident object of another type with the same id does not.
    query("INSERT INTO incidents_objects (incidentId, objectId, objectType) VALUES (2, 511, 1)");
    query("DELETE FROM config WHERE name = 'NextAlarmIdForDetectionsTelemetry'");
    sample = data().area<da::ITelemetryData>()->getDetectionsTelemetrySample();
    ASSERT_EQ(sample.size(), 6u);
    EXPECT_FALSE(sample[0].hasIncident);
    EXPECT_TRUE(sample[2].hasIncident);
}

// Each detection is considered by one run: the next run starts past the last one's range and takes no bound.
TEST_F(DetectionsTelemetrySample, TheNextRunStartsAtTheStoredPlace)
{
    query("INSERT INTO rules (id, name, xml) VALUES (1, 'first', '<rule/>')");
    detections(1, 1, 10, 2);
    std::vector<da::DetectionTelemetryInfo> sample = data().area<da::ITelemetryData>()->getDetectionsTelemetrySample();
    ASSERT_EQ(sample.size(), 2u);

    EXPECT_TRUE(data().area<da::ITelemetryData>()->getDetectionsTelemetrySample().empty())
        << "past the largest id: an empty range";
    EXPECT_EQ(place(), "3\n");

    detections(300, 1, 10, 1);
    sample = data().area<da::ITelemetryData>()->getDetectionsTelemetrySample();
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_EQ(sample[0].eventId, 3000);
    EXPECT_EQ(sample[0].alarmsCount, 1) << "the range 3 to 300, beyond the bound of a first run";
    EXPECT_EQ(place(), "301\n");
}

TEST_F(DetectionsTelemetrySample, AStoredPlaceCountsOnlyWhenItBeginsWithANumber)
{
    query("INSERT INTO rules (id, name, xml) VALUES (1, 'first', '<rule/>')");
    detections(1, 1, 10, 4);
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::size_t>>{
             {"3 and more", 2}, {"none", 2}, {"99999999999", 2}, {"-5", 2}})
    {
        query("DELETE FROM config WHERE name = 'NextAlarmIdForDetectionsTelemetry';"
              "INSERT INTO config (name, value) VALUES ('NextAlarmIdForDetectionsTelemetry', '" +
              stored + "')");
        const std::vector<da::DetectionTelemetryInfo> sample =
            data().area<da::ITelemetryData>()->getDetectionsTelemetrySample();
        EXPECT_EQ(sample.size(), expected) << stored << ": two samples of the one module";
        EXPECT_EQ(sample.empty() ? 0 : sample[0].alarmsCount, stored == "3 and more" ? 2 : 4) << stored;
        EXPECT_EQ(place(), "5\n");
    }
}

}  // namespace
