#include "console/legacy/TALISOBrokwire.h"

#include <cstring>
#include <deque>
#include <optional>
#include <regex>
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
        ScriptedLibrary::Answer answer =
            m_library.answers.empty() ? ScriptedLibrary::Answer{} : m_library.answers.front();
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
    std::uint64_t libraryVersion() const override { return console::ConsoleVersion{10, 1, 0, 0}.packed(); }

private:
    ScriptedLibrary& m_library;
};

class TALISOBrokwireTest : public ::testing::Test
{
protected:
    TALISOBrokwireTest() { g_library = &library; }
    ~TALISOBrokwireTest() override { g_library = nullptr; }

    std::unique_ptr<console::TALISOBrokwire> client(bool logging = false,
                                                    std::optional<std::string> logPath = std::nullopt)
    {
        return std::make_unique<console::TALISOBrokwire>(log, logging, std::move(logPath),
                                                         "https://vq/console/detection", "https://vq/console/incident",
                                                         "server-id", std::make_unique<ScriptedPlugin>(library));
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

    EXPECT_EQ(
        library.requests,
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
    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse": {"deviceToken": "dev", "userUuid": {"uuid": "01234567-89ab-cdef-0123-456789abcdef"}, "sessionToken": {"sessionToken": "tok", "expirationDate": {"year": 2026, "month": 12, "day": 17, "hour": 1, "minute": 2, "second": 3}}}})");
    taliso::LoginResult result;
    EXPECT_TRUE(brokwire->authLogin("admin", "p\"w", true, taliso::OneTimePassword{"123456", false}, "PL_PL", result));
    EXPECT_EQ(
        library.requests.back(),
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequest": {"username": "admin","password": "p\"w","isDomainUser": true,"otp": "123456","locale": "PL_PL","rememberDevice": false}})");
    EXPECT_EQ(boost::uuids::to_string(result.userUuid), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(result.deviceToken, "dev");
    ASSERT_TRUE(result.session);
    EXPECT_EQ(result.session->token, "tok");
    // 2026-12-17T01:02:03Z, from Python: calendar.timegm((2026,12,17,1,2,3)) == 1797469323
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(result.session->expiry.time_since_epoch()).count(),
              1797469323);

    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse": {"userUuid": {"uuid": "00000000-0000-0000-0000-000000000000"}}})");
    EXPECT_FALSE(brokwire->authLoginWithOneTimeToken("one-time", "EN_US", result));
    EXPECT_EQ(
        library.requests.back(),
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginRequest": {"username": "","password": "","isDomainUser": false,"locale": "EN_US","loginOneTimeToken": "one-time"}})");
}

