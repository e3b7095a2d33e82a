// The cloud microservice clients against a fake ingress in Python on 127.0.0.1, over a plain channel, TLS and
// mutual TLS: the fake is generated from the same schema files by other generators and records every attempt
// with the call metadata it received.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "blocked_entities/executables/v1/remediation_service.pb.h"
#include "blocked_entities/executables/v1/state_service.pb.h"
#include "cloud/microservices/IBlockedEntitiesApi.h"
#include "cloud/microservices/IRemediationApi.h"
#include "cloud/microservices/IRuleApi.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "cloud/microservices/OperationContext.h"
#include "common/config/ConfigurationManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/threads/StopEvent.h"
#include "common/utils/Base64.h"
#include "common/utils/UuidText.h"
#include "rule_management/v1beta/ruleset_current_state_service.pb.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace
{

using Fields = std::map<std::string, std::string>;
using microservice_api::OperationContext;

// Goes into the INI text and is expected back, in this same spelling, as the "server_uuid"
// metadata.
constexpr const char* ServerUuid = "5e1d0c3b-7a2f-4d6e-9b81-0c4f2a6e3d10";
// The tests treat this as plain text: it has to arrive behind "Bearer " and must not show up in
// the call trace.
constexpr const char* Token = "eyJhbGciOiJub25lIn0.eyJzdWIiOiJzdmMifQ.c2ln";

enum class Transport
{
    Plain,
    Tls,
    MutualTls
};

// One fake ingress and the INI file of the server that talks to it.
class FakeIngress
{
public:
    // The fake takes its files as positional arguments, so their order matters. There are five
    // entries for a plain channel, seven with the certificate and key, and eight when the CA is
    // added for mutual TLS.
    explicit FakeIngress(Transport transport) : m_dir("vq-fake-ingress"), m_transport(transport)
    {
        std::vector<std::string> args = {"/usr/bin/python3", VQ_SOURCE_DIR "/tests/cloud/microservices/fake_ingress.py",
                                         VQ_PROTOC, VQ_SOURCE_DIR "/proto", m_dir.path().string()};
        if (transport != Transport::Plain)
        {
            // The key files have to exist before the peer starts, since their paths are on its
            // command line.
            m_tls = std::make_unique<vqtest::LocalTlsFiles>(m_dir.path());
            args.push_back(m_tls->certificate());
            args.push_back(m_tls->key());
            if (transport == Transport::MutualTls)
                args.push_back(m_tls->ca());
        }
        m_peer = std::make_unique<vqtest::ScriptPeer>(args);
    }

    const std::filesystem::path& dir() const { return m_dir.path(); }
    // Valid for the two TLS transports alone: with Transport::Plain m_tls is null and this would
    // dereference it.
    const vqtest::LocalTlsFiles& tls() const { return *m_tls; }
    std::string target() const { return "127.0.0.1:" + std::to_string(m_peer->port()); }

    // Files in the shared directory are how a test steers the fake while it runs, so no restart is
    // needed between modes.
    void setMode(const std::string& mode) const { vqtest::writeFile(dir() / "mode", mode); }
    void setReply(const std::string& file, const std::string& text) const { vqtest::writeFile(dir() / file, text); }
    // Removing a file that does not exist is no error, so this may run before the first call was
    // recorded. calls() likewise gives an empty list when the file is missing.
    void clearCalls() const { std::filesystem::remove(dir() / "calls.txt"); }

    // The attempts recorded so far, oldest first.
    std::vector<Fields> calls() const
    {
        // One line is one attempt, made of tab-separated key=value parts. For example
        // "method=Get", a tab and "grpchost=h:1" give two fields, method and grpchost.
        std::vector<Fields> result;
        std::ifstream in(dir() / "calls.txt");
        for (std::string line; std::getline(in, line);)
        {
            Fields fields;
            std::istringstream parts(line);
            for (std::string part; std::getline(parts, part, '\t');)
            {
                const auto equals = part.find('=');
                // The split is at the first '=', so a value may contain more of them. A part
                // without one becomes a key with an empty value, and a repeated key keeps its last
                // value.
                fields[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
            }
            result.push_back(std::move(fields));
        }
        return result;
    }

private:
    // Members are destroyed in reverse order, so the peer goes first and the directory with its
    // files last. Keep m_dir at the top, as the constructor also needs it before the others.
    vqtest::TempDir m_dir;
    Transport m_transport;
    std::unique_ptr<vqtest::LocalTlsFiles> m_tls;
    std::unique_ptr<vqtest::ScriptPeer> m_peer;
};

// A server's configuration in its own INI file.
struct ServerConfiguration
{
    // The manager is built in the body, not in the initializer list, because the INI file must be
    // on disk by then. It is also declared last, so that it is destroyed before the log and the
    // directory it was given.
    explicit ServerConfiguration(const std::string& ini) : dir("vq-ingress-config")
    {
        vqtest::writeFile(dir.path() / "VqServer.ini", ini);
        manager = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server);
    }

    vqtest::RecordingReporter log;
    vqtest::TempDir dir;
    std::unique_ptr<utils::ConfigurationManager> manager;
};

// The position of added settings decides their section. Text passed as extra lands in
// [KelvoDefaultIngress] and needs its own final newline, while text appended to the returned
// string lands in [NimbraMicroservices], as MaxWaitUntilReady and Log do below.
std::string ingressIni(const std::string& target, const std::string& extra = "")
{
    return "[TalisoServer]\nUuid=" + std::string(ServerUuid) + "\n[KelvoDefaultIngress]\nEnabled=true\nHost=" + target +
           "\n" + extra + "[NimbraMicroservices]\nEnabled=true\n";
}

// Goes through the real settings reader, so bad settings throw here. When the ingress is disabled
// the result holds an empty channel instead of an error.
microservice_api::MicroserviceChannel channelFor(ServerConfiguration& config)
{
    const auto settings = microservice_api::KelvoDefaultIngressSettings::read(*config.manager, nullptr, &config.log);
    return {settings.serverUuid, settings.createChannel()};
}

// The suite shares one fake process, started before its first test and stopped after its last.
// SetUp resets the mode and the recorded calls but not a reply file, so a ruleset set by one test
// stays in place for those that run after it.
class PlainIngress : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_fake = std::make_unique<FakeIngress>(Transport::Plain); }
    static void TearDownTestSuite() { s_fake.reset(); }

    void SetUp() override
    {
        // A test may leave the fake in a failing mode, so the mode is put back here and not at the
        // end of the tests.
        s_fake->setMode("ok");
        s_fake->clearCalls();
    }

    // Being static, it can be used in a lambda without a capture, which the stopper thread below
    // relies on.
    static inline std::unique_ptr<FakeIngress> s_fake;
};

