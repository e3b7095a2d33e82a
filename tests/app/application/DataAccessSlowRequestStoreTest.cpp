// Slow console requests timed by the reporter and kept in MariaDB through the data access.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/application/DataAccessSlowRequestStore.h"
#include "common/utils/Ticks.h"
#include "support/FakeTimeSource.h"
#include "support/ShippedDataAccess.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/fakes/WebFakes.h"

namespace
{

// The members build on one another in declaration order: the store writes through `data`, and the
// reporter gets the log, the store and the fake clock. Reordering them would hand a constructor an
// object that does not exist yet.
class SlowRequestStorage : public ::testing::Test
{
protected:
    // Wraps a handler in the reporter and sends one POST through it. The handler moves the fake
    // steady clock forward by `takes`, so a request lasting minutes costs no real waiting. Its
    // reply carries a token, which gives the masking something to hide.
    web::HttpReply call(const std::string& uri, const std::string& body, utils::Ticks takes)
    {
        auto timed = reporter->getHandler([&](const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token&,
                                              std::shared_ptr<web::IConnection>) -> web::HttpReply {
            time.advanceSteady(takes);
            return web::HttpReply(200, R"({"access_token":"issued-secret","items":[1]})");
        });
        web::HttpRequest request;
        request.method = "POST";
        request.uri = uri;
        return timed(request, {body.data(), body.size()}, token, nullptr);
    }

    vqtest::ShippedDataAccess data{"slowreq"};
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time;
    application::DataAccessSlowRequestStore store{data};
    jwt::Token token{webtest::userToken(webtest::aliceUuid)};
    std::shared_ptr<web::SlowRequestReporter> reporter =
        std::make_shared<web::SlowRequestReporter>(log, &store, web::SlowRequestReporter::defaultTimeout, time);
};

TEST_F(SlowRequestStorage, SlowRequestIsKeptWithoutItsCredentials)
{
    call("/API/V1/QUICK", "{}", web::SlowRequestReporter::defaultTimeout);
    EXPECT_EQ(data.query("SELECT COUNT(*) FROM slow_requests"), "0\n") << "exactly the timeout is not slow";

    // The stored 91500 ms is the default timeout of 90000 ms plus these 1500 ms.
    const auto reply =
        call("/API/V1/TOKENS?access_token=url-secret&limit=5", R"({"user":"a","password":"pw-secret"})",
             web::SlowRequestReporter::defaultTimeout + utils::Ticks(1'500 * utils::kTicksPerMillisecond));
    EXPECT_EQ(reply.getStatus(), 200);
    // The query has no WHERE clause, so the expected single line also proves that the earlier
    // quick request left no row.
    EXPECT_EQ(data.query("SELECT LOWER(HEX(user_uuid)) = REPLACE('" + std::string(webtest::aliceUuid) +
                         "', '-', ''), request, request_body, reply, status, duration_ms FROM slow_requests"),
              "1\tPOST /API/V1/TOKENS?access_token=********&limit=5\t{\"user\":\"a\",\"password\":\"********\"}\t"
              "{\"access_token\":\"********\",\"items\":[1]}\t200\t91500\n");
    // All three planted values end in "secret", so one search covers the URL, the body and the
    // reply.
    EXPECT_FALSE(log.contains("secret"));
}

TEST_F(SlowRequestStorage, FailedInsertIsLoggedAndTheReplyStillGoesOut)
{
    // With the table gone the insert must fail, while the handler itself still succeeds.
    data.query("DROP TABLE slow_requests");
    const auto reply = call("/API/V1/DETECTIONS", "{}", web::SlowRequestReporter::defaultTimeout * 2);
    EXPECT_EQ(reply.getStatus(), 200);
    EXPECT_TRUE(log.contains("Unable to insert slow request for POST /API/V1/DETECTIONS"));
}

}  // namespace