TEST_F(TALISOBrokwireTest, DebugLineMasksSecretsAndNeedsDebugThreshold)
{
    auto brokwire = client(true);
    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcRenewSessionTokenResponse": {"sessionToken": "fresh-secret", "expirationDate": {"year": 2027, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0}}})");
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
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0},  {1, 1},   {39, 1}, {40, 3},
                                         {69, 3}, {70, 5}, {100, 5}, {101, 0}};
    for (const auto& [score, severity] : cases)
        EXPECT_EQ(console::TALISOBrokwire::severityClass(score), severity) << score;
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
    EXPECT_EQ(
        library.requests.back(),
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcPublishLogMessageRequest": {"log_type": 206,"log_metadata": {"keyframeno": -1,"logtype": 206,"sequenceno": -1},"log_data": {"symbols": [{"symbol_type": 4125,"symbol_data": )" +
            nil +
            R"(},{"symbol_type": 4124,"symbol_data": {"val_bool": [true]}},{"symbol_type": 4118,"symbol_data": {"val_int": [3]}},{"symbol_type": 4116,"symbol_data": )" +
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
    alarm.moduleIdentifier.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{0xab};
    alarm.moduleIdentifier.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{0xcd};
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

    alarm.moduleIdentifier = utils::UniqueModuleIdentifier();
    alarm.computerSeverityScore = 93;
    answer(kLogAck);
    EXPECT_TRUE(brokwire->publishAlarmLog(alarm, true));
    EXPECT_EQ(symbolTypes(library.requests.back()),
              (std::vector<int>{3316, 3317, 3314, 3326, 3325, 3327, 3322, 3321, 4135, 4855, 4856}));
    // The computer's score is its own, not the alarm's.
    EXPECT_NE(library.requests.back().find(R"({"val_int": [70]})"), std::string::npos);
    EXPECT_NE(library.requests.back().find(R"({"val_int": [93]})"), std::string::npos);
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
    EXPECT_EQ(symbolTypes(request),
              (std::vector<int>{5003, 5005, 5006, 5007, 5010, 5012, 5014, 5016, 5018, 5020, 5022}));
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
    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse": {"productVersion": "11.0.2"}})");
    EXPECT_TRUE(brokwire->getServerInfo(version));
    EXPECT_EQ(version, "11.0.2");
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest": {}})");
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
        {definition(8, false, false, false),
         R"({"taskType": 8,"taskProbelogLogRequest": {"storeLogOnclient": false}})"},
        {definition(43, false, false, false), R"({"taskType": 43})"},
    };
    auto brokwire = client();
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.configuration);
        answer(
            "{\"" + kTasks +
            R"(RpcCreateClientTaskResponse": {"taskCreated": true, "staticObjectIdentification": [{"uuid": {"uuid": "{01234567-89AB-CDEF-0123-456789ABCDEF}"}, "versionGuard": 4294967295}, {"uuid": {"uuid": ""}, "versionGuard": 2}]}})");
        taliso::TaskIdentification task;
        EXPECT_TRUE(brokwire->createClientTask(item.definition, task));
        EXPECT_EQ(library.requests.back(),
                  "{\"" + kTasks + "RpcCreateClientTaskRequest\": {\"clientTaskConfiguration\": " + item.configuration +
                      R"(,"collisionsHandling": 2,"staticObjectData": {"description": "D","name": "N"}}})");
        EXPECT_EQ(boost::uuids::to_string(task.uuid), "01234567-89ab-cdef-0123-456789abcdef");
        EXPECT_EQ(task.versionGuard, -1);
    }

    // No identification: refused even though the console says it created the task.
    answer("{\"" + kTasks +
           R"(RpcCreateClientTaskResponse": {"taskCreated": true, "staticObjectIdentification": []}})");
    taliso::TaskIdentification untouched{{}, 99};
    EXPECT_FALSE(brokwire->createClientTask(definition(43, false, false, false), untouched));
    EXPECT_EQ(untouched.versionGuard, 99);
}

