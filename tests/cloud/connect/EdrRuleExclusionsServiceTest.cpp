// The exclusions service over a scripted bridge, reading the exclusions' targets from a fake of the console
// exclusions' data.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/EdrRuleExclusionsImpl.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "support/FakeConsoleExclusionsData.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

// Drives the exclusions service through its gRPC methods and checks what it sends to the bridge
// and what it makes of the replies. Replies are queued in the order the service will ask for them:
// switching reads the exclusion and then writes it whole, and listing reads a page of ids and then
// each exclusion on it. Scopes come from a second source, the targets fake, so a reply that
// converts well can still fail on its targets. Refused requests are recognised by the bridge
// having recorded nothing.
constexpr const char* kExclusionUuid = "a1b2c3d4-0000-4000-8000-00000000000a";

// Doubled braces are literal braces to fmt. The name is inserted without JSON escaping, so a quote
// or backslash in it would break the reply. The note "n" differs on purpose from the comment "c"
// inside the XML body, which lets a test tell which of the two the service used.
std::string exclusionReply(const std::string& name)
{
    return fmt::format(R"({{"EXCLUSION": {{"id": 7, "uuid": "{}", "name": "{}", "enabled": true, "note": "n",
        "body": "<rule><description><name>A &amp; B</name><comment>c</comment></description></rule>",
        "creatorUuid": "u1", "editorUuid": "u2", "ruleUuids": ["r1"]}}}})",
                       kExclusionUuid, name);
}

class EdrRuleExclusionsService : public ::testing::Test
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
    // Held by shared pointer because the service's lambda keeps its own copy. Whatever a test
    // scripts here later is seen by the service, as both point to the same fake.
    std::shared_ptr<vqtest::FakeConsoleExclusionsData> exclusions =
        std::make_shared<vqtest::FakeConsoleExclusionsData>();
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    connect::internal::EdrRuleExclusionsImpl service{log, authenticator, [data = exclusions] { return data; }, bridge,
                                                     configuration};
    grpc::ServerContext context;
};

TEST_F(EdrRuleExclusionsService, SwitchingWritesBackTheExclusionAsTextAndIsRecordedAsEnabledOrDisabled)
{
    // One reply for the read and one for the write that follows it.
    bridge.answer(200, exclusionReply("A & B"));
    bridge.answer(200, exclusionReply("A & B"));
    v2::DisableEdrRuleExclusionRequest disable;
    // Given in upper case while the expected target has the lower-case form, so the service has to
    // normalise the UUID before building the path.
    disable.set_exclusion_uuid("A1B2C3D4-0000-4000-8000-00000000000A");
    v2::DisableEdrRuleExclusionResponse disabled;
    const grpc::Status status = service.DisableEdrRuleExclusion(&context, &disable, &disabled);
    ASSERT_TRUE(status.ok()) << status.error_message();

    ASSERT_EQ(bridge.requests.size(), 2u);
    EXPECT_EQ(bridge.requests[0].operation, connect::PublicApiOperation::GetExclusion);
    EXPECT_EQ(bridge.requests[0].target,
              std::string("/API/V1/EXCLUSIONS/") + kExclusionUuid + "?$select=*&$idtype=uuid");
    // The audit entry says Disabled although the operation is a general edit; without that
    // distinction the history could not tell switching from any other change.
    const connect::BridgeRequest& write = bridge.requests[1];
    EXPECT_EQ(write.operation, connect::PublicApiOperation::EditExclusion);
    ASSERT_TRUE(write.audit);
    EXPECT_EQ(write.audit->objectType, ah::DatabaseObjectType::Exclusion);
    EXPECT_EQ(write.audit->operation, ah::ActionHistoryOperation::Disabled);
    // The body is parsed and not compared as text, so the order of its fields is free. The name
    // must come out as "A & B", with the XML entity decoded, and the note as "c", which is the
    // comment in the XML and not the reply's own "note".
    const utils::JsonValuePtr body = utils::JsonValue::parseTextShared(write.body, true);
    EXPECT_EQ(body->asObject().find("name")->asString(), "A & B");
    EXPECT_EQ(body->asObject().find("note")->asString(), "c");
    EXPECT_EQ(body->asObject().find("enabled")->kind(), utils::JsonValue::False);
    EXPECT_EQ(body->asObject().find("ruleUuids")->asStringVector(), std::vector<std::string>{"r1"});
    // The exclusion's rights, asked for before anything was read.
    ASSERT_EQ(authenticator.seen.size(), 1u);
    // One call makes two bridge requests but asks for rights once, and for the right to edit even
    // though its first request is only a read. The access type is the operation's number plus 100.
    EXPECT_EQ(authenticator.seen[0].accessType,
              static_cast<std::int32_t>(connect::PublicApiOperation::EditExclusion) + 100);

    // The second switch again takes a read and a write, which become requests 2 and 3, so the
    // audit of the write is at index 3.
    bridge.answer(200, exclusionReply("A & B"));
    bridge.answer(200, exclusionReply("A & B"));
    v2::EnableEdrRuleExclusionRequest enable;
    enable.set_exclusion_uuid(kExclusionUuid);
    v2::EnableEdrRuleExclusionResponse enabled;
    ASSERT_TRUE(service.EnableEdrRuleExclusion(&context, &enable, &enabled).ok());
    EXPECT_EQ(bridge.requests[3].audit->operation, ah::ActionHistoryOperation::Enabled);
}

