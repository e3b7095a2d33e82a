// The charts of the server's own load as the console draws them: measurements stored in a real MariaDB,
// grouped into 100 points and read over 127.0.0.1 through the login gate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/routing/DatabasePurgeProgress.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/utils/DateTimeText.h"
#include "support/TempDir.h"
#include "tests/app/routing/FrontendRoutesFixture.h"

namespace
{

utils::JsonValuePtr statsJson(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

// One series of a reply, as the console reads it.
struct StatsSeries
{
    std::string key;
    std::vector<std::optional<std::int64_t>> values;
    std::vector<std::string> timestamps;
};

std::vector<StatsSeries> statsSeriesOf(const utils::JsonValuePtr& reply)
{
    std::vector<StatsSeries> all;
    for (const utils::JsonValuePtr& item : utils::JsonObject::get(reply, "series")->asArray().elements())
    {
        StatsSeries series{utils::JsonObject::get(item, "key")->asString(), {}, {}};
        for (const utils::JsonValuePtr& point : utils::JsonObject::get(item, "values")->asArray().elements())
        {
            const utils::JsonValuePtr value = utils::JsonObject::get(point, "value");
            series.values.push_back(value->isNull() ? std::nullopt : std::optional<std::int64_t>(value->asInt()));
            series.timestamps.push_back(utils::JsonObject::get(point, "timestamp")->asString());
        }
        all.push_back(std::move(series));
    }
    return all;
}

// Seconds between the console's UTC timestamps.
std::int64_t statsSecondsBetween(const std::string& earlier, const std::string& later)
{
    const auto a = utils::parseSqlDateTime(earlier.substr(0, 10) + " " + earlier.substr(11, 8));
    const auto b = utils::parseSqlDateTime(later.substr(0, 10) + " " + later.substr(11, 8));
    EXPECT_TRUE(a && b) << earlier << " " << later;
    return a && b ? std::chrono::duration_cast<std::chrono::seconds>(*b - *a).count() : -1;
}

class FrontendServerStatisticsRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    // A measurement of the kind taken that long before the database's clock.
    void measured(int kind, std::uint64_t value, int secondsAgo)
    {
        world.database.query("INSERT INTO server_performance_statistics (type, value, time) VALUES (" +
                             std::to_string(kind) + ", " + std::to_string(value) + ", UTC_TIMESTAMP() - INTERVAL " +
                             std::to_string(secondsAgo) + " SECOND)");
    }

    utils::JsonValuePtr okReply(const std::string& method, const std::string& path)
    {
        const httptest::RawReply reply = send(method, path);
        EXPECT_EQ(reply.status(), 200) << path << " " << reply.body();
        EXPECT_EQ(reply.header("Content-Type"), std::optional<std::string>("application/json")) << path;
        return statsJson(reply);
    }
};

TEST_F(FrontendServerStatisticsRoutes, MemoryAndCpuChartTheServerAndTheDatabaseServer)
{
    measured(2, 300, 90);  // server memory, two minutes back on a one-minute chart
    measured(2, 500, 100);
    measured(3, 70, 30);  // database memory, the newest point
    measured(0, 12, 30);  // server CPU; the database's CPU has no sample

    const utils::JsonValuePtr memory = okReply("GET", "/FRONTEND/STATS/MEMORY/60");
    EXPECT_EQ(utils::JsonObject::get(memory, "totalCount")->asInt(), 0);
    const std::vector<StatsSeries> series = statsSeriesOf(memory);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].key, "VqServer");
    EXPECT_EQ(series[1].key, "mysqld");
    for (const StatsSeries& one : series)
    {
        ASSERT_EQ(one.values.size(), 100u) << one.key;
        // One-minute points, oldest first; an empty point keeps its time.
        EXPECT_EQ(statsSecondsBetween(one.timestamps[0], one.timestamps[99]), 99 * 60) << one.key;
        EXPECT_EQ(statsSecondsBetween(one.timestamps[98], one.timestamps[99]), 60) << one.key;
        EXPECT_FALSE(one.values[50].has_value()) << one.key;
    }
    EXPECT_EQ(series[0].values[98], std::optional<std::int64_t>(400)) << "the mean of the point's samples";
    EXPECT_EQ(series[1].values[99], std::optional<std::int64_t>(70));

    const std::vector<StatsSeries> cpu = statsSeriesOf(okReply("POST", "/FRONTEND/STATS/CPU/60"));
    ASSERT_EQ(cpu.size(), 2u);
    EXPECT_EQ(cpu[0].values.size(), 100u);
    EXPECT_EQ(cpu[0].values[99], std::optional<std::int64_t>(12));
    EXPECT_EQ(cpu[1].key, "mysqld");
    EXPECT_TRUE(cpu[1].values.empty()) << "no sample of the kind: no points";
}

