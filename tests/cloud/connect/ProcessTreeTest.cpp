// The process tree below a stored process, read from a fake of the processes' data: its depth, its order,
// stored parent links that loop and trees too large to hand out; a stored process as the API shows it; and the
// service that hands a tree out only to a caller who may read the process's computer group.
#include <gtest/gtest.h>

#include <grpcpp/server_context.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "cloud/connect/ProcessesImpl.h"
#include "common/config/ConfigurationManager.h"
#include "tests/cloud/connect/ScriptedConnectParts.h"
#include "tests/support/FakeAlarmRecordsData.h"
#include "tests/support/FakeProcessesData.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/TempDir.h"

namespace
{

namespace internal = vq::server::connect_integration::internal;
namespace os1 = korvan::quillet::os_integration::v1;

// Processes whose children a test lists; a process without a list has children 2n and 2n + 1 when the
// tree is endless, else none. Every process has a record whose pid is its id, except those named missing.
class StoredProcesses : public vqtest::FakeProcessesData
{
public:
    std::vector<std::int64_t> getProcessChildProcesses(std::int64_t id) override
    {
        ++childReads;
        if (const auto found = children.find(id); found != children.end())
            return found->second;
        if (endless)
            return std::vector<std::int64_t>{id * 2, id * 2 + 1};
        return std::vector<std::int64_t>{};
    }
    std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t id) override
    {
        ++recordReads;
        if (id == refused)
            throw dbc::DatabaseUnavailableException("the record read is refused by the test");
        if (id == missing)
            return std::nullopt;
        da::KorvanConnectProcess process;
        process.processId = id;
        process.pid = static_cast<std::int32_t>(id);
        return process;
    }

    std::map<std::int64_t, std::vector<std::int64_t>> children;
    bool endless = false;
    std::int64_t missing = -1;
    std::int64_t refused = -1;
    int childReads = 0;
    int recordReads = 0;
};

std::size_t countNodes(const os1::ProcessTreeNode& root)
{
    std::size_t count = 0;
    std::vector<const os1::ProcessTreeNode*> pending{&root};
    while (!pending.empty())
    {
        const os1::ProcessTreeNode* node = pending.back();
        pending.pop_back();
        ++count;
        for (const os1::ProcessTreeNode& child : node->children())
            pending.push_back(&child);
    }
    return count;
}

TEST(ProcessTree, DepthOrderAndMissingRecords)
{
    StoredProcesses stored;
    stored.children = {{1, {3, 2}}, {3, {4}}, {2, {5}}};
    struct Case
    {
        std::int64_t depth;
        std::size_t nodes;
    };
    for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 5}, Case{-1, 5}})
    {
        os1::ProcessTreeNode root;
        internal::fillProcessTree(1, c.depth, stored, root);
        EXPECT_EQ(countNodes(root), c.nodes) << c.depth;
        EXPECT_EQ(root.process().pid(), 1u);
        if (c.depth != 0)
        {
            ASSERT_EQ(root.children_size(), 2);
            EXPECT_EQ(root.children(0).process().pid(), 3u);
            EXPECT_EQ(root.children(1).process().pid(), 2u);
        }
    }
    // A child no longer stored stays an empty node, and its children are not read.
    stored.missing = 3;
    os1::ProcessTreeNode root;
    internal::fillProcessTree(1, -1, stored, root);
    ASSERT_EQ(root.children_size(), 2);
    EXPECT_FALSE(root.children(0).has_process());
    EXPECT_EQ(root.children(0).children_size(), 0);
    EXPECT_EQ(root.children(1).children(0).process().pid(), 5u);

    // A child whose read fails fails the whole tree: a tree without it would be answered as complete.
    stored.missing = -1;
    stored.refused = 5;
    os1::ProcessTreeNode partial;
    EXPECT_THROW(internal::fillProcessTree(1, -1, stored, partial), dbc::DatabaseUnavailableException);
}

TEST(ProcessTree, LoopsAndEndlessTreesEnd)
{
    StoredProcesses looping;
    looping.children = {{1, {2}}, {2, {1, 3}}, {3, {3, 2}}};
    os1::ProcessTreeNode root;
    internal::fillProcessTree(1, -1, looping, root);
    EXPECT_EQ(countNodes(root), 3u);
    EXPECT_EQ(looping.recordReads, 3);

    StoredProcesses endless;
    endless.endless = true;
    os1::ProcessTreeNode large;
    internal::fillProcessTree(1, -1, endless, large, 1000);
    EXPECT_EQ(countNodes(large), 1000u);
    EXPECT_LE(endless.recordReads, 1000);
}

