// The connect API's host over real gRPC on 127.0.0.1 (plain text, as the tests may): which callers it admits,
// and how it starts and stops.
#include <gtest/gtest.h>

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "cloud/connect/IHeaderAuthenticator.h"
#include "cloud/connect/IPublicApiBridge.h"
#include "cloud/connect/KorvanConnectIntegration.h"
#include "common/config/ConfigurationManager.h"
#include "quillet/incident_management/v2/edr_rules.grpc.pb.h"
#include "support/FreePort.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;

// Answers each call with the same empty list and records that it was reached and with which token.
// The counter tells a request refused by the host (unchanged) from one that got through, and
// lastCaller tells whose identity it carried.
class EmptyListBridge : public connect::IPublicApiBridge
{
public:
    std::vector<taliso::AccessRight> requiredRights(connect::PublicApiOperation) const override { return {}; }
    connect::BridgeReply call(const connect::BridgeRequest&, const connect::ConnectCaller& caller) const override
    {
        ++calls;
        lastCaller = caller.token;
        return {200, R"({"value": [], "count": 0})", std::nullopt};
    }
    std::vector<std::int32_t> accessibleGroupIds(const connect::ConnectCaller&) const override { return {}; }
    bool canAccessGroup(const connect::ConnectCaller&, std::int32_t,
                        const std::vector<taliso::AccessRight>&) const override
    {
        return false;
    }
    std::string ruleExplanation(const std::string&) const override { return {}; }

    // Both are mutable because call() is const in the interface. The counter is atomic since gRPC
    // runs handlers on the server's own threads while the test thread reads it.
    mutable std::atomic<int> calls{0};
    mutable std::string lastCaller;
};

// Admits whatever header it is given and always hands back the same token. Seeing "gate-token" at
// the bridge therefore proves that the request passed through the authenticator, while an empty
// token shows that it went around it.
class AdmittingGate : public connect::IHeaderAuthenticator
{
public:
    Outcome authenticateHeader(std::string_view, bool, std::span<const taliso::AccessRight>) override
    {
        return {Result::Ok, "gate-token"};
    }
};

// The host's calls here end at the bridge: a service that reached for its areas would be a fault.
template <class Supplier>
Supplier refusingSupplier()
{
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void, which does not fit a supplier that must yield a value.
    return []() -> std::invoke_result_t<Supplier&> { throw std::logic_error("no database here"); };
}

// The types are picked by member name but the values are matched by position, so this list has to
// follow the order in which ConnectDataSuppliers takes them.
connect::ConnectDataSuppliers noDatabase()
{
    using Data = connect::ConnectDataSuppliers;
    return {refusingSupplier<decltype(Data::exclusions)>(), refusingSupplier<decltype(Data::detectionsV2)>(),
            refusingSupplier<decltype(Data::processes)>(),  refusingSupplier<decltype(Data::detections)>(),
            refusingSupplier<decltype(Data::modules)>(),    refusingSupplier<decltype(Data::detectionGroups)>()};
}

class ConnectHost : public ::testing::Test
{
protected:
    // The loopback flag is set by hand, since no URI is parsed here. Tests can thus flip the flag
    // while the address stays on 127.0.0.1.
    connect::ConnectServerSettings plainSettings(std::uint16_t port) const
    {
        connect::ConnectServerSettings settings;
        settings.listenAddress = fmt::format("127.0.0.1:{}", port);
        settings.useTls = false;
        settings.loopback = true;
        return settings;
    }

    // Only constructs the host. Starting is left to the test, so that what the constructor logs
    // and what start() does can be checked apart. Hosts are locals of the test bodies and are gone
    // before the fixture's log, bridge and configuration.
    std::unique_ptr<connect::KorvanConnectIntegration> host(connect::ConnectServerSettings settings)
    {
        return std::make_unique<connect::KorvanConnectIntegration>(log, std::make_shared<AdmittingGate>(), noDatabase(),
                                                                   std::move(settings), bridge, configuration);
    }