TEST_F(PlainIngress, CallsCarryTheMetadataAndTheRulesetComesBack)
{
    // The reply is written in protobuf text format, where a map field appears as an entry with a
    // key and a value.
    s_fake->setReply("ruleset.txt",
                     "actions_enabled: true rules { key: \"k\" value { rule_uuid: \"r\" body: \"<rule/>\" "
                     "} }");
    ServerConfiguration config(ingressIni(s_fake->target()));
    const auto channel = channelFor(config);
    auto api = microservice_api::createRuleApi(config.manager.get(), &config.log, &channel);
    const OperationContext context(Token, true);

    const auto ruleset = api->getRulesetCurrentState(context);
    EXPECT_TRUE(ruleset.actions_enabled());
    // ASSERT is needed before the lookup, since at() throws for a missing key.
    ASSERT_EQ(ruleset.rules().count("k"), 1u);
    EXPECT_EQ(ruleset.rules().at("k").body(), "<rule/>");

    const auto calls = s_fake->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at("method"), "GetRulesetCurrentState");
    // The target address is the same for all services, so this field is what names the service
    // behind the ingress. The blocked entities client sends a different one.
    EXPECT_EQ(calls[0].at("grpchost"), "nimbra-rule-management:50051");
    EXPECT_EQ(calls[0].at("taliso-request-id"), context.requestId());
    EXPECT_EQ(calls[0].at("server_uuid"), ServerUuid);
    EXPECT_EQ(calls[0].at("authorization"), std::string("Bearer ") + Token);
}

