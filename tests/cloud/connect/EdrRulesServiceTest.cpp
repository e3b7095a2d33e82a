// The rules service over a bridge that records the requests it is handed and answers as a test scripts it,
// called as the gRPC library calls it.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <deque>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/EdrRulesImpl.h"
#include "cloud/connect/GrpcJwtAuthenticator.h"
#include "common/config/ConfigurationManager.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;
using connect::PublicApiOperation;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

// Builds public API replies as JSON text, hands them to the rules service through a scripted
// bridge, and checks the requests, audit entries and gRPC statuses that result. A call passes the
// authenticator first, then the checks of its arguments, and only then reaches the bridge, so an
// empty request list shows that it was stopped earlier. Replies are used up in the order they were
// queued and have to be in place before the call. The bridge keeps its requests for the whole
// test, so later calls are found at higher indexes.
std::string ruleJson(int id, const std::string& uuid, int score, const char* enabled = "true")
{
    return fmt::format(R"({{"id": {}, "uuid": "{}", "name": "Rule {}", "severityScore": {}, "authorUuid": "a",
                            "enabled": {}, "ruleBody": "<rule/>", "targetGroups": null,
                            "targetMachines": [{{"targetUuid": "m1"}}, {{"targetUuid": "m2"}}]}})",
                       id, uuid, id, score, enabled);
}

// The count is passed apart from the rows, as a total can exceed what one page holds. The
// separator depends on the text gathered so far, so the first rule gets no comma and an empty
// vector gives an empty array.
std::string listJson(const std::vector<std::string>& rules, int count)
{
    std::string joined;
    for (const std::string& rule : rules)
        joined += (joined.empty() ? "" : ",") + rule;
    return fmt::format(R"({{"value": [{}], "count": {}}})", joined, count);
}

constexpr const char* kUuid = "0f0e0d0c-0b0a-0908-0706-050403020100";

// The service is given the log, the authenticator, the bridge and the configuration, but no data
// source, so all rule data in these tests comes from bridge replies. The configuration has to be
// declared after the directory and the log that its initializer uses.
class EdrRulesService : public ::testing::Test
{
protected:
    static std::filesystem::path writeIni(const vqtest::TempDir& dir)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[ServerKorvanConnectGrpc]\nMaximumBatchSize=50\n";
        return dir.path() / "VqServer.ini";
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, writeIni(dir), utils::ConfigurationManager::Role::Server};
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    connect::internal::EdrRulesImpl service{log, authenticator, bridge, configuration};
    grpc::ServerContext context;
};

