#pragma once

#include "rules/actions/IRuleActionsStore.h"

class IReporting;

namespace da
{
class IDataAccessFactory;
}

namespace rules
{

// The rule actions' records in the server's database, each read or change through a data-access object of
// its own. A database failure passes to the action, which the handler ends alone.
class SqlRuleActionsStore final : public IRuleActionsStore
{
public:
    SqlRuleActionsStore(IReporting& reporting, da::IDataAccessFactory& dataAccess)
        : m_reporting(reporting), m_dataAccess(dataAccess)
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
    da::IDataAccessFactory& m_dataAccess;
};

}  // namespace rules
