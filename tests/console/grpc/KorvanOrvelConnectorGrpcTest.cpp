// The cloud console connector against a fake cloud console in Python on 127.0.0.1 over mutual TLS: the fake is
// built from the same schema files by other generators, refuses calls whose metadata is not the server's,
// records every call it accepts and answers as the test tells it to.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <google/protobuf/text_format.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "Microservices/TovraApi/zuvi_api.pb.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "console/connector/GrpcStatusCodeCategory.h"
#include "console/connector/KorvanOrvelConnectorGrpc.h"
#include "console/connector/KorvanOrvelConnectorGrpcError.h"
#include "support/Eventually.h"
#include "support/FakeCloudConsole.h"
#include "support/FakeTimeSource.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"
#include "web/auth/TokenGenerator.h"

namespace
{

namespace tovra = Taliso::Common::Microservices::TovraApi;
using console::KorvanOrvelConnectorGrpc;
using console::KorvanOrvelConnectorGrpcError;

// The fake is started with these two UUIDs and settings() hands the connector the same pair. They
// must stay equal on both sides, because the fake refuses calls whose metadata differs.
constexpr const char* kVqUuid = "6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192";
constexpr const char* kServerUuid = "0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5";
// The fake's standard inventory lists these two devices in this order, one test compares them by
// index, and the scripted replies below repeat the same digits as literals.
constexpr const char* kDevice1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* kDevice2 = "22222222-2222-4222-8222-222222222222";

// The server's own token, as the identity server would hand it out.
class FixedTokenGenerator : public web::TokenGenerator
{
public:
    // Every request is recorded before the failure check, so a refused one shows up in seen as
    // well. The arguments are views, so they are stored as owned strings that outlive the caller's
    // buffers.
    std::string token(std::string_view credentials, std::string_view scope) override
    {
        std::lock_guard lock(mutex);
        seen.emplace_back(credentials, scope);
        // A plain runtime_error, not the connector's own type: the connector has to translate it
        // before its caller sees it.
        if (fail)
            throw std::runtime_error("identity server down");
        return "server-token";
    }
    // Guards seen; a test that reads the list takes this lock too.
    std::mutex mutex;
    // One pair per request, credentials first and scope second.
    std::vector<std::pair<std::string, std::string>> seen;
    bool fail = false;
};

using RecordedCall = vqtest::FakeCloudConsole::Call;

// Each test builds a connector from settings(), scripts the fake with behave(), makes a call and
// then checks both the returned value and the request the fake recorded. The fake is shared by the
// whole suite, while log, clock and token generator are new for each test. A connector is a local
// of the test body, so it is destroyed before the fixture members it was built on.
class CloudConsoleConnector : public ::testing::Test
{
protected:
    // Starts the fake once for all tests, so whatever a test leaves in it has to be wiped in
    // SetUp().
    static void SetUpTestSuite()
    {
        s_fake = std::make_unique<vqtest::FakeCloudConsole>(VQ_PROTOC, kVqUuid, kServerUuid);
    }

    // Ends the fake when the suite is done; otherwise the static pointer would keep it until
    // static destruction at program exit.
    static void TearDownTestSuite() { s_fake.reset(); }

    // Forgets the calls and the script of the test before. Without this, checks on the number of
    // calls would count old ones, and a scripted error or delay would carry over.
    void SetUp() override
    {
        s_fake->clearCalls();
        behave("{}");
    }

    // Settings that match the running fake. With clientCertificate false the root certificate
    // stays, so the client can still verify the fake, and only the client's own half of mutual TLS
    // is left out.
    console::KorvanOrvelGrpcSettings settings(bool clientCertificate = true) const
    {
        console::KorvanOrvelGrpcSettings result;
        result.username = "server";
        result.password = "secret";
        // Generous, so a slow machine does not turn an ordinary call into a deadline error; the
        // deadline test sets its own short value.
        result.requestTimeout = std::chrono::seconds(20);
        // Alarm links are built from this by appending a slash and the alarm id: alarm 42 becomes
        // ".../console/detection/42".
        result.vqServerDetectionEndpoint = "https://vq.example.test/console/detection";
        result.vqServerUuid = utils::parseUuid(kVqUuid);
        result.serverUuid = utils::parseUuid(kServerUuid);
        // The port is known only once the fake runs, so the URI is put together here and not kept
        // as a constant.
        result.channel.targetUri = "127.0.0.1:" + std::to_string(s_fake->port());
        console::GrpcChannelCredentials tls;
        tls.rootCertificates = vqtest::readFile(s_fake->tls().ca());
        if (clientCertificate)
        {
            tls.privateKey = vqtest::readFile(s_fake->tls().key());
            tls.certificateChain = vqtest::readFile(s_fake->tls().certificate());
        }
        result.channel.credentials = tls;
        return result;
    }

    // The connector uses m_log and m_time themselves, not copies: tests read the lines it wrote
    // and move the clock after it has been built.
    std::unique_ptr<KorvanOrvelConnectorGrpc> connect(console::KorvanOrvelGrpcSettings chosen)
    {
        return std::make_unique<KorvanOrvelConnectorGrpc>(m_log, std::move(chosen), m_tokens, m_time);
    }
    std::unique_ptr<KorvanOrvelConnectorGrpc> connect() { return connect(settings()); }

    // The JSON maps a call's name to what the fake does with it: "reply" is the response in
    // protobuf text format, "code" and "message" an error status, "delay" a wait in seconds, and
    // "repeat" makes the inventory name the same page again. Calls it doesn't name get the fake's
    // standard answers.
    static void behave(const std::string& json) { s_fake->behave(json); }
    // Returns a copy in the order of arrival. Tests wait for a call's future before they use
    // calls().back(), otherwise the last entry might belong to an earlier call or the list might
    // be empty.
    static std::vector<RecordedCall> calls() { return s_fake->calls(); }

    // Turns the recorded text-format request back into a message of the C++ schema. The parser
    // rejects field names it does not know, so a difference between the two sides' schemas shows
    // here. A failed parse is reported, but the test goes on with whatever was filled in.
    template <typename Message>
    static Message parsed(const RecordedCall& call)
    {
        Message message;
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(call.request, &message)) << call.request;
        return message;
    }

