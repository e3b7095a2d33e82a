// The second-generation detections service over a fake of the connect detections' data: batches are limited and
// their UUIDs checked, tokens are checked, a caller who may read no group sees nothing, and the stored slices
// become pages and delta positions.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionsV2ServiceImpl.h"
#include "cloud/connect/NumericIdUuid.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeCloudConnectDetectionsData.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

// The detections' data that keeps what each read was asked.
class StoredDetections : public vqtest::FakeCloudConnectDetectionsData
{
public:
    // Records what was asked and then defers to the fake, so the scripted slices and refusals
    // still apply.
    std::vector<da::ConnectDetectionV2>
    getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                            const da::ConnectDetectionsDeltaRequest& request) override
    {
        groups.push_back(groupIds);
        slices.push_back(request);
        return FakeCloudConnectDetectionsData::getDetectionDeltaV2ListForKorvanConnect(groupIds, request);
    }
    std::vector<da::ConnectDetectionV2>
    getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                        const std::vector<boost::uuids::uuid>& uuids) override
    {
        groups.push_back(groupIds);
        batches.push_back(uuids);
        return FakeCloudConnectDetectionsData::getDetectionV2BatchForKorvanConnect(groupIds, uuids);
    }

    // Filled by both overrides, so an index here matches the one in slices or batches just as long
    // as a test makes one kind of read.
    std::vector<std::vector<std::int32_t>> groups;
    std::vector<da::ConnectDetectionsDeltaRequest> slices;
    std::vector<std::vector<boost::uuids::uuid>> batches;
};

// The UUID is derived from the id, as the service's callers would see it. Passing empty
// circumstances gives a record that has its rule definition alone to be described by.
da::ConnectDetectionV2 storedDetection(std::int32_t id, std::string circumstances = "seen")
{
    da::ConnectDetectionV2 record;
    record.id = id;
    record.uuid = connect::idToUuid(id, connect::NumericIdKind::Detection);
    record.circumstances = std::move(circumstances);
    record.ruleDefinition = "<rule/>";
    record.displayName = fmt::format("detection {}", id);
    return record;
}

// The service over one fake and a scripted bridge. With no groups set the caller may read nothing,
// so tests that expect records set the bridge's groups first.
class DetectionsV2Service : public ::testing::Test
{
protected:
    // A batch limit of 3 bounds both the number of UUIDs in a batch and the page size of a delta
    // list. The stream is a temporary, closed before the path is returned.
    static std::filesystem::path writeIni(const vqtest::TempDir& dir)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[ServerKorvanConnectGrpc]\nMaximumBatchSize=3\n";
        return dir.path() / "VqServer.ini";
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, writeIni(dir), utils::ConfigurationManager::Role::Server};
    std::shared_ptr<StoredDetections> stored = std::make_shared<StoredDetections>();
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    // The callback owns a copy of the pointer taken at construction. Scripting the object behind
    // stored reaches the service, but pointing stored at another object later would not.
    connect::internal::DetectionsV2ServiceImpl service{log, authenticator, [data = stored] { return data; }, bridge,
                                                       configuration};
    grpc::ServerContext context;
};

// Pads the number with zeros to the twelve digits of a UUID's last group: 1 gives
// 8d1c0c1e-0000-4000-8000-000000000001.
std::string uuidNumber(int n)
{
    return fmt::format("8d1c0c1e-0000-4000-8000-{:012}", n);
}

TEST_F(DetectionsV2Service, BatchesAreLimitedAndTheirUuidsValidated)
{
    struct Case
    {
        std::vector<std::string> uuids;
        grpc::StatusCode code;
        std::string message;
    };
    // An empty batch is fine and gives an empty answer. Three UUIDs are exactly at the limit and
    // pass the checks, to end as not found since nothing is stored; the fourth is one too many.
    // One bad UUID refuses the whole batch and is quoted in the message. The nil UUID parses as
    // text but is treated like an unreadable one.
    const Case cases[] = {
        {{}, grpc::StatusCode::OK, ""},
        {{uuidNumber(1), uuidNumber(2), uuidNumber(3)}, grpc::StatusCode::NOT_FOUND, ""},
        {{uuidNumber(1), uuidNumber(2), uuidNumber(3), uuidNumber(4)},
         grpc::StatusCode::INVALID_ARGUMENT,
         "Number of requested entities exceeds configured limit"},
        {{uuidNumber(1), "abc"}, grpc::StatusCode::INVALID_ARGUMENT, "Unable to parse provided uuid: abc"},
        {{"00000000-0000-0000-0000-000000000000"},
         grpc::StatusCode::INVALID_ARGUMENT,
         "Unable to parse provided uuid: 00000000-0000-0000-0000-000000000000"},
    };
    for (const Case& c : cases)
    {
        v2::BatchGetDetectionsRequest request;
        for (const std::string& uuid : c.uuids)
            request.add_detection_uuids(uuid);
        v2::BatchGetDetectionsResponse response;
        const grpc::Status status = service.BatchGetDetections(&context, &request, &response);
        EXPECT_EQ(status.error_code(), c.code) << c.uuids.size();
        EXPECT_EQ(status.error_message(), c.message) << c.uuids.size();
        EXPECT_EQ(response.detections_size(), 0);
    }

    v2::GetDetectionRequest one;
    one.set_detection_uuid(uuidNumber(1));
    v2::GetDetectionResponse got;
    EXPECT_EQ(service.GetDetection(&context, &one, &got).error_code(), grpc::StatusCode::NOT_FOUND);
    // A single read refuses a bad UUID with its own text, which doesn't quote the value as the
    // batch's does.
    one.set_detection_uuid("abc");
    EXPECT_EQ(service.GetDetection(&context, &one, &got).error_message(), "Unable to parse provided UUID");
}