// A nil server UUID leaves out "server_uuid", a token without text or claims leaves out "authorization"; the
// routing host and the request id always go. Two contexts never share a request id.
TEST_F(PlainIngress, OptionalMetadataIsLeftOutWhenThereIsNothingToSend)
{
    ServerConfiguration config(ingressIni(s_fake->target()));
    auto channel = channelFor(config);
    // Enabled settings without a server UUID are refused when read, so the nil value has to be put
    // into the finished channel.
    channel.serverUuid = {};
    auto api = microservice_api::createBlockedEntitiesApi(config.manager.get(), &config.log, &channel);

    // The first context has a token text but no claims, the second claims but no text. Either lack
    // alone must keep the header out.
    const OperationContext withoutClaims(Token, false);
    const OperationContext withoutText("", true);
    api->getState(withoutClaims);
    api->getState(withoutText);
    EXPECT_NE(withoutClaims.requestId(), withoutText.requestId());

    const auto calls = s_fake->calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.at("method"), "Get");
        EXPECT_EQ(call.at("grpchost"), "nimbra-blocked-entities:50051");
        EXPECT_EQ(call.count("server_uuid"), 0u);
        EXPECT_EQ(call.count("authorization"), 0u);
    }
    EXPECT_EQ(calls[0].at("taliso-request-id"), withoutClaims.requestId());
    EXPECT_EQ(calls[1].at("taliso-request-id"), withoutText.requestId());
}

TEST_F(PlainIngress, UnavailableOnceIsRetriedOnceWithTheSameRequestId)
{
    s_fake->setMode("unavailable-once");
    ServerConfiguration config(ingressIni(s_fake->target()));
    const auto channel = channelFor(config);
    auto api = microservice_api::createRuleApi(config.manager.get(), &config.log, &channel);
    const OperationContext context(Token, true);

    // A steady clock is used because a change of the system time must not alter the measured wait.
    // The check below covers the lower bound alone, as a loaded machine can stretch a call beyond
    // the upper one.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(api->getRulesetCurrentState(context));
    // The one back-off wait lies between 0.5 s and 1.5 s.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));

    const auto calls = s_fake->calls();
    ASSERT_EQ(calls.size(), 2u);
    // The id belongs to the OperationContext and not to the attempt, so both attempts carry the
    // same one.
    EXPECT_EQ(calls[0].at("taliso-request-id"), context.requestId());
    EXPECT_EQ(calls[1].at("taliso-request-id"), context.requestId());
}

// What each final status becomes: only UNKNOWN and UNAVAILABLE get a second attempt; a call past its deadline
// ends DEADLINE_EXCEEDED and is not retried.
TEST_F(PlainIngress, FailuresEndInTheClientsErrorAfterTheirAttempts)
{
    // The attempts column counts what reached the fake, the first try included, so 2 means one
    // retry.
    struct Case
    {
        const char* mode;
        std::size_t attempts;
        bool exhausted;
        const char* message;
    };
    // A retried failure gets the "Max retries exceeded" prefix and the gRPC status number, 14 for
    // UNAVAILABLE and 2 for UNKNOWN. A failure that is not retried keeps the status text alone,
    // and retriesExhausted() stays false.
    const Case cases[] = {
        {"unavailable", 2, true, "Max retries exceeded, last status: the fake is not ready (14)"},
        {"unknown", 2, true, "Max retries exceeded, last status: the fake is confused (2)"},
        {"invalid", 1, false, "refused by the fake"},
        {"slow", 1, false, "Deadline Exceeded"},
    };
    // The 300 ms limit is appended to the [NimbraMicroservices] section. It makes the "slow" case
    // run into its deadline quickly.
    ServerConfiguration config(ingressIni(s_fake->target()) + "MaxWaitUntilReady=300ms\n");
    const auto channel = channelFor(config);
    auto api = microservice_api::createRuleApi(config.manager.get(), &config.log, &channel);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // SetUp runs once for the whole table, so the calls of the previous case have to be
        // cleared here for the count to be this case's own.
        s_fake->clearCalls();
        s_fake->setMode(c.mode);
        try
        {
            api->getRulesetCurrentState(OperationContext(Token, true));
            // This failure is not fatal, so the attempt count is still checked when no error was
            // thrown.
            ADD_FAILURE() << "no error";
        }
        catch (const microservice_api::RuleManagementApiError& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.retriesExhausted(), c.exhausted);
            EXPECT_EQ(e.apiName(), "RuleManagementApi");
        }
        // The fake records an attempt when it starts it, so the count is final once the call has returned.
        EXPECT_EQ(s_fake->calls().size(), c.attempts);
    }
}

