// Which public routes the slow-request reporter times, on a real listener on 127.0.0.1: with a timeout of
// zero and a clock that moves on at every reading, every timed call is slow and reported once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "tests/app/routing/PublicApiRoutesFixture.h"
#include "tests/support/RealTime.h"
#include "tests/support/RecordingReporter.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/fakes/WebFakes.h"

namespace
{

// Each steady reading is a second after the one before.
class SteppingClock : public utils::ITimeSource
{
public:
    utils::TimePoint now() const override { return vqtest::realTime().now(); }
    std::chrono::steady_clock::time_point steadyNow() const override
    {
        std::lock_guard lock(m_mutex);
        m_steady += std::chrono::seconds(1);
        return m_steady;
    }
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
              std::optional<std::chrono::milliseconds> timeout) override
    {
        if (timeout)
            condition.wait_for(lock, *timeout);
        else
            condition.wait(lock);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::chrono::steady_clock::time_point m_steady{};
};

class PublicApiSlowRequestRoutes : public publicapitest::PublicApiRoutesFixture
{
protected:
    PublicApiSlowRequestRoutes()
    {
        slowRequests = std::make_shared<web::SlowRequestReporter>(log, &store, utils::Ticks(0), clock);
        bindPublic(baseServices());
    }
    // The routes use the reporter, and it the members below.
    ~PublicApiSlowRequestRoutes() override { server->stop(); }

    // The reports of requests whose text begins with this.
    std::vector<webtest::RecordingSlowRequestStore::Entry> reportsOf(const std::string& request) const
    {
        std::vector<webtest::RecordingSlowRequestStore::Entry> found;
        for (const auto& entry : store.entries)
            if (entry.request.rfind(request, 0) == 0)
                found.push_back(entry);
        return found;
    }

    vqtest::RecordingReporter log;
    webtest::RecordingSlowRequestStore store;
    SteppingClock clock;
};

// The reading and the audited routes are timed, whatever they answer, refusals of the login gate included;
// the login and the rule creation with targets are not.
TEST_F(PublicApiSlowRequestRoutes, TimedRoutesAreReportedWithTheirReply)
{
    struct Case
    {
        const char* method;
        const char* path;
        const char* body;
        const char* user;
        bool timed;
    };
    const Case cases[] = {
        {"GET", "/API/V1/DETECTIONS", "", webtest::aliceUuid, true},
        {"GET", "/API/V1/COMPUTERS", "", webtest::aliceUuid, true},
        {"GET", "/API/V1/RULES", "", nullptr, true},
        // Refused by the login gate inside the audit.
        {"PATCH", "/API/V1/DETECTIONS/601", R"({"priority": 7})", webtest::bobUuid, true},
        {"POST", "/API/V1/RULES", "{}", webtest::bobUuid, true},
        // An audited call that ends in an exception passes the audit and its timing unreported.
        {"PATCH", "/API/V1/DETECTIONS/602", "{}", webtest::aliceUuid, false},
        {"POST", "/API/V2/RULES", "{}", webtest::bobUuid, false},
        {"POST", "/API/V1/AUTHENTICATE", R"({"username": "alice", "password": "pw"})", nullptr, false},
    };
    for (const Case& c : cases)
    {
        const std::string request = std::string(c.method) + " " + c.path;
        const httptest::RawReply reply = send(c.method, c.path, c.body, c.user);
        ASSERT_NE(reply.status(), 0) << request;
        const auto reports = reportsOf(request);
        if (!c.timed)
        {
            EXPECT_TRUE(reports.empty()) << request;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << request << " " << reply.bytes;
        EXPECT_EQ(reports[0].status, reply.status()) << request;
        EXPECT_EQ(reports[0].reply, reply.body()) << request;
        EXPECT_EQ(reports[0].body, c.body) << request;
        EXPECT_EQ(utils::toUuidString(reports[0].user), c.user ? c.user : "00000000-0000-0000-0000-000000000000")
            << request;
        EXPECT_GT(reports[0].duration, utils::Ticks(0)) << request;
    }
    // A reading call that ends in an exception is reported with it, and the client gets the listener's reply.
    const httptest::RawReply failed = send("GET", "/API/V1/DETECTIONS?$top=many");
    const auto reports = reportsOf("GET /API/V1/DETECTIONS?$top=many");
    ASSERT_EQ(reports.size(), 1u) << failed.bytes;
    EXPECT_EQ(reports[0].status, 204);
    EXPECT_EQ(reports[0].reply.rfind("Exception: ", 0), 0u) << reports[0].reply;
    EXPECT_TRUE(log.contains("Slow request for GET /API/V1/DETECTIONS ("));

    // Switched off, nothing is timed.
    std::ofstream(usageDir / "slow.ini") << "[SlowRequestReporter]\nEnabled=false\n";
    utils::ConfigurationManager settings(log, usageDir / "slow.ini", utils::ConfigurationManager::Role::Server);
    settings.addListener(slowRequests->listener());
    const std::size_t before = store.entries.size();
    EXPECT_EQ(send("GET", "/API/V1/DETECTIONS").status(), 200);
    EXPECT_EQ(store.entries.size(), before);
}

}  // namespace