// No groups are set on the bridge in this test. The calls still succeed, so the caller can't tell
// a missing right from an empty list, and the position handed out is the start, -1.
TEST_F(DetectionsV2Service, ACallerWhoMayReadNoGroupSeesTheStartOfAnEmptyList)
{
    v2::ListDetectionsDeltaRequest request;
    request.set_delta_token("latest");
    v2::ListDetectionsDeltaResponse response;
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &request, &response).ok());
    EXPECT_EQ(response.next_delta_token(), connect::makeDeltaToken(-1));
    // The literal fixes the token's text as clients store it. Comparing with makeDeltaToken alone
    // would not notice a change in the encoding, because both sides would change together.
    EXPECT_EQ(response.next_delta_token(), "LTE");

    request.set_delta_token("");
    response.Clear();
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &request, &response).ok());
    EXPECT_EQ(response.created_detections_size(), 0);
    EXPECT_EQ(response.next_page_token(), "");
    EXPECT_EQ(response.next_delta_token(), "LTE");

    struct Refused
    {
        std::string pageToken;
        std::string deltaToken;
        std::string message;
    };
    // Each row sets one of the two tokens. The last one takes the right page size and position but
    // adds a character at the end, and is refused too: a token has to match the form it was issued
    // in.
    const Refused refusals[] = {
        {"", "YWJj", "The delta token could not be converted into a valid offset"},
        {"", "not base64!", "The delta token could not be converted into a valid offset"},
        // A page token made for the clamped size of 3 does not fit a request for 2.
        {connect::makePageToken(3, 5), "", "Inconsistent page token"},
        {connect::makePageToken(2, 5) + "=", "", "Inconsistent page token"},
    };
    for (const Refused& r : refusals)
    {
        v2::ListDetectionsDeltaRequest refused;
        refused.set_page_size(2);
        refused.set_page_token(r.pageToken);
        refused.set_delta_token(r.deltaToken);
        v2::ListDetectionsDeltaResponse answer;
        const grpc::Status status = service.ListDetectionsDelta(&context, &refused, &answer);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << r.pageToken << r.deltaToken;
        EXPECT_EQ(status.error_message(), r.message) << r.pageToken << r.deltaToken;
    }

    // A page size beyond the limit is the limit: a token made for it is consistent.
    v2::ListDetectionsDeltaRequest large;
    large.set_page_size(500);
    large.set_page_token(connect::makePageToken(3, 5));
    v2::ListDetectionsDeltaResponse answer;
    EXPECT_TRUE(service.ListDetectionsDelta(&context, &large, &answer).ok());
    EXPECT_EQ(answer.next_delta_token(), connect::makeDeltaToken(5));
}