// The server's stop ends the back-off wait at once.
TEST_F(PlainIngress, StoppingTheServerEndsTheBackoffWait)
{
    // This mode keeps failing, so the client reaches its back-off wait after the first attempt.
    s_fake->setMode("unavailable");
    ServerConfiguration config(ingressIni(s_fake->target()));
    const auto channel = channelFor(config);
    auto api = microservice_api::createBlockedEntitiesApi(config.manager.get(), &config.log, &channel);
    // The call file appears with the first attempt, so the stop cannot come before the client has
    // sent something. The event is set even if that wait times out, and the main thread is then
    // still released.
    std::thread stopper([] {
        EXPECT_TRUE(vqtest::eventually([] { return std::filesystem::exists(s_fake->dir() / "calls.txt"); }));
        utils::getStopEvent().set();
    });
    try
    {
        api->getState(OperationContext(Token, true));
        ADD_FAILURE() << "no error";
    }
    catch (const microservice_api::BlockedEntitiesApiError& e)
    {
        EXPECT_EQ(std::string(e.what()), "Shutdown after max backoff reached");
        // A stop is reported apart from used-up retries, although both follow an UNAVAILABLE
        // answer.
        EXPECT_FALSE(e.retriesExhausted());
    }
    // The join has to come before the reset, or the thread could set the event again afterwards.
    // The event is shared by the process, and left set it would cut short the back-off in later
    // tests.
    stopper.join();
    utils::getStopEvent().reset();
    EXPECT_EQ(s_fake->calls().size(), 1u);
}

// With Log on, each attempt is traced at Debug with the request, the response and the status, never the token;
// with the sink above Debug nothing is traced.
TEST_F(PlainIngress, CallTraceFollowsLogAndTheSinksLevel)
{
    // Log=true is appended to the returned text and so belongs to [NimbraMicroservices].
    ServerConfiguration config(ingressIni(s_fake->target()) + "Log=true\n");
    const auto channel = channelFor(config);
    auto api = microservice_api::createRuleApi(config.manager.get(), &config.log, &channel);
    api->getRulesetCurrentState(OperationContext(Token, true));
    // The request message has no fields set and prints as "{}". The text stops at the response's
    // opening brace, so the check does not depend on which ruleset the fake returns.
    const std::string trace = "RuleManagementMicroservice: {\"rule_management.v1beta.GetRulesetCurrentStateRequest\": "
                              "{}, \"rule_management.v1beta.GetRulesetCurrentStateResponse\": {";
    EXPECT_TRUE(config.log.contains(trace));
    EXPECT_TRUE(config.log.contains("\"status\": {\"code\": \"OK\""));
    EXPECT_FALSE(config.log.contains(Token));

    // Without clearing, the trace of the first call would still be found and the last check would
    // fail.
    config.log.clear();
    config.log.setLevel(Info);
    api->getRulesetCurrentState(OperationContext(Token, true));
    EXPECT_FALSE(config.log.contains("RuleManagementMicroservice"));
}

