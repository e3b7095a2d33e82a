#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/KorvanConnectProcess.h"

namespace da
{
struct Process;
struct ProcessTelemetryTree;
struct ProcessTreeNodes;
struct ProcessTreeParentInfo;
}  // namespace da

namespace da
{

// The stored processes. The calling rules are those of DataAreas.
class IProcessesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IProcessesData() = default;

    // Processes.
    // The stored process with its counters, loaded modules and its parent's module; none when the
    // process or its parent has no row.
    virtual std::optional<da::Process> getProcess(std::int64_t processId) = 0;
    // The process's own row alone; none when there is none.
    virtual std::optional<da::Process> getProcessBasics(std::int64_t processId) = 0;
    // None when the process or its working directory is unknown.
    virtual std::optional<std::string> getProcessWorkingDirectory(std::int64_t processId) = 0;
    // The id carried by a process UUID of the cloud connect API when that process is stored; none otherwise.
    virtual std::optional<std::int64_t> getProcessIdByUuid(const boost::uuids::uuid& uuid) = 0;
    // The ids of the process's children in start order.
    virtual std::vector<std::int64_t> getProcessChildProcesses(std::int64_t processId) = 0;
    // Marks a script safe or unsafe; more than one changed row undoes the change and fails the audit record.
    virtual bool updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor) = 0;
    // The process as the cloud connect API describes it; empty when it is unknown.
    virtual std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t processId) = 0;
    // The process as a tree entry with its parent's id; none when the process has no row.
    virtual std::optional<da::ProcessTreeParentInfo> getProcessTreeParentInfo(std::int64_t processId) = 0;
    // The process, up to `ancestorLevels` ancestors and `descendantLevels` levels below it holding at most
    // `maxDescendants` processes, without detections.
    virtual da::ProcessTreeNodes getProcessTreeForKelvo(std::int64_t processId, int ancestorLevels,
                                                        int descendantLevels, int maxDescendants) = 0;
    // The process and its ancestors, nearest first, and its children; none when the process is not stored.
    virtual std::optional<da::ProcessTelemetryTree> getProcessTreeForTelemetry(std::int64_t processId) = 0;
    // The stored process a cloud incident identifier names; none when none.
    virtual std::optional<std::int64_t> getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id) = 0;
    // The cloud incident identifier of a stored process; empty when there is none.
    virtual std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t processId) = 0;
    // The stored processes of the identifiers: those with stored UUIDs first, then the derived ones'.
    virtual std::vector<std::int64_t> getProcessIdsByKelvoUuids(
        const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids) = 0;
    // The identifier of each stored process of the list; an id without a stored process has no entry.
    virtual std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>
    getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds) = 0;
};

}  // namespace da
