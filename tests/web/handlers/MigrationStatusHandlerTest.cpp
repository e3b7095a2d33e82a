#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ScopedTimeZone.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"
#include "web/handlers/MigrationStatusHandler.h"

namespace
{

// 2026-12-18 10:00:00 UTC.
const utils::TimePoint kNow(utils::Ticks(1'797'588'000LL * utils::kTicksPerSecond));

// The handler over a real database, with settings in an INI file and a policy unit of its own.
struct MigrationWorld
{
    explicit MigrationWorld(const std::string& settings = "")
    {
        vqtest::createShippedMySqlSchemaWithUpdate(database);
        std::ofstream(dir.path() / "server.ini") << "[Database]\n" << settings;
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, dir.path() / "server.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy));
        handler = std::make_unique<web::MigrationStatusHandler>(log, *configuration, factory, time);
    }

    std::string get() { return handler->getStatus({}, {}).joinedContent(); }
    web::HttpReply post(const std::string& body)
    {
        return handler->setStatus({}, web::HttpRequestBodyView{body.c_str(), body.size()});
    }
    // A purge record n hours before now lasting the given hours (none while it runs).
    void purge(int id, int status, int hoursAgo, int hours)
    {
        database.query("INSERT INTO purge_stats (purge_id, start_time, end_time, status, status_time) VALUES (" +
                       std::to_string(id) + ", UTC_TIMESTAMP() - INTERVAL " + std::to_string(hoursAgo) + " HOUR, " +
                       (hours < 0 ? std::string("NULL")
                                  : "UTC_TIMESTAMP() - INTERVAL " + std::to_string(hoursAgo - hours) + " HOUR") +
                       ", " + std::to_string(status) + ", UTC_TIMESTAMP())");
    }
    std::string startOf(int id, int plusHours)
    {
        std::string text =
            database.query("SELECT DATE_FORMAT(start_time + INTERVAL " + std::to_string(plusHours) +
                           " HOUR, '%Y-%m-%dT%H:%i:%sZ') FROM purge_stats WHERE purge_id = " + std::to_string(id));
        return text.substr(0, text.find('\n'));
    }

    vqtest::ScopedTimeZone utc{"UTC"};
    vqtest::TempDir dir;
    vqtest::MariaDbDatabase database{"migration"};
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time{kNow};
    dbc::ConnectionManager connections{
        log, std::make_unique<dbc::my_sql::DriverImpl>(), database.settings(), nullptr, false, false, false};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::FakeDataAccessFactory factory{&connections, *catalogue, log};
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
    EXPECT_EQ(world.get(), R"({"status": false,"purge": {"status": true,"std": ")" + world.startOf(3, 0) +
                               R"(","etc": ")" + world.startOf(3, 2) + R"("}})");

    // Once the latest has finished, the next one is the scheduled one.
    world.database.query("UPDATE purge_stats SET status = 0, end_time = UTC_TIMESTAMP() WHERE purge_id = 3");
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
    web::MigrationStatusHandler handler(world.log, iniOnly, world.factory, world.time);
    const std::string on = R"({"status": true})";
    EXPECT_EQ(handler.setStatus({}, web::HttpRequestBodyView{on.c_str(), on.size()}).status, 500);
    EXPECT_FALSE(handler.isMigrationOn());
}

}  // namespace