TEST_F(PlainIngress, RemediationSendsTheModulesHashesAndTheRule)
{
    ServerConfiguration config(ingressIni(s_fake->target()));
    const auto channel = channelFor(config);
    auto api = microservice_api::createRemediationApi(config.manager.get(), &config.log, &channel);
    utils::UniqueModuleIdentifier module;
    // The hash is an optional value, so emplace() has to create it before fill() may write to it.
    module.sha1.emplace();
    module.sha1->fill(0xAB);
    const auto tenant = utils::parseUuid("0a0b0c0d-0000-4000-8000-00000000000e");
    microservice_api::RuleCloudIdentity rule;
    // The rule's definition UUID is left unset. It is still sent, as the all-zero UUID expected
    // below.
    rule.uuid = utils::parseUuid("11111111-2222-4333-8444-555555555555");

    // The last argument picks the response action: true gives BLOCK_AND_CLEAN and false gives
    // BLOCK_ONLY.
    api->remediate(OperationContext(Token, true), module, tenant, rule, true);
    api->remediate(OperationContext(Token, true), utils::UniqueModuleIdentifier(), tenant, rule, false);

    std::string sha1;
    // The 20 bytes of a SHA-1, each 0xAB, make 40 upper-case hex digits.
    for (int i = 0; i < 20; ++i)
        sha1 += "AB";
    // These pieces are the same for both calls. The fake records the request as one line of text,
    // so field order and single spaces matter in the comparison.
    const std::string rest = " tenant_uuid: \"0a0b0c0d-0000-4000-8000-00000000000e\" response_action: ";
    const std::string triggering = " triggering_rule { uuid: \"11111111-2222-4333-8444-555555555555\" definition_uuid: "
                                   "\"00000000-0000-0000-0000-000000000000\" }";
    const auto calls = s_fake->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].at("method"), "Remediate");
    EXPECT_EQ(calls[0].at("request"), "executable { hashes { sha1 { hex_digest: \"" + sha1 + "\" } } }" + rest +
                                          "RESPONSE_ACTION_BLOCK_AND_CLEAN" + triggering);
    // A module without hashes still sends the executable with an empty hash tuple.
    EXPECT_EQ(calls[1].at("request"), "executable { hashes { } }" + rest + "RESPONSE_ACTION_BLOCK_ONLY" + triggering);
}

// With the services switched off every factory gives the form that sends nothing, even with a channel; with
// them on and no channel, none is built.
TEST_F(PlainIngress, DisabledServicesSendNothingAndEnabledOnesNeedTheChannel)
{
    // There is no [NimbraMicroservices] section here, which leaves the services off, while the
    // ingress itself is enabled.
    ServerConfiguration off("[KelvoDefaultIngress]\nEnabled=true\nHost=" + s_fake->target() +
                            "\n[TalisoServer]\nUuid=" + ServerUuid + "\n");
    const auto channel = channelFor(off);
    // Makes sure a usable channel exists, so that the silence checked below comes from the switch
    // and not from a missing connection.
    ASSERT_TRUE(channel.channel);
    const OperationContext context(Token, true);
    EXPECT_TRUE(microservice_api::createRuleApi(off.manager.get(), &off.log, &channel)
                    ->getRulesetCurrentState(context)
                    .rules()
                    .empty());
    const auto state =
        microservice_api::createBlockedEntitiesApi(off.manager.get(), &off.log, &channel)->getState(context);
    // Both sizes are counts and cannot be negative, so a sum of 0 means both lists are empty.
    EXPECT_EQ(state.static_group_response_actions_size() + state.device_response_actions_size(), 0);
    microservice_api::createRemediationApi(off.manager.get(), &off.log, &channel)
        ->remediate(context, utils::UniqueModuleIdentifier(), {}, {}, false);
    // The three calls above returned normal, empty results, and the fake saw none of them.
    EXPECT_TRUE(s_fake->calls().empty());

    // The reverse setup: the services are on, but without an ingress section the settings are
    // disabled and give an empty channel.
    ServerConfiguration on("[NimbraMicroservices]\nEnabled=true\n");
    const microservice_api::MicroserviceChannel none = channelFor(on);
    EXPECT_FALSE(none.channel);
    // The factories themselves must throw, before any call is made. Wrapping them in functions
    // without a result lets one loop check all three return types.
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { microservice_api::createRuleApi(on.manager.get(), &on.log, &none); },
             [&] { microservice_api::createBlockedEntitiesApi(on.manager.get(), &on.log, &none); },
             [&] { microservice_api::createRemediationApi(on.manager.get(), &on.log, &none); }})
    {
        try
        {
            make();
            ADD_FAILURE() << "built without a channel";
        }
        catch (const microservice_api::MicroserviceApiError& e)
        {
            // The error is caught by the base type because the three services have different error
            // classes, and the text is the same for all.
            EXPECT_EQ(std::string(e.what()), "Kelvo channel is not initialized");
        }
    }
}