TEST_F(EdrRulesService, ListPagesAreClampedAndCarryATokenOnlyWhenFull)
{
    v2::ListEdrRulesRequest request;
    // Clamped to the configured maximum of 50, which then serves as the size for the query, for
    // the test of a full page and for the token.
    request.set_page_size(5000);
    request.set_include_total_size(true);
    std::vector<std::string> rules;
    // Ids run from 2 to 100 in steps of two, so the last id, 100, cannot be confused with the row
    // count of 50 when the token is checked.
    for (int id = 1; id <= 50; ++id)
        rules.push_back(ruleJson(id * 2, kUuid, 45));
    bridge.answer(200, listJson(rules, 77));
    v2::ListEdrRulesResponse response;
    const grpc::Status status = service.ListEdrRules(&context, &request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    // A successful call carries a message too, so callers have to judge by the code and not by
    // whether the message is empty.
    EXPECT_EQ(status.error_message(), "Sub service failure with code: 200");
    ASSERT_EQ(bridge.requests.size(), 1u);
    EXPECT_EQ(bridge.requests[0].arguments.at(0).second,
              "?$select=*&$filter=(ruleFamilyId gt 0)&$orderBy=ruleFamilyId asc&$top=50&$count=1");
    // The query goes to the bridge twice, as an argument and as the tail of the target, and the
    // two have to agree.
    EXPECT_EQ(bridge.requests[0].target, "/API/V1/RULES" + bridge.requests[0].arguments.at(0).second);
    EXPECT_EQ(response.rules_size(), 50);
    EXPECT_EQ(response.total_size(), 77u);
    // The score of 45 is reported as level 40, so scores are mapped to levels and not passed
    // through.
    EXPECT_EQ(response.rules(0).severity_level(), 40);
    // The null targetGroups adds no scope and is no error; both scopes come from the two target
    // machines.
    EXPECT_EQ(response.rules(0).scopes_size(), 2);
    EXPECT_EQ(response.rules(0).scopes(1).device_uuid(), "m2");
    // The token is the clamped size's: the same request with it goes on after the last family.
    EXPECT_EQ(connect::checkPageToken(response.next_page_token(), 50), 100);

    // The page size in the request is still 5000. It is clamped to 50 again, so it matches the
    // size in the token.
    request.set_page_token(response.next_page_token());
    // A level is turned into a range of scores: 30 becomes above 20 and up to 39, joined with the
    // condition that continues after family 100.
    request.set_severity_level(korvan::quillet::well_known_types::v1::SeverityLevel(30));
    request.set_include_total_size(false);
    bridge.answer(200, listJson({ruleJson(120, kUuid, 30)}, 1));
    v2::ListEdrRulesResponse second;
    ASSERT_TRUE(service.ListEdrRules(&context, &request, &second).ok());
    // $count=1 is sent even though the total was not asked for; the setting only decides whether
    // total_size is filled, which is why it stays 0 below despite the count in the reply.
    EXPECT_EQ(bridge.requests[1].arguments.at(0).second,
              "?$select=*&$filter=(ruleFamilyId gt 100 AND severityScore gt 20 AND severityScore le 39)&$orderBy="
              "ruleFamilyId asc&$top=50&$count=1");
    EXPECT_EQ(second.rules_size(), 1);
    EXPECT_TRUE(second.next_page_token().empty());
    EXPECT_EQ(second.total_size(), 0u);
}

// Both sizes, 20 and 10, are below the maximum of 50, so the refusal comes from the mismatch alone
// and not from clamping.
TEST_F(EdrRulesService, ATokenOfAnotherPageSizeIsRefusedWithoutACall)
{
    v2::ListEdrRulesRequest request;
    request.set_page_size(20);
    request.set_page_token(connect::makePageToken(10, 5));
    v2::ListEdrRulesResponse response;
    const grpc::Status status = service.ListEdrRules(&context, &request, &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), "Inconsistent token");
    EXPECT_TRUE(bridge.requests.empty());
    EXPECT_TRUE(log.contains("Dropping request: Page token is not consistent"));
}

TEST_F(EdrRulesService, SwitchingARuleAsksForTheStateRightAndIsRecordedAsEnabledOrDisabled)
{
    // One reply for each switch: a rule is switched by a single request that carries only the new
    // state, with no read before it.
    bridge.answer(204, "");
    bridge.answer(204, "");
    v2::EnableEdrRuleRequest enable;
    // Upper case on purpose: the loop below expects the lower-case form in the target of both
    // requests.
    enable.set_rule_uuid("0F0E0D0C-0B0A-0908-0706-050403020100");
    v2::EnableEdrRuleResponse enabled;
    const grpc::Status status = service.EnableEdrRule(&context, &enable, &enabled);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(status.error_message(), "Sub service failure with code: 204");
    // Checked before the second call, which goes through the authenticator as well. The access
    // type is again the operation's number plus 100.
    ASSERT_EQ(authenticator.seen.size(), 1u);
    EXPECT_EQ(authenticator.seen[0].accessType,
              static_cast<std::int32_t>(PublicApiOperation::EnableOrDisableRule) + 100);
    v2::DisableEdrRuleRequest disable;
    disable.set_rule_uuid(kUuid);
    v2::DisableEdrRuleResponse disabled;
    EXPECT_TRUE(service.DisableEdrRule(&context, &disable, &disabled).ok());

    ASSERT_EQ(bridge.requests.size(), 2u);
    // Both directions share operation, target and object type. Only the audit operation and the
    // body, checked after the loop, tell them apart.
    for (const connect::BridgeRequest& request : bridge.requests)
    {
        EXPECT_EQ(request.operation, PublicApiOperation::EnableOrDisableRule);
        EXPECT_EQ(request.target, std::string("/API/V1/RULES/") + kUuid + "?$idType=uuid");
        ASSERT_TRUE(request.audit);
        EXPECT_EQ(request.audit->objectType, ah::DatabaseObjectType::Rule);
    }
    EXPECT_EQ(bridge.requests[0].audit->operation, ah::ActionHistoryOperation::Enabled);
    EXPECT_EQ(bridge.requests[0].body, R"({"enabled": true})");
    EXPECT_EQ(bridge.requests[1].audit->operation, ah::ActionHistoryOperation::Disabled);
    EXPECT_EQ(bridge.callers[0], "caller-token");
}

