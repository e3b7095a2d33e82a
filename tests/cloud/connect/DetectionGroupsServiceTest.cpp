// The detection groups service over a bridge that records the requests it is handed and answers as a test
// scripts it, with the occurrences' UUIDs and the devices read from fakes of the alarms' data.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionGroupsServiceImpl.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeAlarmLookupsData.h"
#include "support/FakeAlarmRecordsData.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

// The JSON of one row as the public API's list gives it. The doubled braces are fmt's escapes, and
// extra lands at the end, so it can add members or give one a second time. The default, 16385, is
// 16384 + 1: two bits set, which the Get test expects to come out as two responses. A caller that
// passes its own extra drops actionsTaken unless it repeats it.
std::string entity(int id, const std::string& extra = R"("actionsTaken": 16385)")
{
    return fmt::format(R"({{"id": {}, "occurrenceCount": 2, "resolvedOccurrences": 1, "description": "cmd start",
                            "ruleUuid": "r-1", "moduleSha1": "AB", "moduleName": "cmd.exe", "resolved": 1,
                            "computerName": "pc-1", "processCommandLine": "cmd /c", "triggerEvent": 2,
                            "triggerEventDetails": {{"pid": 4294967297}}, "occurrences": "999001,999002",
                            "type": 6, "triggerTime": "2024-01-02T03:04:05+01:00", "severityScore": 60, {}}})",
                       id, extra);
}

// Wraps rows already joined by commas in the reply's value array. An empty string gives an empty
// array, which is a valid reply with no rows and not the same as a reply without the array.
std::string listOf(const std::string& entities)
{
    return fmt::format(R"({{"value": [{}]}})", entities);
}

// The alarm lookups that keep the alarm ids each read of UUIDs was asked for.
class OccurrenceLookups : public vqtest::FakeAlarmLookupsData
{
public:
    // Notes the ids and then hands over to the fake, so an answer or a refusal scripted for this
    // read still takes effect. The ids are noted first, so a refused read is recorded too.
    std::vector<boost::uuids::uuid> getAlarmUuidsByIds(const std::vector<std::int32_t>& alarmIds) override
    {
        asked.push_back(alarmIds);
        return FakeAlarmLookupsData::getAlarmUuidsByIds(alarmIds);
    }

    std::vector<std::vector<std::int32_t>> asked;
};

// The service under test with its surroundings. A test scripts replies on the bridge and on the
// two fakes, calls the service, and then checks both the response and the request that the bridge
// kept. gtest builds a new fixture for each test, so scripts and recorded requests don't carry
// over from one test to another.
class DetectionGroupsService : public ::testing::Test
{
protected:
    // Static, because it runs while the members are still being initialized and may use nothing
    // but the directory it is given. The stream is a temporary that closes at the end of its
    // statement, so the file is complete before its path is returned. The limit of 50 lies below
    // the default page of 100, which makes the clamping visible in the queries.
    static std::filesystem::path writeIni(const vqtest::TempDir& dir)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[ServerKorvanConnectGrpc]\nMaximumBatchSize=50\n";
        return dir.path() / "VqServer.ini";
    }

    // The QUERY argument of the request at that index, counted over the whole test. A missing
    // request makes at() throw, which fails the test, while a request without the argument gives
    // an empty string.
    std::string queryOf(std::size_t request) const
    {
        for (const auto& [name, value] : bridge.requests.at(request).arguments)
            if (name == "QUERY")
                return value;
        return "";
    }

    // Members are built in the order they are declared: the directory must exist before writeIni
    // fills it for the configuration, and the service comes after everything it is given.
    // Destruction runs the other way, so the service goes before the parts it uses.
    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, writeIni(dir), utils::ConfigurationManager::Role::Server};
    std::shared_ptr<vqtest::FakeAlarmRecordsData> machines = std::make_shared<vqtest::FakeAlarmRecordsData>();
    std::shared_ptr<OccurrenceLookups> occurrences = std::make_shared<OccurrenceLookups>();
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    // The callback reads the two pointers each time it is called and returns them as interfaces.
    // The tests keep the concrete fakes, so what they script after construction reaches the
    // service through the same objects.
    connect::internal::DetectionGroupsServiceImpl service{
        log, authenticator,
        [this] {
            return std::tuple<std::shared_ptr<da::IAlarmRecordsData>, std::shared_ptr<da::IAlarmLookupsData>>{
                machines, occurrences};
        },
        bridge, configuration};
    grpc::ServerContext context;
};

