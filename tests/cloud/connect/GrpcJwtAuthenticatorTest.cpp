/*
 * Checks how the metadata of a gRPC call becomes an authenticated caller or a refusal. The
 * authenticator takes the authorization header and the token update wish from the metadata, passes
 * them with the route's rights to a gate, and turns the gate's result or exception into a status.
 * The tests set the result or exception on a fake gate, call through the fixture, and then compare
 * the outcome and what the gate recorded. The last test covers an authenticator that needs no
 * gate.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/connect/GrpcJwtAuthenticator.h"
#include "support/RecordingReporter.h"

namespace
{

namespace connect = vq::server::connect_integration;
using Result = connect::IHeaderAuthenticator::Result;

class FakeGate : public connect::IHeaderAuthenticator
{
public:
    Outcome authenticateHeader(std::string_view headerValue, bool updateToken,
                               std::span<const taliso::AccessRight> rights) override
    {
        // The arguments are recorded before anything is thrown, so a test can read them whatever
        // the outcome.
        ++calls;
        header = std::string(headerValue);
        updated = updateToken;
        // Copied because a span does not own its elements, and the caller's vector is gone when
        // the test looks at them.
        seenRights.assign(rights.begin(), rights.end());
        if (thrown)
            thrown();
        // A token is returned with Ok only, like the caller that the outcome carries.
        return {result, result == Result::Ok ? "the-token" : ""};
    }

    Result result = Result::Ok;
    // When set, it is expected to throw, and then the result is not used.
    std::function<void()> thrown;
    int calls = 0;
    std::string header;
    bool updated = true;
    std::vector<taliso::AccessRight> seenRights;
};

class GrpcJwtAuthentication : public ::testing::Test
{
protected:
    // Takes the rights by value, so they outlive the call that sees them through a span.
    connect::AuthenticationOutcome authenticate(const connect::ClientMetadata& metadata,
                                                std::vector<taliso::AccessRight> rights = {})
    {
        return authenticator.authenticate(metadata, rights);
    }

    vqtest::RecordingReporter log;
    // Shared with the authenticator, so a test can change the gate's behaviour between two calls.
    std::shared_ptr<FakeGate> gate = std::make_shared<FakeGate>();
    connect::GrpcJwtAuthenticator authenticator{log, gate};
};

TEST_F(GrpcJwtAuthentication, ACallWithoutAuthorizationNeverReachesTheGate)
{
    const connect::AuthenticationOutcome outcome = authenticate({{"x-token-update", "skip"}});
    EXPECT_FALSE(outcome.caller);
    EXPECT_EQ(outcome.status.code, connect::connect_code::Unauthenticated);
    EXPECT_EQ(outcome.status.message, "Authorization token is missing");
    // The missing header is refused by the authenticator itself, even though other metadata is
    // present.
    EXPECT_EQ(gate->calls, 0);
}

TEST_F(GrpcJwtAuthentication, TheHeaderAndTheRoutesRightsGoToTheGate)
{
    // Only the number of rights is compared below, so the value of this one does not matter.
    const taliso::AccessRight right{};
    // Of two authorization entries the first is the one used. The caller's token is the one the
    // gate returned, not the text of the header.
    const connect::AuthenticationOutcome outcome =
        authenticate({{"authorization", "Bearer abc"}, {"authorization", "Bearer other"}}, {right});
    ASSERT_TRUE(outcome.caller);
    EXPECT_EQ(outcome.caller->token, "the-token");
    EXPECT_EQ(gate->header, "Bearer abc");
    EXPECT_EQ(gate->seenRights.size(), 1u);
}

TEST_F(GrpcJwtAuthentication, OnlySkipInAnyCaseKeepsTheToken)
{
    // The whole value has to be the word skip, in any case. "skipped", "no" and an empty value
    // leave the token update on.
    const struct
    {
        const char* value;
        bool updated;
    } cases[] = {{"skip", false}, {"SKIP", false}, {"Skip", false}, {"skipped", true}, {"no", true}, {"", true}};
    for (const auto& c : cases)
    {
        authenticate({{"authorization", "Bearer abc"}, {"x-token-update", c.value}});
        EXPECT_EQ(gate->updated, c.updated) << c.value;
    }
}

TEST_F(GrpcJwtAuthentication, RefusalsBecomeTheirStatuses)
{
    // The last row casts a number to Result that the other rows do not cover, and expects a
    // refusal: a result without a mapping of its own must not admit the call.
    const struct
    {
        Result result;
        int code;
        const char* message;
    } cases[] = {{Result::Unauthorized, connect::connect_code::Unauthenticated, "Invalid credentials"},
                 {Result::Forbidden, connect::connect_code::PermissionDenied, "Permission denied"},
                 {Result::Throttled, connect::connect_code::Unavailable, "To many requests"},
                 {Result::Error, connect::connect_code::Internal, "authenticationProvider internal error"},
                 {static_cast<Result>(9), connect::connect_code::Unauthenticated,
                  "Failed to find JWT token which can be parsed"}};
    for (const auto& c : cases)
    {
        gate->result = c.result;
        const connect::AuthenticationOutcome outcome = authenticate({{"authorization", "Bearer abc"}});
        EXPECT_FALSE(outcome.caller);
        EXPECT_EQ(outcome.status.code, c.code) << c.message;
        EXPECT_EQ(outcome.status.message, c.message);
    }
}

TEST_F(GrpcJwtAuthentication, ProviderErrorsBecomeStatusesAndOtherTextsStayInTheLog)
{
    // The two exception types of the gate's interface carry texts meant for the client, so each
    // text is passed on unchanged with the status of its type.
    gate->thrown = [] { throw connect::IHeaderAuthenticator::AuthenticationError("session ended"); };
    connect::AuthenticationOutcome outcome = authenticate({{"authorization", "Bearer abc"}});
    EXPECT_EQ(outcome.status.code, connect::connect_code::Unauthenticated);
    EXPECT_EQ(outcome.status.message, "session ended");

    gate->thrown = [] { throw connect::IHeaderAuthenticator::AuthorizationError("no such right"); };
    outcome = authenticate({{"authorization", "Bearer abc"}});
    EXPECT_EQ(outcome.status.code, connect::connect_code::PermissionDenied);
    EXPECT_EQ(outcome.status.message, "no such right");

    // The text of any other exception may show internals such as a query, so it must be absent
    // from the status and still be found in the log.
    gate->thrown = [] { throw std::runtime_error("SELECT secret FROM users failed"); };
    outcome = authenticate({{"authorization", "Bearer abc"}});
    EXPECT_EQ(outcome.status.code, connect::connect_code::Internal);
    EXPECT_EQ(outcome.status.message.find("SELECT"), std::string::npos);
    EXPECT_TRUE(log.contains("SELECT secret FROM users failed"));
}

TEST(AcceptEverythingAuthenticator, AdmitsACallWithoutMetadataAsItsCaller)
{
    // Built around an empty caller, which comes back as it was given: the call is admitted, yet it
    // names no user.
    const connect::AcceptEverythingAuthenticator authenticator{connect::ConnectCaller{}};
    const connect::AuthenticationOutcome outcome = authenticator.authenticate({}, {});
    ASSERT_TRUE(outcome.caller);
    EXPECT_FALSE(outcome.caller->namesUser());
}

}  // namespace
