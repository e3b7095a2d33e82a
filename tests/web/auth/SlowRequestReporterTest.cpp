/*
 * Checks that a handler wrapped by the slow request reporter is timed, and that calls beyond the
 * timeout are stored and logged. The wrapped handler moves a fake steady clock instead of
 * sleeping, so a duration is exact to the tick and the limit itself can be tested. The last test
 * drives the same reporter through a configuration file and changes its settings while it is in
 * use.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/fakes/WebFakes.h"

namespace
{

using namespace webtest;

// Built afresh inside each test, so stored entries and log lines do not carry over.
struct SlowFixture
{
    // Sends one request through the reporter's wrapper around a handler that appears to take the
    // given time.
    web::HttpReply call(utils::Ticks takes, int status = 200, bool throws = false)
    {
        auto timed = reporter->getHandler([&](const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                                              std::shared_ptr<web::IConnection>) -> web::HttpReply {
            // The clock moves before the throw, so a failing handler has a duration too.
            time.advanceSteady(takes);
            if (throws)
                throw std::runtime_error("database gone");
            // Two content parts show that the stored reply is the joined text, "part1part2".
            web::HttpReply reply(status, "part1");
            reply.content.push_back("part2");
            return reply;
        });
        web::HttpRequest request;
        request.method = "GET";
        request.uri = "/API/V1/DETECTIONS?limit=5";
        // The view passed below is a pointer and a length, so the string has to outlive the call.
        const std::string body = "{}";
        return timed(request, {body.data(), body.size()}, token, nullptr);
    }

    vqtest::RecordingReporter log;
    RecordingSlowRequestStore store;
    vqtest::FakeTimeSource time;
    jwt::Token token{userToken(aliceUuid)};
    // Declared last because its initialiser uses log, store and time, which must exist by then.
    std::shared_ptr<web::SlowRequestReporter> reporter =
        std::make_shared<web::SlowRequestReporter>(log, &store, web::SlowRequestReporter::defaultTimeout, time);
};

TEST(SlowRequestReporterTest, ReportsOnlyBeyondTheTimeout)
{
    SlowFixture f;
    const utils::Ticks timeout = web::SlowRequestReporter::defaultTimeout;
    f.call(timeout);
    EXPECT_TRUE(f.store.entries.empty()) << "exactly the timeout is not slow";
    // One tick more is enough to be slow, and the 404 shows that the handler's own status is
    // stored.
    f.call(timeout + utils::Ticks(1), 404);
    ASSERT_EQ(f.store.entries.size(), 1u);
    const auto& entry = f.store.entries[0];
    EXPECT_EQ(utils::toUuidString(entry.user), aliceUuid);
    EXPECT_EQ(entry.request, "GET /API/V1/DETECTIONS?limit=5");
    EXPECT_EQ(entry.body, "{}");
    EXPECT_EQ(entry.reply, "part1part2");
    EXPECT_EQ(entry.status, 404);
    EXPECT_EQ(entry.duration, timeout + utils::Ticks(1));
    EXPECT_TRUE(f.log.contains("Slow request for GET /API/V1/DETECTIONS?limit=5 ("));
}

TEST(SlowRequestReporterTest, SlowExceptionIsReportedAndRethrown)
{
    SlowFixture f;
    EXPECT_THROW(f.call(web::SlowRequestReporter::defaultTimeout * 2, 200, true), std::runtime_error);
    ASSERT_EQ(f.store.entries.size(), 1u);
    // The handler threw before it made a reply, so the 200 passed to call() is not used; the entry
    // gets status 204 and the exception text as its reply.
    EXPECT_EQ(f.store.entries[0].status, 204);
    EXPECT_EQ(f.store.entries[0].reply, "Exception: database gone");
}

TEST(SlowRequestReporterTest, FailedInsertIsLogged)
{
    SlowFixture f;
    // Makes the store report failure. The request itself must still complete, with the loss
    // visible in the log.
    f.store.result = false;
    f.call(web::SlowRequestReporter::defaultTimeout * 2);
    EXPECT_TRUE(f.log.contains("Unable to insert slow request for GET /API/V1/DETECTIONS?limit=5"));
}

TEST(SlowRequestReporterTest, SettingsFollowTheConfiguration)
{
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vq-slow-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto ini = dir / "server.ini";
    std::ofstream(ini) << "[SlowRequestReporter]\nEnabled=false\nTimeout=2s\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, ini, utils::ConfigurationManager::Role::Server);
    SlowFixture f;
    // Adding the listener applies the current settings at once: the checks below hold before any
    // synchronize().
    configuration.addListener(f.reporter->listener());
    EXPECT_FALSE(f.reporter->listener()->enabled());
    EXPECT_EQ(f.reporter->listener()->timeout(), utils::Ticks(2 * utils::kTicksPerSecond));
    f.call(utils::Ticks(utils::kTicksPerDay));
    EXPECT_TRUE(f.store.entries.empty()) << "a disabled reporter times nothing";

    // A change of the file reaches the reporter at the next synchronisation, without a new reporter.
    std::ofstream(ini) << "[SlowRequestReporter]\nEnabled=true\nTimeout=1s\n";
    // Both writes can fall within one step of the file system's timestamps, so the time is pushed
    // ahead to make the second version plainly newer.
    std::filesystem::last_write_time(ini, std::filesystem::last_write_time(ini) + std::chrono::seconds(5));
    configuration.synchronize();
    EXPECT_TRUE(f.reporter->listener()->enabled());
    f.call(utils::Ticks(utils::kTicksPerSecond));
    EXPECT_TRUE(f.store.entries.empty()) << "exactly the new timeout";
    f.call(utils::Ticks(utils::kTicksPerSecond + 1));
    EXPECT_EQ(f.store.entries.size(), 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
