// The first-generation detections service over fakes of the alarms' and the connect detections' data: a
// detection is read only with the right on its computer group, and the caller's pages are bounded, filtered by
// device and resumed from their own tokens only.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cloud/connect/DetectionsImpl.h"
#include "cloud/connect/NumericIdUuid.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/FakeAlarmLookupsData.h"
#include "support/FakeAlarmRecordsData.h"
#include "support/FakeCloudConnectDetectionsData.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v1 = korvan::quillet::incident_management::v1;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

// Used as a key for the lookup alone: the alarm's id, 5, comes from the answer the test scripts
// for getAlarmByUuid.
constexpr const char* kDetectionUuid = "0d000000-0000-4000-8000-000000000005";
// Written in lower case, so it can be compared directly with the text toUuidString gives.
constexpr const char* kDeviceUuid = "8d1c0c1e-0000-4000-8000-000000000001";

// The connect detections' data that keeps what each page read was asked.
class StoredFirstGenerationDetections : public vqtest::FakeCloudConnectDetectionsData
{
public:
    // Keeps the three arguments of each read at the same index of the three vectors, then lets the
    // fake answer, so scripted pages and refusals still apply.
    da::ConnectDetectionsPage getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                               const da::ConnectDetectionsRequest& request,
                                                               bool excludeRemovedComputers) override
    {
        groups.push_back(groupIds);
        requests.push_back(request);
        excludedRemoved.push_back(excludeRemovedComputers);
        return FakeCloudConnectDetectionsData::getDetectionListForKorvanConnect(groupIds, request,
                                                                                excludeRemovedComputers);
    }

    std::vector<std::vector<std::int32_t>> groups;
    std::vector<da::ConnectDetectionsRequest> requests;
    std::vector<bool> excludedRemoved;
};

// The UUID is derived from the id, so two records made with the same id are equal in it. The tests
// use this to compare a response with a freshly made record.
da::ConnectDetection storedFirstGenerationDetection(std::int32_t id)
{
    da::ConnectDetection record;
    record.id = id;
    record.uuid = connect::idToUuid(id, connect::NumericIdKind::Detection);
    record.displayName = "detection";
    return record;
}

// The service over three fakes and a scripted bridge. The bridge's groups start out empty, so a
// test has to grant the caller rights before it can expect a detection.
class DetectionsService : public ::testing::Test
{
protected:
    // A batch limit of 2 lets three records be more than a page. The temporary stream is closed
    // before the path is returned, so the configuration is given a finished file.
    static std::filesystem::path writeIni(const vqtest::TempDir& dir)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[ServerKorvanConnectGrpc]\nMaximumBatchSize=2\n";
        return dir.path() / "VqServer.ini";
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, writeIni(dir), utils::ConfigurationManager::Role::Server};
    std::shared_ptr<vqtest::FakeAlarmLookupsData> lookups = std::make_shared<vqtest::FakeAlarmLookupsData>();
    std::shared_ptr<vqtest::FakeAlarmRecordsData> alarms = std::make_shared<vqtest::FakeAlarmRecordsData>();
    std::shared_ptr<StoredFirstGenerationDetections> detections = std::make_shared<StoredFirstGenerationDetections>();
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    // Declared after everything it is built from, and so destroyed before it. The callback hands
    // out the current fakes on each call, in the order lookups, alarms, detections.
    connect::internal::DetectionsImpl service{
        log, authenticator,
        [this] {
            return connect::internal::DetectionsImpl::DataAreas::result_type{lookups, alarms, detections};
        },
        bridge, configuration};
    grpc::ServerContext context;
};

// Walks through the steps of one read, letting the call get one step further each time: parse the
// UUID, find the alarm, find its group, check the right on that group, read the detection. Answers
// scripted along the way stay in force, and the later steps rely on them.
TEST_F(DetectionsService, ADetectionIsReadOnlyWithTheRightOnItsGroup)
{
    v1::GetDetectionRequest request;
    v1::GetDetectionResponse response;
    // Shares one request and one response over all the steps, so the response is cleared before
    // each call.
    const auto get = [&](const char* uuid) {
        request.set_detection_uuid(uuid);
        response.Clear();
        return service.GetDetection(&context, &request, &response);
    };

    grpc::Status status = get("abc");
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), "Invalid uuid format");

    // No alarm of that UUID, then an alarm whose group is gone.
    status = get(kDetectionUuid);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "Requested resource not found");
    // From here on the alarm is found as 5, but no group is scripted for it. The caller gets the
    // same text as for an unknown alarm.
    lookups->script.answer("getAlarmByUuid", std::optional<std::int32_t>(5));
    status = get(kDetectionUuid);
    EXPECT_EQ(status.error_message(), "Requested resource not found");
    // One and not two: the earlier call found no alarm and stopped before asking for a group.
    EXPECT_EQ(alarms->script.count("getGroupIdForAlarm"), 1u);

    // A group the caller may not read: refused before the detection is read.
    alarms->script.answer("getGroupIdForAlarm", std::optional<std::int32_t>(7));
    status = get(kDetectionUuid);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_EQ(detections->script.count("getDetectionForKorvanConnect"), 0u);

    // With group 7 readable the call reaches the detection itself, which isn't stored. The empty
    // message tells this NOT_FOUND from the two before it.
    bridge.groups = {7};
    status = get(kDetectionUuid);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "");

    detections->script.answer("getDetectionForKorvanConnect",
                              std::optional<da::ConnectDetection>(storedFirstGenerationDetection(5)));
    status = get(kDetectionUuid);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(response.detection().uuid(), utils::toUuidString(storedFirstGenerationDetection(5).uuid));
    EXPECT_EQ(response.detection().display_name(), "detection");
}

