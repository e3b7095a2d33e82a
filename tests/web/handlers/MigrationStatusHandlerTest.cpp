#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "db/access/DataAccessRecords.h"
#include "support/FakePurgeData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"
#include "web/handlers/MigrationStatusHandler.h"

namespace
{

constexpr std::int64_t kHour = 3600;
// 2026-12-18 10:00:00 UTC.
constexpr std::int64_t kNowSeconds = 1'797'588'000LL;
const utils::TimePoint kNow(utils::Ticks(kNowSeconds* utils::kTicksPerSecond));

// The calendar time of a row n hours before now, as the database hands it over (the zone is UTC).
std::tm hoursAgo(std::int64_t hours)
{
    const std::time_t seconds = static_cast<std::time_t>(kNowSeconds - hours * kHour);
    std::tm calendar{};
    ::gmtime_r(&seconds, &calendar);
    return calendar;
}

// The handler with settings in an INI file and a policy unit of its own; its purge records come from the
// area's fake, a new object for each request as the application's supplier gives them.
struct MigrationWorld
{
    explicit MigrationWorld(const std::string& settings = "")
    {
        std::ofstream(dir.path() / "server.ini") << "[Database]\n" << settings;
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, dir.path() / "server.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy));
        handler = std::make_unique<web::MigrationStatusHandler>(log, *configuration, purgesSupplier(), time);
    }

    da::DataAreaSupplier<da::IPurgeData> purgesSupplier()
    {
        return [this] { return purgeData; };
    }
    std::string get() { return handler->getStatus({}, {}).joinedContent(); }
    web::HttpReply post(const std::string& body)
    {
        return handler->setStatus({}, web::HttpRequestBodyView{body.c_str(), body.size()});
    }
    // A purge record started the given hours before now and lasting the given hours (none while it runs).
    void purge(int id, int status, int startedHoursAgo, int hours)
    {
        da::PurgeStats record;
        record.purgeId = id;
        record.status = status;
        record.startTime = hoursAgo(startedHoursAgo);
        if (hours >= 0)
            record.endTime = hoursAgo(startedHoursAgo - hours);
        record.statusTime = hoursAgo(0);
        records.push_back(record);
        purgeData->script.answer("getPurgeStats", records);
    }
    static std::string startOf(int startedHoursAgo, int plusHours)
    {
        const std::tm calendar = hoursAgo(startedHoursAgo - plusHours);
        return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", calendar.tm_year + 1900, calendar.tm_mon + 1,
                           calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
    }

    vqtest::ScopedTimeZone utc{"UTC"};
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time{kNow};
    std::shared_ptr<vqtest::FakePurgeData> purgeData = std::make_shared<vqtest::FakePurgeData>();
    std::vector<da::PurgeStats> records;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<web::MigrationStatusHandler> handler;
};

TEST(MigrationStatusHandlerTest, ThePurgePartShowsTheRunningPurgeOrTheNextScheduledOne)
{
    MigrationWorld world;
    // No purge yet: the next one starts at the coming local midnight.
    EXPECT_EQ(world.get(), R"({"status": false,"purge": {"status": false,"std": "2026-12-19T00:00:00Z","etc": null}})");

    // Finished purges of one and three hours, then one that runs: it ends two hours after its start.
    world.purge(1, 0, 30, 1);
    world.purge(2, 0, 20, 3);
    world.purge(3, 3, 2, -1);
    EXPECT_EQ(world.get(), R"({"status": false,"purge": {"status": true,"std": ")" + world.startOf(2, 0) +
                               R"(","etc": ")" + world.startOf(2, 2) + R"("}})");

    // Once the latest has finished, the next one is the scheduled one.
    world.records.back().status = 0;
    world.records.back().endTime = hoursAgo(0);
    world.purgeData->script.answer("getPurgeStats", world.records);
    const std::string finished = world.get();
    EXPECT_NE(finished.find(R"("status": false,"std": "2026-12-19T00:00:00Z")"), std::string::npos) << finished;
}

TEST(MigrationStatusHandlerTest, TheModeIsSwitchedUnlessAPurgeRunsAndBadBodiesChangeNothing)
{
    MigrationWorld world;
    for (const std::string body : {R"({"status": "on"})", "{}", "not json", "[true]", ""})
    {
        const web::HttpReply reply = world.post(body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.joinedContent(), R"({"message":"Unable to set database migration status"})");
    }
    EXPECT_FALSE(world.handler->isMigrationOn());

    EXPECT_EQ(world.post(R"({"status": 1})").joinedContent(), R"({"status": true})");
    EXPECT_TRUE(world.handler->isMigrationOn());
    EXPECT_EQ(world.get(), R"({"status": true})");
    EXPECT_TRUE(world.log.contains("Set database migration status = true"));
    world.log.clear();
    EXPECT_EQ(world.post(R"({"status": true})").joinedContent(), R"({"status": true})");
    EXPECT_FALSE(world.log.contains("Set database migration status"));
    EXPECT_EQ(world.post(R"({"status": false})").joinedContent(), R"({"status": false})");
    EXPECT_FALSE(world.handler->isMigrationOn());

    // A running purge keeps the mode off.
    world.purge(1, 3, 1, -1);
    const std::string refused = world.post(R"({"status": true})").joinedContent();
    EXPECT_EQ(refused.rfind(R"({"status": false,"purge": {"status": true,"std": ")", 0), 0u) << refused;
    EXPECT_FALSE(world.handler->isMigrationOn());
}

TEST(MigrationStatusHandlerTest, WithoutSettingsOfItsOwnTheSwitchIsReportedAsFailed)
{
    MigrationWorld world;
    utils::ConfigurationManager iniOnly(world.log, world.dir.path() / "server.ini",
                                        utils::ConfigurationManager::Role::Server);
    web::MigrationStatusHandler handler(world.log, iniOnly, world.purgesSupplier(), world.time);
    const std::string on = R"({"status": true})";
    EXPECT_EQ(handler.setStatus({}, web::HttpRequestBodyView{on.c_str(), on.size()}).status, 500);
    EXPECT_FALSE(handler.isMigrationOn());
}

}  // namespace