TEST_F(EdrRulesService, TextsThatAreNoUuidNeverReachARequest)
{
    // The samples are an empty text, one with quotes that could alter a filter, one with a path
    // step, and a UUID one digit short. All get the same NOT_FOUND as a rule that does not exist,
    // the empty one included.
    for (const char* text : {"", "abc\" or guid ne \"", "../RULES", "0f0e0d0c-0b0a-0908-0706-05040302010"})
    {
        v2::DeleteEdrRuleRequest remove;
        remove.set_rule_uuid(text);
        v2::DeleteEdrRuleResponse removed;
        const grpc::Status deleted = service.DeleteEdrRule(&context, &remove, &removed);
        EXPECT_EQ(deleted.error_code(), grpc::StatusCode::NOT_FOUND) << text;
        EXPECT_EQ(deleted.error_message(), "Item not found");
        v2::GetEdrRuleRequest get;
        get.set_rule_uuid(text);
        v2::GetEdrRuleResponse got;
        EXPECT_EQ(service.GetEdrRule(&context, &get, &got).error_code(), grpc::StatusCode::NOT_FOUND) << text;
    }
    EXPECT_TRUE(bridge.requests.empty());
}

TEST_F(EdrRulesService, ChangesNeedACallerWhoNamesAUser)
{
    // The authenticator still lets the call through, as no refusal is set; it is the empty token
    // that makes the service stop a change. The rule has its XML, so a missing definition cannot
    // be the reason.
    authenticator.token.clear();
    v2::CreateEdrRuleRequest create;
    create.mutable_rule()->set_xml_definition("<rule/>");
    v2::CreateEdrRuleResponse created;
    const grpc::Status status = service.CreateEdrRule(&context, &create, &created);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    EXPECT_TRUE(bridge.requests.empty());
}

TEST_F(EdrRulesService, RefusalsOfTheGateAndOfTheHandlerReachTheCaller)
{
    // The gate's status reaches the caller with its code and message unchanged.
    authenticator.refusal = connect::ConnectStatus{connect::connect_code::PermissionDenied, "Permission denied"};
    v2::DeleteEdrRuleRequest remove;
    remove.set_rule_uuid(kUuid);
    v2::DeleteEdrRuleResponse removed;
    grpc::Status status = service.DeleteEdrRule(&context, &remove, &removed);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_EQ(status.error_message(), "Permission denied");
    EXPECT_TRUE(bridge.requests.empty());

    // Without the reset the second call would stop at the gate again and never take the scripted
    // reply.
    authenticator.refusal.reset();
    // Queued directly because this reply needs a refusal with its own two numbers: the status,
    // 404, selects the gRPC code, and both 404 and 13 appear in the message.
    bridge.replies.emplace_back([] { return connect::BridgeReply{404, "", connect::BridgeRefusal{404, 13}}; });
    status = service.DeleteEdrRule(&context, &remove, &removed);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "Sub service failure with status: 404 and code: 13");
}

TEST_F(EdrRulesService, InternalFailuresStayInTheLog)
{
    // Replies are callables, so one can throw in place of returning, which stands for a failure
    // inside the bridge during the call.
    bridge.replies.emplace_back([]() -> connect::BridgeReply { throw std::runtime_error("Table 'rules' is locked"); });
    v2::ListEdrRulesRequest request;
    v2::ListEdrRulesResponse response;
    grpc::Status status = service.ListEdrRules(&context, &request, &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    // rfind with position 0 matches only at the start, so this checks the prefix. What follows the
    // prefix is left open, except that it must not contain "rules", a word from the exception's
    // text; the full text is expected in the log.
    EXPECT_EQ(status.error_message().rfind("Internal error: ", 0), 0u);
    EXPECT_EQ(status.error_message().find("rules"), std::string::npos);
    EXPECT_TRUE(log.contains("Table 'rules' is locked"));

    // A public rule whose "enabled" is a number is no rule of this API.
    bridge.answer(200, listJson({ruleJson(1, kUuid, 10, "1")}, 1));
    // The helper writes its enabled argument without quotes, so "1" arrives as a JSON number. The
    // service refuses to convert it to a boolean and reports INTERNAL, as the fault lies in the
    // reply and not in the request.
    v2::GetEdrRuleRequest get;
    get.set_rule_uuid(kUuid);
    v2::GetEdrRuleResponse got;
    status = service.GetEdrRule(&context, &get, &got);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
}

}  // namespace