// The batch limit is 2, so the asked-for 100 is cut down. The steps share one request: first an
// unknown device, then a first page, a last page, and at the end the same token with a changed
// filter.
TEST_F(DetectionsService, PagesAreBoundedFilteredByDeviceAndResumedFromTheirOwnTokens)
{
    // The caller reads groups 3 and 4 and, in them, computer 12.
    bridge.groups = {3, 4, 12};
    v1::ListDetectionsRequest request;
    request.set_device_uuid(kDeviceUuid);
    v1::ListDetectionsResponse response;
    grpc::Status status = service.ListDetections(&context, &request, &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "Device with provided uuid not found");
    EXPECT_TRUE(detections->requests.empty());

    alarms->script.answer("getMachineByUuid", std::optional<std::int32_t>(12));
    // Three rows for a page of two: the response gets 5 and 6, and the row left over goes with a
    // token for the next page.
    da::ConnectDetectionsPage page;
    page.detections = {storedFirstGenerationDetection(5), storedFirstGenerationDetection(6),
                       storedFirstGenerationDetection(8)};
    page.totalCount = 9;
    detections->script.answer("getDetectionListForKorvanConnect", page);
    request.set_page_size(100);
    request.mutable_start_time()->set_seconds(1704067200);
    status = service.ListDetections(&context, &request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    ASSERT_EQ(detections->requests.size(), 1u);
    // A reference into the vector of recorded requests. The next list call appends to that vector
    // and may move its elements, so nothing below that call uses it.
    const da::ConnectDetectionsRequest& asked = detections->requests[0];
    // The page is cut to the batch limit, the filter carries the device and the start, and only the caller's
    // groups are read, without the removed computers by default.
    EXPECT_EQ(asked.pageSize, 2);
    // Without a page token the read starts from -1, before the first id.
    EXPECT_EQ(asked.lastId, -1);
    ASSERT_TRUE(asked.deviceUuid);
    EXPECT_EQ(utils::toUuidString(*asked.deviceUuid), kDeviceUuid);
    EXPECT_TRUE(asked.from);
    EXPECT_FALSE(asked.to);
    EXPECT_EQ(detections->groups[0], (std::vector<std::int32_t>{3, 4, 12}));
    EXPECT_TRUE(detections->excludedRemoved[0]);
    ASSERT_EQ(response.detections_size(), 2);
    EXPECT_EQ(response.total_size(), 9u);
    ASSERT_FALSE(response.next_page_token().empty());

    request.set_page_token(response.next_page_token());
    page.detections = {storedFirstGenerationDetection(9)};
    detections->script.answer("getDetectionListForKorvanConnect", page);
    response.Clear();
    ASSERT_TRUE(service.ListDetections(&context, &request, &response).ok());
    // The second page goes on after 6, the last detection handed out, and not after 8, which was
    // read but cut off. Starting from 8 would lose it.
    EXPECT_EQ(detections->requests[1].lastId, 6);
    EXPECT_EQ(response.detections_size(), 1);
    // The scripted total is still 9 here, so it isn't the total that decides whether there is a
    // token: one row doesn't go past the page of two.
    EXPECT_EQ(response.next_page_token(), "");

    // The token is taken back only with the filters it was made for.
    request.clear_start_time();
    response.Clear();
    status = service.ListDetections(&context, &request, &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), "Inconsistent token");
    EXPECT_EQ(detections->requests.size(), 2u);
}

// The list read is refused although the caller has no groups scripted, so this service does ask
// the data even then. The single read already fails at its first step, the lookup of the alarm.
TEST_F(DetectionsService, ADatabaseThatStaysAwayIsAnInternalErrorWithAnEmptyResponse)
{
    detections->script.refuse("getDetectionListForKorvanConnect");
    v1::ListDetectionsRequest request;
    v1::ListDetectionsResponse response;
    const grpc::Status status = service.ListDetections(&context, &request, &response);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(status.error_message(), "Internal error");
    EXPECT_EQ(response.detections_size(), 0);

    lookups->script.refuse("getAlarmByUuid");
    v1::GetDetectionRequest one;
    one.set_detection_uuid(kDetectionUuid);
    v1::GetDetectionResponse got;
    EXPECT_EQ(service.GetDetection(&context, &one, &got).error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_FALSE(got.has_detection());
}

}  // namespace