TEST_F(DetectionGroupsService, GetReadsTheOneDetectionOfItsIdAndConvertsIt)
{
    // The reply has to be in place before the call. The id 5 in the expected query comes from the
    // UUID in the request alone, since no lookup is scripted for it.
    bridge.answer(200, listOf(entity(5)));
    v2::GetDetectionGroupRequest request;
    request.set_detection_group_uuid("05000000-0000-4000-8000-010000000000");
    v2::GetDetectionGroupResponse response;
    const grpc::Status status = service.GetDetectionGroup(&context, &request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    // ok() looks at the code alone, so the text is compared separately: a successful status still
    // carries the HTTP code of the public API's reply.
    EXPECT_EQ(status.error_message(), "Sub service failure with code: 200");
    EXPECT_EQ(queryOf(0), "?$select=*&$filter=id eq 5");
    EXPECT_EQ(bridge.requests[0].operation, connect::PublicApiOperation::GetDetections);

    const v2::DetectionGroup& group = response.detection_group();
    EXPECT_EQ(group.uuid(), "05000000-0000-4000-8000-010000000000");
    EXPECT_EQ(group.group_size(), 2u);
    EXPECT_EQ(group.resolved_count(), 1u);
    EXPECT_EQ(group.display_name(), "cmd start");
    EXPECT_EQ(group.circumstances(), "cmd start");
    EXPECT_TRUE(group.resolved());
    EXPECT_EQ(group.category(), v2::DETECTION_CATEGORY_HIPS);
    // The row's score of 60 comes out as level 50, and its type 6 as the HIPS category above: both
    // are mapped, not copied.
    EXPECT_EQ(group.severity_level(), 50);
    // The row says 03:04:05 at +01:00. 1704164645 is that clock time read as UTC, so taking off
    // 3600 seconds gives the true instant, 02:04:05 UTC. A conversion that dropped the offset
    // would be an hour late.
    EXPECT_EQ(group.occur_time().seconds(), 1704164645 - 3600);
    EXPECT_EQ(group.responses_size(), 2);
    // 4294967297 is 2^32 + 1, which would be cut to 1 in a 32-bit integer. The double of a
    // protobuf number value holds it exactly.
    EXPECT_EQ(group.triggering_event().data().fields().at("pid").number_value(), 4294967297.0);
    // The occurrences' UUIDs are those stored for the occurrence ids.
    ASSERT_EQ(occurrences->asked.size(), 1u);
    EXPECT_EQ(occurrences->asked[0], (std::vector<std::int32_t>{999001, 999002}));
    // No UUIDs are scripted yet, so the lookup finds none. The call succeeds all the same, with an
    // empty list.
    EXPECT_EQ(group.detection_occurence_uuids_size(), 0);
    EXPECT_EQ(group.device().display_name(), "pc-1");

    // The second round differs from the first just in what the lookup answers. Checking index 1
    // against the second stored UUID shows that their order is kept.
    const std::vector<boost::uuids::uuid> stored{*utils::tryParseUuid("0a000000-0000-4000-8000-000000000001", false),
                                                 *utils::tryParseUuid("0b000000-0000-4000-8000-000000000002", false)};
    occurrences->script.answer("getAlarmUuidsByIds", stored);
    bridge.answer(200, listOf(entity(5)));
    // Cleared so that the checks below can't pass on what the first call left behind.
    response.Clear();
    ASSERT_TRUE(service.GetDetectionGroup(&context, &request, &response).ok());
    ASSERT_EQ(response.detection_group().detection_occurence_uuids_size(), 2);
    EXPECT_EQ(response.detection_group().detection_occurence_uuids(1), "0b000000-0000-4000-8000-000000000002");
}

// The bridge answers with two good rows, so the lookup's refusal is the sole cause of the error.
// With two rows at hand, a response filled before the failure would show up as a size other than
// zero. The caller gets the general message, and the log names the call.
TEST_F(DetectionGroupsService, AFailedReadOfTheOccurrencesIsAnInternalErrorWithAnEmptyResponse)
{
    occurrences->script.refuse("getAlarmUuidsByIds");
    bridge.answer(200, listOf(entity(5) + "," + entity(6)));
    v2::ListDetectionGroupsRequest request;
    v2::ListDetectionGroupsResponse response;
    const grpc::Status status = service.ListDetectionGroups(&context, &request, &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(status.error_message(), "Internal error");
    EXPECT_EQ(response.detection_groups_size(), 0);
    EXPECT_TRUE(log.contains("GRPC List Detection Groups internal error"));
}

TEST_F(DetectionGroupsService, RefusalsOfGet)
{
    struct Case
    {
        const char* uuid;
        std::string reply;
        grpc::StatusCode code;
        const char* message;
    };
    // An empty reply marks the cases refused for their UUID, where the bridge is given nothing to
    // answer. Two rows for one id count as not found, just like none. The last three replies can't
    // be converted: a row without actionsTaken, a row that gives resolved first as 1 and then as a
    // string, and a reply without the value array.
    const Case cases[] = {
        {"abc", "", grpc::StatusCode::INVALID_ARGUMENT, "Invalid argument provided: uuid"},
        {"00000000-0000-0000-0000-000000000000", "", grpc::StatusCode::INVALID_ARGUMENT,
         "Invalid argument provided: uuid"},
        {"05000000-0000-4000-8000-010000000000", listOf(""), grpc::StatusCode::NOT_FOUND,
         "Specified detection group does not exist"},
        {"05000000-0000-4000-8000-010000000000", listOf(entity(5) + "," + entity(6)), grpc::StatusCode::NOT_FOUND,
         "Specified detection group does not exist"},
        {"05000000-0000-4000-8000-010000000000", listOf(entity(5, R"("note": "no actions")")),
         grpc::StatusCode::INTERNAL, "Internal error"},
        {"05000000-0000-4000-8000-010000000000", listOf(entity(5, R"("actionsTaken": 1, "resolved": "yes")")),
         grpc::StatusCode::INTERNAL, "Internal error"},
        {"05000000-0000-4000-8000-010000000000", R"({"count": 0})", grpc::StatusCode::INTERNAL, "Internal error"},
    };
    for (const Case& c : cases)
    {
        // Drops any reply an earlier case left unused, which would otherwise be there to answer
        // this one.
        bridge.replies.clear();
        if (!c.reply.empty())
            bridge.answer(200, c.reply);
        v2::GetDetectionGroupRequest request;
        request.set_detection_group_uuid(c.uuid);
        v2::GetDetectionGroupResponse response;
        const grpc::Status status = service.GetDetectionGroup(&context, &request, &response);
        EXPECT_EQ(status.error_code(), c.code) << c.uuid << " " << c.reply;
        EXPECT_EQ(status.error_message(), c.message) << c.uuid << " " << c.reply;
        // Holds for the failed conversions too: no half-filled group is handed out with an error.
        EXPECT_FALSE(response.has_detection_group()) << c.reply;
    }
}

// One request object is carried through the first four calls, so each step changes just what it
// names and keeps the rest, including the page token and the time range.
TEST_F(DetectionGroupsService, ListPagesAreClampedFilteredAndCarryATokenOnlyWhenFull)
{
    bridge.answer(200, listOf(""));
    v2::ListDetectionGroupsRequest request;
    v2::ListDetectionGroupsResponse response;
    ASSERT_TRUE(service.ListDetectionGroups(&context, &request, &response).ok());
    // The default page of 100 is cut to the batch limit.
    EXPECT_EQ(queryOf(0), "?$select=*&$orderBy=id asc&$filter=(id gt 0)&$top=50");

    // Two rows fill the page of two, so a token is expected. It holds the page size and the last
    // row's id, 9, from which the next page goes on.
    bridge.answer(200, listOf(entity(7) + "," + entity(9)));
    request.set_page_size(2);
    // 1704067200 and 1706745600 are the first instants of January and February 2024 in UTC. The
    // start is included (ge) and the end is not (lt), so adjoining ranges don't give a detection
    // twice.
    request.mutable_start_time()->set_seconds(1704067200);
    request.mutable_end_time()->set_seconds(1706745600);
    response.Clear();
    ASSERT_TRUE(service.ListDetectionGroups(&context, &request, &response).ok());
    EXPECT_EQ(queryOf(1), "?$select=*&$orderBy=id asc&$filter=(id gt 0) AND (triggerTime ge 2024-01-01T00:00:00Z) AND "
                          "(triggerTime lt 2024-02-01T00:00:00Z)&$top=2");
    ASSERT_EQ(response.detection_groups_size(), 2);
    EXPECT_EQ(response.next_page_token(), connect::makePageToken(2, 9));

    // One row for a page of two means the list has ended, so the token checked below is empty.
    bridge.answer(200, listOf(entity(11)));
    request.set_page_token(response.next_page_token());
    response.Clear();
    ASSERT_TRUE(service.ListDetectionGroups(&context, &request, &response).ok());
    EXPECT_NE(queryOf(2).find("(id gt 9)"), std::string::npos) << queryOf(2);
    EXPECT_EQ(response.detection_groups_size(), 1);
    EXPECT_EQ(response.next_page_token(), "");

    // The request still carries the token made for pages of two. Asking for three with it is
    // refused instead of going on with a different page size.
    request.set_page_size(3);
    response.Clear();
    const grpc::Status inconsistent = service.ListDetectionGroups(&context, &request, &response);
    EXPECT_EQ(inconsistent.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(inconsistent.error_message(), "Inconsistent token");

    v2::ListDetectionGroupsRequest byDevice;
    byDevice.set_device_uuid("not a uuid");
    EXPECT_EQ(service.ListDetectionGroups(&context, &byDevice, &response).error_message(),
              "Invalid argument provided: device_uuid");
    // A well-formed UUID gets past the parsing, but no machine is stored for it yet. Its capital
    // letters matter further down, where the query must show it in lower case.
    byDevice.set_device_uuid("8D1C0C1E-0000-4000-8000-000000000001");
    EXPECT_EQ(service.ListDetectionGroups(&context, &byDevice, &response).error_message(),
              "Device with provided uuid not found");
    // Neither refusal reached the public API.
    EXPECT_EQ(bridge.requests.size(), 3u);

    // A stored device the caller may read filters by its canonical UUID.
    bridge.groups = {12};
    machines->script.answer("getMachineByUuid", std::optional<std::int32_t>(12));
    bridge.answer(200, listOf(""));
    response.Clear();
    ASSERT_TRUE(service.ListDetectionGroups(&context, &byDevice, &response).ok());
    EXPECT_EQ(queryOf(3),
              "?$select=*&$orderBy=id asc&$filter=(computerUuid eq \"8d1c0c1e-0000-4000-8000-000000000001\") "
              "AND (id gt 0)&$top=50");
}

// A resolve sends one PATCH with the id in the path and the new state in the body. The 204 reply
// has no body and still counts as success, with its code in the status text. The request also
// carries the audit entry that records the action as a resolve of an alarm.
TEST_F(DetectionGroupsService, ResolveGoesToTheDetectionOperationAsAResolve)
{
    bridge.answer(204, "");
    v2::ResolveDetectionGroupRequest request;
    request.set_detection_group_uuid("05000000-0000-4000-8000-010000000000");
    v2::ResolveDetectionGroupResponse response;
    const grpc::Status status = service.ResolveDetectionGroup(&context, &request, &response);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(status.error_message(), "Sub service failure with code: 204");
    ASSERT_EQ(bridge.requests.size(), 1u);
    const connect::BridgeRequest& resolve = bridge.requests[0];
    EXPECT_EQ(resolve.operation, connect::PublicApiOperation::UpdateDetection);
    EXPECT_EQ(resolve.method, "PATCH");
    EXPECT_EQ(resolve.target, "/API/V1/DETECTIONS/5");
    EXPECT_EQ(resolve.body, R"({"resolved": 1})");
    // Checked with ASSERT because the next two lines dereference it; going on without an audit
    // entry would be undefined behaviour.
    ASSERT_TRUE(resolve.audit);
    EXPECT_EQ(resolve.audit->operation, ah::ActionHistoryOperation::Resolved);
    EXPECT_EQ(resolve.audit->objectType, ah::DatabaseObjectType::Alarm);
    // The resolve needs the right of its REST route.
    ASSERT_EQ(authenticator.seen.size(), 1u);
    EXPECT_EQ(authenticator.seen[0].accessType,
              static_cast<std::int32_t>(connect::PublicApiOperation::UpdateDetection) + 100);

    // Comes after the count of authenticated calls above, which this second call could change.
    request.set_detection_group_uuid("abc");
    EXPECT_EQ(service.ResolveDetectionGroup(&context, &request, &response).error_message(),
              "Invalid argument provided: uuid");
}

}  // namespace

namespace
{

// Field names are matched without regard to case, while operators and string values come out in
// upper case. A category can stand for several types: HIPS becomes an OR over 6, 4 and 8, whereas
// network intrusion is type 0 alone. UUIDs turn into numeric ids and seconds into timestamps, so
// 1704067200 becomes 2024-01-01T00:00:00Z. Parentheses are added around each comparison and each
// group, which keeps the nesting of the original filter.
TEST(DetectionGroupSearchFilter, FieldsAreTranslatedToThePublicListsOwn)
{
    struct Case
    {
        const char* filter;
        const char* translated;
    };
    const Case cases[] = {
        {"", ""},
        {R"(userName eq "alice")", R"((userRealName EQ "ALICE"))"},
        {R"(USERNAME EQ "bob")", R"((userRealName EQ "BOB"))"},
        {R"(category eq "DETECTION_CATEGORY_HIPS")", "(type EQ 6) or (type EQ 4) or (type EQ 8)"},
        {R"(category eq "DETECTION_CATEGORY_NETWORK_INTRUSION")", "(type EQ 0)"},
        {R"(process.uuid eq "05000000-0000-4000-8000-040000000000")", "(processId EQ 5)"},
        {"occur_time.seconds ge 1704067200", "(triggerTime GE 2024-01-01T00:00:00Z)"},
        {R"(severity_score gt 50 and (object_name eq "cmd.exe" or group_size ge 2))",
         R"(((severityScore GT 50) AND ((moduleName EQ "CMD.EXE") OR (occurrenceCount GE 2))))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connect::internal::translateDetectionGroupFilter(c.filter), c.translated) << c.filter;
}

// The filter is translated before anything is sent, so a bad one costs no request. The table tells
// two kinds of refusal apart: an unknown field or a broken expression makes the whole filter
// invalid, while a known field with an unusable value is named in the message. user_name is
// unknown because the accepted spelling is userName.
TEST_F(DetectionGroupsService, SearchRefusesUnknownFieldsAndBadValuesBeforeThePublicApi)
{
    struct Case
    {
        const char* filter;
        const char* message;
    };
    const Case cases[] = {
        {R"(user_name eq "alice")", "Filter is invalid"},
        {"userName eq", "Filter is invalid"},
        {R"(process.uuid eq "abc")", "Invalid argument provided: uuid"},
        {"occur_time.seconds ge 99999999999", "Invalid argument provided: occur_time"},
    };
    for (const Case& c : cases)
    {
        v2::SearchDetectionGroupsRequest request;
        request.set_filter(c.filter);
        v2::SearchDetectionGroupsResponse response;
        const grpc::Status status = service.SearchDetectionGroups(&context, &request, &response);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << c.filter;
        EXPECT_EQ(status.error_message(), c.message) << c.filter;
    }
    // Checked before the successful search below, whose query is then request 0.
    EXPECT_TRUE(bridge.requests.empty());

    // A search reads at most the batch limit.
    bridge.answer(200, listOf(entity(3) + "," + entity(4)));
    v2::SearchDetectionGroupsRequest request;
    request.set_filter(R"(userName eq "alice")");
    v2::SearchDetectionGroupsResponse response;
    ASSERT_TRUE(service.SearchDetectionGroups(&context, &request, &response).ok());
    // Unlike a list query, a search has no $orderBy and no starting id. It carries the translated
    // filter and the limit from the ini file.
    EXPECT_EQ(queryOf(0), R"(?$select=*&$filter=(userRealName EQ "ALICE")&$top=50)");
    EXPECT_EQ(response.detection_groups_size(), 2);
}

}  // namespace
