#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IProcessesData.h"

namespace dbc
{
class Connection;
}  // namespace dbc

namespace da
{

// IProcessesData on the calling thread's connection of the shared core.
class ProcessesDataAccess : public virtual DataAccessArea, public virtual IProcessesData
{
public:
    using time_point = utils::TimePoint;

    explicit ProcessesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::Process> getProcess(std::int64_t processId) override;
    std::optional<da::Process> getProcessBasics(std::int64_t processId) override;
    std::optional<std::string> getProcessWorkingDirectory(std::int64_t processId) override;
    std::optional<std::int64_t> getProcessIdByUuid(const boost::uuids::uuid& uuid) override;
    std::vector<std::int64_t> getProcessChildProcesses(std::int64_t processId) override;
    bool updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor) override;
    std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t processId) override;
    std::optional<da::ProcessTreeParentInfo> getProcessTreeParentInfo(std::int64_t processId) override;
    da::ProcessTreeNodes getProcessTreeForKelvo(std::int64_t processId, int ancestorLevels, int descendantLevels,
                                                int maxDescendants) override;
    std::optional<da::ProcessTelemetryTree> getProcessTreeForTelemetry(std::int64_t processId) override;
    std::optional<std::int64_t> getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id) override;
    std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t processId) override;
    std::vector<std::int64_t> getProcessIdsByKelvoUuids(
        const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids) override;
    std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>
    getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds) override;

    // The walks of the process trees, which the tree area shares.
    // Common.MaxProcessDepth, the longest parent chain a walk follows.
    int maxProcessDepth() const;
    // The process and its ancestors into the tree, ending at a process already visited.
    void collectProcessAncestors(dbc::Connection& connection, da::ProcessTreeNodes& tree, std::int64_t processId,
                                 int levels);
    // The descendants level by level, each level one statement over the previous level's ids.
    void collectProcessDescendants(dbc::Connection& connection, da::ProcessTreeNodes& tree, std::int64_t processId,
                                   int levels, std::optional<int> totalLimit, std::optional<int> perLevelLimit);
};

}  // namespace da