// Create is checked field by field, and the first failing check decides the message. The first row
// breaks all three rules at once, with a UUID set, no XML and no rule, and must still be answered
// for the UUID.
TEST_F(EdrRuleExclusionsService, RequestsAreCheckedInOrderBeforeAnyCall)
{
    const struct
    {
        const char* uuid;
        const char* xml;
        bool rule;
        const char* message;
    } cases[] = {
        {kExclusionUuid, "", false, "exclusion uuid can be set only by server"},
        {"", "", true, "exclusion xml_definition can't be empty"},
        {"", "<rule/>", false, "exclusion must be attached to at least one rule. \"rule_uuids\" can't be empty"}};
    for (const auto& c : cases)
    {
        v2::CreateEdrRuleExclusionRequest request;
        request.mutable_exclusion()->set_uuid(c.uuid);
        request.mutable_exclusion()->set_xml_definition(c.xml);
        if (c.rule)
            request.mutable_exclusion()->add_rule_uuids("r1");
        v2::CreateEdrRuleExclusionResponse response;
        const grpc::Status status = service.CreateEdrRuleExclusion(&context, &request, &response);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << c.message;
        EXPECT_EQ(status.error_message(), c.message);
    }
    // The exclusion submessage is never touched here, so it counts as absent. In the loop above,
    // mutable_exclusion() creates it even where it sets only empty strings.
    v2::CreateEdrRuleExclusionRequest empty;
    v2::CreateEdrRuleExclusionResponse response;
    EXPECT_EQ(service.CreateEdrRuleExclusion(&context, &empty, &response).error_message(),
              "missing exclusion argument");

    // An empty UUID is a missing argument, while a malformed one is answered like an exclusion
    // that does not exist, with the wording of a 404 although nothing was sent. The third text
    // starts with a valid UUID and goes on with a query string, so checking only the beginning
    // would let the rest into the request target.
    for (const char* uuid : {"", "not-a-uuid", "a1b2c3d4-0000-4000-8000-00000000000a?$idType=id"})
    {
        v2::DeleteEdrRuleExclusionRequest remove;
        remove.set_exclusion_uuid(uuid);
        v2::DeleteEdrRuleExclusionResponse removed;
        const grpc::Status status = service.DeleteEdrRuleExclusion(&context, &remove, &removed);
        EXPECT_EQ(status.error_code(), *uuid ? grpc::StatusCode::NOT_FOUND : grpc::StatusCode::INVALID_ARGUMENT)
            << uuid;
        EXPECT_EQ(status.error_message(),
                  *uuid ? "Sub service failure with status: 404 and code: 10" : "missing rule uuid");
    }
    // Covers every create and delete call above, since they all share this bridge.
    EXPECT_TRUE(bridge.requests.empty());
}