TEST_F(FrontendServerStatisticsRoutes, TheIntervalSetsThePointWidth)
{
    measured(3, 5, 60);
    struct Case
    {
        const char* interval;
        std::int64_t widthSeconds;
    };
    for (const Case& c : {Case{"1440", 14 * 60}, Case{"199", 60}, Case{"100", 60}, Case{"300", 180}})
    {
        const std::vector<StatsSeries> series =
            statsSeriesOf(okReply("GET", std::string("/FRONTEND/STATS/MEMORY/") + c.interval));
        ASSERT_EQ(series.size(), 2u);
        ASSERT_EQ(series[1].values.size(), 100u) << c.interval;
        EXPECT_EQ(statsSecondsBetween(series[1].timestamps[0], series[1].timestamps[1]), c.widthSeconds) << c.interval;
    }
    // Digits beyond a 32-bit integer: no chart.
    EXPECT_EQ(send("GET", "/FRONTEND/STATS/MEMORY/99999999999").status(), 500);
    EXPECT_TRUE(world.database.log.contains("Cannot get stats"));
}

TEST_F(FrontendServerStatisticsRoutes, NetworkSeriesAreNamedInTheCallersLanguage)
{
    measured(4, 1000, 30);
    measured(8, 1, 30);
    world.profiles.language = 0;
    std::vector<StatsSeries> series = statsSeriesOf(okReply("GET", "/FRONTEND/STATS/NETWORK/60"));
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].key, "Korvan Sentivar Server Total In");
    EXPECT_EQ(series[1].key, "Korvan Sentivar Server Total Out");
    EXPECT_EQ(series[2].key, "Repunet® connectivity");
    EXPECT_EQ(series[0].values.size(), 100u);
    EXPECT_TRUE(series[1].values.empty());
    EXPECT_EQ(series[2].values[99], std::optional<std::int64_t>(1));

    world.profiles.language = 3;
    series = statsSeriesOf(okReply("GET", "/FRONTEND/STATS/NETWORK/60"));
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].key, std::string(utils::localizedMessageText(91, 3)));
    EXPECT_EQ(series[2].key, std::string(utils::localizedMessageText(142, 3)));
}