    // Makes one blocking call on a new channel and returns just its status; the response is
    // dropped. With create the call is a change, without it a read, which is the distinction the
    // host's caller checks turn on.
    grpc::Status call(std::uint16_t port, bool create, bool withToken)
    {
        auto stub = v2::EdrRules::NewStub(
            grpc::CreateChannel(fmt::format("127.0.0.1:{}", port), grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        // Bounds the test if a server accepts the call but never answers. With nobody listening
        // the call does not use up this minute: gRPC calls fail fast with UNAVAILABLE unless told
        // to wait for a ready channel.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
        if (withToken)
            context.AddMetadata("authorization", "Bearer abc");
        if (create)
        {
            v2::CreateEdrRuleRequest request;
            v2::CreateEdrRuleResponse response;
            return stub->CreateEdrRule(&context, request, &response);
        }
        v2::ListEdrRulesRequest request;
        v2::ListEdrRulesResponse response;
        return stub->ListEdrRules(&context, request, &response);
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    // The fixture never writes none.ini, so no setting comes from a file. This member must stay
    // below dir and log, because members are initialized in declaration order and it uses both.
    utils::ConfigurationManager configuration{log, dir.path() / "none.ini", utils::ConfigurationManager::Role::Server};
    std::shared_ptr<EmptyListBridge> bridge = std::make_shared<EmptyListBridge>();
    // GoogleTest builds a new fixture for each test, so each picks its own port, and the hosts and
    // call() within a test agree on it.
    std::uint16_t port = vqtest::freeLocalPort();
};

TEST_F(ConnectHost, WithoutCallerChecksOnLoopbackReadsPassAndChangesNeedAUser)
{
    connect::ConnectServerSettings settings = plainSettings(port);
    settings.disableJwtAuthentication = true;
    auto served = host(settings);
    // Checked before start(): the notice already comes from constructing the host.
    EXPECT_TRUE(log.contains("admits every caller without a token"));
    served->start();
    ASSERT_NE(served->listeningPort(), 0);

    const grpc::Status list = call(port, false, false);
    EXPECT_TRUE(list.ok()) << list.error_message();
    EXPECT_EQ(bridge->calls, 1);
    // The empty token shows that the read skipped the gate, which would have supplied
    // "gate-token".
    EXPECT_EQ(bridge->lastCaller, "");
    const grpc::Status create = call(port, true, false);
    EXPECT_EQ(create.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    // Still 1, so the create was turned away before it reached the bridge.
    EXPECT_EQ(bridge->calls, 1);
}

TEST_F(ConnectHost, OffLoopbackTheCallerChecksStayOn)
{
    connect::ConnectServerSettings settings = plainSettings(port);
    settings.disableJwtAuthentication = true;
    // Listening on 127.0.0.1 all the same, so that the test reaches it; the host judges by the settings.
    settings.loopback = false;
    // Without this start() would throw for plain text off loopback, and the caller checks could
    // not be tried at all.
    settings.allowPlainTextFromRemoteHosts = true;
    auto served = host(settings);
    EXPECT_TRUE(log.contains("DisableJwtAuthentication is ignored"));
    served->start();

    const grpc::Status anonymous = call(port, false, false);
    EXPECT_EQ(anonymous.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_EQ(anonymous.error_message(), "Authorization token is missing");
    EXPECT_EQ(bridge->calls, 0);
    // The same read with a header passes, so it was the missing token that caused the refusal
    // above and not the listener.
    EXPECT_TRUE(call(port, false, true).ok());
    EXPECT_EQ(bridge->lastCaller, "gate-token");
}

// Bearer tokens cross a plain-text listener in clear: off loopback it opens only on the operator's explicit word,
// and then with a warning rather than an error.
TEST_F(ConnectHost, PlainTextOffLoopbackStartsOnlyWhenTheSettingAllowsIt)
{
    // Bound to 127.0.0.1 all the same, so that even a host that failed to refuse stays on loopback; the host
    // judges by the settings, which read 0.0.0.0 as not loopback (ConnectServerSettingsTest).
    connect::ConnectServerSettings refused = plainSettings(port);
    refused.loopback = false;
    auto unserved = host(refused);
    // A try block instead of EXPECT_THROW, because the message matters too: it must name the
    // address and the setting that would allow it.
    try
    {
        unserved->start();
        ADD_FAILURE() << "a plain-text listener off loopback started";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find(fmt::format("127.0.0.1:{}", port)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("ServerKorvanConnectGrpc.AllowPlainTextFromRemoteHosts"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(unserved->listeningPort(), 0);
    EXPECT_EQ(call(port, false, true).error_code(), grpc::StatusCode::UNAVAILABLE);
    // Ends the refused host before the next one is built for the same port.
    unserved.reset();

    // Allowed by the operator.
    log.clear();
    connect::ConnectServerSettings allowed = plainSettings(port);
    allowed.loopback = false;
    allowed.allowPlainTextFromRemoteHosts = true;
    auto served = host(allowed);
    served->start();
    EXPECT_EQ(served->listeningPort(), port);
    EXPECT_TRUE(call(port, false, true).ok());
    bool warned = false;
    for (const auto& [level, line] : log.lines())
    {
        // Levels are compared by order, so this demands that every logged line ranks below Error.
        // The warning itself is an Info line recognized by its text: rfind with position 0 matches
        // only at the start of the line.
        EXPECT_LT(level, Error) << line;
        warned = warned || (level == Info && line.rfind("Warning: the connect API listens in plain text", 0) == 0);
    }
    EXPECT_TRUE(warned);
    // Frees the port, which the loopback host below binds again.
    served.reset();

    // Loopback needs no word of the operator's and gets no warning.
    log.clear();
    auto local = host(plainSettings(port));
    local->start();
    EXPECT_EQ(local->listeningPort(), port);
    EXPECT_FALSE(log.contains("plain text"));
}

TEST_F(ConnectHost, StartsOnceStopsTwiceAndServesAgainAfterAStop)
{
    auto served = host(plainSettings(port));
    served->start();
    // A second start() on a running host must change nothing: the port stays the same and calls
    // are still served.
    served->start();
    EXPECT_EQ(served->listeningPort(), port);
    EXPECT_TRUE(call(port, false, true).ok());
    served->stop();
    // Stopping a stopped host must be harmless as well, and the port reads 0 whenever nothing is
    // served.
    served->stop();
    EXPECT_EQ(served->listeningPort(), 0);
    EXPECT_EQ(call(port, false, true).error_code(), grpc::StatusCode::UNAVAILABLE);
    served->start();
    EXPECT_TRUE(call(port, false, true).ok());
}

TEST_F(ConnectHost, AnAddressInUseOrAMissingCertificateIsReportedAndLeavesTheApiUnserved)
{
    auto first = host(plainSettings(port));
    first->start();
    // The first host still holds the port. gRPC can let several listeners share one port on Linux
    // (SO_REUSEPORT), so the expected failure depends on the host not allowing that.
    auto second = host(plainSettings(port));
    EXPECT_NO_THROW(second->start());
    EXPECT_EQ(second->listeningPort(), 0);
    EXPECT_TRUE(log.contains(fmt::format("cannot listen on 127.0.0.1:{}", port)));

    // A new port, since the first host is still listening on the old one and a clash would hide
    // the certificate error.
    connect::ConnectServerSettings tls = plainSettings(vqtest::freeLocalPort());
    tls.useTls = true;
    auto withoutCertificate = host(tls);
    EXPECT_NO_THROW(withoutCertificate->start());
    EXPECT_EQ(withoutCertificate->listeningPort(), 0);
    EXPECT_TRUE(log.contains("TLS needs ServerKorvanConnectGrpc.CertificateFile"));

    // A certificate that is present but unreadable makes start() throw, unlike a missing one,
    // which is only logged. Either way the port stays 0.
    tls.certificate = utils::ConfiguredFile::inlineFile("not a PKCS#12 container");
    auto badCertificate = host(tls);
    EXPECT_ANY_THROW(badCertificate->start());
    EXPECT_EQ(badCertificate->listeningPort(), 0);
}

}  // namespace