    // The connector error a future ends with.
    template <typename Future>
    static KorvanOrvelConnectorGrpcError failureOf(Future&& future)
    {
        // Only errors that arrive through the future are caught. The call that produces the future
        // is evaluated before this function is entered, so an error thrown at the start of a call
        // escapes to the test, as does any other exception type that get() throws.
        try
        {
            future.get();
        }
        catch (const KorvanOrvelConnectorGrpcError& error)
        {
            return error;
        }
        ADD_FAILURE() << "the call did not fail with the connector's error";
        // Reached only after the failure has been recorded; the placeholder just lets the caller's
        // remaining checks run.
        return KorvanOrvelConnectorGrpcError("none");
    }

    // Authentication that carries a ready-made token. The connector sends that token as it is and
    // does not ask the token generator.
    static console::AuthenticationInfo userToken(const std::string& token)
    {
        console::AuthenticationInfo info;
        info.credentials = console::OneTimeTokenCredentials{token};
        return info;
    }

    // Level 0 lets Debug lines through; a reporter made with 1 starts at Info.
    vqtest::RecordingReporter m_log{0};
    // Shared with the connector, so a test can switch fail on or read seen while the connector is
    // using it.
    std::shared_ptr<FixedTokenGenerator> m_tokens = std::make_shared<FixedTokenGenerator>();
    // Starts at the real time: gRPC measures the deadlines the connector derives from it.
    vqtest::FakeTimeSource m_time{vqtest::realTime().now()};
    static inline std::unique_ptr<vqtest::FakeCloudConsole> s_fake;
};

// Makes one call under the server's identity and one under a user's, then compares the metadata
// the fake recorded for each.
TEST_F(CloudConsoleConnector, CallsCarryTheServersMetadataAndTheCallersOwnTokenWhenGiven)
{
    auto connector = connect();
    const boost::uuids::uuid user = utils::parseUuid("44444444-4444-4444-8444-444444444444");
    EXPECT_EQ(connector->getUserName(taliso::UserUuid(user)).get(), "user 44444444-4444-4444-8444-444444444444");
    const taliso::BasicUserInfo info =
        connector->getBasicUserInfo(userToken("user-token"), std::chrono::hours(1)).get();
    EXPECT_EQ(info.name, "operator");
    EXPECT_EQ(info.uuid.uuid(), user);

    // Both futures were waited for one after the other, so the order of the recorded calls is
    // certain and they can be checked by index.
    const std::vector<RecordedCall> seen = calls();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "GetUserName");
    EXPECT_EQ(seen[0].token, "server-token");
    EXPECT_EQ(seen[1].name, "GetUserInfo");
    EXPECT_EQ(seen[1].token, "user-token");
    EXPECT_NE(seen[0].requestId, seen[1].requestId);
    // The server asks for its token with its console account, Base64 without padding, for the API's scope.
    std::lock_guard lock(m_tokens->mutex);
    // Two calls but one token request: the call with the user's token never went to the generator.
    ASSERT_EQ(m_tokens->seen.size(), 1u);
    // This is "server:secret". Its 13 bytes leave a last group of one byte, which standard Base64
    // would pad with "=="; here those two characters are dropped.
    EXPECT_EQ(m_tokens->seen[0].first, "c2VydmVyOnNlY3JldA");
    EXPECT_EQ(m_tokens->seen[0].second, "tovra_edrc");
}

// The TLS handshake fails, so no call reaches the fake's handlers. gRPC reports that as
// UNAVAILABLE, code 14, and not as an authentication error.
TEST_F(CloudConsoleConnector, WithoutItsClientCertificateTheServerIsRefused)
{
    auto connector = connect(settings(false));
    const KorvanOrvelConnectorGrpcError error = failureOf(connector->getUserName(taliso::UserUuid()));
    EXPECT_EQ(error.code().value(), 14) << error.what();
    EXPECT_TRUE(calls().empty());
}

// The standard inventory comes in two pages, which the connector requests one after the other and
// joins into a single result.
TEST_F(CloudConsoleConnector, InventoryFollowsEveryPageAndFailsOnAPageThatRepeats)
{
    auto connector = connect();
    const taliso::DevicesInventory inventory = connector->getDevicesInventory().get();
    ASSERT_EQ(inventory.machines.size(), 2u);
    EXPECT_EQ(inventory.machines[0].uuid, utils::parseUuid(kDevice1));
    EXPECT_EQ(inventory.machines[1].uuid, utils::parseUuid(kDevice2));
    EXPECT_EQ(inventory.machines[1].tags, (std::vector<std::string>{"blue", "green"}));
    ASSERT_EQ(inventory.groups.size(), 1u);
    // Group names are UTF-16 in the server's records, while tags stay UTF-8.
    EXPECT_EQ(inventory.groups[0].name, u"Customers");
    EXPECT_EQ(inventory.groups[0].locationType, taliso::GroupLocationType::MspCustomer);
    const std::vector<RecordedCall> pages = calls();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(parsed<tovra::GetDeviceInventoryRequest>(pages[0]).request_tenant_uuids());
    // "p2" is the token the first reply handed out; sending it back is what asks for the second
    // page.
    EXPECT_EQ(parsed<tovra::GetDeviceInventoryRequest>(pages[1]).page_token(), "p2");

    // A console that keeps naming the same page must not end in a partial inventory.
    behave(R"({"GetDeviceInventory": {"repeat": true}})");
    // The whole call has to fail here: following the repeated token would never end, and stopping
    // quietly would pass off part of the inventory as all of it.
    const KorvanOrvelConnectorGrpcError error = failureOf(connector->getDevicesInventory());
    EXPECT_NE(std::string(error.what()).find("repeats a page"), std::string::npos) << error.what();
}

