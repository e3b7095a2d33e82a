#pragma once

#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "db/access/ProcessTree.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeProcessesData : public da::IProcessesData
{
public:
    std::optional<da::Process> getProcess(std::int64_t) override
    {
        return script.call<std::optional<da::Process>>("getProcess");
    }
    std::optional<da::Process> getProcessBasics(std::int64_t) override
    {
        return script.call<std::optional<da::Process>>("getProcessBasics");
    }
    std::optional<std::string> getProcessWorkingDirectory(std::int64_t) override
    {
        return script.call<std::optional<std::string>>("getProcessWorkingDirectory");
    }
    std::optional<std::int64_t> getProcessIdByUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::int64_t>>("getProcessIdByUuid");
    }
    std::vector<std::int64_t> getProcessChildProcesses(std::int64_t) override
    {
        return script.call<std::vector<std::int64_t>>("getProcessChildProcesses");
    }
    bool updateScriptWithSafe(std::int64_t, bool, const da::AuditActor*) override
    {
        return script.call<bool>("updateScriptWithSafe");
    }
    std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t) override
    {
        return script.call<std::optional<da::KorvanConnectProcess>>("getProcessInfoForKorvanConnect");
    }
    std::optional<da::ProcessTreeParentInfo> getProcessTreeParentInfo(std::int64_t) override
    {
        return script.call<std::optional<da::ProcessTreeParentInfo>>("getProcessTreeParentInfo");
    }
    da::ProcessTreeNodes getProcessTreeForKelvo(std::int64_t, int, int, int) override
    {
        return script.call<da::ProcessTreeNodes>("getProcessTreeForKelvo");
    }
    std::optional<da::ProcessTelemetryTree> getProcessTreeForTelemetry(std::int64_t) override
    {
        return script.call<std::optional<da::ProcessTelemetryTree>>("getProcessTreeForTelemetry");
    }
    std::optional<std::int64_t> getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier&) override
    {
        return script.call<std::optional<std::int64_t>>("getProcessIdByKelvoUuid");
    }
    std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t) override
    {
        return script.call<std::optional<da::KelvoProcessIdentifier>>("getProcessKelvoUuidById");
    }
    std::vector<std::int64_t> getProcessIdsByKelvoUuids(
        const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>&) override
    {
        return script.call<std::vector<std::int64_t>>("getProcessIdsByKelvoUuids");
    }
    std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>
    getProcessKelvoUuidsByIds(const std::vector<std::int64_t>&) override
    {
        return script.call<std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>>("getProcessKelvoUuidsByIds");
    }

    FakeDataScript script;
};

}  // namespace vqtest
