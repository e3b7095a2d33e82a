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
struct DetectionProcessTelemetryInfo;
struct Process;
struct ProcessTreeNodes;
struct ProcessTreeParentInfo;
}  // namespace da

namespace da
{

// The stored processes. The calling rules are those of IDataAccess.
class IProcessesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IProcessesData() = default;

    // Processes.
    // The stored process with its counters, loaded modules and its parent's module; false when the
    // process or its parent has no row.
    virtual bool getProcess(da::Process* process, std::int64_t processId) = 0;
    // The process's own row alone; false, and the record untouched, when there is none.
    virtual bool getProcessBasics(da::Process* process, std::int64_t processId) = 0;
    // Six counters of the process; all zero when it has none stored.
    virtual bool getProcessStatistics(da::Process* process, std::int64_t processId) = 0;
    // Appends directory and file name of every module the process loaded.
    virtual bool getProcessLoadedModules(da::Process* process, std::int64_t processId) = 0;
    // False when the process or its working directory is unknown.
    virtual bool getProcessWorkingDirectory(std::int64_t processId, std::string* directory) = 0;
    // The id carried by a process UUID of the cloud connect API when that process is stored; -1 otherwise.
    virtual std::int64_t getProcessIdByUuid(const boost::uuids::uuid& uuid) = 0;
    // The ids of the process's children in start order; empty only when the read failed.
    virtual std::optional<std::vector<std::int64_t>> getProcessChildProcesses(std::int64_t processId) = 0;
    // Marks a script safe or unsafe; more than one changed row undoes the change and fails the audit record.
    virtual bool updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor) = 0;
    // The process as the cloud connect API describes it; empty when it is unknown or cannot be read.
    virtual std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t processId) = 0;
    // The process as a tree entry with its parent's id; no row leaves the record as it was.
    virtual bool getProcessTreeParentInfo(da::ProcessTreeParentInfo* info, std::int64_t processId) = 0;
    // The process, up to `ancestorLevels` ancestors and `descendantLevels` levels below it holding at most
    // `maxDescendants` processes, without detections.
    virtual bool getProcessTreeForKelvo(da::ProcessTreeNodes* tree, std::int64_t processId, int ancestorLevels,
                                        int descendantLevels, int maxDescendants) = 0;
    // The process and its ancestors, nearest first, and its children; true when the process was found.
    virtual bool getProcessTreeForTelemetry(std::vector<da::DetectionProcessTelemetryInfo>* ancestors,
                                            std::vector<da::DetectionProcessTelemetryInfo>* children,
                                            std::int64_t processId) = 0;
    // The stored process a cloud incident identifier names; -1 when none.
    virtual std::int64_t getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id) = 0;
    // The cloud incident identifier of a stored process; empty when there is none.
    virtual std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t processId) = 0;
    // The stored processes of the identifiers: those with stored UUIDs first, then the derived ones'.
    virtual std::vector<std::int64_t> getProcessIdsByKelvoUuids(
        const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids) = 0;
    // Adds the identifier of every id not yet in the map; true when each id was found once and was new.
    virtual bool
    getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds,
                              std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>* identifiers) = 0;
};

}  // namespace da