TEST_F(CloudConsoleConnector, RepliesBecomeTheServersRecordsAndUnreadableOnesFailTheWholeCall)
{
    auto connector = connect();
    // Two syntaxes are nested here: the raw string is JSON, and each "reply" value is protobuf
    // text format whose quotes are escaped for the JSON around it.
    behave(R"({
      "GetDeviceAlertChanges": {"reply": "alerts { device_uuid: \"11111111-1111-4111-8111-111111111111\" severity: WARNING occurred { year: 2026 month: 3 day: 4 hour: 5 minute: 6 second: 7 } functionality_status: SECURITY_RISK csn: 9 }"},
      "GetDetectionEventStates": {"reply": "detection_event_states { detections_uuid: \"\" muted: true } detection_event_states { detections_uuid: \"22222222-2222-4222-8222-222222222222\" muted: true } last_csn: 77"},
      "GetDyvaultAnalyses": {"reply": "analyses_states { csn: 6 hash: \"0123456789abcdef0123456789abcdef01234567\" analysis_state: 0x0710000000000767 occurred { year: 2026 month: 1 day: 1 } analysis_timestamp { year: 2026 month: 1 day: 2 } score: 80 analysis_key: 5 }"},
      "GetProbelogLogsInfo": {"reply": "info_list { csn: 3 occurred { year: 2026 month: 2 day: 1 } }"},
      "GetProbelogLogsData": {"reply": "data_list { csn: 3 data: \"first\" } data_list { csn: 4 data: \"second\" }"},
      "GetUserInfo": {"reply": "user_uuid: \"44444444-4444-4444-8444-444444444444\" accessible_devices { device_uuids: \"11111111-1111-4111-8111-111111111111\" } access_rights { access_rights { resource_uuid: \"33333333-3333-4333-8333-333333333333\" accessType: WRITE } }"}
    })");
    const std::vector<taliso::Alert> alerts = connector->getAlerts().get();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].changeSequenceNumber, 9);
    EXPECT_EQ(alerts[0].computerUuid, utils::parseUuid(kDevice1));
    // 2026-03-04 05:06:07 UTC: midnight of that day is 1772582400, and 5 h 6 min 7 s add 18367.
    // The calendar fields are read as UTC, whatever the time zone of the machine.
    EXPECT_EQ(alerts[0].occurred, utils::TimePoint(std::chrono::seconds(1'772'600'767)));
    // The enum value SECURITY_RISK becomes a 64-bit constant of which the record keeps the low 32
    // bits, 0x220.
    EXPECT_EQ(alerts[0].functionalityStatus, static_cast<std::int32_t>(0x0710000000000220));

    // The caller passes the last sequence number it has seen, 70, and gets back the one the
    // console reached, 77, along with the states.
    const auto [states, lastCsn] = connector->getDetectionEventsState(70).get();
    EXPECT_EQ(lastCsn, 77);
    // The reply holds two states, but the one with an empty UUID names no detection and is left
    // out without failing the call.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].detectionUuid, utils::parseUuid(kDevice2));
    EXPECT_EQ(parsed<tovra::GetDetectionEventStatesRequest>(calls().back()).last_csn(), 70);

    const std::vector<taliso::DyvaultInfo> analyses = connector->getDyvaultReport(5).get();
    ASSERT_EQ(analyses.size(), 1u);
    EXPECT_EQ(analyses[0].state, taliso::DyvaultAnalysisState::Finished);
    EXPECT_EQ(analyses[0].score, 80);
    EXPECT_EQ(parsed<tovra::GetDyvaultAnalysesRequest>(calls().back()).destination(), 0x2A02000A);

    const auto logs = connector->getProbelogLogs(taliso::NodeUuid(utils::parseUuid(kDevice1)), std::nullopt).get();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].changeSequenceNumber, 3);
    // The reply carries data for the numbers 3 and 4; the call returns the text of the one asked
    // for.
    EXPECT_EQ(connector->getProbelogLog(3, std::nullopt).get(), "first");

    const taliso::UserAuthorizationInfo rights = connector->getUserAuthorizationInfo(userToken("user-token")).get();
    // The same GetUserInfo call also serves getBasicUserInfo; here the connector must ask for the
    // access rights matrix as well.
    EXPECT_TRUE(parsed<tovra::GetUserInfoRequest>(calls().back()).include_access_rights_matrix());
    EXPECT_EQ(rights.computers.count(utils::parseUuid(kDevice1)), 1u);
    ASSERT_EQ(rights.accessRights.size(), 1u);
    EXPECT_EQ(rights.accessRights[0].accessType, 2);

    struct Case
    {
        const char* behaviour;
        const char* text;
    };
    // One reply for each stage that can reject it: no "occurred" fails the time conversion, the
    // UUID "x" fails deserialization, and the bare status number 4, which has no counterpart in
    // the server's records, fails the conversion. The text names the stage and ends in a comma and
    // a space, after which the request id follows.
    const Case unreadable[] = {
        {R"({"GetDeviceAlertChanges": {"reply": "alerts { device_uuid: \"11111111-1111-4111-8111-111111111111\" }"}})",
         "KorvanOrvelConnectorGrpc: failed during time conversion: INVALID_ARGUMENT, "},
        {R"({"GetDeviceAlertChanges": {"reply": "alerts { device_uuid: \"x\" occurred { year: 2026 month: 1 day: 1 } }"}})",
         "KorvanOrvelConnectorGrpc: failed during message deserialization: INVALID_ARGUMENT, "},
        {R"({"GetDeviceAlertChanges": {"reply": "alerts { device_uuid: \"11111111-1111-4111-8111-111111111111\" occurred { year: 2026 month: 1 day: 1 } functionality_status: 4 }"}})",
         "KorvanOrvelConnectorGrpc: failed during conversion: INVALID_ARGUMENT, "},
    };
    for (const Case& item : unreadable)
    {
        SCOPED_TRACE(item.behaviour);
        behave(item.behaviour);
        const KorvanOrvelConnectorGrpcError error = failureOf(connector->getAlerts());
        // failureOf() has waited for the call, so the last recorded one is the one that failed and
        // its id must close the message.
        EXPECT_EQ(std::string(error.what()), item.text + calls().back().requestId);
    }
}