TEST_F(EdrRuleExclusionsService, ListPagesAreClampedAndReadEachExclusion)
{
    v2::ListEdrRuleExclusionsRequest request;
    // Far above the MaximumBatchSize of 50 from the ini file, hence the $top=50 expected below.
    request.set_page_size(100000);
    request.set_include_total_size(true);
    // The row carries only an id and a UUID, so the name and author checked later can come only
    // from the second reply. One row is fewer than 50, which makes this the last page, without a
    // token.
    bridge.answer(200, fmt::format(R"({{"value": [{{"id": 7, "uuid": "{}"}}], "count": 1}})", kExclusionUuid));
    bridge.answer(200, exclusionReply("A & B"));
    v2::ListEdrRuleExclusionsResponse response;
    const grpc::Status status = service.ListEdrRuleExclusions(&context, &request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(bridge.requests[0].arguments.at(0).second,
              "?$select=*&$filter=(id gt 0)&$orderBy=id asc&$top=50&$count=1");
    ASSERT_EQ(response.exclusions_size(), 1);
    EXPECT_EQ(response.exclusions(0).display_name(), "A & B");
    EXPECT_EQ(response.exclusions(0).author_uuid(), "u1");
    EXPECT_TRUE(response.next_page_token().empty());
    EXPECT_EQ(response.total_size(), 1u);

    // The request still asks for 100000, which is clamped to 50, so a token made for size 100 does
    // not match. The last id it carries, 7, plays no part in the refusal.
    request.set_page_token(connect::makePageToken(100, 7));
    const grpc::Status refused = service.ListEdrRuleExclusions(&context, &request, &response);
    EXPECT_EQ(refused.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(refused.error_message(), "Inconsistent token");
}

TEST_F(EdrRuleExclusionsService, TargetsWithAUuidBecomeGroupAndDeviceScopes)
{
    da::Target group;
    group.uuid = *utils::tryParseUuid("11111111-0000-4000-8000-000000000001", false);
    group.isTreeGroup = true;
    da::Target computer;
    computer.uuid = *utils::tryParseUuid("22222222-0000-4000-8000-000000000002", false);
    // Its UUID stays at the default, and it is placed between the two others to show that such a
    // target is skipped without ending the conversion or shifting the order of the rest.
    da::Target withoutUuid;
    withoutUuid.isTreeGroup = true;
    exclusions->script.answer("getTargetsDetailsForExclusion", std::vector<da::Target>{group, withoutUuid, computer});
    bridge.answer(200, exclusionReply("A & B"));
    v2::GetEdrRuleExclusionRequest request;
    request.set_exclusion_uuid(kExclusionUuid);
    v2::GetEdrRuleExclusionResponse response;
    ASSERT_TRUE(service.GetEdrRuleExclusion(&context, &request, &response).ok());
    // Three targets give two scopes. The tree group flag decides which field is set: the device
    // group for the first, the device for the second.
    ASSERT_EQ(response.exclusion().scopes_size(), 2);
    EXPECT_EQ(response.exclusion().scopes(0).device_group_uuid(), "11111111-0000-4000-8000-000000000001");
    EXPECT_EQ(response.exclusion().scopes(1).device_uuid(), "22222222-0000-4000-8000-000000000002");
    EXPECT_EQ(exclusions->script.count("getTargetsDetailsForExclusion"), 1u);
}

TEST_F(EdrRuleExclusionsService, AListedExclusionThatWentAwayIsLeftOutButAFailedReadEndsThePage)
{
    const std::string other = "a1b2c3d4-0000-4000-8000-00000000000b";
    const std::string page =
        fmt::format(R"({{"value": [{{"id": 7, "uuid": "{}"}}, {{"id": 8, "uuid": "{}"}}]}})", kExclusionUuid, other);
    v2::ListEdrRuleExclusionsRequest request;
    request.set_page_size(2);
    // The replies are the page, a 404 for exclusion 7 and a successful read for exclusion 8.
    bridge.answer(200, page);
    bridge.answer(404, "");
    bridge.answer(200, exclusionReply("A & B"));
    v2::ListEdrRuleExclusionsResponse response;
    ASSERT_TRUE(service.ListEdrRuleExclusions(&context, &request, &response).ok());
    ASSERT_EQ(response.exclusions_size(), 1);
    // The token follows the rows of the page, not the exclusions returned: two rows fill a page of
    // 2, although only one exclusion is left. Its id, 8, is that of the last row; the exclusion
    // read for it says 7. Counting the returned exclusions would end the listing early.
    EXPECT_EQ(response.next_page_token(), connect::makePageToken(2, 8));

    // The targets cannot be read: the page is not handed out short with a token past the exclusion.
    exclusions->script.refuse("getTargetsDetailsForExclusion");
    // Two replies are enough for a page of two rows, because the failure on the first exclusion's
    // targets ends the call before the second is read.
    bridge.answer(200, page);
    bridge.answer(200, exclusionReply("A & B"));
    // The same message was filled by the successful call. Clearing it makes sure that the empty
    // list and token checked below are the failed call's own result.
    response.Clear();
    const grpc::Status failed = service.ListEdrRuleExclusions(&context, &request, &response);
    EXPECT_EQ(failed.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(failed.error_message(), "Internal error");
    EXPECT_EQ(response.exclusions_size(), 0);
    EXPECT_EQ(response.next_page_token(), "");

    // One exclusion read fails the same way.
    bridge.answer(200, exclusionReply("A & B"));
    // The refusal set for the listing is still in force here, so a successful reply from the
    // bridge again fails on the targets.
    v2::GetEdrRuleExclusionRequest one;
    one.set_exclusion_uuid(kExclusionUuid);
    v2::GetEdrRuleExclusionResponse got;
    const grpc::Status status = service.GetEdrRuleExclusion(&context, &one, &got);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNKNOWN);
    EXPECT_EQ(status.error_message(), "Internal error");
}

}  // namespace
