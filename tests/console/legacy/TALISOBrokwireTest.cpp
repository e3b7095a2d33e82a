#include "console/legacy/TALISOBrokwire.h"

#include <cstring>
#include <deque>
#include <regex>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include "support/RecordingReporter.h"

namespace
{

// The console library as the client sees it: answers from a script and counts releases.
struct ScriptedLibrary
{
    struct Answer
    {
        std::uint32_t status = 0;
        std::optional<std::string> text;
    };
    std::deque<Answer> answers;
    std::vector<std::string> requests;
    int released = 0;
};

ScriptedLibrary* g_library = nullptr;

void releaseReply(char* text)
{
    ++g_library->released;
    delete[] text;
}

class ScriptedPlugin : public platform::ITalisoPlugin
{
public:
    explicit ScriptedPlugin(ScriptedLibrary& library) : m_library(library) {}

    std::uint32_t processRequest(const std::string& request, platform::ReplyText* reply) override
    {
        m_library.requests.push_back(request);
        ScriptedLibrary::Answer answer = m_library.answers.empty() ? ScriptedLibrary::Answer{}
                                                                    : m_library.answers.front();
        if (!m_library.answers.empty())
            m_library.answers.pop_front();
        char* text = nullptr;
        if (answer.text)
        {
            text = new char[answer.text->size() + 1];
            std::memcpy(text, answer.text->c_str(), answer.text->size() + 1);
        }
        if (reply != nullptr)
            reply->reset(text, &releaseReply);
        else if (text != nullptr)
            releaseReply(text);
        return answer.status;
    }
    std::uint64_t libraryVersion() const override { return ConsoleVersion{10, 1, 0, 0}.packed(); }

private:
    ScriptedLibrary& m_library;
};

class TALISOBrokwireTest : public ::testing::Test
{
protected:
    TALISOBrokwireTest() { g_library = &library; }
    ~TALISOBrokwireTest() override { g_library = nullptr; }

    std::unique_ptr<TALISOBrokwire> client(bool logging = false, std::optional<std::string> logPath = std::nullopt)
    {
        return std::make_unique<TALISOBrokwire>(log, logging, std::move(logPath), "https://vq/console/detection",
                                                "https://vq/console/incident", "server-id",
                                                std::make_unique<ScriptedPlugin>(library));
    }
    void answer(std::string text, std::uint32_t status = 0) { library.answers.push_back({status, std::move(text)}); }

    ScriptedLibrary library;
    vqtest::RecordingReporter log;
};

TEST_F(TALISOBrokwireTest, RequestsAreCompactEnvelopes)
{
    auto brokwire = client();
    answer(R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})");
    EXPECT_TRUE(brokwire->start());
    answer(R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})");
    EXPECT_TRUE(brokwire->configure());
    auto logging = client(false, std::string("/var/log/brokwire"));
    answer(R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})");
    EXPECT_TRUE(logging->configure());
    answer(R"({"Taliso.Brokwire.VerifyUserRequest": {"result": "Q0VSVA=="}})");
    std::string certificate;
    EXPECT_TRUE(brokwire->createConnection("console \"a\"", 2223, certificate));
    EXPECT_EQ(certificate, "Q0VSVA==");

    EXPECT_EQ(library.requests,
              (std::vector<std::string>{
                  R"({"Taliso.Brokwire.StartRequest": {}})",
                  R"({"Taliso.Brokwire.BrokwireConfigurationRequest": {"enableReportConversionToCSV": false,"logging": {"logType": "none"}}})",
                  R"({"Taliso.Brokwire.BrokwireConfigurationRequest": {"enableReportConversionToCSV": false,"logging": {"logType": "file","logLevel": "Trace","filepath": "/var/log/brokwire"}}})",
                  R"({"Taliso.Brokwire.CreateConnectionRequest": {"host": "console \"a\"","port": 2223}})",
              }));
    EXPECT_EQ(library.released, 4);  // every reply goes back to the library
}