// The ingress over TLS, with the roots and the client's pair given in the ways the settings allow; a server
// that asks for a client certificate refuses a client without one.
TEST(TlsIngress, ChannelsOverTlsAndMutualTls)
{
    // TLS and mutual TLS need a fake of their own, since the transport is fixed when the process
    // starts.
    const FakeIngress tls(Transport::Tls);
    // The client gets the CA as its root, not the fake's own certificate, so the call succeeds
    // through the chain of trust.
    const std::string roots = vqtest::readFile(tls.tls().ca());
    {
        ServerConfiguration config(
            ingressIni(tls.target(), "UseTls=true\nTlsRootCertificatesBase64=" + utils::encodeBase64(roots) + "\n"));
        const auto channel = channelFor(config);
        auto api = microservice_api::createRuleApi(config.manager.get(), &config.log, &channel);
        EXPECT_NO_THROW(api->getRulesetCurrentState(OperationContext(Token, true)));
        EXPECT_EQ(tls.calls().size(), 1u);
    }

    const FakeIngress mutual(Transport::MutualTls);
    // The client presents the second pair of the generated files, not the one the fake serves
    // with.
    const std::string chain = vqtest::readFile(mutual.tls().otherCertificate());
    const std::string key = vqtest::readFile(mutual.tls().otherKey());
    const std::string mutualRoots = utils::encodeBase64(vqtest::readFile(mutual.tls().ca()));
    {
        ServerConfiguration config(
            ingressIni(mutual.target(), "UseTls=true\nTlsRootCertificatesBase64=" + mutualRoots +
                                            "\nTlsCertificateChainBase64=" + utils::encodeBase64(chain) +
                                            "\nTlsPrivateKeyBase64=" + utils::encodeBase64(key) + "\n"));
        const auto channel = channelFor(config);
        auto api = microservice_api::createBlockedEntitiesApi(config.manager.get(), &config.log, &channel);
        EXPECT_NO_THROW(api->getState(OperationContext(Token, true)));
        EXPECT_EQ(mutual.calls().size(), 1u);
        // This server's INI file holds the private key as text, and the log has to say so.
        EXPECT_TRUE(config.log.contains("read from the configuration file in clear"));
    }
    {
        // Same roots, but no client pair. Reading the settings and building the channel still
        // succeed, and the refusal shows up with the first call.
        ServerConfiguration config(
            ingressIni(mutual.target(), "UseTls=true\nTlsRootCertificatesBase64=" + mutualRoots + "\n"));
        const auto channel = channelFor(config);
        auto api = microservice_api::createBlockedEntitiesApi(config.manager.get(), &config.log, &channel);
        EXPECT_THROW(api->getState(OperationContext(Token, true)), microservice_api::BlockedEntitiesApiError);
        // The one call is from the block before: the refused client did not get as far as a
        // recorded attempt.
        EXPECT_EQ(mutual.calls().size(), 1u);
    }
}

