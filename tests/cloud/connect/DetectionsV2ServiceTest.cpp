// The second-generation detections service on a real database for a caller whose user may read no computer
// group: batches are limited and their UUIDs checked, tokens are checked, and nothing is visible.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/DetectionsV2ServiceImpl.h"
#include "common/config/ConfigurationManager.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"

namespace
{

namespace connect = vq::server::connect_integration;
namespace v2 = korvan::quillet::incident_management::v2;
using connecttest::RecordingAuthenticator;
using connecttest::ScriptedBridge;

class DetectionsV2Service : public ::testing::Test
{
protected:
    static std::filesystem::path writeIni(const vqtest::TempDir& dir)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[ServerKorvanConnectGrpc]\nMaximumBatchSize=3\n";
        return dir.path() / "VqServer.ini";
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, writeIni(dir), utils::ConfigurationManager::Role::Server};
    vqtest::ShippedDataAccess data{"connectdetv2"};
    RecordingAuthenticator authenticator;
    ScriptedBridge bridge;
    connect::internal::DetectionsV2ServiceImpl service{log, authenticator, data, bridge, configuration};
    grpc::ServerContext context;
};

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
    one.set_detection_uuid("abc");
    EXPECT_EQ(service.GetDetection(&context, &one, &got).error_message(), "Unable to parse provided UUID");
}

TEST_F(DetectionsV2Service, ACallerWhoMayReadNoGroupSeesTheStartOfAnEmptyList)
{
    v2::ListDetectionsDeltaRequest request;
    request.set_delta_token("latest");
    v2::ListDetectionsDeltaResponse response;
    ASSERT_TRUE(service.ListDetectionsDelta(&context, &request, &response).ok());
    EXPECT_EQ(response.next_delta_token(), connect::makeDeltaToken(-1));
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

}  // namespace