TEST_F(TALISOBrokwireTest, TriggerTargetsAndServerTasks)
{
    auto brokwire = client();
    const std::string identification =
        R"({"uuid": {"uuid": "00000000-0000-0000-0000-000000000001"}, "versionGuard": 5})";
    answer("{\"" + kTasks +
           "RpcCreateClientTriggerResponse\": {\"clientTriggerStaticObjectIdentification\": " + identification + "}}");
    taliso::TaskIdentification trigger;
    EXPECT_TRUE(brokwire->createClientTrigger(taliso::TaskIdentification{}, "T, trigger",
                                              utils::TimePoint(utils::Ticks(-1)), trigger));
    EXPECT_EQ(trigger.versionGuard, 5);
    EXPECT_EQ(
        library.requests.back(),
        "{\"" + kTasks +
            R"(RpcCreateClientTriggerRequest": {"clientTaskUuid": {"uuid": "00000000-0000-0000-0000-000000000000"},"clientTriggerConfiguration": {"asapTriggerCfg": {"isUTC": true,"validTo": {"year": 1900,"month": 1,"day": 0,"hour": 0,"minute": 0,"second": 0}},"triggerType": 4},"clientTriggerDescription": "T, trigger"}})");

    answer("{\"" + kTasks + "RpcSetClientTriggerTargetsResponse\": {\"clientTriggerStaticObjectIdentification\": " +
           identification + "}}");
    taliso::TaskIdentification targeted;
    EXPECT_TRUE(brokwire->setClientTriggerTargets(trigger, boost::uuids::uuid{}, targeted));
    EXPECT_EQ(
        library.requests.back(),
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
        EXPECT_NE(request.find(R"("displayName": "cn")" +
                               std::string(extended ? R"(,"jobTitle": "title","teamName": "division"})" : "}")),
                  std::string::npos)
            << request;
        EXPECT_NE(request.find(R"("staffGroupUuid": {"uuid": "00000000-0000-0000-7021-000000000000"})"),
                  std::string::npos);
        EXPECT_NE(request.find(R"("staticObjectData": {"description": "text","name": "name"})"), std::string::npos);
    }

    answer("{\"" + kTasks +
           "RpcGetServerTaskResponse\": {\"staticObjectIdentification\": {\"uuid\": {\"uuid\": \"x\"}, "
           "\"versionGuard\": 1}}}");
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
    EXPECT_EQ(
        library.requests.back(),
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsRequest": {"objects": [],"tags": ["a\"b"]}})");
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Tags.RpcAssignTagsResponse": {}})");
    EXPECT_FALSE(brokwire->unassignTags({}, {"a"}));  // the other reply type

    std::string blob;
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogResponse": {"blobData": "log"}})");
    EXPECT_TRUE(brokwire->getBlobFromLog(77, blob));
    EXPECT_EQ(blob, "log");
    EXPECT_EQ(
        library.requests.back(),
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Logs.RpcGetBlobFromLogRequest": {"csn": 77,"symbolId": 856}})");

    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyResponse": {}})");
    EXPECT_TRUE(brokwire->configureGlobalPolicy("<p/>"));

    std::string token;
    utils::TimePoint expiry{};
    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcGenerateLoginOneTimeTokenResponse": {"loginOneTimeToken": "ott", "expirationDate": {"year": 2026, "month": 12, "day": 17, "hour": 1, "minute": 2, "second": 3}}})");
    EXPECT_TRUE(brokwire->generateLoginOneTimeToken("session", token, expiry));
    EXPECT_EQ(token, "ott");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch()).count(), 1797469323);
}

TEST_F(TALISOBrokwireTest, MalformedSessionTokenDoesNotSpoilALogin)
{
    auto brokwire = client();
    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.RpcAuthLoginResponse": {"userUuid": {"uuid": "01234567-89ab-cdef-0123-456789abcdef"}, "sessionToken": {"sessionToken": "tok"}}})");
    taliso::LoginResult result;
    EXPECT_TRUE(brokwire->authLogin("admin", "pw", false, std::monostate{}, "EN_US", result));
    EXPECT_FALSE(result.session);
    EXPECT_FALSE(result.deviceToken);
}

// A report reply from column texts, each {"header": ..., "val_...": [...]}.
std::string reportReply(const std::vector<std::string>& columns)
{
    std::string joined;
    for (const std::string& column : columns)
        joined += (joined.empty() ? "" : ", ") + column;
    return R"({"Taliso.Common.NetworkMessage.ConsoleApi.Reports.RpcGenerateReportResponse": {"report": {"data": {"columns": [)" +
           joined + "]}}}}";
}

std::string column(int symbol, int type, const std::string& cells)
{
    return "{\"header\": {\"column_id\": " + std::to_string(symbol) + ", \"symbol_id\": " + std::to_string(symbol) +
           ", \"type\": " + std::to_string(type) + "}, " + cells + "}";
}

const std::string kUuid1 = R"({"uuid": "00000000-0000-0000-0000-000000000001"})";