TEST_F(TALISOBrokwireTest, RefusedRepliesLeaveTheConsolesReason)
{
    struct Case
    {
        const char* name;
        std::uint32_t status;
        std::string reply;
        int code;
        std::string text;
    };
    const std::string prefix = "Taliso.Common.NetworkMessage.ConsoleApi.";
    const Case cases[] = {
        {"simple response with error", 0, R"({"Taliso.Brokwire.SimpleResponse": {"result": false, "error": "busy"}})",
         1, "busy"},
        {"status wins over text", 7, R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})", 1, "Error code(7)"},
        {"wrong password", 0, "{\"" + prefix + "SessionManagement.RpcAuthLoginException\": {}}", 5,
         "Invalid username or password."},
        {"expired password", 0, "{\"" + prefix + "SessionManagement.RpcAuthLoginExpiredException\": {}}", 5,
         "This password has expired and has to be changed in Korvan Orvel."},
        {"second factor not provisioned", 0,
         "{\"" + prefix +
             "SessionManagement.RpcAuthLoginRequired2FAException\": {\"provisionedMobileAppUrl\": "
             "\"provisioning-needed\"}}",
         2,
         "Two-factor authentication is enabled but not configured, please login to Korvan Orvel and follow the "
         "instructions."},
        {"second factor without url", 0, "{\"" + prefix + "SessionManagement.RpcAuthLoginRequired2FAException\": {}}",
         2,
         "Two-factor authentication is enabled but not configured, please login to Korvan Orvel and follow the "
         "instructions."},
        {"second factor app", 0,
         "{\"" + prefix +
             "SessionManagement.RpcAuthLoginRequired2FAException\": {\"provisionedMobileAppUrl\": \"https://app\"}}",
         3,
         "Two-factor authentication is enabled and configured. To use it please download the application at "
         "https://app. Otherwise please disable it in Korvan Orvel."},
        {"second factor by phone", 0,
         "{\"" + prefix +
             "SessionManagement.RpcAuthLoginRequired2FAException\": {\"provisionedMobileAppUrl\": \"\", "
             "\"mobilePhoneNumber\": \"+48 123\"}}",
         4, "+48 123"},
        {"exception data without cause", 0, "{\"" + prefix + "RpcExceptionData\": {}}", 1,
         "Please contact technical support for further assistance."},
        {"exception data", 0, "{\"" + prefix + "RpcExceptionData\": {\"cause\": \"no licence\"}}", 1, "no licence"},
        {"not json", 0, "<html>", 1, "<html>"},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        auto brokwire = client();
        answer(item.reply, item.status);
        EXPECT_FALSE(brokwire->start());
        EXPECT_EQ(brokwire->lastErrorCode(), item.code);
        EXPECT_EQ(brokwire->lastErrorText(), item.text);
    }
    // A success clears the last error.
    auto brokwire = client();
    answer("", 3);
    EXPECT_FALSE(brokwire->stop());
    answer(R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})");
    EXPECT_TRUE(brokwire->stop());
    EXPECT_EQ(brokwire->lastErrorCode(), 0);
    EXPECT_EQ(brokwire->lastErrorText(), "");
}

TEST_F(TALISOBrokwireTest, LoginSendsMembersInOrderAndReadsTheSession)
{
    auto brokwire = client();
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse": {"deviceToken": "dev", "userUuid": {"uuid": "01234567-89ab-cdef-0123-456789abcdef"}, "sessionToken": {"sessionToken": "tok", "expirationDate": {"year": 2026, "month": 12, "day": 17, "hour": 1, "minute": 2, "second": 3}}}})");
    taliso::LoginResult result;
    EXPECT_TRUE(brokwire->authLogin("admin", "p\"w", true, taliso::OneTimePassword{"123456", false}, "PL_PL", result));
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequest": {"username": "admin","password": "p\"w","isDomainUser": true,"otp": "123456","locale": "PL_PL","rememberDevice": false}})");
    EXPECT_EQ(boost::uuids::to_string(result.userUuid), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(result.deviceToken, "dev");
    ASSERT_TRUE(result.session);
    EXPECT_EQ(result.session->token, "tok");
    // 2026-12-17T01:02:03Z, from Python: calendar.timegm((2026,12,17,1,2,3)) == 1797469323
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(result.session->expiry.time_since_epoch()).count(),
              1797469323);

    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse": {"userUuid": {"uuid": "00000000-0000-0000-0000-000000000000"}}})");
    EXPECT_FALSE(brokwire->authLoginWithOneTimeToken("one-time", "EN_US", result));
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequest": {"username": "","password": "","isDomainUser": false,"locale": "EN_US","loginOneTimeToken": "one-time"}})");
}

