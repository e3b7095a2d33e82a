// The detection lists of both generations filtered by a device, with the stored computers read from fakes of
// the alarms' data: a computer outside the caller's groups is answered exactly as a UUID that names no
// computer, so that the answer tells nothing of what exists outside them.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cloud/connect/DetectionGroupsServiceImpl.h"
#include "cloud/connect/DetectionsImpl.h"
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
namespace v2 = korvan::quillet::incident_management::v2;

// Calls the two list services in process with a device UUID and compares the statuses they return.
// The fixture wires both services to one bridge, one authenticator and one set of fakes, so
// requests and lookups from both add up in shared counters. A UUID is first resolved to a numeric
// computer id, which then has to be among the ids the bridge grants the caller. The test takes its
// baseline from a UUID with no computer, holds the out-of-group computer to it, and only then
// lists the caller's own computer, since that call adds a bridge request.
constexpr const char* kComputerOfA = "a1a1a1a1-0000-4000-8000-000000000201";
constexpr const char* kComputerOfB = "b2b2b2b2-0000-4000-8000-000000000301";
constexpr const char* kNoComputer = "c3c3c3c3-0000-4000-8000-000000000999";

// The stored computers by UUID: groups A (200) and B (300) under the root, one computer in each.
class StoredComputers : public vqtest::FakeAlarmRecordsData
{
public:
    // The base method is called for its side effect alone and its result is dropped: the override
    // never touches the script itself, so the count the test reads comes from that call. The
    // answer is taken from the map, and a UUID missing there gives an empty optional.
    std::optional<std::int32_t> getMachineByUuid(const boost::uuids::uuid& uuid) override
    {
        FakeAlarmRecordsData::getMachineByUuid(uuid);
        const auto found = computers.find(uuid);
        if (found == computers.end())
            return std::nullopt;
        return found->second;
    }

    // The ids matter as much as the UUIDs: 201 is among the ids the fixture grants, 301 is not.
    // Computer B is therefore found by the lookup and can be turned down only by the group check
    // that follows.
    std::map<boost::uuids::uuid, std::int32_t> computers{{utils::parseUuid(kComputerOfA), 201},
                                                         {utils::parseUuid(kComputerOfB), 301}};
};

class DeviceOutsideTheCallersGroups : public ::testing::Test
{
protected:
    DeviceOutsideTheCallersGroups()
    {
        // The caller is limited to group A: its accessible ids are the group and the computer in it.
        bridge.groups = {200, 201};
    }

    // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
    // closed before the path is returned and the configuration reads it.
    static std::filesystem::path writeIni(const vqtest::TempDir& dir)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[ServerKorvanConnectGrpc]\nMaximumBatchSize=50\n";
        return dir.path() / "VqServer.ini";
    }

    grpc::Status firstGeneration(const char* device)
    {
        v1::ListDetectionsRequest request;
        request.set_device_uuid(device);
        v1::ListDetectionsResponse response;
        return detections.ListDetections(&context, &request, &response);
    }

    grpc::Status detectionGroups(const char* device)
    {
        v2::ListDetectionGroupsRequest request;
        request.set_device_uuid(device);
        v2::ListDetectionGroupsResponse response;
        return groups.ListDetectionGroups(&context, &request, &response);
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    // Members are built in the order they are declared, so the directory and the log have to stay
    // above this one: its initializer writes the ini file into the directory.
    utils::ConfigurationManager configuration{log, writeIni(dir), utils::ConfigurationManager::Role::Server};
    connecttest::RecordingAuthenticator authenticator;
    connecttest::ScriptedBridge bridge;
    std::shared_ptr<vqtest::FakeAlarmLookupsData> lookups = std::make_shared<vqtest::FakeAlarmLookupsData>();
    std::shared_ptr<StoredComputers> computers = std::make_shared<StoredComputers>();
    std::shared_ptr<vqtest::FakeCloudConnectDetectionsData> stored =
        std::make_shared<vqtest::FakeCloudConnectDetectionsData>();
    // The lambda captures the fixture and copies the shared pointers when it is called, so the
    // service works on the same fakes the test inspects afterwards.
    connect::internal::DetectionsImpl detections{
        log, authenticator,
        [this] {
            return std::tuple<std::shared_ptr<da::IAlarmLookupsData>, std::shared_ptr<da::IAlarmRecordsData>,
                              std::shared_ptr<da::ICloudConnectDetectionsData>>{lookups, computers, stored};
        },
        bridge, configuration};
    connect::internal::DetectionGroupsServiceImpl groups{
        log, authenticator,
        [this] {
            return std::tuple<std::shared_ptr<da::IAlarmRecordsData>, std::shared_ptr<da::IAlarmLookupsData>>{computers,
                                                                                                              lookups};
        },
        bridge, configuration};
    grpc::ServerContext context;
};

TEST_F(DeviceOutsideTheCallersGroups, IsAnsweredAsAnUnknownDevice)
{
    struct Case
    {
        const char* name;
        std::function<grpc::Status(const char*)> list;
    };
    // Each case wraps a fixture helper behind one signature, so both generations go through
    // identical checks. A further list service would need a helper and a row here, and would raise
    // the lookup count expected below by two.
    const Case cases[] = {
        {"first-generation detections", [this](const char* device) { return firstGeneration(device); }},
        {"detection groups", [this](const char* device) { return detectionGroups(device); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const grpc::Status unknown = c.list(kNoComputer);
        EXPECT_EQ(unknown.error_code(), grpc::StatusCode::NOT_FOUND);
        EXPECT_EQ(unknown.error_message(), "Device with provided uuid not found");
        const grpc::Status outside = c.list(kComputerOfB);
        // Code, message and details are compared with the baseline status, not with literals, so a
        // difference in any one of them fails the test even if the wording changes.
        EXPECT_EQ(outside.error_code(), unknown.error_code());
        EXPECT_EQ(outside.error_message(), unknown.error_message());
        EXPECT_EQ(outside.error_details(), unknown.error_details());
    }
    // Neither reached the public API; each list looked the two devices up.
    EXPECT_TRUE(bridge.requests.empty());
    // Two services times two devices makes 4 lookups. The check has to come before the calls for
    // computer A, which look up a device as well.
    EXPECT_EQ(computers->script.count("getMachineByUuid"), 4u);

    // The caller's own computer is listed.
    EXPECT_TRUE(firstGeneration(kComputerOfA).ok());
    // Only the detection groups call needs a scripted reply. The first-generation call above ran
    // without one, and the single request counted at the end belongs to the groups.
    bridge.answer(200, R"({"value": []})");
    const grpc::Status own = detectionGroups(kComputerOfA);
    EXPECT_TRUE(own.ok()) << own.error_message();
    ASSERT_EQ(bridge.requests.size(), 1u);
}

}  // namespace