// Checks how the error text is put together: the console's message, a colon, the status name and
// the request id. Without a message the text starts at the status name.
TEST_F(CloudConsoleConnector, ConsoleFailuresArriveWithTheirCodeAndTheRequestId)
{
    auto connector = connect();
    behave(R"({"GetUserName": {"code": 14, "message": "console restarting"}})");
    const KorvanOrvelConnectorGrpcError unavailable = failureOf(connector->getUserName(taliso::UserUuid()));
    // Error categories are compared by address, so the connector has to use the one shared object;
    // an equal-looking second category would make error_code comparisons fail.
    EXPECT_EQ(&unavailable.code().category(), &console::GrpcStatusCodeCategory());
    EXPECT_EQ(unavailable.code().value(), 14);
    EXPECT_EQ(std::string(unavailable.what()), "console restarting: UNAVAILABLE, " + calls().back().requestId);
    EXPECT_TRUE(connector->isTransientError(unavailable));

    behave(R"({"GetUserName": {"code": 7}})");
    const KorvanOrvelConnectorGrpcError denied = failureOf(connector->getUserName(taliso::UserUuid()));
    EXPECT_EQ(std::string(denied.what()), "PERMISSION_DENIED, " + calls().back().requestId);

    // A remote action whose reply names no task is an unreadable reply, logged once although logging is off.
    behave(R"({"ScanClients": {"reply": ""}})");
    const KorvanOrvelConnectorGrpcError noTask = failureOf(connector->scanClient(
        taliso::NodeUuid(utils::parseUuid(kDevice1)), m_time.now() + std::chrono::hours(1), std::nullopt));
    EXPECT_NE(std::string(noTask.what()).find("failed during message deserialization"), std::string::npos);
    std::size_t logged = 0;
    // The log may hold other lines, so only those that start with this request's name are counted;
    // rfind with position 0 is a starts-with test.
    for (const auto& [level, text] : m_log.lines())
        if (text.rfind("KorvanOrvelConnectorGrpc: ScanClientsRequest{", 0) == 0)
        {
            ++logged;
            // "(OK)" is the status of the call itself: the console did answer, and only the
            // reading of its reply failed. The request id ties the line to that call.
            EXPECT_NE(text.find(calls().back().requestId + ", (OK)"), std::string::npos) << text;
        }
    EXPECT_EQ(logged, 1u);
}

TEST_F(CloudConsoleConnector, WithLoggingOnEveryCallIsLoggedOnceAtDebug)
{
    console::KorvanOrvelGrpcSettings logged = settings();
    logged.enableLogging = true;
    // Collects the texts that begin with start, whatever their level.
    const auto linesOf = [](const vqtest::RecordingReporter& log, const std::string& start) {
        std::vector<std::string> found;
        for (const auto& [level, text] : log.lines())
            if (text.rfind(start, 0) == 0)
                found.push_back(text);
        return found;
    };
    {
        // This connector lives only in this block, so it is gone before the second one is built on
        // the other reporter.
        auto connector = connect(logged);
        EXPECT_TRUE(connector->getAlerts().get().empty());
        // The lines are read right after get() returns, so the connector has to write its line
        // before it makes the future ready. Logging after that would make this check a race.
        const auto lines = linesOf(m_log, "KorvanOrvelConnectorGrpc: GetDeviceAlertChanges");
        ASSERT_EQ(lines.size(), 1u);
        // The braces hold the messages' bytes in hexadecimal. They are empty because neither
        // message has a field set.
        EXPECT_EQ(lines[0],
                  "KorvanOrvelConnectorGrpc: GetDeviceAlertChangesRequest{}->GetDeviceAlertChangesResponse{}, " +
                      calls().back().requestId + ", (OK)");

        // A reply that cannot be read is still logged once, not twice; the request is in hexadecimal.
        behave(R"({"GetUserName": {"reply": "user_name: \"x\""}, "IsolateClients": {"reply": "task_uuid: \"nope\""}})");
        EXPECT_THROW(
            connector->isolateClient(taliso::NodeUuid(), m_time.now() + std::chrono::hours(1), std::nullopt).get(),
            KorvanOrvelConnectorGrpcError);
        // The hexadecimal is the start of the protobuf encoding: 0a is field 1 with a length, 24
        // is that length, 36, and each 30 is the digit "0" at the start of the nil UUID's text.
        const auto isolate = linesOf(m_log, "KorvanOrvelConnectorGrpc: IsolateClientsRequest{0a2430303030");
        EXPECT_EQ(isolate.size(), 1u);
    }
    // Logging on, but the sink lets only Info through: nothing is written.
    vqtest::RecordingReporter quiet{1};
    KorvanOrvelConnectorGrpc connector(quiet, logged, m_tokens, m_time);
    EXPECT_TRUE(connector.getAlerts().get().empty());
    EXPECT_TRUE(quiet.lines().empty());
}

// The fake holds its answer for 30 seconds while the connector allows 1, so the deadline is
// certain to pass first. DEADLINE_EXCEEDED is code 4.
TEST_F(CloudConsoleConnector, ACallPastItsDeadlineFailsWithDeadlineExceeded)
{
    console::KorvanOrvelGrpcSettings quick = settings();
    quick.requestTimeout = std::chrono::seconds(1);
    // The deadline is taken from the connector's clock: the real one here, since gRPC measures it.
    auto connector = std::make_unique<KorvanOrvelConnectorGrpc>(m_log, std::move(quick), m_tokens, vqtest::realTime());
    behave(R"({"GetUserName": {"delay": 30}})");
    const KorvanOrvelConnectorGrpcError late = failureOf(connector->getUserName(taliso::UserUuid()));
    EXPECT_EQ(late.code().value(), 4) << late.what();
}