// How the channel settings read, without a peer.
TEST(IngressSettings, ReadOrRefused)
{
    // A complete section to put in front of a case, so that the case fails for its own reason and
    // not for the missing UUID.
    const std::string uuid = std::string("[TalisoServer]\nUuid=") + ServerUuid + "\n";
    struct Case
    {
        const char* name;
        std::string ini;
        const char* error;  // null when the settings are accepted
    };
    // The accepted and refused hosts come in pairs. "127.0.0.1.example" begins like a loopback
    // address but is an ordinary name, so a check of the prefix alone would let it through. The
    // first case has an empty Host and no UUID, yet passes because Enabled is not set.
    const Case cases[] = {
        {"disabled reads nothing", "[KelvoDefaultIngress]\nHost=\n", nullptr},
        {"no server uuid", "[KelvoDefaultIngress]\nEnabled=true\nHost=127.0.0.1:1\n", "Missing Uuid for Tovra"},
        {"no host", uuid + "[KelvoDefaultIngress]\nEnabled=true\n", "Missing Host for Kelvo services"},
        {"plain text to loopback", uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=localhost:1\n", nullptr},
        {"plain text to another host", uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=ingress.example:443\n",
         "Refusing a channel without TLS to Kelvo services on a host that is not loopback; set "
         "KelvoDefaultIngress.UseTls"},
        {"a loopback-looking name", uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=127.0.0.1.example:443\n",
         "Refusing a channel without TLS to Kelvo services on a host that is not loopback; set "
         "KelvoDefaultIngress.UseTls"},
        {"plain text by explicit choice",
         uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=ingress.example:443\nAllowPlainTextToRemoteHost=true\n",
         nullptr},
        {"TLS without roots", uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=h:1\nUseTls=true\n",
         "Missing TLS configuration for Kelvo services"},
        {"a chain without its key",
         uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=h:1\nUseTls=true\nTlsRootCertificatesRaw=r\n"
                "TlsCertificateChainRaw=c\n",
         "Missing TLS configuration for Kelvo services"},
        {"roots that are no Base64",
         uuid + "[KelvoDefaultIngress]\nEnabled=true\nHost=h:1\nUseTls=true\nTlsRootCertificatesBase64=%%%\n",
         "KelvoDefaultIngress.TlsRootCertificatesBase64 is not Base64"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new configuration with its own log for each case, so the log check at the end cannot
        // match a message from an earlier one.
        ServerConfiguration config(c.ini);
        if (!c.error)
        {
            EXPECT_NO_THROW(microservice_api::KelvoDefaultIngressSettings::read(*config.manager, nullptr, &config.log));
            // An accepted case ends here; the part below needs settings that are refused.
            continue;
        }
        try
        {
            microservice_api::KelvoDefaultIngressSettings::read(*config.manager, nullptr, &config.log);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            // The texts are compared in full, so a reworded message has to be changed here too.
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // readOrDisable never lets it out and leaves the channel empty.
        const auto disabled =
            microservice_api::KelvoDefaultIngressSettings::readOrDisable(*config.manager, nullptr, config.log);
        EXPECT_FALSE(disabled.enabled);
        EXPECT_FALSE(disabled.createChannel());
        EXPECT_TRUE(config.log.contains("KelvoConfiguration failed"));
    }

    // The Raw key wins over the Base64 one; Base64 may leave out its padding.
    ServerConfiguration both(uuid +
                             "[KelvoDefaultIngress]\nEnabled=true\nHost=h:1\nUseTls=true\n"
                             "TlsRootCertificatesRaw=raw roots\nTlsRootCertificatesBase64=" +
                             utils::encodeBase64("other") +
                             "\nTlsCertificateChainBase64=Y2hhaW4\n"
                             "TlsPrivateKeyRaw=key\n");
    // The roots are given twice, and the Base64 form holds "other" so that a wrong choice would
    // show.
    const auto settings = microservice_api::KelvoDefaultIngressSettings::read(*both.manager, nullptr, &both.log);
    EXPECT_EQ(settings.rootCertificates, "raw roots");
    // Five bytes take eight Base64 characters including one '=' at the end. The setting has seven,
    // without the '=', and must still decode.
    EXPECT_EQ(settings.certificateChain, "chain");
    EXPECT_EQ(settings.privateKey, "key");
}

}  // namespace