// Follows one caller from the first page to a later poll. While pages remain, the response has a
// page token and no delta token; the last page has it the other way round. A client can therefore
// tell from the tokens alone whether to go on paging or to wait.
TEST_F(DetectionsV2Service, ASliceLongerThanThePageLeavesAPageTokenAndTheLastSliceTheDeltaPosition)
{
    bridge.groups = {4, 9};
    stored->script.answer(
        "getDetectionDeltaV2ListForKorvanConnect",
        std::vector<da::ConnectDetectionV2>{storedDetection(5), storedDetection(6, ""), storedDetection(7)});
    v2::ListDetectionsDeltaRequest request;
    request.set_page_size(2);
    v2::ListDetectionsDeltaResponse response;
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &request, &response).ok());
    // One more than the page is read, to know whether more remain; the caller's readable groups bound it.
    ASSERT_EQ(stored->slices.size(), 1u);
    // The page size of 2 plus one. The third row, 7, is left out of the response and just proves
    // that there is more.
    EXPECT_EQ(stored->slices[0].limit, 3);
    EXPECT_EQ(stored->slices[0].lastId, -1);
    EXPECT_EQ(stored->groups[0], (std::vector<std::int32_t>{4, 9}));
    ASSERT_EQ(response.created_detections_size(), 2);
    EXPECT_EQ(response.created_detections(0).circumstances(), "seen");
    // A record without circumstances is described by its rule.
    EXPECT_EQ(response.created_detections(1).circumstances(), "explained: <rule/>");
    // The token points at 6, the last detection handed out, so the row that was read but held back
    // comes first on the next page.
    EXPECT_EQ(response.next_page_token(), connect::makePageToken(2, 6));
    EXPECT_EQ(response.next_delta_token(), "");

    stored->script.answer("getDetectionDeltaV2ListForKorvanConnect",
                          std::vector<da::ConnectDetectionV2>{storedDetection(7)});
    // The setter copies the text, so clearing the response afterwards doesn't touch the request.
    request.set_page_token(response.next_page_token());
    response.Clear();
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &request, &response).ok());
    EXPECT_EQ(stored->slices[1].lastId, 6);
    EXPECT_EQ(response.created_detections_size(), 1);
    EXPECT_EQ(response.next_page_token(), "");
    // The last slice is shorter than the limit, so the position moves to its last id, 7, ready for
    // the next poll.
    EXPECT_EQ(response.next_delta_token(), connect::makeDeltaToken(7));

    // From a delta position with nothing new, the position stays where it was.
    stored->script.answer("getDetectionDeltaV2ListForKorvanConnect", std::vector<da::ConnectDetectionV2>{});
    // A fresh request, because the earlier one still holds a page token. The position 7 is taken
    // from the delta token alone.
    v2::ListDetectionsDeltaRequest later;
    later.set_delta_token(connect::makeDeltaToken(7));
    response.Clear();
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &later, &response).ok());
    EXPECT_EQ(stored->slices[2].lastId, 7);
    EXPECT_EQ(response.next_delta_token(), connect::makeDeltaToken(7));

    // "latest" starts after the newest detection the caller may see, without reading a slice.
    stored->script.answer("getLatestDetectionIdForKorvanConnect", std::optional<std::int32_t>(41));
    later.set_delta_token("latest");
    response.Clear();
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &later, &response).ok());
    EXPECT_EQ(response.next_delta_token(), connect::makeDeltaToken(41));
    // Still the three slices of the calls before: the 41 came from the read of the newest id.
    EXPECT_EQ(stored->slices.size(), 3u);
}

// The service compares what it found with what was asked. Two UUIDs with two records are answered
// in full; anything short of that is NOT_FOUND for the whole batch, so a caller doesn't have to
// look for gaps.
TEST_F(DetectionsV2Service, ABatchIsFoundOnlyWhole)
{
    bridge.groups = {4};
    const std::string first = utils::toUuidString(connect::idToUuid(5, connect::NumericIdKind::Detection));
    const std::string second = utils::toUuidString(connect::idToUuid(6, connect::NumericIdKind::Detection));
    stored->script.answer("getDetectionV2BatchForKorvanConnect",
                          std::vector<da::ConnectDetectionV2>{storedDetection(5), storedDetection(6)});
    v2::BatchGetDetectionsRequest request;
    request.add_detection_uuids(first);
    request.add_detection_uuids(second);
    v2::BatchGetDetectionsResponse response;
    ASSERT_TRUE(service.BatchGetDetections(&context, &request, &response).ok());
    ASSERT_EQ(response.detections_size(), 2);
    EXPECT_EQ(response.detections(1).display_name(), "detection 6");
    ASSERT_EQ(stored->batches.size(), 1u);
    EXPECT_EQ(stored->batches[0].size(), 2u);
    EXPECT_EQ(stored->groups[0], std::vector<std::int32_t>{4});

    // The same UUID twice is one record: the batch is short, and nothing is handed out.
    request.set_detection_uuids(1, first);
    stored->script.answer("getDetectionV2BatchForKorvanConnect",
                          std::vector<da::ConnectDetectionV2>{storedDetection(5)});
    response.Clear();
    EXPECT_EQ(service.BatchGetDetections(&context, &request, &response).error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(response.detections_size(), 0);
}

// A readable group is set so that both calls get as far as the data.
TEST_F(DetectionsV2Service, ADatabaseThatStaysAwayIsAnInternalErrorWithAnEmptyResponse)
{
    bridge.groups = {4};
    // Refusing the batch read is enough to fail GetDetection below: a single detection is read as
    // a batch too.
    stored->script.refuse("getDetectionV2BatchForKorvanConnect");
    stored->script.refuse("getDetectionDeltaV2ListForKorvanConnect");
    v2::GetDetectionRequest one;
    one.set_detection_uuid(uuidNumber(1));
    v2::GetDetectionResponse got;
    const grpc::Status status = service.GetDetection(&context, &one, &got);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(status.error_message(), "Internal error");

    v2::ListDetectionsDeltaRequest request;
    v2::ListDetectionsDeltaResponse response;
    const grpc::Status listed = service.ListDetectionsDelta(&context, &request, &response);
    EXPECT_EQ(listed.error_code(), grpc::StatusCode::INTERNAL);
    // With no token in the failed response, a client has no new position to store and can't skip
    // detections by moving on from it.
    EXPECT_EQ(response.next_delta_token(), "");
    EXPECT_TRUE(log.contains("GRPC List Detections Delta internal error"));
}

}  // namespace