TEST_F(TALISOBrokwireTest, ReportRequestFollowsTheTemplate)
{
    auto brokwire = client();
    answer(reportReply(
        {column(716, 8, "\"val_uuid\": [" + kUuid1 + "]"), column(715, 0, R"("val_bool": [{"value": false}])")}));
    std::vector<taliso::UserUuid> users;
    EXPECT_TRUE(brokwire->getEnabledUsers(users));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].uuid().data[15], 1);
    EXPECT_EQ(
        library.requests.back(),
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Reports.RpcGenerateReportRequest": {"reportTemplate": {"data": {"filter": [{"operand": {"val_bool": [false]},"symbol_id": 715,"used_operator": 0}],"used_symbol": [{"aggregation_parameter": {},"column_id": 715,"symbol_id": 715},{"aggregation_parameter": {},"column_id": 716,"symbol_id": 716}],"query_usage_definition_id": 5,"console_path": "VqServer: server-id, Caller: getEnabledUsers"}}}})");

    answer(reportReply({}));
    EXPECT_FALSE(brokwire->getEnabledUsers(users));  // no columns: no symbol to read
}

TEST_F(TALISOBrokwireTest, FirstColumnDecidesTheRowCount)
{
    auto brokwire = client();
    std::string uuids;
    for (int index = 0; index < 5; ++index)
        uuids += (index == 0 ? "" : ", ") + kUuid1;
    answer(reportReply({column(711, 3, R"("val_string": ["a", "b", "c"])"),
                        column(716, 8, "\"val_uuid\": [" + uuids + "]"),
                        column(711, 3, R"("val_string": ["x", "y", "z"])")}));
    std::vector<taliso::UserUuidNamePair> names;
    EXPECT_TRUE(brokwire->getUserNames({}, names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2].name, "c");                                             // the first column of a symbol wins
    EXPECT_EQ(library.requests.back().find("\"filter\""), std::string::npos);  // no names: every user
}

TEST_F(TALISOBrokwireTest, MachineTagsAreSplitSortedAndCleaned)
{
    auto brokwire = client();
    answer(
        reportReply({column(644, 3, R"("val_string": ["pc"])"), column(650, 3, R"("val_string": [""])"),
                     column(657, 8, "\"val_uuid\": [" + kUuid1 + "]"), column(692, 8, "\"val_uuid\": [" + kUuid1 + "]"),
                     column(4507, 3, R"("val_string": [",,b,a,"])")}));
    std::vector<taliso::Machine> machines;
    EXPECT_TRUE(brokwire->getMachines(true, machines));
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0].tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(machines[0].name, u"pc");
}

TEST_F(TALISOBrokwireTest, DetectionStatesRaiseTheSequenceNumber)
{
    auto brokwire = client();
    const std::string three = kUuid1 + ", " + kUuid1 + ", " + kUuid1;
    answer(reportReply({column(4114, 8, "\"val_uuid\": [" + three + "]"),
                        column(4113, 0, R"("val_bool": [{"value": true}, {"value": false}, {"value": true}])"),
                        column(4110, 1, R"("val_int": [{"value": 11}, {"value": 15}, {"value": 12}])")}));
    std::int64_t sequence = 10;
    std::vector<taliso::MendrixToVqDetectionEventState> states;
    EXPECT_TRUE(brokwire->getDetectionEventsState(sequence, false, states));
    EXPECT_EQ(sequence, 15);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_FALSE(states[1].muted);
    EXPECT_EQ(boost::uuids::to_string(states[0].changedBy), "ffffffff-ffff-ffff-ffff-ffffffffffff");
    EXPECT_NE(library.requests.back().find(R"("sorting": [{"ascending": true,"symbol_id": 4110}])"), std::string::npos);
}