TEST_F(CloudConsoleConnector, PublishesReachTheConsoleAsValidTextWithTheirSeverities)
{
    auto connector = connect();
    da::AlarmReportingInfo alarm;
    alarm.severityScore = 70;
    // The record's time is a bare count of utils::Ticks, so the seconds have to be converted
    // before count() is taken.
    alarm.time = std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(1'766'000'000)).count();
    // C3 opens a two-byte UTF-8 sequence, but 28, an opening parenthesis, cannot continue one.
    // Only C3 is replaced by U+FFFD, the bytes EF BF BD, and the parenthesis stays. Protobuf
    // string fields must be valid UTF-8, so the text has to be repaired before it is sent.
    alarm.ruleName = "rule \xC3\x28 bad";
    alarm.alarmId = 42;
    alarm.userName = "user";
    connector->publishAlarmLogs({alarm}).get();
    const auto alerts = parsed<tovra::PublishAlertsRequest>(calls().back());
    ASSERT_EQ(alerts.alerts_size(), 1);
    EXPECT_EQ(alerts.alerts(0).rule_name(), "rule \xEF\xBF\xBD( bad");
    EXPECT_EQ(alerts.alerts(0).severity(), tovra::LOG_CRITICAL);
    EXPECT_EQ(alerts.alerts(0).link_to_console(), "https://vq.example.test/console/detection/42");
    // The alarm has no extended record, so the field is absent altogether and not merely empty.
    EXPECT_FALSE(alerts.alerts(0).has_detection_details());

    std::vector<taliso::VqToMendrixDetectionEventState> states;
    // Both edges of each severity band: 0 to 39 gives 1, 40 to 69 gives 3, 70 to 100 gives 5. A
    // score above 100 is out of range and falls back to 1 instead of counting as the highest.
    for (const int score : {0, 39, 40, 69, 70, 100, 101})
        states.push_back({{}, true, score, {}, 7, {}});
    connector->muteDetectionEvents(states, userToken("muting-user")).get();
    const auto muted = parsed<tovra::MuteDetectionEventsRequest>(calls().back());
    EXPECT_EQ(calls().back().token, "muting-user");
    std::vector<int> severities;
    for (const auto& event : muted.detection_events())
        severities.push_back(event.severity());
    EXPECT_EQ(severities, (std::vector<int>{1, 1, 3, 3, 5, 5, 1}));

    connector->assignDevicesTags({utils::parseUuid(kDevice1)}, {"ok", "bad \xFF"}, {}).get();
    const auto tags = parsed<tovra::AssignDeviceTagsRequest>(calls().back());
    // A tag with a bad byte is repaired and sent, not dropped: FF cannot occur in UTF-8 and
    // becomes U+FFFD.
    ASSERT_EQ(tags.tags_to_assign_size(), 2);
    EXPECT_EQ(tags.tags_to_assign(1), "bad \xEF\xBF\xBD");
    EXPECT_EQ(tags.device_uuids(0), kDevice1);

    const boost::uuids::uuid task =
        connector
            ->isolateClient(taliso::NodeUuid(utils::parseUuid(kDevice2)),
                            utils::TimePoint(std::chrono::seconds(1'766'003'600)), userToken("isolating-user"))
            .get();
    EXPECT_EQ(task, utils::parseUuid("55555555-5555-4555-8555-555555555555"));
    const auto isolate = parsed<tovra::IsolateClientsRequest>(calls().back());
    EXPECT_EQ(isolate.target_uuids(0), kDevice2);
    // 1766003600 is 20:33:20 UTC, as 74000 seconds have passed since midnight. A conversion to
    // local time would give another hour on most machines.
    EXPECT_EQ(isolate.expiration().hour(), 20);
}

// Covers three kinds of entry: one that is sent, one with nothing to show, which is dropped
// silently, and one that no message fits, which is dropped with a log line.
TEST_F(CloudConsoleConnector, AuditsGoOutWithTheServersIdentityAndTheirResult)
{
    auto connector = connect();
    audit_log::AuditInfo login;
    login.action = 1;
    login.result = 2;
    login.userUuid = utils::parseUuid("44444444-4444-4444-8444-444444444444");
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 have to arrive as 2026 and 12.
    login.time.tm_year = 126;
    login.time.tm_mon = 11;
    login.time.tm_mday = 19;
    login.time.tm_hour = 18;
    audit_log::AuditInfo nothingToShow = login;
    nothingToShow.action = 0;
    connector->publishAudits({login, nothingToShow}).get();
    const auto audits = parsed<tovra::PublishAuditsRequest>(calls().back());
    // Two entries went in and one comes out: action 0 has nothing to show the console.
    ASSERT_EQ(audits.audits_size(), 1);
    EXPECT_EQ(audits.audits(0).result_res_id(), 0x0710000000000461);  // a failed login reads "Access denied"
    EXPECT_EQ(audits.audits(0).severity(), tovra::LOG_ERROR);
    EXPECT_EQ(audits.audits(0).source_uuid(), kVqUuid);
    EXPECT_EQ(audits.audits(0).target_uuid(), "44444444-4444-4444-8444-444444444444");
    EXPECT_EQ(audits.audits(0).occurred().year(), 2026);
    EXPECT_EQ(audits.audits(0).occurred().month(), 12);

    // An entry no message fits is left out with one line naming it; the entries around it still go out, so the
    // export can move past it instead of offering the same list forever.
    audit_log::AuditInfo unknown = login;
    // No message exists for this action number; the id set next lets the log line be matched to
    // the entry.
    unknown.action = 1'000'000;
    unknown.id = 31;
    audit_log::AuditInfo logout = login;
    logout.action = 2;
    logout.result = 0;
    logout.id = 32;
    connector->publishAudits({login, unknown, logout}).get();
    const auto around = parsed<tovra::PublishAuditsRequest>(calls().back());
    // The entries on both sides of the skipped one keep their order, login first and logout
    // second.
    ASSERT_EQ(around.audits_size(), 2);
    EXPECT_EQ(around.audits(0).result_res_id(), 0x0710000000000461);
    EXPECT_EQ(around.audits(1).result_res_id(), 0x071000000000045F);
    std::vector<std::string> skipped;
    // The log covers both publishes of this test. Exactly one matching line therefore also proves
    // that the entry with action 0 was left out without a word.
    for (const auto& [level, text] : m_log.lines())
        if (text.find("audit entry") != std::string::npos)
        {
            EXPECT_EQ(level, Error);
            skipped.push_back(text);
        }
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("audit entry 31 (action 1000000)"), std::string::npos) << skipped[0];
}

TEST_F(CloudConsoleConnector, AlertsCarryTheDetectionDetailsOfEachDetectionType)
{
    namespace detections = Taliso::Common::Microservices::Detections;
    // uuid and text give the same value in two forms, one for the record and one for the message.
    // The number is zero-padded to the 12 characters of the last group, so 10 ends in
    // "000000000010".
    const auto uuid = [](int n) { return utils::parseUuid(fmt::format("e0000000-0000-4000-8000-{:012}", n)); };
    const auto text = [](int n) { return fmt::format("e0000000-0000-4000-8000-{:012}", n); };
    // Builds an alarm with the common fields set and an extended record of the given type, then
    // lets fill complete that record. The reference passed to fill points into the local alarm and
    // is not to be kept.
    const auto alarmWith = [&](std::int32_t type, auto fill) {
        da::AlarmReportingInfo alarm;
        alarm.time = std::chrono::duration_cast<utils::Ticks>(std::chrono::seconds(1'766'000'000)).count();
        alarm.computerSeverityScore = 55;
        alarm.triggerEvent = "Process start";
        alarm.commandLine = "tool.exe -x";
        alarm.operation = "Write";
        da::ExtendedDetectionInfo& details = alarm.extended.emplace();
        details.detectionType = type;
        fill(details);
        return alarm;
    };

    // The messages are checked by position further down, so the order of these nine alarms
    // matters: a new one belongs at the end, or the indexes after it have to move.
    std::vector<da::AlarmReportingInfo> alarms;
    alarms.push_back(alarmWith(1, [&](da::ExtendedDetectionInfo& d) {
        d.moduleUuid = uuid(1);
        d.processUuid = uuid(2);
        d.wasAutoResolved = true;
        d.incidentRules = {{uuid(3), uuid(4)}, {uuid(5), uuid(6)}};
        // The action mask holds bits the console has no action for (2 and 1 << 30): they are not sent.
        d.ruleDetection = da::RuleDetectionInfo{
            uuid(7), uuid(8), uuid(9), std::nullopt, 12, 3, 8, true, 1 | 2 | 1024 | 262144 | (1 << 30)};
    }));
    alarms.push_back(alarmWith(5, [](da::ExtendedDetectionInfo& d) {
        da::EndpointDetectionInfo& e = d.endpointDetection.emplace();
        e.threatType = 4;  // a firewall detection names no threat type
        e.threatName = "Net.Block";
        e.executedAction = 7;
        e.wasBlocked = true;
        // The text names port 555 and the record's own field 4444. They differ on purpose, to show
        // that the field is the one sent.
        e.sourceAddress = "10.1.2.3:555";
        e.sourcePort = 4444;
        e.destinationAddress = "[2001:db8::5]";
        e.destinationPort = 443;
        e.sourceMac = da::MacAddressInfo{0x001122334455, false};
        // The flag marks a 64-bit address; the source address above is an ordinary 48-bit one.
        e.arpMac = da::MacAddressInfo{0x0A0B0C0D0E0F1011, true};
        e.firewallFlags = 9;
    }));
    alarms.push_back(alarmWith(5, [](da::ExtendedDetectionInfo& d) {
        da::EndpointDetectionInfo& e = d.endpointDetection.emplace();
        // A host name is never looked up: the endpoint is there, without address or port.
        e.sourceAddress = "localhost";
        e.sourcePort = 80;
        e.destinationAddress = "10.0.0.9";  // no port: no endpoint
    }));
    alarms.push_back(alarmWith(2, [](da::ExtendedDetectionInfo& d) {
        da::EndpointDetectionInfo& e = d.endpointDetection.emplace();
        e.threatType = 1;
        e.uri = "file:///C:/x \xFF.exe";
        e.detectionTrigger = 4;
        e.scannerId = 77;
        e.wasActionDeferred = true;
    }));
    alarms.push_back(alarmWith(
        4, [&](da::ExtendedDetectionInfo& d) { d.endpointDetection.emplace().targetProcessUuid = uuid(10); }));
    // An empty endpoint record is enough here: the detection type alone decides which kind of
    // detail the message carries.
    alarms.push_back(alarmWith(6, [](da::ExtendedDetectionInfo& d) { d.endpointDetection.emplace(); }));
    alarms.push_back(alarmWith(7, [](da::ExtendedDetectionInfo& d) {
        da::EndpointDetectionInfo& e = d.endpointDetection.emplace();
        // A blocked address sends no threat type either, although the record holds one.
        e.threatType = 3;
        e.blockedUrl = "http://bad.example.test/";
        e.referer = "http://mail.example.test/";
        e.destinationAddress = "192.0.2.7";
        e.destinationPort = 8080;
    }));
    alarms.push_back(alarmWith(8, [](da::ExtendedDetectionInfo& d) { d.endpointDetection.emplace(); }));
    // A type with no details of its own. The common part is still sent, but no specific detail is
    // chosen.
    alarms.push_back(alarmWith(0, [](da::ExtendedDetectionInfo&) {}));

    auto connector = connect();
    connector->publishAlarmLogs(alarms).get();
    const auto request = parsed<tovra::PublishAlertsRequest>(calls().back());
    ASSERT_EQ(request.alerts_size(), 9);

    const auto& first = request.alerts(0);
    EXPECT_EQ(first.computer_severity_score(), 55);
    EXPECT_EQ(first.trigger_event(), "Process start");
    EXPECT_EQ(first.command_line(), "tool.exe -x");
    EXPECT_EQ(first.operation(), "Write");
    const tovra::ExtendedDetection& rule = first.detection_details();
    EXPECT_EQ(rule.type(), detections::DETECTION_RULE_ACTIVATED);
    EXPECT_EQ(rule.module_uuid(), text(1));
    EXPECT_EQ(rule.process_uuid(), text(2));
    // The record never sets a group, and the field still goes out as the text of the nil UUID.
    // Optional values such as the crypto blocker's target process are left out instead.
    EXPECT_EQ(rule.group_uuid(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(rule.was_auto_resolved());
    ASSERT_EQ(rule.incident_rules_size(), 2);
    EXPECT_EQ(rule.incident_rules(1).rule_uuid(), text(5));
    EXPECT_EQ(rule.incident_rules(1).rule_version_uuid(), text(6));
    // Reading a oneof member that is not set yields a default message, so the case is asserted
    // first; otherwise the checks below would fail without naming the cause.
    ASSERT_EQ(rule.value_case(), tovra::ExtendedDetection::kRuleDetection);
    const detections::RuleDetection& ruleDetection = rule.rule_detection();
    EXPECT_EQ(ruleDetection.rule_uuid(), text(7));
    EXPECT_EQ(ruleDetection.rule_version_uuid(), text(8));
    EXPECT_EQ(ruleDetection.event_uuid(), text(9));
    EXPECT_TRUE(ruleDetection.is_silent());
    // The reputation data is sent as soon as the rule detection has some of it. The absent age
    // stays unset, so it cannot be mistaken for an age of zero.
    ASSERT_TRUE(ruleDetection.has_repunet_data_on_detection());
    EXPECT_FALSE(ruleDetection.repunet_data_on_detection().has_age());
    EXPECT_EQ(ruleDetection.repunet_data_on_detection().popularity(), 12);
    EXPECT_EQ(ruleDetection.repunet_data_on_detection().reputation(), 3);
    EXPECT_EQ(ruleDetection.sign_type_on_detection(), detections::SIGN_TYPE_TRUSTED_BY_KORVAN);
    // Each known bit of the mask becomes one action, in ascending order; the enum values equal the
    // bits.
    EXPECT_EQ(std::vector<int>(ruleDetection.executed_actions().begin(), ruleDetection.executed_actions().end()),
              (std::vector<int>{1, 1024, 262144}));

    const detections::EndpointDetection& firewall = request.alerts(1).detection_details().endpoint_detection();
    EXPECT_EQ(request.alerts(1).detection_details().value_case(), tovra::ExtendedDetection::kEndpointDetection);
    EXPECT_FALSE(firewall.has_threat_type());
    EXPECT_EQ(firewall.threat_name(), "Net.Block");
    EXPECT_EQ(firewall.executed_action(), detections::SCANNER_ACTION_BLOCK);
    EXPECT_TRUE(firewall.was_blocked());
    EXPECT_FALSE(firewall.was_action_deferred());
    ASSERT_EQ(firewall.type_case(), detections::EndpointDetection::kFirewallDetection);
    const detections::FirewallDetection& net = firewall.firewall_detection();
    EXPECT_EQ(net.firewall_flags(), 9u);
    EXPECT_EQ(net.src_ip().ip_v4(), std::string("\x0A\x01\x02\x03", 4));
    EXPECT_EQ(net.src_ip().port(), 4444u) << "the port of the record, not of the text";
    ASSERT_EQ(net.dst_ip().ip_address_case(), detections::IpEndpoint::kIpV6);
    // The explicit length is needed because the address contains zero bytes: without it the string
    // would end after 20 01 0D B8.
    EXPECT_EQ(net.dst_ip().ip_v6(), std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x05", 16));
    EXPECT_EQ(net.dst_ip().port(), 443u);
    EXPECT_EQ(net.src_mac_address().value(), 0x001122334455u);
    // The flag is false but present, so the console can tell a 48-bit address from one whose kind
    // is unknown.
    EXPECT_TRUE(net.src_mac_address().has_eui64());
    EXPECT_FALSE(net.src_mac_address().eui64());
    EXPECT_FALSE(net.has_dst_mac_address());
    EXPECT_TRUE(net.arp_mac_address().eui64());

    const detections::FirewallDetection& named =
        request.alerts(2).detection_details().endpoint_detection().firewall_detection();
    ASSERT_TRUE(named.has_src_ip());
    EXPECT_EQ(named.src_ip().ip_address_case(), detections::IpEndpoint::IP_ADDRESS_NOT_SET);
    EXPECT_FALSE(named.src_ip().has_port());
    // The record has an address but neither its text nor its port field gives a port, so the whole
    // endpoint is left out.
    EXPECT_FALSE(named.has_dst_ip());
    EXPECT_FALSE(named.has_firewall_flags());

    const detections::EndpointDetection& malware = request.alerts(3).detection_details().endpoint_detection();
    EXPECT_EQ(malware.threat_type(), detections::THREAT_TYPE_MALWARE);
    EXPECT_TRUE(malware.was_action_deferred());
    ASSERT_EQ(malware.type_case(), detections::EndpointDetection::kMalwareDetection);
    EXPECT_EQ(malware.malware_detection().uri(), "file:///C:/x \xEF\xBF\xBD.exe");
    EXPECT_EQ(malware.malware_detection().detection_trigger(), detections::TRIGGER_POINT_ON_SCAN);
    EXPECT_EQ(malware.malware_detection().scanner_id(), 77u);

    EXPECT_EQ(
        request.alerts(4).detection_details().endpoint_detection().exploit_detected_detection().target_process_uuid(),
        text(10));
    EXPECT_EQ(request.alerts(5).detection_details().endpoint_detection().type_case(),
              detections::EndpointDetection::kHipsDetection);
    const detections::EndpointDetection& blocked = request.alerts(6).detection_details().endpoint_detection();
    EXPECT_FALSE(blocked.has_threat_type());
    ASSERT_EQ(blocked.type_case(), detections::EndpointDetection::kBlockAddressDetection);
    EXPECT_EQ(blocked.block_address_detection().blocked_url(), "http://bad.example.test/");
    EXPECT_EQ(blocked.block_address_detection().referer(), "http://mail.example.test/");
    EXPECT_EQ(blocked.block_address_detection().ip().ip_v4(), std::string("\xC0\x00\x02\x07", 4));
    EXPECT_EQ(blocked.block_address_detection().ip().port(), 8080u);
    const detections::EndpointDetection& crypto = request.alerts(7).detection_details().endpoint_detection();
    ASSERT_EQ(crypto.type_case(), detections::EndpointDetection::kCryptoBlockerDetection);
    EXPECT_FALSE(crypto.crypto_blocker_detection().has_target_process_uuid());
    EXPECT_EQ(request.alerts(8).detection_details().value_case(), tovra::ExtendedDetection::VALUE_NOT_SET);
    // The details message exists even for type 0, unlike for an alarm without an extended record.
    EXPECT_TRUE(request.alerts(8).has_detection_details());
}

// These errors are thrown by the call itself and not through its future, because they arise before
// anything is sent.
TEST_F(CloudConsoleConnector, CallsThatCannotStartThrowAtOnceAndSendNothing)
{
    auto connector = connect();
    m_tokens->fail = true;
    try
    {
        connector->getAlerts();
        ADD_FAILURE() << "no error";
    }
    catch (const KorvanOrvelConnectorGrpcError& error)
    {
        // The text ends at the status name: no request was sent, so there is no request id to
        // append.
        EXPECT_STREQ(error.what(), "KorvanOrvelConnectorGrpc: failed during user authentication: INVALID_ARGUMENT");
    }
    // A caller whose authentication holds no token.
    console::AuthenticationInfo password;
    password.credentials = console::UserNameCredentials{"user", "pass", false, std::nullopt};
    EXPECT_THROW(connector->getUserAuthorizationInfo(password), KorvanOrvelConnectorGrpcError);
    EXPECT_THROW(connector->rebootClient(taliso::NodeUuid(), utils::TimePoint(std::chrono::seconds(-5)), std::nullopt),
                 KorvanOrvelConnectorGrpcError);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CloudConsoleConnector, DestroyingTheConnectorEndsTheCallsStillInFlight)
{
    auto connector = connect();
    // Far longer than the 20 second request timeout, so no regular answer can arrive while the
    // test runs.
    behave(R"({"GetUserName": {"delay": 120}})");
    std::future<std::string> pending = connector->getUserName(taliso::UserUuid());
    // Waits until the fake has recorded the call. Without this the connector might be destroyed
    // before the request had left, and the test would not cover a call in flight.
    ASSERT_TRUE(vqtest::eventually([] { return !calls().empty(); }));
    connector.reset();
    // A wait of zero seconds: the destructor has to finish every pending future before it returns,
    // so nobody is left waiting on a connector that is gone.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // Cancelled, or dropped unrun when the completion thread stopped: never a value.
    try
    {
        pending.get();
        ADD_FAILURE() << "the call returned a value";
    }
    catch (const KorvanOrvelConnectorGrpcError& error)
    {
        // Code 1 is CANCELLED.
        EXPECT_EQ(error.code().value(), 1) << error.what();
    }
    catch (const std::future_error& error)
    {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
}

// These answers come from the connector alone, which the empty call list at the end proves. The
// unsupported one-time token still fails through its future, with UNIMPLEMENTED, code 12, so
// callers handle it like any other failed call.
TEST_F(CloudConsoleConnector, AnswersWithoutACall)
{
    auto connector = connect();
    const KorvanOrvelConnectorGrpcError noToken = failureOf(connector->getOneTimeToken(taliso::UserUuid()));
    EXPECT_EQ(noToken.code().value(), 12);
    EXPECT_EQ(connector->serverAtLeast_9_0(), true);
    EXPECT_EQ(connector->serverAtLeast_10_1_17(), false);
    EXPECT_EQ(connector->extendedAccessRightsLevel(), 3);
    EXPECT_TRUE(connector->isGrpcConnector());
    // With no users to look up, the connector answers with an empty result and spares the round
    // trip.
    EXPECT_TRUE(connector->getUserNames({}).get().empty());
    EXPECT_TRUE(connector->ping());
    EXPECT_TRUE(calls().empty());
}

// A repeated code is tolerated for 600 seconds, counted from its first occurrence, and a different
// code starts a new period. UNAVAILABLE, code 14, is tolerated without a limit.
TEST_F(CloudConsoleConnector, TransientFailuresAreToleratedAndRepeatedOnesOnlyForTheThreshold)
{
    auto connector = connect();
    const auto failure = [](int code) { return KorvanOrvelConnectorGrpcError(code, "x"); };
    struct Step
    {
        std::int64_t atSeconds;
        int code;
        bool tolerated;
    };
    // Code 7 starts at 0, so 600 is still tolerated and 601 is not. Code 5 at 602 is a new
    // failure. At 200001 it counts as new again, because code 14 came in between; otherwise the
    // time since 602 would long be over the limit. 200602 is 601 seconds later and fails.
    const Step steps[] = {
        {0, 7, true},        {300, 7, true},      {600, 7, true},     {601, 7, false},     {602, 5, true},
        {100'000, 14, true}, {200'000, 14, true}, {200'001, 5, true}, {200'602, 5, false},
    };
    const utils::TimePoint start = m_time.now();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.atSeconds);
        // The steps give times since start, while advance() takes a difference, so the time
        // already passed is subtracted.
        m_time.advance(start + std::chrono::seconds(step.atSeconds) - m_time.now());
        // The question also updates what the connector remembers about the last failure, so it has
        // to be asked exactly once per step and in this order.
        EXPECT_EQ(connector->isTransientError(failure(step.code)), step.tolerated);
    }
}

TEST_F(CloudConsoleConnector, APlainChannelToAnotherHostIsReported)
{
    for (const auto& [uri, reported] : std::vector<std::pair<std::string, bool>>{{"127.0.0.1:5", false},
                                                                                 {"localhost:5", false},
                                                                                 {"[::1]:5", false},
                                                                                 {"console.example.test:443", true},
                                                                                 {"10.1.2.3", true}})
    {
        SCOPED_TRACE(uri);
        // A new log for each URI, so that the line of an earlier case cannot satisfy a later one.
        vqtest::RecordingReporter log{0};
        console::KorvanOrvelGrpcSettings plain = settings();
        // Without credentials the channel is plain text.
        plain.channel.credentials.reset();
        plain.channel.targetUri = uri;
        KorvanOrvelConnectorGrpc connector(log, std::move(plain), m_tokens, m_time);
        EXPECT_EQ(log.contains("UseTls is off"), reported);
    }
}

}  // namespace