TEST_F(TALISOBrokwireTest, DebugLineMasksSecretsAndNeedsDebugThreshold)
{
    auto brokwire = client(true);
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcRenewSessionTokenResponse": {"sessionToken": "fresh-secret", "expirationDate": {"year": 2027, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0}}})");
    taliso::SessionToken session{"old-secret", {}};
    EXPECT_TRUE(brokwire->renewSessionToken(session));
    EXPECT_EQ(session.token, "fresh-secret");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].second.rfind("request : { {\"Taliso.Common.NetworkMessage", 0), 0u);
    EXPECT_FALSE(log.contains("old-secret"));
    EXPECT_FALSE(log.contains("fresh-secret"));

    log.clear();
    log.setLevel(Info);
    answer(R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})");
    EXPECT_TRUE(brokwire->start());
    EXPECT_TRUE(log.lines().empty());
}

std::vector<int> symbolTypes(const std::string& request)
{
    std::vector<int> types;
    static const std::regex symbol("\"symbol_type\": (\\d+)");
    for (auto it = std::sregex_iterator(request.begin(), request.end(), symbol); it != std::sregex_iterator(); ++it)
        types.push_back(std::stoi((*it)[1]));
    return types;
}

const char* const kLogAck = R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageResponse": {}})";

TEST(TALISOBrokwireSeverityTest, ScoresMapToConsoleSeverityClasses)
{
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {1, 1}, {39, 1}, {40, 3}, {69, 3}, {70, 5}, {100, 5}, {101, 0}};
    for (const auto& [score, severity] : cases)
        EXPECT_EQ(TALISOBrokwire::severityClass(score), severity) << score;
}

TEST_F(TALISOBrokwireTest, DetectionStateIsOneLogMessage)
{
    auto brokwire = client();
    taliso::VqToMendrixDetectionEventState state;
    state.muted = true;
    state.score = 40;
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishDetectionState(state));
    const std::string nil = R"({"val_uuid": [{"uuid": "00000000-0000-0000-0000-000000000000"}]})";
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageRequest": {"log_type": 206,"log_metadata": {"keyframeno": -1,"logtype": 206,"sequenceno": -1},"log_data": {"symbols": [{"symbol_type": 4125,"symbol_data": )" +
                  nil + R"(},{"symbol_type": 4124,"symbol_data": {"val_bool": [true]}},{"symbol_type": 4118,"symbol_data": {"val_int": [3]}},{"symbol_type": 4116,"symbol_data": )" +
                  nil + R"(},{"symbol_type": 4719,"symbol_data": )" + nil + "}]}}}");

    state.sourceProductId = 12;
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishDetectionState(state));
    EXPECT_EQ(symbolTypes(library.requests.back()), (std::vector<int>{4125, 4124, 4118, 4116, 4719, 4123}));
    // A reply of another type is not an acknowledgement.
    answer(R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})");
    EXPECT_FALSE(brokwire->publishDetectionState(state));
}