TEST_F(TALISOBrokwireTest, SandboxReportOptionalAndRequiredCells)
{
    const std::string common =
        column(4213, 3, R"("val_string": ["0123456789012345678901234567890123456789"])") + ", " +
        column(4253, 4, R"("val_res_id": [508906757892867943])") + ", " +
        column(4205, 7,
               R"("val_time_date": [{"year": 2026, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0}])") +
        ", " + column(4252, 7, R"("val_time_date": [])") + ", " + column(4278, 1, R"("val_int": [])");
    auto brokwire = client();
    answer(
        reportReply({common, column(4235, 1, R"("val_int": [{}])"), column(4207, 1, R"("val_int": [{"value": 9}])")}));
    std::vector<taliso::DyvaultInfo> report;
    EXPECT_TRUE(brokwire->getDyvaultReport(3, report));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_FALSE(report[0].score);
    EXPECT_FALSE(report[0].analysisTime);
    EXPECT_EQ(report[0].state, taliso::DyvaultAnalysisState::Finished);  // 0x0710000000000767
    EXPECT_EQ(report[0].changeSequenceNumber, 9);
    EXPECT_EQ(report[0].fileHash.size(), 40u);

    answer(
        reportReply({common, column(4235, 1, R"("val_int": [{"value": 80}])"), column(4207, 1, R"("val_int": [{}])")}));
    report.clear();
    EXPECT_FALSE(brokwire->getDyvaultReport(3, report));  // a required cell that is null
}

TEST_F(TALISOBrokwireTest, GroupLocationFromTheVersionsSymbol)
{
    auto brokwire = client();
    const std::string base = column(816, 3, R"("val_string": ["\u00e9quipe"])") + ", " +
                             column(814, 8, "\"val_uuid\": [" + kUuid1 + "]") + ", " +
                             column(818, 8, "\"val_uuid\": [" + kUuid1 + "]");
    answer(reportReply({base, column(5682, 4, "\"val_res_id\": [" + std::to_string(0x0710000000000A4Dull) + "]")}));
    std::vector<taliso::Group> groups;
    EXPECT_TRUE(brokwire->getGroups(2, groups));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].locationType, taliso::GroupLocationType::Site);
    EXPECT_EQ(groups[0].name, u"\u00e9quipe");

    answer(reportReply({base}));
    groups.clear();
    EXPECT_TRUE(brokwire->getGroups(0, groups));
    EXPECT_EQ(groups[0].locationType, taliso::GroupLocationType::None);
    EXPECT_NE(library.requests.back().find(R"("symbol_id": 819}],"query_usage_definition_id": 2)"), std::string::npos);
}

TEST_F(TALISOBrokwireTest, AccessRightsAndIncidents)
{
    auto brokwire = client();
    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Security.RpcGetUserAccessRightsResponse": {"accessRights": [{"resourceUuid": {"uuid": ""}, "accessType": 9}], "accessRightsMatrix": {"accessRights": [], "groups": []}, "homeGroups": []}})");
    std::vector<taliso::AccessRight> rights;
    std::optional<taliso::AccessRightsMatrix> matrix;
    EXPECT_TRUE(brokwire->getUserAccessRights(false, rights, matrix));
    EXPECT_EQ(library.requests.back(),
              R"({"Taliso.Common.NetworkMessage.ConsoleApi.Security.RpcGetUserAccessRightsRequest": {}})");
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].accessType, 1);
    EXPECT_FALSE(matrix);  // no relations: no matrix

    answer(
        R"({"Taliso.Common.NetworkMessage.ConsoleApi.Security.RpcGetUserAccessRightsResponse": {"accessRights": []}})");
    EXPECT_FALSE(brokwire->getUserAccessRights(true, rights, matrix));

    taliso::Incident incident;
    incident.id = 17;
    incident.name = "n";
    std::vector<taliso::Incident> incidents(3, incident);
    answer(R"({"Taliso.Common.NetworkMessage.ConsoleApi.Notifications.RPCPublishIncidentsResponse": {}})");
    EXPECT_TRUE(brokwire->publishIncidents(incidents));
    const std::string& request = library.requests.back();
    std::size_t entries = 0;
    for (std::size_t at = request.find("\"overview_link\": \"https://vq/console/incident/17/timeline\"");
         at != std::string::npos; at = request.find("\"overview_link\"", at + 1))
        ++entries;
    EXPECT_EQ(entries, 3u);
    EXPECT_NE(request.find("\"affected_computers_link\": \"https://vq/console/incident/17/computers\""),
              std::string::npos);
}

}  // namespace
