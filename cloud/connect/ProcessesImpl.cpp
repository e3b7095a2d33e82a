#include "cloud/connect/ProcessesImpl.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "cloud/connect/GrpcStatusConversion.h"
#include "cloud/connect/NumericIdUuid.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/ProtoTimestamp.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IProcessesData.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace os1 = korvan::quillet::os_integration::v1;

os1::ProcessIntegrityLevel integrityLevelOf(std::int32_t rid) noexcept
{
    switch (rid)
    {
    case 0x1000:
        return os1::PROCESS_INTEGRITY_LEVEL_LOW;
    case 0x2000:
        return os1::PROCESS_INTEGRITY_LEVEL_MEDIUM;
    case 0x3000:
        return os1::PROCESS_INTEGRITY_LEVEL_HIGH;
    case 0x4000:
        return os1::PROCESS_INTEGRITY_LEVEL_SYSTEM;
    case 0x5000:
        return os1::PROCESS_INTEGRITY_LEVEL_PROTECTED;
    default:
        return os1::PROCESS_INTEGRITY_LEVEL_UNTRUSTED;
    }
}

// Upper-case hexadecimal, or "<null>" for a digest of zeros only.
template <typename Digest>
std::string digestText(const Digest& digest)
{
    if (std::all_of(digest.begin(), digest.end(), [](std::uint8_t byte) { return byte == 0; }))
        return "<null>";
    return utils::toHexString(digest.data(), digest.size(), false);
}

std::string processUuid(std::int64_t id)
{
    return utils::toUuidString(idToUuid(id, NumericIdKind::Process));
}

}  // namespace

os1::Process makeProcess(const da::KorvanConnectProcess& record)
{
    os1::Process process;
    process.set_uuid(processUuid(record.processId));
    process.set_pid(static_cast<std::uint64_t>(static_cast<std::uint32_t>(record.pid)));
    process.set_command_line(record.commandLine);
    process.set_device_uuid(utils::toUuidString(idToUuid(record.computerId, NumericIdKind::Device)));
    process.set_integrity_level(integrityLevelOf(record.integrityLevel));
    if (record.parentId != -1)
        process.set_parent_process_uuid(processUuid(record.parentId));
    if (const std::optional<google::protobuf::Timestamp> start = utils::toProtoTimestamp(record.startTime))
        *process.mutable_start_time() = *start;
    process.set_user_name(utils::toUtf8(record.userName));
    process.set_user_sid(utils::toUtf8(record.userSid));
    process.set_working_directory_path(utils::toUtf8(record.workingDirectory));
    process.set_ancestors_count(static_cast<std::uint32_t>(record.ancestorsCount));
    os1::ProcessExecutable* executable = process.mutable_executable();
    executable->set_uuid(utils::toUuidString(idToUuid(record.moduleId, NumericIdKind::Executable)));
    executable->set_path(utils::toUtf8(record.path));
    if (record.sha1)
        executable->set_hash_sha1(digestText(*record.sha1));
    if (record.sha256)
        executable->set_hash_sha2_256(digestText(*record.sha256));
    return process;
}

void fillProcessTree(std::int64_t rootId, std::int64_t depth, da::IProcessesData& processes, os1::ProcessTreeNode& root,
                     std::size_t maximumNodes)
{
    // Depth first with a stack of its own, each process once: a stored parent link that loops, or a tree
    // of any depth, cannot exhaust the thread's stack or make the answer grow without end.
    struct Pending
    {
        std::int64_t id;
        std::int64_t depth;
        os1::ProcessTreeNode* node;
    };
    std::vector<Pending> pending{{rootId, depth, &root}};
    std::unordered_set<std::int64_t> visited{rootId};
    std::size_t nodes = 1;
    while (!pending.empty())
    {
        const Pending current = pending.back();
        pending.pop_back();
        const std::optional<da::KorvanConnectProcess> record = processes.getProcessInfoForKorvanConnect(current.id);
        if (!record)
            continue;
        *current.node->mutable_process() = makeProcess(*record);
        if (current.depth == 0)
            continue;
        const std::vector<std::int64_t> children = processes.getProcessChildProcesses(current.id);
        std::vector<Pending> next;
        for (const std::int64_t child : children)
        {
            if (nodes >= maximumNodes)
                break;
            if (!visited.insert(child).second)
                continue;
            ++nodes;
            next.push_back({child, current.depth - 1, current.node->add_children()});
        }
        // Reversed, so that the first child is read first.
        pending.insert(pending.end(), next.rbegin(), next.rend());
    }
}

grpc::Status ProcessesImpl::GetProcessTree(grpc::ServerContext* context, const os1::GetProcessTreeRequest* request,
                                           os1::GetProcessTreeResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetProcessTree, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(request->root_process_uuid(), true);
        const std::int64_t rootId = uuid ? uuidToId(*uuid) : -1;
        if (rootId == -1)
        {
            m_reporting.info("Dropping request: processId is invalid");
            return toGrpcStatus({connect_code::InvalidArgument, "Invalid process UUID"});
        }
        const auto [alarms, processes] = m_data();
        const std::optional<std::int32_t> groupId = alarms->getGroupIdForProcess(rootId);
        if (!groupId)
            return toGrpcStatus({connect_code::Internal, "Internal error"});
        const std::vector<std::int32_t> readable = m_publicApi.accessibleGroupIds(*caller.caller);
        if (std::find(readable.begin(), readable.end(), *groupId) == readable.end())
            return toGrpcStatus({connect_code::NotFound, "Process not found"});

        // recursion_depth 1 is the root alone; 0 asks for the whole subtree.
        fillProcessTree(rootId, static_cast<std::int64_t>(request->recursion_depth()) - 1, *processes,
                        *response->mutable_process());
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Get Process Tree internal error", *response));
    }
}

grpc::Status ProcessesImpl::ListProcesses(grpc::ServerContext*, const os1::ListProcessesRequest*,
                                          os1::ListProcessesResponse*)
{
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "");
}

}  // namespace vq::server::connect_integration::internal