TEST_F(TALISOBrokwireTest, AlarmCarriesOneHashAndScoresOnlyWhenExtended)
{
    auto brokwire = client();
    da::AlarmReportingInfo alarm;
    alarm.severityScore = 70;
    alarm.alarmId = 42;
    alarm.imagePath = "C:/Windows/cmd.exe";
    alarm.moduleIdentifier.sha1 = UniqueModuleIdentifier::Sha1Digest{0xab};
    alarm.moduleIdentifier.sha256 = UniqueModuleIdentifier::Sha256Digest{0xcd};
    // 2026-12-17T01:02:03Z
    alarm.time = 1797469323LL * 10'000'000;
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishAlarmLog(alarm, false));
    const std::string request = library.requests.back();
    EXPECT_EQ(symbolTypes(request), (std::vector<int>{3316, 3317, 3314, 3326, 3325, 3327, 3322, 3321, 4135, 4448}));
    EXPECT_NE(request.find(R"({"val_int": [5]})"), std::string::npos);
    EXPECT_NE(request.find(R"("AB00000000000000000000000000000000000000")"), std::string::npos);
    EXPECT_NE(request.find(R"("https://vq/console/detection/42")"), std::string::npos);
    EXPECT_NE(request.find(R"({"year": 2026,"month": 12,"day": 17,"hour": 1,"minute": 2,"second": 3})"),
              std::string::npos);

    alarm.moduleIdentifier = UniqueModuleIdentifier();
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishAlarmLog(alarm, true));
    EXPECT_EQ(symbolTypes(library.requests.back()),
              (std::vector<int>{3316, 3317, 3314, 3326, 3325, 3327, 3322, 3321, 4135, 4855, 4856}));
}

TEST_F(TALISOBrokwireTest, AuditResultFollowsStatusAndKind)
{
    auto brokwire = client();
    audit_log::AuditInfo audit;
    audit.action = 1;  // login attempt
    audit.result = 2;
    audit.userUuid.data[0] = 1;
    audit.time.tm_year = 126;
    audit.time.tm_mday = 1;
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishAudit(audit, boost::uuids::uuid{}));
    const std::string request = library.requests.back();
    EXPECT_EQ(symbolTypes(request), (std::vector<int>{2213, 2460, 2461, 2462, 2463, 2459, 2212, 2464, 2210}));
    EXPECT_NE(request.find(R"("symbol_type": 2463,"symbol_data": {"val_res_id": [)" +
                           std::to_string(0x0710000000000461ull) + "]}"),
              std::string::npos);
    EXPECT_NE(request.find(R"("symbol_type": 2212,"symbol_data": {"val_int": [4]})"), std::string::npos);

    // Entries the console would not show are skipped as done.
    const std::size_t sent = library.requests.size();
    audit.userUuid = boost::uuids::uuid{};
    EXPECT_TRUE(brokwire->publishAudit(audit, boost::uuids::uuid{}));
    EXPECT_EQ(library.requests.size(), sent);
}

TEST_F(TALISOBrokwireTest, StatisticsRowSendsElevenValuesWithTheirSum)
{
    auto brokwire = client();
    taliso::StatisticsRow row;
    row.number = 3;
    row.counters = taliso::DetectionCounters{1, 2, 3, 4, 5, 6};
    row.logType = 244;
    row.columns = {5003, 5005, 5006, 5007, 5010, 5012, 5014, 5016, 5018, 5020, 5022};
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishStatisticsRow(row));
    const std::string request = library.requests.back();
    EXPECT_EQ(symbolTypes(request), (std::vector<int>{5003, 5005, 5006, 5007, 5010, 5012, 5014, 5016, 5018, 5020, 5022}));
    EXPECT_NE(request.find(R"("symbol_type": 5020,"symbol_data": {"val_int": [1]})"), std::string::npos);
    EXPECT_NE(request.find(R"("symbol_type": 5022,"symbol_data": {"val_int": [21]})"), std::string::npos);
    EXPECT_NE(request.find(R"("log_type": 244)"), std::string::npos);
}

TEST_F(TALISOBrokwireTest, ServerVersionMustBeNonEmpty)
{
    auto brokwire = client();
    std::string version;
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse": {"productVersion": ""}})");
    EXPECT_FALSE(brokwire->getServerInfo(version));
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse": {"productVersion": "11.0.2"}})");
    EXPECT_TRUE(brokwire->getServerInfo(version));
    EXPECT_EQ(version, "11.0.2");
    EXPECT_EQ(library.requests.back(), R"({"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest": {}})");
}

const std::string kTasks = "Taliso.Common.NetworkMessage.ConsoleApi.TasksTriggers.";

