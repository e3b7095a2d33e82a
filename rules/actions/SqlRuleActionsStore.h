#pragma once

#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "rules/actions/IRuleActionsStore.h"

class IReporting;

namespace da
{
class IBlockedHashesData;
class IHashBlockingData;
class IModuleInformationData;
class IRuleActionsData;
}  // namespace da

namespace rules
{

// The data-access areas the rule actions' records are kept in.
struct RuleActionsStoreAreas
{
    // The stored module of a hash.
    da::DataAreaSupplier<da::IModuleInformationData> modules;
    // The groups a blocked module applies to.
    da::DataAreaSupplier<da::IHashBlockingData> moduleTargets;
    da::DataAreaSupplier<da::IBlockedHashesData> blockedHashes;
    // Processes, their suspicious modules, sandbox submissions and rule identities.
    da::DataAreaSupplier<da::IRuleActionsData> actions;
};

// The rule actions' records in the server's database, each read or change through a data-access object of
// its own. A database failure passes to the action, which the handler ends alone.
class SqlRuleActionsStore final : public IRuleActionsStore
{
public:
    SqlRuleActionsStore(IReporting& reporting, RuleActionsStoreAreas data)
        : m_reporting(reporting), m_data(std::move(data))
    {
    }

    std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& hashes) override;
    void insertModuleTargets(std::int64_t moduleId, const std::vector<int>& groupIds) override;
    bool blockHash(const utils::UniqueModuleIdentifier& hashes, bool clean, std::int32_t ruleId) override;
    std::optional<std::int64_t> getProcessId(const events::ProcessInfo& process, std::int32_t computerId) override;
    std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) override;
    bool hasLockingSandvaultSubmission(const std::string& hashKey) override;
    std::optional<events::CloudRuleIdentity> getRuleCloudIdentity(std::int32_t ruleId) override;

private:
    IReporting& m_reporting;
    RuleActionsStoreAreas m_data;
};

}  // namespace rules