TEST(MakeProcess, FieldsAndDigests)
{
    da::KorvanConnectProcess record;
    record.processId = 1;
    record.pid = 4242;
    record.computerId = 7;
    record.parentId = -1;
    record.integrityLevel = 0x2010;
    record.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    record.path = u"C:\\tools\\a.exe";
    record.userName = u"alice";
    os1::Process process = internal::makeProcess(record);
    EXPECT_EQ(process.uuid(), "01000000-0000-4000-8000-040000000000");
    EXPECT_EQ(process.device_uuid(), "07000000-0000-4000-8000-030000000000");
    EXPECT_EQ(process.pid(), 4242u);
    EXPECT_EQ(process.parent_process_uuid(), "");
    EXPECT_EQ(process.integrity_level(), os1::PROCESS_INTEGRITY_LEVEL_UNTRUSTED);
    EXPECT_EQ(process.executable().hash_sha1(), "<null>");
    EXPECT_EQ(process.executable().hash_sha2_256(), "");
    EXPECT_EQ(process.executable().path(), "C:\\tools\\a.exe");
    EXPECT_EQ(process.user_name(), "alice");
    EXPECT_FALSE(process.has_start_time());

    record.parentId = 2;
    record.integrityLevel = 0x3000;
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1[19] = 0x0F;
    record.sha1 = sha1;
    process = internal::makeProcess(record);
    EXPECT_EQ(process.parent_process_uuid(), "02000000-0000-4000-8000-040000000000");
    EXPECT_EQ(process.integrity_level(), os1::PROCESS_INTEGRITY_LEVEL_HIGH);
    EXPECT_EQ(process.executable().hash_sha1(), "000000000000000000000000000000000000000F");
}

class ProcessesService : public ::testing::Test
{
protected:
    os1::GetProcessTreeResponse tree(const char* rootUuid, std::uint32_t depth, grpc::Status& status)
    {
        os1::GetProcessTreeRequest request;
        request.set_root_process_uuid(rootUuid);
        request.set_recursion_depth(depth);
        os1::GetProcessTreeResponse response;
        status = service.GetProcessTree(&context, &request, &response);
        return response;
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration{log, dir.path() / "none.ini", utils::ConfigurationManager::Role::Server};
    std::shared_ptr<vqtest::FakeAlarmRecordsData> alarms = std::make_shared<vqtest::FakeAlarmRecordsData>();
    std::shared_ptr<StoredProcesses> processes = std::make_shared<StoredProcesses>();
    connecttest::RecordingAuthenticator authenticator;
    connecttest::ScriptedBridge bridge;
    internal::ProcessesImpl service{log, authenticator,
                                    [this] {
                                        return internal::ProcessesImpl::DataAreas::result_type{alarms, processes};
                                    },
                                    bridge, configuration};
    grpc::ServerContext context;
};

TEST_F(ProcessesService, ATreeIsHandedOutOnlyForAProcessOfAReadableGroup)
{
    constexpr const char* kRoot = "01000000-0000-4000-8000-040000000000";
    processes->children = {{1, {2}}, {2, {3}}};
    grpc::Status status;
    tree("abc", 0, status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status.error_message(), "Invalid process UUID");

    // A process without a group, then one of a group the caller may not read: nothing of it is read.
    tree(kRoot, 0, status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    alarms->script.answer("getGroupIdForProcess", std::optional<std::int32_t>(6));
    tree(kRoot, 0, status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::NOT_FOUND);
    EXPECT_EQ(status.error_message(), "Process not found");
    EXPECT_EQ(processes->recordReads, 0);

    bridge.groups = {6};
    os1::GetProcessTreeResponse response = tree(kRoot, 2, status);
    ASSERT_TRUE(status.ok()) << status.error_message();
    // A depth of 2 is the root and its children.
    EXPECT_EQ(countNodes(response.process()), 2u);
    EXPECT_EQ(response.process().children(0).process().pid(), 2u);
    response = tree(kRoot, 0, status);
    EXPECT_EQ(countNodes(response.process()), 3u);

    // A record read that fails answers an internal error, not a tree cut short.
    processes->refused = 3;
    response = tree(kRoot, 0, status);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_FALSE(response.has_process());
}

}  // namespace