TEST_F(TALISOBrokwireTest, ClientTasksCarryTheirKindsSettings)
{
    struct Case
    {
        taliso::ClientTaskDefinition definition;
        std::string configuration;
    };
    auto definition = [](std::int32_t type, bool restart, bool scan, bool store) {
        taliso::ClientTaskDefinition made;
        made.name = "N";
        made.description = "D";
        made.taskType = type;
        made.restart = restart;
        made.scanAllTargetsWithCleaning = scan;
        made.storeLogOnComputer = store;
        return made;
    };
    const Case cases[] = {
        {definition(35, false, false, false), R"({"taskType": 35,"taskShutdownComputer": {"restart": false}})"},
        {definition(35, true, false, false), R"({"taskType": 35,"taskShutdownComputer": {"restart": true}})"},
        {definition(2, false, true, false),
         R"({"taskType": 2,"taskOnDemandScan": {"cleaningEnabled": true,"scanProfile": 0,"scanTargets": ["korvan://alltargets"]}})"},
        {definition(8, false, false, false), R"({"taskType": 8,"taskProbelogLogRequest": {"storeLogOnclient": false}})"},
        {definition(43, false, false, false), R"({"taskType": 43})"},
    };
    auto brokwire = client();
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.configuration);
        answer("{\"" + kTasks +
               R"(RpcCreateClientTaskResponse": {"taskCreated": true, "staticObjectIdentification": [{"uuid": {"uuid": "{01234567-89AB-CDEF-0123-456789ABCDEF}"}, "versionGuard": 4294967295}, {"uuid": {"uuid": ""}, "versionGuard": 2}]}})");
        taliso::TaskIdentification task;
        EXPECT_TRUE(brokwire->createClientTask(item.definition, task));
        EXPECT_EQ(library.requests.back(), "{\"" + kTasks + "RpcCreateClientTaskRequest\": {\"clientTaskConfiguration\": " +
                                               item.configuration +
                                               R"(,"collisionsHandling": 2,"staticObjectData": {"description": "D","name": "N"}}})");
        EXPECT_EQ(boost::uuids::to_string(task.uuid), "01234567-89ab-cdef-0123-456789abcdef");
        EXPECT_EQ(task.versionGuard, -1);
    }

    // No identification: refused even though the console says it created the task.
    answer("{\"" + kTasks + R"(RpcCreateClientTaskResponse": {"taskCreated": true, "staticObjectIdentification": []}})");
    taliso::TaskIdentification untouched{{}, 99};
    EXPECT_FALSE(brokwire->createClientTask(definition(43, false, false, false), untouched));
    EXPECT_EQ(untouched.versionGuard, 99);
}

