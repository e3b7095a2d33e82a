#pragma once

// The database areas the remediation handlers read and write, as fakes holding what the database would:
// the ban list by the version each entry changed at, the targets of each ban, the stored processes and
// their modules' hashes. The audit records the handlers store are kept by the action history fake.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "db/access/BanHashInfo.h"
#include "db/access/ProcessRecords.h"
#include "support/FakeActionHistoryData.h"
#include "support/FakeBlockedHashesData.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeModuleInformationData.h"
#include "support/FakeObjectTargetsData.h"
#include "support/FakeProcessesData.h"

namespace remediationstest
{

// The banned hashes: each entry with the ban version that last changed it; the current version is the
// highest one. A read between two versions gives the entries changed after the first up to the second.
class StoredBans : public vqtest::FakeBlockedHashesData
{
public:
    void change(std::int32_t version, da::BanHashInfo entry) { m_changes.emplace_back(version, std::move(entry)); }

    std::int32_t getCurrentBannedVersion() override
    {
        script.call<std::int32_t>("getCurrentBannedVersion");
        std::int32_t current = 0;
        for (const auto& [version, entry] : m_changes)
            current = std::max(current, version);
        return current;
    }
    std::vector<da::BanHashInfo> getBlockedModulesStatus(std::int32_t fromVersion, std::int32_t toVersion) override
    {
        script.call<std::vector<da::BanHashInfo>>("getBlockedModulesStatus");
        std::vector<da::BanHashInfo> changed;
        for (const auto& [version, entry] : m_changes)
            if (version > fromVersion && version <= toVersion)
                changed.push_back(entry);
        return changed;
    }

private:
    std::vector<std::pair<std::int32_t, da::BanHashInfo>> m_changes;
};

// The groups and computers each object of a type is targeted at.
class StoredTargets : public vqtest::FakeObjectTargetsData
{
public:
    std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) override
    {
        script.call<std::vector<int>>("getTargetsForObject");
        const auto found = targets.find({static_cast<int>(type), objectId});
        return found == targets.end() ? std::vector<int>{} : found->second;
    }

    std::map<std::pair<int, std::int64_t>, std::vector<int>> targets;
};

class StoredProcesses : public vqtest::FakeProcessesData
{
public:
    std::optional<da::Process> getProcess(std::int64_t processId) override
    {
        script.call<std::optional<da::Process>>("getProcess");
        const auto found = processes.find(processId);
        return found == processes.end() ? std::nullopt : std::optional<da::Process>(found->second);
    }

    std::map<std::int64_t, da::Process> processes;
};

// A known module without stored hashes has the empty identifier, an unknown one none.
class StoredModuleHashes : public vqtest::FakeModuleInformationData
{
public:
    std::optional<utils::UniqueModuleIdentifier> getModuleHash(std::int64_t moduleId) override
    {
        script.call<std::optional<utils::UniqueModuleIdentifier>>("getModuleHash");
        const auto found = hashes.find(moduleId);
        return found == hashes.end() ? std::nullopt : std::optional<utils::UniqueModuleIdentifier>(found->second);
    }

    std::map<std::int64_t, utils::UniqueModuleIdentifier> hashes;
};

struct RemediationData
{
    std::shared_ptr<vqtest::FakeDatabaseServerData> server = std::make_shared<vqtest::FakeDatabaseServerData>();
    std::shared_ptr<StoredBans> bans = std::make_shared<StoredBans>();
    std::shared_ptr<StoredTargets> targets = std::make_shared<StoredTargets>();
    std::shared_ptr<StoredProcesses> processes = std::make_shared<StoredProcesses>();
    std::shared_ptr<StoredModuleHashes> modules = std::make_shared<StoredModuleHashes>();
    std::shared_ptr<vqtest::FakeActionHistoryData> audits = std::make_shared<vqtest::FakeActionHistoryData>();
};

}  // namespace remediationstest