TEST_F(FrontendServerStatisticsRoutes, QueueAndEventRateCarryThePurges)
{
    measured(7, 40, 30);
    // A finished purge of yesterday, within the purge timeline's period.
    world.database.query(
        "INSERT INTO purge_stats (purge_id, start_time, end_time, status, status_time, status_text) VALUES (1, "
        "UTC_DATE() - INTERVAL 1 DAY + INTERVAL 3 HOUR, UTC_DATE() - INTERVAL 1 DAY + INTERVAL 4 HOUR, 0, "
        "UTC_DATE() - INTERVAL 1 DAY + INTERVAL 4 HOUR, 'done')");
    const std::string yesterday = world.database.query("SELECT DATE_FORMAT(UTC_DATE() - INTERVAL 1 DAY, '%Y-%m-%d')");
    web::FrontendConsoleServices services = baseServices();
    services.purgeProgress = &application::estimatePurgeProgress;
    rebind(services);

    utils::JsonValuePtr reply = okReply("GET", "/FRONTEND/STATS/DB_QUEUE_LENGTH/60");
    std::vector<StatsSeries> series = statsSeriesOf(reply);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].key, "mysqld");
    EXPECT_EQ(series[0].values[99], std::optional<std::int64_t>(40));
    const auto purges = utils::JsonObject::get(reply, "purges")->asArray().elements();
    ASSERT_EQ(purges.size(), 1u);
    EXPECT_EQ(utils::JsonObject::get(purges[0], "start")->asString(), yesterday.substr(0, 10) + "T03:00:00Z");
    EXPECT_EQ(utils::JsonObject::get(purges[0], "stop")->asString(), yesterday.substr(0, 10) + "T04:00:00Z");
    EXPECT_EQ(utils::JsonObject::get(purges[0], "status")->asInt(), 0);
    EXPECT_EQ(utils::JsonObject::get(purges[0], "message")->asString(), "done");
    EXPECT_FALSE(reply->asObject().find("purgePercentDone")) << "no purge runs";
    EXPECT_FALSE(reply->asObject().find("purgeTimeLeftSec"));
    EXPECT_FALSE(reply->asObject().find("totalCount"));

    // The event rate has no sample; the purge list is empty.
    world.database.query("DELETE FROM purge_stats");
    reply = okReply("POST", "/FRONTEND/STATS/DB_EVENT_RATE/60");
    EXPECT_TRUE(statsSeriesOf(reply)[0].values.empty());
    EXPECT_TRUE(utils::JsonObject::get(reply, "purges")->asArray().elements().empty());

    // A purge of two phases (10 s and 30 s) two hours ago, and one that has been in its second phase for 15 s.
    const auto logged = [this](int secondsAgo, const std::string& message) {
        world.database.query("INSERT INTO debug_table (time, category, message) VALUES (UTC_TIMESTAMP() - INTERVAL " +
                             std::to_string(secondsAgo) + " SECOND, '0', '" + message + "')");
    };
    logged(7200, "purge_log:purge_start:");
    logged(7190, "purge_log:purge_phase:1");
    logged(7160, "purge_log:purge_phase:2");
    logged(7159, "purge_log:purge_end:0 5");
    logged(100, "purge_log:purge_start:");
    logged(15, "purge_log:purge_phase:1");
    reply = okReply("GET", "/FRONTEND/STATS/DB_EVENT_RATE/60");
    const utils::JsonValuePtr percent = reply->asObject().find("purgePercentDone");
    const utils::JsonValuePtr left = reply->asObject().find("purgeTimeLeftSec");
    ASSERT_TRUE(percent && left);
    // A quarter done before the phase, and half of the phase's 30 s, give 62.5 % with 15 s left.
    EXPECT_NEAR(percent->asDouble(), 62.5, 5.0);
    EXPECT_NE(left->kind(), utils::JsonValue::Double) << "whole seconds";
    EXPECT_GE(left->asInt(), 12);
    EXPECT_LE(left->asInt(), 15);
}

TEST_F(FrontendServerStatisticsRoutes, TheStatisticsFeatureSwitchClosesEveryChart)
{
    vqtest::TempDir directory{"vq-server-statistics-features"};
    std::ofstream(directory.path() / "VqServer.ini") << "[Server]\nEnabledFeatures=2\n";
    utils::ConfigurationManager featuresOff(world.database.log, directory.path() / "VqServer.ini",
                                            utils::ConfigurationManager::Role::Server);
    rebind(baseServices(&featuresOff));
    for (const char* path : {"/FRONTEND/STATS/MEMORY/60", "/FRONTEND/STATS/CPU/60", "/FRONTEND/STATS/NETWORK/60",
                             "/FRONTEND/STATS/DB_QUEUE_LENGTH/60", "/FRONTEND/STATS/DB_EVENT_RATE/60"})
        EXPECT_EQ(send("GET", path).status(), 404) << path;
    // The handler must not outlive the configuration it reads.
    rebind(baseServices());
    EXPECT_EQ(send("GET", "/FRONTEND/STATS/CPU/60").status(), 200);
    EXPECT_EQ(send("GET", "/FRONTEND/STATS/CPU/60", "", nullptr).status(), 401);
}

}  // namespace