TEST_F(TALISOBrokwireTest, TriggerTargetsAndServerTasks)
{
    auto brokwire = client();
    const std::string identification =
        R"({"uuid": {"uuid": "00000000-0000-0000-0000-000000000001"}, "versionGuard": 5})";
    answer("{\"" + kTasks + "RpcCreateClientTriggerResponse\": {\"clientTriggerStaticObjectIdentification\": " +
           identification + "}}");
    taliso::TaskIdentification trigger;
    EXPECT_TRUE(brokwire->createClientTrigger(taliso::TaskIdentification{}, "T, trigger",
                                              utils::TimePoint(utils::Ticks(-1)), trigger));
    EXPECT_EQ(trigger.versionGuard, 5);
    EXPECT_EQ(library.requests.back(),
              "{\"" + kTasks +
                  R"(RpcCreateClientTriggerRequest": {"clientTaskUuid": {"uuid": "00000000-0000-0000-0000-000000000000"},"clientTriggerConfiguration": {"asapTriggerCfg": {"isUTC": true,"validTo": {"year": 1900,"month": 1,"day": 0,"hour": 0,"minute": 0,"second": 0}},"triggerType": 4},"clientTriggerDescription": "T, trigger"}})");

    answer("{\"" + kTasks + "RpcSetClientTriggerTargetsResponse\": {\"clientTriggerStaticObjectIdentification\": " +
           identification + "}}");
    taliso::TaskIdentification targeted;
    EXPECT_TRUE(brokwire->setClientTriggerTargets(trigger, boost::uuids::uuid{}, targeted));
    EXPECT_EQ(library.requests.back(),
              "{\"" + kTasks +
                  R"(RpcSetClientTriggerTargetsRequest": {"clientTriggerStaticObjectIdentification": {"uuid": {"uuid": "00000000-0000-0000-0000-000000000001"},"versionGuard": 5},"targetUuids": [{"uuid": "00000000-0000-0000-0000-000000000000"}]}})");

    for (const bool extended : {false, true})
    {
        SCOPED_TRACE(extended);
        answer("{\"" + kTasks + "RpcCreateServerTaskResponse\": {\"staticObjectIdentification\": " + identification +
               "}}");
        boost::uuids::uuid task{};
        EXPECT_TRUE(brokwire->createStaffSynchronizationServerTask(extended, "name", "text", task));
        const std::string& request = library.requests.back();
        EXPECT_NE(request.find(R"("displayName": "cn")" + std::string(extended ? R"(,"jobTitle": "title","teamName": "division"})" : "}")),
                  std::string::npos)
            << request;
        EXPECT_NE(request.find(R"("staffGroupUuid": {"uuid": "00000000-0000-0000-7021-000000000000"})"), std::string::npos);
        EXPECT_NE(request.find(R"("staticObjectData": {"description": "text","name": "name"})"), std::string::npos);
    }

    answer("{\"" + kTasks + "RpcGetServerTaskResponse\": {\"staticObjectIdentification\": {\"uuid\": {\"uuid\": \"x\"}, \"versionGuard\": 1}}}");
    taliso::TaskIdentification stored;
    EXPECT_FALSE(brokwire->getServerTask(boost::uuids::uuid{}, stored));  // not a UUID
    answer("{\"" + kTasks + "RpcRemoveServerTaskResponse\": {}}");
    EXPECT_TRUE(brokwire->removeServerTask(taliso::TaskIdentification{{}, -1}));
    EXPECT_NE(library.requests.back().find(R"("versionGuard": 4294967295)"), std::string::npos);
}

TEST_F(TALISOBrokwireTest, TagsBlobsPolicyAndOneTimeToken)
{
    auto brokwire = client();
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsResponse": {}})");
    EXPECT_TRUE(brokwire->assignTags({}, {"a\"b"}));
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsRequest": {"objects": [],"tags": ["a\"b"]}})");
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsResponse": {}})");
    EXPECT_FALSE(brokwire->unassignTags({}, {"a"}));  // the other reply type

    std::string blob;
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogResponse": {"blobData": "log"}})");
    EXPECT_TRUE(brokwire->getBlobFromLog(77, blob));
    EXPECT_EQ(blob, "log");
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogRequest": {"csn": 77,"symbolId": 856}})");

    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyResponse": {}})");
    EXPECT_TRUE(brokwire->configureGlobalPolicy("<p/>"));

    std::string token;
    utils::TimePoint expiry{};
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcGenerateLoginOneTimeTokenResponse": {"loginOneTimeToken": "ott", "expirationDate": {"year": 2026, "month": 12, "day": 17, "hour": 1, "minute": 2, "second": 3}}})");
    EXPECT_TRUE(brokwire->generateLoginOneTimeToken("session", token, expiry));
    EXPECT_EQ(token, "ott");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch()).count(), 1797469323);
}

TEST_F(TALISOBrokwireTest, MalformedSessionTokenDoesNotSpoilALogin)
{
    auto brokwire = client();
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse": {"userUuid": {"uuid": "01234567-89ab-cdef-0123-456789abcdef"}, "sessionToken": {"sessionToken": "tok"}}})");
    taliso::LoginResult result;
    EXPECT_TRUE(brokwire->authLogin("admin", "pw", false, std::monostate{}, "EN_US", result));
    EXPECT_FALSE(result.session);
    EXPECT_FALSE(result.deviceToken);
}

}  // namespace
