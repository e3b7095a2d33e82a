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
    bool getProcess(da::Process*, std::int64_t) override { return script.call<bool>("getProcess"); }
    bool getProcessBasics(da::Process*, std::int64_t) override { return script.call<bool>("getProcessBasics"); }
    bool getProcessStatistics(da::Process*, std::int64_t) override { return script.call<bool>("getProcessStatistics"); }
    bool getProcessLoadedModules(da::Process*, std::int64_t) override
    {
        return script.call<bool>("getProcessLoadedModules");
    }
    bool getProcessWorkingDirectory(std::int64_t, std::string*) override
    {
        return script.call<bool>("getProcessWorkingDirectory");
    }
    std::int64_t getProcessIdByUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::int64_t>("getProcessIdByUuid");
    }
    std::optional<std::vector<std::int64_t>> getProcessChildProcesses(std::int64_t) override
    {
        return script.call<std::optional<std::vector<std::int64_t>>>("getProcessChildProcesses");
    }
    bool updateScriptWithSafe(std::int64_t, bool, const da::AuditActor*) override
    {
        return script.call<bool>("updateScriptWithSafe");
    }
    std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t) override
    {
        return script.call<std::optional<da::KorvanConnectProcess>>("getProcessInfoForKorvanConnect");
    }
    bool getProcessTreeParentInfo(da::ProcessTreeParentInfo*, std::int64_t) override
    {
        return script.call<bool>("getProcessTreeParentInfo");
    }
    bool getProcessTreeForKelvo(da::ProcessTreeNodes*, std::int64_t, int, int, int) override
    {
        return script.call<bool>("getProcessTreeForKelvo");
    }
    bool getProcessTreeForTelemetry(std::vector<da::DetectionProcessTelemetryInfo>*,
                                    std::vector<da::DetectionProcessTelemetryInfo>*, std::int64_t) override
    {
        return script.call<bool>("getProcessTreeForTelemetry");
    }
    std::int64_t getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier&) override
    {
        return script.call<std::int64_t>("getProcessIdByKelvoUuid");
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
    bool getProcessKelvoUuidsByIds(const std::vector<std::int64_t>&,
                                   std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>*) override
    {
        return script.call<bool>("getProcessKelvoUuidsByIds");
    }

    FakeDataScript script;
};

}  // namespace vqtest
